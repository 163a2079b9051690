#include "decode/QVAudioSourceDecoderCache.h"

#include "decode/QVAudioSourceDecoder.h"
#include "foundation/Dispatch.h"

namespace {

// Closes the decoders the pool lets go, one at a time on a queue of their own. Closing a decoder waits for
// its decode queue to drain on a worker of the shared pool; closed on the caller's thread (often a worker
// of that pool releasing a reader) every worker could end up waiting for a drain that no worker is left to
// run.
void closeLater(QList<std::shared_ptr<QVDecoderCacheObject>>& released)
{
    if (released.isEmpty()) return;
    // Never destroyed, as the pool itself: decoders may still be let go while the process exits.
    static auto* closing = new std::shared_ptr<DispatchQueue>(DispatchQueue::createSerial(QStringLiteral("audioDecoderClose")));
    (*closing)->async([list = std::move(released)]() mutable { list.clear(); });
    released.clear();
}

} // namespace

QVAudioSourceDecoderCache& QVAudioSourceDecoderCache::defaultCache()
{
    // Never destroyed: decoders opened in the background may still hand theirs in while the process exits.
    static auto* cache = new QVAudioSourceDecoderCache;
    return *cache;
}

void QVAudioSourceDecoderCache::addDecoder(std::shared_ptr<QVAudioSourceDecoder> decoder, int sampleRate,
                                           const QString& path)
{
    auto o = QVDecoderCacheObject::objectWithDecoder(std::move(decoder), sampleRate, path);
    if (!o) return;
    QList<std::shared_ptr<QVDecoderCacheObject>> evicted;  // decoders close their files outside the lock
    {
        std::lock_guard lock(mutex_);
        decodersInfo_.append(std::move(o));
        // Entries leave when checked out, so the oldest is the least recently used.
        while (decodersInfo_.size() > static_cast<qsizetype>(kMaxDecoders)) evicted.append(decodersInfo_.takeFirst());
    }
    closeLater(evicted);
}

std::shared_ptr<QVAudioSourceDecoder> QVAudioSourceDecoderCache::decoderForPath(const QString& path,
                                                                                int sampleRate)
{
    if (path.isEmpty() || sampleRate == 0) return nullptr;
    std::lock_guard lock(mutex_);
    for (qsizetype i = 0; i < decodersInfo_.size(); ++i) {
        if (decodersInfo_[i]->path() == path && decodersInfo_[i]->sampleRate() == sampleRate) {
            std::shared_ptr<QVAudioSourceDecoder> d = decodersInfo_[i]->decoder();
            decodersInfo_.removeAt(i);
            return d;
        }
    }
    return nullptr;
}

void QVAudioSourceDecoderCache::clearDecoderForPath(const QString& path)
{
    QList<std::shared_ptr<QVDecoderCacheObject>> removed;  // decoders are destroyed outside the lock
    {
        std::lock_guard lock(mutex_);
        for (qsizetype i = decodersInfo_.size() - 1; i >= 0; --i)
            if (decodersInfo_[i]->path() == path) removed.append(decodersInfo_.takeAt(i));
    }
    closeLater(removed);
}

void QVAudioSourceDecoderCache::clearAllDecoder()
{
    QList<std::shared_ptr<QVDecoderCacheObject>> removed;
    {
        std::lock_guard lock(mutex_);
        removed.swap(decodersInfo_);
    }
    closeLater(removed);
}

QList<std::shared_ptr<QVDecoderCacheObject>> QVAudioSourceDecoderCache::decodersInfo() const
{
    std::lock_guard lock(mutex_);
    return decodersInfo_;
}

void QVAudioSourceDecoderCache::setDecodersInfo(const QList<std::shared_ptr<QVDecoderCacheObject>>& v)
{
    QList<std::shared_ptr<QVDecoderCacheObject>> evicted;
    {
        std::lock_guard lock(mutex_);
        evicted = decodersInfo_; // the entries v leaves out are let go too
        decodersInfo_ = v;
        while (decodersInfo_.size() > static_cast<qsizetype>(kMaxDecoders)) evicted.append(decodersInfo_.takeFirst());
    }
    closeLater(evicted);
}
