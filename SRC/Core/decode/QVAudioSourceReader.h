#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <QByteArray>

#include "values/CMTime.h"

class QVAudioSourceDecoder;
class QVSource;

// What the audio engine's clip render pulls one clip's sound through: float (as decoded) or 16-bit interleaved
// samples at the reader's channel count and rate from a play clock kept within the clip. Binds the clip to an audio
// source decoder, taken from QVAudioSourceDecoderCache when one for the same file and rate waits there
// (built on the caller's thread, or with readSmooth in the background), and gives it back there on
// destruction. Reads come from the thread that pulls the sound; the reader's own lock guards its fields
// against the background bind, the decoder's lock serialises what reaches the decoder.
class QVAudioSourceReader : public std::enable_shared_from_this<QVAudioSourceReader> {
public:
    using LoadHandler = std::function<void(QVAudioSourceReader* reader, int channels, int sampleRate)>;

    static std::shared_ptr<QVAudioSourceReader> sourceReaderForSource(std::shared_ptr<QVSource> source, int channels,
                                                                      int sampleRate, CMTime currentTime,
                                                                      bool readSmooth, LoadHandler handler);
    // readSmooth NO, no handler.
    static std::shared_ptr<QVAudioSourceReader> sourceReaderForSource(
        std::shared_ptr<QVSource> source, int channels = 0, int sampleRate = 0,
        CMTime currentTime = CMTime::make(0, 2147483647));
    QVAudioSourceReader() = default;
    ~QVAudioSourceReader();
    QVAudioSourceReader(const QVAudioSourceReader&) = delete;
    QVAudioSourceReader& operator=(const QVAudioSourceReader&) = delete;

    std::shared_ptr<QVSource> source() const;
    // Stores the clip, clamps the clock to it and, the first time, binds a decoder.
    void setSource(std::shared_ptr<QVSource> source);

    int channels() const;
    void setChannels(int v);
    int sampleRate() const;
    void setSampleRate(int v);
    bool readSmooth() const;
    void setReadSmooth(bool v);
    bool isRewind() const;
    void setIsRewind(bool v);
    void setLoadHander(LoadHandler handler);

    CMTime currentTime() const;
    // Clamps to [0, duration] while a clip is set and passes the time to the decoder.
    void setCurrentTime(CMTime t);
    void seekToTime(CMTime t) { setCurrentTime(t); }
    CMTime startTime() const;
    CMTime duration() const;
    std::shared_ptr<QVAudioSourceDecoder> audioDecoder() const;
    int lastReadCount() const;

    bool hasMagicSpeed() const;
    int64_t sampleCountForRange(const CMTimeRange& range) const;

    // ---- reads at the clock; each moves the clock on by `frames` ----
    // Without a decoder: returns `frames`, the buffer untouched.
    int64_t readShortSamples(int16_t* buffer, int64_t frames);
    int64_t readFloatSamples(float* buffer, int64_t frames);

    // ---- reads of a play-time range; each returns `frames` and leaves the clock at the range's end ----
    // The buffer holds frames x channels samples (or x `channels` given); what the decoder gives is fitted to
    // that: cut, or padded with silence; extra channels are silent (a mono source is copied to them).
    int64_t readShortSamples(int16_t* buffer, int64_t frames, const CMTimeRange& range);
    int64_t readShortSamples(int16_t* buffer, int64_t frames, int channels, const CMTimeRange& range);
    int64_t readFloatSamples(float* buffer, int64_t frames, const CMTimeRange& range);
    int64_t readFloatSamples(float* buffer, int64_t frames, int channels, const CMTimeRange& range);
    // dataType 2: 16-bit samples, 4: float; empty for any other type or without a decoder.
    QByteArray dataForSampleFrames(int64_t frames, const CMTimeRange& range, int dataType);
    QByteArray dataForSampleFrames(int64_t frames, int channels, const CMTimeRange& range, int dataType);

private:
    void bind(std::shared_ptr<QVAudioSourceDecoder> decoder);
    void advanceClock(int64_t frames);
    CMTime clamped(CMTime t) const;
    // Fills frames x outChannels samples of `out` (float or 16-bit) from the decoder's range read.
    template <class T>
    void fitRange(T* out, int64_t frames, int outChannels, const CMTimeRange& range);

    mutable std::mutex mutex_;
    std::shared_ptr<QVSource> source_;
    int channels_ = 0;
    int sampleRate_ = 0;
    bool readSmooth_ = false;
    bool isRewind_ = false;
    bool binding_ = false;  // a decoder is being built or was bound
    CMTime clock_ = CMTime::make(0, 2147483647);
    std::shared_ptr<QVAudioSourceDecoder> decoder_;
    LoadHandler loadHandler_;
    int lastReadCount_ = 0;
};
