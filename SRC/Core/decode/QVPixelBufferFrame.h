#pragma once

#include <memory>

#include "decode/QVFrame.h"

class PixelBuffer;
class SampleBuffer;

// A picture held as a pixel buffer (and the sample buffer it came in, when there is one), each with a
// reference of the frame's own. Type 4. Same ownership and threading as QVFrame.
class QVPixelBufferFrame : public QVFrame {
public:
    QVPixelBufferFrame() { setType(4); }
    ~QVPixelBufferFrame() override;

    // Releases the sample buffer, then the pixel buffer.
    void manualRelease() override;

    const std::shared_ptr<SampleBuffer>& sampleBuffer() const { return sampleBuffer_; }
    // Nothing for the buffer already held; otherwise drops the old one and holds the new one.
    void setSampleBuffer(std::shared_ptr<SampleBuffer> buffer);
    const std::shared_ptr<PixelBuffer>& pixelBuffer() const { return pixelBuffer_; }
    void setPixelBuffer(std::shared_ptr<PixelBuffer> buffer);

private:
    std::shared_ptr<SampleBuffer> sampleBuffer_;
    std::shared_ptr<PixelBuffer> pixelBuffer_;
};
