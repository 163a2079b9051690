/*
 * Holds and drops a frame's two shared buffer references; the destructor uses the same release as
 * an early manual call, and a second release finds both already empty.
 */
#include "decode/QVPixelBufferFrame.h"

#include "av/PixelBuffer.h"
#include "av/SampleBuffer.h"

QVPixelBufferFrame::~QVPixelBufferFrame()
{
    manualRelease();
}

void QVPixelBufferFrame::manualRelease()
{
    sampleBuffer_.reset();
    pixelBuffer_.reset();
}

void QVPixelBufferFrame::setSampleBuffer(std::shared_ptr<SampleBuffer> buffer)
{
    if (buffer == sampleBuffer_) return;
    sampleBuffer_ = std::move(buffer);
}

void QVPixelBufferFrame::setPixelBuffer(std::shared_ptr<PixelBuffer> buffer)
{
    if (buffer == pixelBuffer_) return;
    pixelBuffer_ = std::move(buffer);
}
