#pragma once

#include <memory>

#include <QSizeF>

class PixelBuffer;

namespace gpu {
class Buffer;
class CommandQueue;
class ComputePipelineState;
class Texture;
class VideoTextureCache;
} // namespace gpu

// A converter of its own, outside the picture graph: turns one bi-planar 8-bit YUV pixel buffer (luma, then
// interleaved CbCr) into a BGRA texture with the kernel "kCVPixelBufferYUV2RGBFilter" on a command queue of its
// own, and waits for the device. The first buffer fixes the output size for the converter's life: its own size,
// or scaled down to fit 2000 x 2000 when a side is larger. Nothing in the engine makes one at present.
//
// Owned by whoever makes it; not thread-safe: one caller thread at a time, which process() blocks until the
// device has finished the conversion.
class QVMetalImagePixelBufferYUV2RGBFilter {
public:
    QVMetalImagePixelBufferYUV2RGBFilter();
    ~QVMetalImagePixelBufferYUV2RGBFilter();
    QVMetalImagePixelBufferYUV2RGBFilter(const QVMetalImagePixelBufferYUV2RGBFilter&) = delete;
    QVMetalImagePixelBufferYUV2RGBFilter& operator=(const QVMetalImagePixelBufferYUV2RGBFilter&) = delete;

    // The BGRA result (none before the first buffer).
    std::shared_ptr<gpu::Texture> outputTexture() const { return outputTexture_; }
    // The planes of the last loaded buffer (R8 luma, RG8 chroma).
    std::shared_ptr<gpu::Texture> yTexure() const { return yTexure_; }
    std::shared_ptr<gpu::Texture> uvTexture() const { return uvTexture_; }
    // The 48-byte conversion matrix (full-range BT.601 by columns).
    std::shared_ptr<gpu::Buffer> buffer() const { return buffer_; }
    std::shared_ptr<gpu::ComputePipelineState> cps() const { return cps_; }
    QSizeF outputSize() const { return outputSize_; }

    // Stores the size (sides truncated to whole pixels) and makes a new, zeroed output texture of it.
    void setOutputSize(QSizeF size);
    // Takes the planes of a two-plane 8-bit YUV buffer; a plane that cannot be wrapped keeps the last one.
    void loadTextureFormPixelBuffer(const std::shared_ptr<PixelBuffer>& pixelBuffer);
    // Converts the last loaded planes into outputTexture() and returns when the device has finished.
    // False (nothing converted) without a pipeline, an output or both planes.
    bool process();

    // The output size the first buffer of w x h gives.
    static QSizeF outputSizeForBufferSize(int w, int h);

private:
    std::shared_ptr<gpu::Texture> outputTexture_, yTexure_, uvTexture_;
    std::shared_ptr<gpu::Buffer> buffer_;
    std::shared_ptr<gpu::ComputePipelineState> cps_;
    std::shared_ptr<gpu::VideoTextureCache> textureCache_;
    std::shared_ptr<gpu::CommandQueue> commandQueue_;
    QSizeF outputSize_{0, 0};
};
