/*
 * Wraps a sample buffer in a shared holder, moving the pointer through the setter into the member
 * so no extra reference is taken.
 */
#include "decode/AudioBufferObject.h"

#include "av/SampleBuffer.h"

std::shared_ptr<AudioBufferObject> AudioBufferObject::objectForSampleBuffer(std::shared_ptr<SampleBuffer> buffer)
{
    auto holder = std::make_shared<AudioBufferObject>();
    holder->setSampleBuffer(std::move(buffer));
    return holder;
}

void AudioBufferObject::setSampleBuffer(std::shared_ptr<SampleBuffer> buffer)
{
    if (buffer == sampleBuffer_) return;
    sampleBuffer_ = std::move(buffer);
}
