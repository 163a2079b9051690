#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "audio/AudioOutput.h"

// What a QVAudioOutput pulls: float frames (float mode) or 16-bit frames (16-bit mode), interleaved, on the
// output's audio thread. Returns the frames written; the rest plays as silence.
class QVAudioOutputDataSource {
public:
    virtual ~QVAudioOutputDataSource() = default;
    virtual long fillFloatAudioData(float* data, long frames, int channels) = 0;
    virtual long fillAudioData(int16_t*, long, int) { return 0; }
};

// Notification posted from the audio thread after each pull that carried sound: object nil, user info
// {"dbvalue": level, "channel": "left" or "right"}. Float mode: dBFS (20 log10 of the RMS over the frames
// asked), "left" then "right" with the same level for the one interleaved buffer; 16-bit mode: whole dB of the
// mean magnitude of the left samples, "left" only.
inline const QString kDBDataNotification = QStringLiteral("DBDataNotification");
inline const QString kDBValueKey = QStringLiteral("dbvalue");
inline const QString kDBChannelKey = QStringLiteral("channel");

// The player's sound output: pulls its data source through the platform output (the sound device, or the
// null output that keeps the pace without one), applies the channel mask (bit 0 left, bit 1 right) and posts
// levels. A device that cannot be opened or started never ends the process: the output falls back to the null
// output (silence at the device's pace) and reports the reason in lastError() and the log.
// Owned by the player surface; play, stop and the mask from any one thread at a time; the data source is held
// weakly and called on the audio thread only.
class QVAudioOutput {
public:
    // `audioDataType` 4 is float mode, 2 is 16-bit mode; channels 0 take 2.
    QVAudioOutput(int channels, int sampleRate, std::weak_ptr<QVAudioOutputDataSource> source,
                  int audioDataType = 4, AudioOutput::Backend backend = AudioOutput::Backend::Automatic);
    ~QVAudioOutput();
    QVAudioOutput(const QVAudioOutput&) = delete;
    QVAudioOutput& operator=(const QVAudioOutput&) = delete;

    // Starts pulling (one output however often it is called). True in every case; a device failure leaves
    // silence and lastError().
    bool play();
    void stop();
    bool isPlaying() const;
    // Takes effect at the next pull.
    void setAudioChannel(int mask) { mask_.store(mask); }
    int audioChannel() const { return mask_.load(); }
    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    // The backend in use (null after a device failure), and the last failure's text (empty when none).
    AudioOutput::Backend backend() const;
    QString lastError() const;
    int64_t framesPulled() const;

private:
    class Pull;
    void ensureOutputLocked();

    const int channels_;
    const int sampleRate_;
    const int dataType_;
    const AudioOutput::Backend wanted_;
    std::atomic<int> mask_{3};
    std::shared_ptr<Pull> pull_;
    std::unique_ptr<AudioOutput> output_;
    QString lastError_;
};
