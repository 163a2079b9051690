#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "Platform/audio/AudioOutput.h"

// What a QVAudioOutput pulls: float frames (float mode) or 16-bit frames (16-bit mode), interleaved, on the
// output's mix thread (never the device's). Returns the frames written; the rest plays as silence.
class QVAudioOutputDataSource {
public:
    virtual ~QVAudioOutputDataSource() = default;
    virtual long fillFloatAudioData(float* data, long frames, int channels) = 0;
    virtual long fillAudioData(int16_t*, long, int) { return 0; }
};

// Notification posted from the output's mix thread, at most once per kLevelInterval while sound that carried
// a level is heard: object nil, user info {"dbvalue": level, "channel": "left" or "right"}, over the frames
// the device took since the last post. Float mode: dBFS (20 log10 of the RMS), "left" then "right" with the
// same level for the one interleaved buffer; 16-bit mode: whole dB of the mean magnitude of the left samples,
// "left" only.
inline const QString kDBDataNotification = QStringLiteral("DBDataNotification");
inline const QString kDBValueKey = QStringLiteral("dbvalue");
inline const QString kDBChannelKey = QStringLiteral("channel");

// The player's sound output. A mix thread of its own pulls the data source in blocks of kMixBlockFrames and
// keeps about kAheadSeconds of sound in a ring ahead of the device; the device's callback only copies from the
// ring and applies the channel mask (bit 0 left, bit 1 right), so a slow pull of the source (a clip's start, a
// decoder catching up) is absorbed by the ring instead of being heard. The mix thread measures the levels of
// the blocks as the device takes them and posts them. A device that cannot be opened or started never ends
// the process: the output falls back to the null output (silence at the device's pace) and reports the reason
// in lastError() and the log.
//
// Because the sound is mixed ahead, the source's position runs ahead of what is heard by bufferedSeconds():
// after moving the source elsewhere (a seek, another rate or direction) call flush(), and what was mixed for
// the old place is not played. stop() keeps what was mixed ahead, so play() goes on where the sound stopped.
// Owned by the player surface; play, stop, flush and the mask from any one thread at a time; the data source is
// held weakly and called on the mix thread only.
class QVAudioOutput {
public:
    // Sound kept mixed ahead of the device: well beyond the longest pull of a project's sound seen at a clip's
    // start (about 140 ms, four tracks side by side), short enough that a volume change is heard soon.
    static constexpr double kAheadSeconds = 0.3;
    // Frames the mix thread asks its source for at a time (the reads the project's sound is made for).
    static constexpr int kMixBlockFrames = 1024;
    // Shortest time between two level posts (a meter redraws at most about this often).
    static constexpr double kLevelInterval = 0.05;
    // Device pulls whose durations are kept for pullDurations().
    static constexpr int kPullRecords = 8192;

    // `audioDataType` 4 is float mode, 2 is 16-bit mode; channels 0 take 2. A factory, when given, makes the
    // device output in place of `backend`.
    QVAudioOutput(int channels, int sampleRate, std::weak_ptr<QVAudioOutputDataSource> source,
                  int audioDataType = 4, AudioOutput::Backend backend = AudioOutput::Backend::Automatic,
                  AudioOutput::Factory factory = {});
    ~QVAudioOutput();
    QVAudioOutput(const QVAudioOutput&) = delete;
    QVAudioOutput& operator=(const QVAudioOutput&) = delete;

    // Starts the mix thread and the device (one output however often it is called). True in every case; a
    // device failure leaves silence and lastError().
    bool play();
    // Stops the device, then the mix thread; what was mixed ahead stays for the next play().
    void stop();
    bool isPlaying() const;
    // What was mixed ahead and not yet taken by the device is never played; the mix goes on from the source's
    // present position. A block the mix thread was pulling when this was called is dropped too.
    void flush();
    // Seconds of sound mixed ahead and not yet taken by the device.
    double bufferedSeconds() const;
    // Takes effect at the next pull.
    void setAudioChannel(int mask) { mask_.store(mask); }
    int audioChannel() const { return mask_.load(); }
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // The backend in use (null after a device failure), and the last failure's text (empty when none).
    AudioOutput::Backend backend() const;
    QString lastError() const;
    int64_t framesPulled() const;
    // Times the device found less sound in the ring than it asked for after having played from it (each
    // stretch of starvation counts once); the first pulls after play() or flush() do not count.
    int64_t underruns() const;
    // Seconds each of the most recent device pulls took (up to kPullRecords, oldest first).
    std::vector<double> pullDurations() const;

private:
    struct Ahead;
    class Pull;
    void ensureOutputLocked();
    void startMixLocked();
    void stopMixLocked();

    const int channels_;
    const int sampleRate_;
    const int dataType_;
    const AudioOutput::Backend wanted_;
    const AudioOutput::Factory factory_;
    std::atomic<int> mask_{3};
    std::shared_ptr<Ahead> ahead_;
    std::shared_ptr<Pull> pull_;
    std::unique_ptr<AudioOutput> output_;
    QString lastError_;
};
