#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>

#include "Core/audio/QVAudioFilterManager.h"
#include "values/CMTime.h"

struct QVClipSnapshot;
class QVAudioSourceReader;
class QVSource;

// The sound of one clip in the caller's format: its reader's decoded samples through the clip's own chain.
// Positions are clip-local (0 at the clip's start on the timeline).
//
// Frames are counted, not derived back from times: from an anchor (the last position set from outside) the
// source frames a read needs are the source frames of the whole span read since the anchor minus those already
// taken, so a clip at its own rate and speed 1 takes exactly as many frames as it gives. The chain's delay is
// pre-rolled and thrown away at the clip's first read, after every seek (a position more than 1 ms from where
// the reads left it) and whenever the settings change the chain's stages, so output frame 0 of a position is
// its source frame.
//
// Made and used by one track render, one thread at a time (as the track render is used); the reader's
// load report may come from a background queue and only leaves the new format in atomics, which the next
// read applies.
class QVAudioSourceRender : public std::enable_shared_from_this<QVAudioSourceRender> {
public:
    // A render for the clip's snapshot (may be null) at `currentTime` (clip-local), `sampleRate` 0 taking
    // 48000 and `channels` 0 taking 2. Builds the chain and the reader, which read the snapshot alone.
    static std::shared_ptr<QVAudioSourceRender> renderForSource(std::shared_ptr<const QVClipSnapshot> clip,
                                                                int sampleRate, int channels, CMTime currentTime,
                                                                bool readSmooth, float projectVolume = 1.0f);
    QVAudioSourceRender();
    ~QVAudioSourceRender();
    QVAudioSourceRender(const QVAudioSourceRender&) = delete;
    QVAudioSourceRender& operator=(const QVAudioSourceRender&) = delete;

    const std::shared_ptr<const QVClipSnapshot>& clip() const { return clip_; }
    // A different clip, or a newer snapshot of it: stores it, clamps the position to it and makes a new
    // reader (whose decoder comes back from the pool).
    void setSource(std::shared_ptr<const QVClipSnapshot> clip);
    // A new reader (the old one's decoder goes back to the pool).
    void reloadSource();
    QVAudioSourceReader* sourceReader() const { return reader_.get(); }
    QVAudioFilterManager& filtersManager() { return chain_; }

    int sampleRate() const { return sampleRate_; }
    void setSampleRate(int v);
    int channels() const { return channels_; }
    void setChannels(int v);
    bool readSmooth() const { return readSmooth_; }
    void setReadSmooth(bool v);
    bool isRewind() const { return isRewind_; }
    void setIsRewind(bool v);

    CMTime currentTime() const { return currentTime_; }
    // Clamped into 0 ... duration(). Within 1 ms of the present position the sound runs on; further away it
    // is a seek.
    void setCurrentTime(CMTime t);
    void seekToTime(CMTime t);
    // The clip's start on the timeline and its length, on the audio time scale.
    CMTime startTime() const;
    CMTime duration() const;

    // Reads at the position: `frames` frames of `channels` at `sampleRate` (0: the render's own). Returns the
    // frames that carry the clip's sound (fewer near its end, 0 while its decoder loads or without a reader);
    // the position moves on by `frames` in every case.
    int64_t readFloatSamples(float* buffer, int64_t frames, int channels = 0, int sampleRate = 0);
    int64_t readShortSamples(int16_t* buffer, int64_t frames, int channels = 0, int sampleRate = 0);
    int64_t readByteSamples(uint8_t* buffer, int64_t frames, int channels = 0, int sampleRate = 0);
    // The frames that carry sound, as data of `dataType` (1, 2 or 4); null when nothing was delivered.
    QByteArray nextDataForSampleFrames(int64_t frames, int channels, int sampleRate, int dataType);

    // The sound of a clip-local range fitted into `frames` frames; the position ends at the range's end.
    int64_t readFloatSamples(float* buffer, int64_t frames, int channels, int sampleRate, const CMTimeRange& range);
    int64_t readShortSamples(int16_t* buffer, int64_t frames, int channels, int sampleRate,
                             const CMTimeRange& range);
    int64_t readByteSamples(uint8_t* buffer, int64_t frames, int channels, int sampleRate, const CMTimeRange& range);
    QByteArray dataForSampleFrames(int64_t frames, int channels, int sampleRate, const CMTimeRange& range,
                                   int dataType);

    // Before the clip sounds: once its reader has loaded, takes the format it reported and pre-rolls the chain
    // at the present position for reads of `frames` frames of `channels` at `sampleRate` (0: the render's own),
    // so the first read only renders. True when nothing is left to prepare; false while the reader loads.
    bool prepare(int64_t frames, int channels = 0, int sampleRate = 0);
    bool prepared() const { return decoderSeen_ && !needsPreroll_; }
    // Frames fed ahead and thrown away by the last pre-roll (the chain's delay in source frames).
    int64_t lastPrerollFrames() const { return lastPreroll_; }

private:
    // Takes the format the reader reported, when it did.
    void applyLoadedFormat();
    // Renders `frames` output frames from `sourceFrames` source frames into `out` (float, c, r).
    int64_t renderInto(float* out, int64_t frames, int c, int r, int64_t sourceFrames);
    void preroll(int64_t frames, int c, int r, int64_t sourceFrames);
    template <class T>
    int64_t readTyped(T* buffer, int64_t frames, int c, int r, const CMTimeRange* range);
    void restartCount() { anchorValid_ = false; }
    // Brings the reader to the position once its decoder has loaded (the reader stood still meanwhile).
    void meetLoadedDecoder();

    std::shared_ptr<const QVClipSnapshot> clip_;
    std::shared_ptr<QVSource> standIn_; // the reader's clip object, made from clip_
    std::shared_ptr<QVAudioSourceReader> reader_;
    QVAudioFilterManager chain_;
    float projectVolume_ = 1.0f;
    int sampleRate_ = 48000;
    int channels_ = 2;
    bool readSmooth_ = true;
    bool isRewind_ = false;
    CMTime currentTime_ = CMTime::make(0, 2147483647);

    // Counting since the anchor: output frames given at anchorRate_ and source frames taken.
    bool anchorValid_ = false;
    CMTime anchor_;
    int anchorRate_ = 0;
    int64_t outDone_ = 0;
    int64_t srcDone_ = 0;
    bool needsPreroll_ = true;
    bool decoderSeen_ = false;
    int64_t lastPreroll_ = 0;

    // Left by the reader's load report (any thread), taken by the next read.
    struct LoadedFormat {
        std::atomic<bool> pending{false};
        std::atomic<int> channels{0};
        std::atomic<int> sampleRate{0};
        std::atomic<bool> mono{false};
    };
    std::shared_ptr<LoadedFormat> loaded_ = std::make_shared<LoadedFormat>();

    std::vector<float> source_;
    std::vector<float> output_;
    std::vector<float> discard_;
};
