#pragma once

#include <QtGlobal>

// The progress rule of a download run, sample by sample: the growth and speed since the previous sample, the
// fraction of the expected total (0 while the total is unknown), whether this sample is reported (every one
// for the first program, the 2nd, 12th, 22nd, ... for the second) and whether the run has its whole total (the
// second program is then stopped; never while the total is unknown). Plain value; one run's thread.
namespace download_detail {

struct DownloadSample {
    double fraction = 0;
    qint64 total = 0;  // bytes expected
    double rate = 0;   // bytes per second since the previous sample
    bool report = false;
    bool stop = false;
};

class DownloadProgressSampler {
public:
    DownloadProgressSampler(bool reportEverySample, qint64 expectedTotal, double startSeconds)
        : everySample_(reportEverySample), total_(expectedTotal > 0 ? expectedTotal : 0), lastTime_(startSeconds)
    {
    }

    // `size`: bytes on disk now; `nowSeconds`: a monotonic clock.
    DownloadSample sample(qint64 size, double nowSeconds)
    {
        DownloadSample s;
        s.total = total_;
        const double elapsed = nowSeconds - lastTime_;
        s.rate = elapsed > 0 ? static_cast<double>(size - lastSize_) / elapsed : 0;
        lastSize_ = size;
        lastTime_ = nowSeconds;
        s.fraction = total_ > 0 ? static_cast<double>(size) / static_cast<double>(total_) : 0;
        if (everySample_) {
            s.report = true;
        } else {
            s.report = count_ % 10 == 1;
            s.stop = total_ > 0 && s.fraction >= 1;
        }
        ++count_;
        return s;
    }

private:
    bool everySample_;
    qint64 total_;
    qint64 lastSize_ = 0;
    double lastTime_;
    quint64 count_ = 0;
};

} // namespace download_detail
