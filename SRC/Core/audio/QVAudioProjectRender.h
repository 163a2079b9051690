#pragma once

#include <cstdint>
#include <memory>

#include <QByteArray>

#include "values/CMTime.h"

struct QVAudioRenderInput;
class QVProject;

// The mixed sound of a whole project at any position: one track render per sounding track (video and audio
// tracks with clips), track 0 read straight into the caller's buffer and every further track mixed in with
// its own attenuating mixer. Reads move the position on by exactly the frames asked for. Without readSmooth
// (reads that wait for their samples) every track renders ahead on a worker of its own, in chunks of a few
// player-sized blocks, and reads are served from their sum; a seek, another format or a rebuild waits for the
// chunks being rendered and throws the rest away.
//
// It reads the project's published snapshot, never live project fields: setProject() and update() take the
// latest snapshot on the caller's thread (the main thread, which owns the project) and swap it in under the
// render's lock, so reads from the audio thread always see one consistent project. Every read, seek, update
// and setter holds that lock (declared in the .cpp); the track and clip renders below are touched only under
// it, or by the track workers that a read started, which every other operation stops first. Shared (std::shared_ptr) by the player surface or the export job that made it.
class QVAudioProjectRender {
public:
    // A render of the project (`sampleRate` 0 takes the project's, then 48000; `channels` 0 the project's, then
    // 2). With readSmooth the clip decoders decode ahead without making reads wait (play) and the render runs
    // at 44100 Hz, whatever rate was asked for; without it reads wait for their samples (export).
    static std::shared_ptr<QVAudioProjectRender> renderForProject(std::shared_ptr<QVProject> project,
                                                                  int sampleRate = 0, int channels = 0,
                                                                  bool readSmooth = true);
    // A render of a snapshot (no project to take new snapshots from).
    static std::shared_ptr<QVAudioProjectRender> renderForInput(std::shared_ptr<const QVAudioRenderInput> input,
                                                                int sampleRate, int channels, bool readSmooth);
    QVAudioProjectRender();
    // Empties the shared decoder pool.
    ~QVAudioProjectRender();
    QVAudioProjectRender(const QVAudioProjectRender&) = delete;
    QVAudioProjectRender& operator=(const QVAudioProjectRender&) = delete;

    std::shared_ptr<QVProject> project() const;
    // Takes the project's snapshot and rebuilds the tracks and mixers; the position is not changed.
    void setProject(std::shared_ptr<QVProject> project);
    void setInput(std::shared_ptr<const QVAudioRenderInput> input);
    // After project changes: the latest snapshot, new tracks and mixers, back at the present position.
    void update();

    CMTime currentTime() const;
    void setCurrentTime(CMTime t);
    // Every track seeks, then the position is set.
    void seekToTime(CMTime t);
    bool isRewind() const;
    void setIsRewind(bool v);
    int sampleRate() const;
    // 44100 whenever readSmooth() is set.
    void setSampleRate(int v);
    int channels() const;
    void setChannels(int v);
    bool readSmooth() const;
    // Sounding tracks, and the gain factor of a track's mixer (1.0 until the mix overflows).
    int trackCount() const;
    float mixerScale(int track) const;

    // N frames of K channels at R Hz (0: the render's own) into `buffer`; returns N (0 when the rate is 0).
    int64_t readFloatSamples(float* buffer, int64_t frames, int channels = 0, int sampleRate = 0);
    int64_t readShortSamples(int16_t* buffer, int64_t frames, int channels = 0, int sampleRate = 0);
    int64_t readByteSamples(uint8_t* buffer, int64_t frames, int channels = 0, int sampleRate = 0);
    // The same after moving to `from`; the position ends at from + N frames.
    int64_t readFloatSamples(float* buffer, int64_t frames, int channels, int sampleRate, CMTime from);
    int64_t readShortSamples(int16_t* buffer, int64_t frames, int channels, int sampleRate, CMTime from);
    int64_t readByteSamples(uint8_t* buffer, int64_t frames, int channels, int sampleRate, CMTime from);
    // The sound of the range fitted into N frames (faster or slower play); the position ends at its end.
    int64_t readFloatSamples(float* buffer, int64_t frames, int channels, int sampleRate, const CMTimeRange& range);
    int64_t readShortSamples(int16_t* buffer, int64_t frames, int channels, int sampleRate,
                             const CMTimeRange& range);
    int64_t readByteSamples(uint8_t* buffer, int64_t frames, int channels, int sampleRate, const CMTimeRange& range);
    // The mix as data of `dataType` (1, 2 or 4; empty for any other type).
    QByteArray nextDataForSampleFrames(int64_t frames, int channels, int sampleRate, int dataType);
    QByteArray dataForSampleFrames(int64_t frames, int channels, int sampleRate, CMTime from, int dataType);
    QByteArray dataForSampleFrames(int64_t frames, int channels, int sampleRate, const CMTimeRange& range,
                                   int dataType);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
