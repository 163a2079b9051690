/*
 * Fills a holder with one picture, given as a pixel buffer or as a sample buffer; the factories go
 * through the setters, which clear the old pair first.
 */
#include "decode/VideoBufferObject.h"

#include "av/PixelBuffer.h"
#include "av/SampleBuffer.h"

std::shared_ptr<VideoBufferObject> VideoBufferObject::objectForPixbuffer(std::shared_ptr<PixelBuffer> buffer)
{
    auto holder = std::make_shared<VideoBufferObject>();
    holder->setPixBuffer(std::move(buffer));
    return holder;
}

std::shared_ptr<VideoBufferObject> VideoBufferObject::objectForSampleBuffer(std::shared_ptr<SampleBuffer> buffer)
{
    auto holder = std::make_shared<VideoBufferObject>();
    holder->setSampleBuffer(std::move(buffer));
    return holder;
}

void VideoBufferObject::setPixBuffer(std::shared_ptr<PixelBuffer> buffer)
{
    if (buffer == pixBuffer_) return;
    sampleBuffer_.reset();
    pixBuffer_.reset();
    pixBuffer_ = std::move(buffer);
}

void VideoBufferObject::setSampleBuffer(std::shared_ptr<SampleBuffer> buffer)
{
    // Null also matches when no sample buffer is held, so a pixel buffer set by itself stays.
    if (buffer == sampleBuffer_) return;
    sampleBuffer_.reset();
    pixBuffer_.reset();
    if (!buffer) return;
    // Read before the move below empties buffer.
    pixBuffer_ = buffer->imageBuffer();
    sampleBuffer_ = std::move(buffer);
}
