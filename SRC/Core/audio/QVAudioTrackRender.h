#pragma once

#include <cstdint>
#include <memory>

#include "values/CMTime.h"

struct QVAudioRenderInput;
struct QVClipSnapshot;
struct QVTrackSnapshot;
class QVAudioSourceRender;

// The sound of one track: its video and audio clips one after another, each through its own clip render.
// Around the position it keeps the previous, current and next sounding clip with their renders, chosen again
// at every position or rewind change and reusing the renders of clips that stay in view. A read gives the
// current clip's sound and, when that clip ends inside the read, goes on with the next clip at the right
// frame. The next clip's render is made and its chain pre-rolled in the reads of the second before its start,
// so the read that reaches it does no more than any other. A muted or hidden track, or a current video clip
// whose sound was separated, reads as nothing.
//
// Made by the project render from its input's snapshot (the track record is one of the snapshot's) and used
// by one thread at a time: under the project render's lock, or by the track's worker that renders it ahead,
// which the project render stops before it touches the track itself. No lock of its own. Reads are float;
// the project render converts.
class QVAudioTrackRender {
public:
    // A render of the track at 0 Hz / 0 channels taking 48000 / 2; the position stays unset until
    // setCurrentTime().
    static std::unique_ptr<QVAudioTrackRender> renderForTrackItem(std::shared_ptr<const QVAudioRenderInput> input,
                                                                  const QVTrackSnapshot* track, int sampleRate,
                                                                  int channels, bool readSmooth);
    ~QVAudioTrackRender();

    const QVTrackSnapshot* trackItem() const { return track_; }
    int64_t layerIndex() const;
    CMTime currentTime() const { return currentTime_; }
    // Stores the position and chooses the clips again.
    void setCurrentTime(CMTime t);
    // setCurrentTime() when the time differs from the position.
    void seekToTime(CMTime t);
    bool isRewind() const { return isRewind_; }
    void setIsRewind(bool v);
    int sampleRate() const { return sampleRate_; }
    void setSampleRate(int v) { sampleRate_ = v; }
    int channels() const { return channels_; }
    void setChannels(int v) { channels_ = v; }
    bool readSmooth() const { return readSmooth_; }
    void setReadSmooth(bool v) { readSmooth_ = v; }

    const QVClipSnapshot* preSource() const { return pre_.clip.get(); }
    const QVClipSnapshot* currentSource() const { return cur_.clip.get(); }
    const QVClipSnapshot* nextSource() const { return next_.clip.get(); }
    QVAudioSourceRender* curRender() const { return cur_.render.get(); }
    QVAudioSourceRender* nextRender() const { return next_.render.get(); }

    // N frames of K channels at R Hz (0: the track's own) into `buffer`, which the caller has cleared.
    // Returns N, or 0 (nothing written, position kept) for a muted or hidden track or a separated current
    // clip. The position moves on by N frames.
    int64_t readFloatSamples(float* buffer, int64_t frames, int channels = 0, int sampleRate = 0);
    // seekToTime(from), then the position read.
    int64_t readFloatSamples(float* buffer, int64_t frames, int channels, int sampleRate, CMTime from);
    // The sound of the range fitted into N frames (current and next clip in proportion to time); the
    // position ends at the range's end. 0 for the refusals above and a range of no length.
    int64_t readFloatSamples(float* buffer, int64_t frames, int channels, int sampleRate, const CMTimeRange& range);

private:
    struct Slot {
        std::shared_ptr<const QVClipSnapshot> clip;
        std::shared_ptr<QVAudioSourceRender> render;
    };

    QVAudioTrackRender() = default;
    // The slot's render, made when it has none.
    void makeRender(Slot& s);
    // Within a second of the next clip's start (playing forwards): its render is made and pre-rolled.
    void prepareNext(int64_t frames, int channels, int sampleRate);
    bool takesPart(const QVClipSnapshot& clip) const;
    bool refuses() const;
    void updateSources();
    CMTime clipLocal(const QVClipSnapshot* clip) const;

    std::shared_ptr<const QVAudioRenderInput> input_;
    const QVTrackSnapshot* track_ = nullptr;
    CMTime currentTime_;
    int sampleRate_ = 48000;
    int channels_ = 2;
    bool readSmooth_ = true;
    bool isRewind_ = false;
    Slot pre_, cur_, next_;
};
