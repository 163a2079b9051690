/*
 * Copies a decoded sound record into a chunk of interleaved floats that no longer depends on the
 * record's memory.
 */
#include "values/QVAudioData.h"

#include "values/DecodeFrame.h"

std::shared_ptr<QVAudioData> QVAudioData::audioDataWithFrameData(const DecodeFrame& frame, int channels,
                                                                 int sampleRate, bool floatSamples)
{
    if (frame.dataSize <= 0 || channels < 1 || !frame.data) return nullptr;
    auto d = std::make_shared<QVAudioData>();
    d->channels_ = channels;
    d->sampleRate_ = sampleRate;
    d->timestamp_ = frame.time;
    d->duration_ = frame.duration;
    // dataSize counts frames, not bytes: 1024 stereo frames are 2048 samples and 8192 bytes of
    // float.
    const qsizetype count = static_cast<qsizetype>(frame.dataSize) * channels;
    if (floatSamples) {
        d->data_ = QByteArray(static_cast<const char*>(frame.data), count * static_cast<qsizetype>(sizeof(float)));
        return d;
    }
    d->data_ = QByteArray(count * static_cast<qsizetype>(sizeof(float)), Qt::Uninitialized);
    const auto* in = static_cast<const int16_t*>(frame.data);
    auto* out = reinterpret_cast<float*>(d->data_.data());
    // Dividing by 32768 maps -32768 to exactly -1.0 and 32767 to just under 1.0.
    for (qsizetype i = 0; i < count; ++i) out[i] = static_cast<float>(in[i]) * (1.0f / 32768.0f);
    return d;
}
