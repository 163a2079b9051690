/*
 * Copies one decoded frame into a shared audio buffer object, or returns null when there is
 * nothing to copy.
 */
#include "audio/QVAudioData.h"

#include "decode/DecodeFrame.h"

std::shared_ptr<QVAudioData> QVAudioData::audioDataWithFrameData(const DecodeFrame& frame, int channels,
                                                                 int sampleRate)
{
    if (frame.dataSize <= 0 || channels < 1 || !frame.data) return nullptr;
    auto d = std::make_shared<QVAudioData>();
    d->channels_ = channels;
    d->sampleRate_ = sampleRate;
    d->timestamp_ = frame.time;
    d->duration_ = frame.duration;
    // dataSize counts samples per channel at 2 bytes each: 1024 over 2 channels copies 4096 bytes.
    d->data_ = QByteArray(static_cast<const char*>(frame.data),
                          static_cast<qsizetype>(frame.dataSize) * channels * 2);
    return d;
}
