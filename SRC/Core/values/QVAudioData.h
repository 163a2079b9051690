#pragma once

#include <cstdint>
#include <memory>

#include <QByteArray>

struct DecodeFrame;

// One decoded chunk of sound: an owned copy of interleaved 32-bit float samples with their channel count,
// rate, start time and length. Made by the audio source decoder on its decode queue, then handed whole to the
// reading thread; immutable once made, so any thread may read it.
class QVAudioData {
public:
    // A chunk copied from a decoded sound record of `frame.dataSize` frames x channels samples, float or (when
    // `floatSamples` is false) signed 16-bit, which is widened as s / 32768; none for a record of no frames or
    // a channel count below 1.
    static std::shared_ptr<QVAudioData> audioDataWithFrameData(const DecodeFrame& frame, int channels,
                                                              int sampleRate, bool floatSamples = false);

    int channels() const { return channels_; }
    int sampleRate() const { return sampleRate_; }
    const QByteArray& data() const { return data_; }
    const float* samples() const { return reinterpret_cast<const float*>(data_.constData()); }
    double timestamp() const { return timestamp_; }
    double duration() const { return duration_; }
    double endTime() const { return timestamp_ + duration_; }
    // Frames in the chunk: bytes / (channels x 4).
    int samplesCount() const
    {
        return channels_ > 0 ? static_cast<int>(data_.size() / (channels_ * static_cast<qsizetype>(sizeof(float)))) : 0;
    }

private:
    int channels_ = 0;
    int sampleRate_ = 0;
    QByteArray data_;
    double timestamp_ = 0;
    double duration_ = 0;
};
