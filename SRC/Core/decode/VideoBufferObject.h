#pragma once

#include <memory>

#include <QSizeF>

class PixelBuffer;
class SampleBuffer;

// One picture on its way to the encoder: a pixel buffer, or a sample buffer with its image buffer, each held
// with a reference of the holder's own so the picture stays alive while it crosses to the writer's queues.
// Shared (std::shared_ptr); no locks: filled on one thread, then handed over.
class VideoBufferObject {
public:
    // New holders; the caller keeps its own reference.
    static std::shared_ptr<VideoBufferObject> objectForPixbuffer(std::shared_ptr<PixelBuffer> buffer);
    static std::shared_ptr<VideoBufferObject> objectForSampleBuffer(std::shared_ptr<SampleBuffer> buffer);

    const std::shared_ptr<PixelBuffer>& pixBuffer() const { return pixBuffer_; }
    // Nothing for the pixel buffer already held; otherwise drops both held buffers and holds the new one.
    void setPixBuffer(std::shared_ptr<PixelBuffer> buffer);
    const std::shared_ptr<SampleBuffer>& sampleBuffer() const { return sampleBuffer_; }
    // Nothing for the sample buffer already held; otherwise drops both held buffers and holds the new one
    // with its image buffer as pixBuffer().
    void setSampleBuffer(std::shared_ptr<SampleBuffer> buffer);

    float duration() const { return duration_; }
    void setDuration(float seconds) { duration_ = seconds; }
    int pixelFormartType() const { return pixelFormartType_; }
    void setPixelFormartType(int code) { pixelFormartType_ = code; }
    QSizeF bufferSize() const { return bufferSize_; }
    void setBufferSize(const QSizeF& size) { bufferSize_ = size; }

private:
    std::shared_ptr<SampleBuffer> sampleBuffer_;
    std::shared_ptr<PixelBuffer> pixBuffer_;
    float duration_ = 0;
    int pixelFormartType_ = 0;
    QSizeF bufferSize_;
};
