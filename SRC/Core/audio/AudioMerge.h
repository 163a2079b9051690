#pragma once

#include <memory>

#include <QList>
#include <QMap>
#include <QString>

class QVAudioFrame;
class QVSource;
namespace soundtouch {
class SoundTouch;
}

using AudioChunkList = QList<std::shared_ptr<QVAudioFrame>>;

// Re-cuts 16-bit mono sound into chunks of a fixed number of samples through a FIFO, and paces queued chunks
// of one or more tracks against a common clock (one frame duration per step). Chunks whose isAutoRelease is
// NO own their data (malloc'd) until they are discarded here or handed to the caller, who then frees it.
// Not thread-safe: one thread at a time.
class AudioMerge {
public:
    AudioMerge();
    ~AudioMerge();
    AudioMerge(const AudioMerge&) = delete;
    AudioMerge& operator=(const AudioMerge&) = delete;

    // Stores the rate and sets frameDuration to frameSize / rate with the frame size in force.
    void setSampleRate(int rate);
    int sampleRate() const { return sampleRate_; }
    // Stores only: set it before the sample rate.
    void setFrameSize(int samples) { frameSize_ = samples; }
    int frameSize() const { return frameSize_; }
    float frameDuration() const { return frameDuration_; }
    double location() const { return location_; }
    double cropTime() const { return cropTime_; }
    void setCropTime(double seconds) { cropTime_ = seconds; }

    // A new track for the source, under an id "<seconds since 1970>_<n>" that no track holds yet.
    QString newTrackIdWithSource(std::shared_ptr<QVSource> source);
    // Appends the chunks to the track's queue; nothing for an unknown id.
    void addAudioDatas(const AudioChunkList& chunks, const QString& trackId);
    qsizetype cacheAudioDataNumberWithId(const QString& trackId) const;
    // One pacing step: per track, the first queued chunk at or after the clock (earlier ones are discarded);
    // then the clock advances by one frame duration.
    AudioChunkList fetchNextFrameAudioDatas();
    // Frees every queued chunk and forgets the tracks.
    void free();

    // The chunks' samples re-cut into chunks of exactly frameSize samples; a remainder waits for the next call.
    AudioChunkList audioBytecontrolWithFrames(const AudioChunkList& chunks);
    // Drains the time-stretcher (one channel) into chunks of frameSize samples, the first at `position`.
    AudioChunkList processAudioDataSoundTouch(soundtouch::SoundTouch& processor, int sampleCount, float position,
                                              float duration);

    // A chunk over `samples` 16-bit samples of its own (freed with free()); isAutoRelease NO.
    static std::shared_ptr<QVAudioFrame> ownedChunk(int16_t* samples, int count, double position, double duration);
    // Frees the chunk's data unless isAutoRelease says it belongs to something else.
    static void releaseChunk(QVAudioFrame& chunk);

private:
    struct ByteControl;
    struct Track {
        AudioChunkList datas;
        std::shared_ptr<QVSource> source;
    };
    ByteControl& byteControl();
    // Whole frames out of the FIFO, each a new malloc'd buffer of frameSize samples.
    QList<int16_t*> readWholeFrames();

    QMap<QString, Track> trackDict_;
    int sampleRate_ = 0;
    int frameSize_ = 1024;
    float frameDuration_ = 0;
    double location_ = 0;
    double cropTime_ = 0;
    std::unique_ptr<ByteControl> control_;
};
