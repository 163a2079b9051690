#include "Core/editor/timeline/QVThumbFileSource.h"

#include <QHash>
#include <atomic>
#include <chrono>

#include "Core/editor/timeline/QVThumbDiskIndex.h"
#include "Core/editor/timeline/QVThumbStripCache.h"
#include "Core/editor/timeline/QVThumbStripRules.h"
#include "decode/QVImageCache.h"
#include "foundation/Dispatch.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVVideoSource.h"
#include "render/QVVideoSourceReader.h"

namespace {

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The times of one job in the order the reader makes them (each once), and how many it has answered.
struct JobTimes {
    QList<double> times;
    std::atomic<int> answered{0};
};

}  // namespace

// Every file source, the files waiting for a job and the readers open, oldest use first. Main thread.
struct QVThumbFileSource::Pool {
    QHash<QString, std::weak_ptr<QVThumbFileSource>> byPath;
    QList<std::weak_ptr<QVThumbFileSource>> waiting;
    QList<QVThumbFileSource*> open;
    int running = 0;

    void schedule() {
        while (running < kMaxJobs && !waiting.isEmpty()) {
            const auto source = waiting.takeFirst().lock();
            if (!source || source->running_ || source->pending_.isEmpty()) continue;
            // A file that finds no room for its reader waits (queued again) for the next job's end.
            if (!source->startJob() && !source->pending_.isEmpty()) break;
        }
    }
    void enqueue(QVThumbFileSource* source) {
        for (const auto& w : waiting)
            if (w.lock().get() == source) return;
        waiting.append(source->weak_from_this());
    }
};

QVThumbFileSource::Pool& QVThumbFileSource::pool() {
    static Pool p;
    return p;
}

int QVThumbFileSource::openReaderCount() { return int(pool().open.size()); }
int QVThumbFileSource::runningJobCount() { return pool().running; }

std::shared_ptr<QVThumbFileSource> QVThumbFileSource::forClip(const std::shared_ptr<QVVideoSource>& clip) {
    if (!clip) return nullptr;
    const QString path = clip->filePath();
    if (auto found = pool().byPath.value(path).lock()) return found;
    std::shared_ptr<QVThumbFileSource> source(new QVThumbFileSource(clip));
    pool().byPath.insert(path, source);
    return source;
}

QVThumbFileSource::QVThumbFileSource(const std::shared_ptr<QVVideoSource>& clip)
    : path_(clip->filePath()),
      folderKey_(QVThumbStripRules::folderKey(clip->filePath())),
      cache_(std::make_shared<QVThumbStripCache>()) {
    // The whole file as one clip: trim 0 and speed 1 make play time and media time one.
    auto whole = std::make_shared<QVClipSnapshot>(*QVClipSnapshot::take(*clip));
    mediaDuration_ = whole->mediaDuration > 0 ? whole->mediaDuration : whole->duration;
    whole->trimLocation = 0;
    whole->speed = 1;
    whole->speedPoints.clear();
    whole->isReverse = false;
    whole->startTime = 0;
    whole->duration = mediaDuration_;
    clip_ = std::move(whole);
    for (const QString& time : QVThumbDiskIndex::timesForKey(folderKey_))
        cache_->setThumbInfo(time, QVThumbStripRules::thumbPath(folderKey_, time));
}

QVThumbFileSource::~QVThumbFileSource() {
    Pool& p = pool();
    if (const auto it = p.byPath.find(path_); it != p.byPath.end() && it->expired()) p.byPath.erase(it);
    const bool wasRunning = running_;
    closeReader();
    // Another file's turn, outside this teardown.
    if (wasRunning) DispatchQueue::main()->async([] { pool().schedule(); });
}

void QVThumbFileSource::request(const QList<double>& mediaTimes, QSizeF renderSize) {
    wantedSize_ = renderSize;
    // A file that cannot be read is not asked again at every refresh of its strips.
    if (failedAt_ > 0 && now() - failedAt_ < kRetrySeconds) return;
    bool added = false;
    for (const double m : mediaTimes) {
        // Past the media's end the reader answers its last picture under another time.
        if (m < 0 || (mediaDuration_ > 0 && m > mediaDuration_)) continue;
        const QString key = QVThumbStripRules::timeText(m);
        if (cache_->hasThumbInfo(key) || refused_.contains(key) || pending_.contains(m) || inJob_.contains(m))
            continue;
        pending_.append(m);
        added = true;
    }
    while (pending_.size() > kMaxPending) pending_.removeFirst();
    if (!added) return;
    cache_->isProgress.store(true);
    if (!running_) {
        pool().enqueue(this);
        pool().schedule();
    }
}

void QVThumbFileSource::addListener(const std::shared_ptr<Listener>& listener) {
    listeners_.removeIf([](const std::weak_ptr<Listener>& w) { return w.expired(); });
    listeners_.append(listener);
}

