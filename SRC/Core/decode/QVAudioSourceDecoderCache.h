#pragma once

#include <cstddef>
#include <memory>
#include <mutex>

#include <QList>
#include <QString>

#include "decode/QVDecoderCacheObject.h"

// The process-wide pool of open, idle audio source decoders, keyed by file path and output rate (exact
// match). A released reader parks its decoder here; the next reader of the same file and rate checks it out.
// Every operation takes the pool's own lock, so any thread may use it; a decoder is handed out at most once.
// Past kMaxDecoders the least recently parked decoder is let go; the decoders the pool lets go (evicted or
// cleared) are closed soon after on a queue of their own, never on the caller's thread.
class QVAudioSourceDecoderCache {
public:
    // Idle decoders kept open: each holds a file, a sound decoder and its read-ahead blocks; readers
    // rebuilt for the clips of one project find theirs among the last few parked.
    static constexpr size_t kMaxDecoders = 16;

    static QVAudioSourceDecoderCache& defaultCache();

    // Appends an entry; ignored without a decoder, a path or a rate.
    void addDecoder(std::shared_ptr<QVAudioSourceDecoder> decoder, int sampleRate, const QString& path);
    // Removes and returns the decoder of the oldest entry with this path and rate; none when nothing matches,
    // the path is empty or the rate is 0.
    std::shared_ptr<QVAudioSourceDecoder> decoderForPath(const QString& path, int sampleRate);
    void clearDecoderForPath(const QString& path);
    void clearAllDecoder();

    // A copy of the pool, oldest entry first.
    QList<std::shared_ptr<QVDecoderCacheObject>> decodersInfo() const;
    void setDecodersInfo(const QList<std::shared_ptr<QVDecoderCacheObject>>& v);

private:
    mutable std::mutex mutex_;
    QList<std::shared_ptr<QVDecoderCacheObject>> decodersInfo_;
};
