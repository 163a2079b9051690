// Thumbnail jobs of the video reader: pictures at a list of times, delivered one by one.
#include "render/QVVideoSourceReader.h"

#include <algorithm>

#include "decode/QVVideoGeneral.h"
#include "foundation/Dispatch.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"
#include "render/QVRenderFrame.h"
#include "render/detail/RenderLog.h"

// One request for a list of times. A step takes a time off the list, delivers its picture through
// call() and queues the next step. Queued steps share ownership, so a replaced job lives until its
// pending step has seen the cancel flag.
struct QVVideoSourceReader::ThumbnailJob {
    ThumbnailHander handler;
    std::mutex lock; // guards `times` and `handler` use
    QList<double> times;
    std::atomic<bool> answered{false};
    std::atomic<bool> cancelled{false};

    // Calls the handler unless the job was cancelled; the last call ends the job.
    void call(double requested, const QImage& image, double actual, bool finished, const std::optional<QVError>& error)
    {
        ThumbnailHander h;
        {
            // The handler is copied under the lock but run after its release, so it may call
            // cancelAllCGImageGeneration, which takes this same non-recursive mutex.
            std::scoped_lock guard(lock);
            if (cancelled) return;
            h = handler;
        }
        if (h) h(requested, image, actual, finished, error);
    }
};

namespace {

QVError thumbnailError(const QString& domain, qint64 code, const QString& text)
{
    return QVError::make(domain, code, text);
}

} // namespace

void QVVideoSourceReader::generateCGImagesAsynchronouslyForTimes(const QList<double>& times, ThumbnailHander handler)
{
    auto job = std::make_shared<ThumbnailJob>();
    job->times = times;
    job->handler = std::move(handler);
    {
        std::scoped_lock lock(thumbnailLock_);
        // A new job replaces the running one, whose later steps and calls see the flag and return
        // without a report.
        if (thumbnailJob_) thumbnailJob_->cancelled = true;
        thumbnailJob_ = job;
    }
    // The timer does not keep the job alive. It reports if nothing was delivered by then, yet
    // passes `finished` as false and leaves the steps running, so pictures can still follow.
    std::weak_ptr<ThumbnailJob> weakJob = job;
    DispatchQueue::global()->after(kThumbnailTimeout, [weakJob] {
        const auto j = weakJob.lock();
        if (!j || j->answered || j->cancelled) return;
        j->call(0, QImage(), 0, false,
                QVError{QStringLiteral("Failed to fetch image,time too long."), -1, {}});
    });
    scheduleThumbnailStep(job, 0);
}

// Lets go of thumbnailLock_ before locking the job, so the two locks are not held together. A call
// that has already copied the handler still goes out.
void QVVideoSourceReader::cancelAllCGImageGeneration()
{
    std::shared_ptr<ThumbnailJob> job;
    {
        std::scoped_lock lock(thumbnailLock_);
        job = std::move(thumbnailJob_);
    }
    if (!job) return;
    std::scoped_lock guard(job->lock);
    job->cancelled = true;
    job->handler = nullptr;
}

// The closure holds the reader weakly, so pending thumbnails do not keep it alive. If it is gone
// by then, the job stops without a further call.
void QVVideoSourceReader::scheduleThumbnailStep(const std::shared_ptr<ThumbnailJob>& job, double delay)
{
    std::weak_ptr<QVSourceReader> weak = weak_from_this();
    auto step = [weak, job] {
        const auto reader = std::static_pointer_cast<QVVideoSourceReader>(weak.lock());
        if (!reader || job->cancelled) return;
        reader->thumbnailStep(job);
    };
    if (delay > 0) {
        DispatchQueue::global()->after(delay, step);
    } else {
        DispatchQueue::global()->async(step);
    }
}

void QVVideoSourceReader::thumbnailStep(const std::shared_ptr<ThumbnailJob>& job)
{
    double time = 0;
    bool last = false;
    {
        std::scoped_lock guard(job->lock);
        // takeFirst below needs a non-empty list.
        if (job->cancelled || job->times.isEmpty()) return;
    }
    if (!isVisiable()) {
        // No media to take pictures of: the job ends at once with that report.
        job->answered = true;
        job->call(0, QImage(), 0, true,
                  thumbnailError(QStringLiteral("QVVideoSourceReader"), 1,
                                 QStringLiteral("The video cannot be opened: %1").arg(source() ? path_ : QString())));
        return;
    }
    {
        std::scoped_lock guard(job->lock);
        time = job->times.takeFirst();
        // Repeats go with the first: {1, 2, 1} gives a step for 1, then one for 2 with `last`
        // true.
        job->times.removeAll(time);
        last = job->times.isEmpty();
    }
    setCurrentTime(float(time));
    // The position read back after the seek goes to the handler as both requested and actual time.
    const double ct = float(currentTime());
    const int turn = orientation();
    const QSizeF size = renderSize();
    std::weak_ptr<QVSourceReader> weak = weak_from_this();
    // Run after the handler call, so the next seek waits until this picture was delivered.
    auto next = [weak, job, last] {
        if (last) return;
        if (const auto reader = std::static_pointer_cast<QVVideoSourceReader>(weak.lock()))
            reader->scheduleThumbnailStep(job, 0);
    };
    bool answered = false;
    // The callback captures locals by reference and so relies on running before this call returns.
    updateEncoderWithComplention([&](std::shared_ptr<QVMetalImageInput> input, std::shared_ptr<QVMetalImageOutput> converter) {
        answered = true;
        if (input && converter) {
            converter->setAutoSize(false);
            converter->updateOutputSize(size);
            auto report = QVRenderFrameReport::make(
                [job, ct, last, turn, next](const QVRenderFrame& frame) {
                    QImage image;
                    if (frame.hasPicture() && frame.node && frame.texture)
                        image = QVVideoGeneral::rotateImage(frame.node->imageWithTexture(frame.texture), turn, true);
                    // Set before the call, so a timer firing while the handler works stays silent.
                    job->answered = true;
                    job->call(ct, image, ct, last, std::nullopt);
                    next();
                },
                ct);
            input->processImageWithHander(report->hander());
            report->finishAfterDevice();
            return;
        }
        QImage image;
        if (input) image = QVVideoGeneral::rotateImage(input->imageWithTexture(input->imageTexture()), turn, true);
        job->answered = true;
        job->call(ct, image, ct, last, std::nullopt);
        next();
    });
    // If the callback did not run, a null image is still delivered; otherwise the job would stall
    // before its finished call.
    if (!answered) {
        job->answered = true;
        job->call(ct, QImage(), ct, last, std::nullopt);
        next();
    }
}