bool QVThumbFileSource::startJob() {
    Pool& p = pool();
    // What arrived meanwhile (from the disk, or asked twice) is not made again.
    pending_.removeIf([this](double m) { return cache_->hasThumbInfo(QVThumbStripRules::timeText(m)); });
    if (pending_.isEmpty()) {
        cache_->isProgress.store(false);
        return false;
    }
    if (reader_ && readerSize_ != wantedSize_) closeReader();
    if (!reader_) {
        // Room for one more reader: the least recently used one of a file without a job closes.
        while (p.open.size() >= kMaxOpenReaders) {
            QVThumbFileSource* idle = nullptr;
            for (QVThumbFileSource* s : p.open)
                if (!s->running_) {
                    idle = s;
                    break;
                }
            if (!idle) {
                p.enqueue(this);
                return false;
            }
            idle->closeReader();
        }
        auto reader = std::make_shared<QVVideoSourceReader>();
        reader->setReaderStatus(QVSourceReader::kReaderStatusPreview);
        reader->setRenderSize(wantedSize_);
        reader->setDecodeThreadLimit(kDecodeThreads);
        reader->setSource(clip_);
        reader_ = std::move(reader);
        readerSize_ = wantedSize_;
        p.open.append(this);
    } else {
        p.open.removeOne(this);
        p.open.append(this);
    }
    auto job = std::make_shared<JobTimes>();
    job->times = std::exchange(pending_, {});
    inJob_ = job->times;
    running_ = true;
    ++p.running;
    const int token = ++jobToken_;

    // Runs on the reader's threads: only the cache (held weakly) and plain values are touched there.
    const std::weak_ptr<QVThumbStripCache> weakCache = cache_;
    const std::weak_ptr<QVThumbFileSource> weakSelf = weak_from_this();
    const QString folderKey = folderKey_;
    auto onMain = [weakSelf](auto block) {
        DispatchQueue::main()->async([weakSelf, block] {
            if (const auto self = weakSelf.lock()) block(*self);
        });
    };
    reader_->generateCGImagesAsynchronouslyForTimes(
        job->times, [weakCache, folderKey, job, token, onMain](double, const QImage& image, double, bool last,
                                                               const std::optional<QVError>& error) {
            if (error) {
                // No media, or nothing within the reader's time-out: the job ends with what it made.
                onMain([token](QVThumbFileSource& self) {
                    self.failedAt_ = now();
                    self.jobEnded(token);
                });
                return;
            }
            const int index = job->answered.fetch_add(1);
            const auto cache = weakCache.lock();
            if (cache && index < job->times.size() && !image.isNull() && image.width() > 0 && image.height() > 0) {
                const QString key = QVThumbStripRules::timeText(job->times.at(index));
                const QString path = QVThumbStripRules::thumbPath(folderKey, key);
                cache->setThumbInfo(key, path);
                cache->saveImageInCached(image, key);
                DispatchQueue::global()->async([image, path, folderKey, key] {
                    if (QVImageCache::writeImage(image, path)) QVThumbDiskIndex::addTime(folderKey, key);
                });
                onMain([](QVThumbFileSource& self) { self.announce(); });
            } else if (index < job->times.size()) {
                // No picture there: not asked again while the file source lives.
                const QString key = QVThumbStripRules::timeText(job->times.at(index));
                onMain([key](QVThumbFileSource& self) { self.refused_.insert(key); });
            }
            if (last) onMain([token](QVThumbFileSource& self) { self.jobEnded(token); });
        });
    return true;
}

void QVThumbFileSource::jobEnded(int token) {
    if (!running_ || token != jobToken_) return;
    running_ = false;
    inJob_.clear();
    --pool().running;
    lastUse_ = now();
    if (reader_) reader_->cancelAllCGImageGeneration();
    if (pending_.isEmpty()) {
        cache_->isProgress.store(false);
        announce();
    } else {
        pool().enqueue(this);
    }
    scheduleIdleCheck();
    pool().schedule();
}

void QVThumbFileSource::announce() {
    if (announcePosted_) return;
    announcePosted_ = true;
    const std::weak_ptr<QVThumbFileSource> weakSelf = weak_from_this();
    DispatchQueue::main()->async([weakSelf] {
        const auto self = weakSelf.lock();
        if (!self) return;
        self->announcePosted_ = false;
        // Each listener is looked up just before its call: one call may end another strip.
        const QList<std::weak_ptr<Listener>> listeners = self->listeners_;
        for (const auto& w : listeners)
            if (const auto l = w.lock(); l && *l) (*l)();
    });
}

void QVThumbFileSource::closeReader() {
    if (!reader_) return;
    reader_->cancelAllCGImageGeneration();
    reader_.reset();
    pool().open.removeOne(this);
    if (running_) {
        // The job's pictures will not come: it ends here, its times asked again by the strips that miss them.
        running_ = false;
        inJob_.clear();
        --pool().running;
        ++jobToken_;
        if (pending_.isEmpty()) cache_->isProgress.store(false);
    }
}

void QVThumbFileSource::scheduleIdleCheck() {
    const std::weak_ptr<QVThumbFileSource> weakSelf = weak_from_this();
    DispatchQueue::main()->after(kIdleSeconds + 0.05, [weakSelf] {
        const auto self = weakSelf.lock();
        if (!self || !self->reader_ || self->running_ || !self->pending_.isEmpty()) return;
        if (now() - self->lastUse_ >= kIdleSeconds) self->closeReader();
        else self->scheduleIdleCheck();
    });
}
