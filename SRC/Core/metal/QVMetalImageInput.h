#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "gpu/GPUTypes.h"
#include "metal/QVMetalImageOutputProtocal.h"

class DispatchSemaphore;

namespace gpu {
class Device;
class VideoTextureCache;
} // namespace gpu

// The source node: turns a picture from the CPU side into textures and pushes them to its targets — an
// image file, an image, a pixel buffer (its planes wrapped without copying), Y/U/V planes of a decoded
// frame, or RGBA bytes. A picture held as planes goes to three consecutive slots of each target (Y at the
// target's location L, U or interleaved CbCr at L + 1, V or nothing at L + 2). It does no GPU work itself.
//
// Owned by its clip reader (shared with whoever links it). Loads and pushes may come from different
// threads: the data-access semaphore lets one of the pixel-buffer, plane and RGBA loads or a push work at
// a time (a push releases it from the global queue once it has encoded its targets); target operations and
// pushes hold the source's lock; the picture fields sit under a small field lock of their own.
class QVMetalImageInput : public QVMetalImageOutputProtocal {
    struct Token {
        explicit Token() = default;
    };

public:
    explicit QVMetalImageInput(Token);
    ~QVMetalImageInput() override;

    static std::shared_ptr<QVMetalImageInput> create();
    static std::shared_ptr<QVMetalImageInput> inputWithPath(const QString& path);
    static std::shared_ptr<QVMetalImageInput> inputWithImage(const QImage& image);
    static std::shared_ptr<QVMetalImageInput> inputWithCGImage(const QImage& image);
    static std::shared_ptr<QVMetalImageInput> inputWithCVPixBuffer(const std::shared_ptr<PixelBuffer>& buffer);
    static std::shared_ptr<QVMetalImageInput> inputWithTextureSize(QSizeF size, const QByteArray& yData,
                                                                   const QByteArray& uData, const QByteArray& vData);
    static std::shared_ptr<QVMetalImageInput> inputWithTextureSize(QSizeF size, const QByteArray& rgbaData);
    static std::shared_ptr<gpu::Texture> emptyTexture() { return nullptr; }

    static bool is8BitYUVForPixelFormat(uint32_t pixelFormat);
    static bool is16BitYUVForPixelFormat(uint32_t pixelFormat);

    // Loads. A missing file, a null or empty image, too few bytes or a size of 0 or beyond the device's
    // limit leave the current picture as it is.
    void loadTextureWithImagePath(const QString& path);
    void loadTextureWithImage(const QImage& image);
    void loadTextureWithCGImage(const QImage& image);
    void loadImageTexture(const std::shared_ptr<gpu::Texture>& texture);
    // Holds the buffer until the next pixel-buffer or plane load; the same buffer again does nothing.
    void loadTextureWithCVPixBuffer(const std::shared_ptr<PixelBuffer>& buffer);
    // Tightly packed planes of a w x h picture (the size rounded, ties to even): Y of w x h samples, then
    // either U and V of ceil(w/2) x ceil(h/2) each, or (empty V) interleaved CbCr of that size. Samples are
    // 8-bit, or 16-bit when the Y bytes hold two per sample. Untagged planes are BT.601 for SD and BT.709
    // for HD, limited range, unless `encoding` says otherwise.
    void loadTextureTextureSize(QSizeF size, const QByteArray& yData, const QByteArray& uData, const QByteArray& vData,
                                std::optional<gpu::YCbCrEncoding> encoding = std::nullopt);
    void updateTextureTextureSize(QSizeF size, const QByteArray& yData, const QByteArray& uData,
                                  const QByteArray& vData, std::optional<gpu::YCbCrEncoding> encoding = std::nullopt)
    {
        loadTextureTextureSize(size, yData, uData, vData, encoding);
    }
    // The same picture of 8-bit Y, U and V planes without a copy: the plane textures read the memory at
    // `planes` (rows `strides` bytes apart), which `owner` keeps valid and unchanged while they live. False
    // (the current picture stays) for a size of 0 or beyond the device's limit or rows shorter than a plane.
    bool loadPlanesNoCopy(int width, int height, uint8_t* const planes[3], const int strides[3],
                          std::shared_ptr<const void> owner, gpu::YCbCrEncoding encoding);
    // R, G, B, A bytes of a w x h picture (the size truncated), 4 x w bytes per row.
    void loadTextureSize(QSizeF size, const QByteArray& rgbaData);
    void updateTextureSize(QSizeF size, const QByteArray& rgbaData) { loadTextureSize(size, rgbaData); }
    void flushMetalTextureCache();

    bool isYUVTexture() const;
    bool didInit() const;
    std::shared_ptr<gpu::Texture> imageTexture() const;
    std::shared_ptr<gpu::Texture> yTexture() const;
    std::shared_ptr<gpu::Texture> uTexture() const;
    std::shared_ptr<gpu::Texture> vTexture() const;
    std::shared_ptr<PixelBuffer> yuvPixelBuffer() const;
    std::shared_ptr<gpu::Device> sharedDevice() const;
    std::vector<QVMetalImageNode> targets() const;
    void flush() {}

    // The protocol: targets and pushes as a producer; the consumer half has nothing to do here.
    void addTarget(const QVMetalImageNode& target) override;
    // A new target at a location another target already uses takes that target's place.
    void addTarget(const QVMetalImageNode& target, int64_t location) override;
    int64_t textureLocationForTarget(const QVMetalImageNode& target) const override;
    void removeTarget(const QVMetalImageNode& target) override;
    void removeAllTargets() override;
    int64_t nextAvailableTextureIndex() override { return 0; }
    void setInputTexture(const std::shared_ptr<gpu::Texture>&, uint64_t, const QVMetalImageOutputProtocal*) override {}
    void clearTextureAtIndex(uint64_t) override {}
    void clearAllTextures() override {}
    void disableFirstFrameCheck() override {}
    void enableFirstFrameCheck() override {}
    void disableSecondFrameCheck() override {}
    void enableSecondFrameCheck() override {}
    void disableThirdFrameCheck() override {}
    void enableThirdFrameCheck() override {}
    bool canRenderOneInputForTextureIndex(uint64_t) override { return false; }
    bool canRenderTwoInputForTextureIndex(uint64_t) override { return false; }
    bool canRenderThreeInputForTextureIndex(uint64_t) override { return false; }

    void processImageWithHander(const QVMetalImageHander& hander) override;
    void processImageAtTime(const QVMediaTime& time, const QVMetalImageHander& hander) override;
    void renderToTextureAtTime(const QVMediaTime& time, uint64_t textureIndex, const QVMetalImageHander& hander) override;
    QVFenceList renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences, uint64_t textureIndex,
                                      const QVMetalImageHander& hander) override;
    void renderToTextureAtTime(const QVMediaTime& time, const QVMetalImageHander& hander);
    QVFenceList renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences, const QVMetalImageHander& hander);
    // The push of the current picture.
    QVFenceList informTargetsAboutNewFrameAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                 const QVMetalImageHander& hander) override;
    // The push of a given colour texture instead.
    QVFenceList informTargetsAboutNewFrameAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                 const std::shared_ptr<gpu::Texture>& outputTexture,
                                                 const QVMetalImageHander& hander) override;

    void updateOutputSize(QSizeF size) override;
    void createBlankTextureWithOutputSize(QSizeF) override {}
    bool loadRPS() override { return true; }
    bool loadCPS() override { return true; }

    // Colour pictures only (none for planes): bytes of w x h x 4, and the image.
    QByteArray data() override;
    bool data(uint8_t* bytes, size_t bytesPerRow, uint32_t width, uint32_t height) override;
    std::shared_ptr<PixelBuffer> pixbuffer() override { return nullptr; }
    QImage image() override;
    QImage imageWithTexture(const std::shared_ptr<gpu::Texture>& texture) override;
    QByteArray yData() override { return {}; }
    QByteArray uData() override { return {}; }
    QByteArray vData() override { return {}; }
    QImage imageWithTexture(const std::shared_ptr<gpu::Texture>& texture, QRectF rect) override;

    // The colour picture.
    std::shared_ptr<gpu::Texture> outputTexture() const override { return imageTexture(); }
    // The stored size when both sides are non-zero, else the colour texture's size.
    QSizeF outputSize() const override;
    bool needMipmapped() const override { return false; }
    std::shared_ptr<gpu::Texture> inputTexture1() const override { return nullptr; }
    std::shared_ptr<gpu::Texture> inputTexture2() const override { return nullptr; }
    std::shared_ptr<gpu::Texture> inputTexture3() const override { return nullptr; }
    std::shared_ptr<gpu::RenderPipelineState> rps() const override { return nullptr; }
    std::shared_ptr<gpu::ComputePipelineState> cps() const override { return nullptr; }
    std::shared_ptr<gpu::SamplerState> sampler() const override { return nullptr; }
    bool autoRender() const override;
    void setAutoRender(bool autoRender) override;
    QVFenceList waitFences() const override;
    void setWaitFences(const QVFenceList& fences) override;
    bool autoSize() const override;
    void setAutoSize(bool autoSize) override;

private:
    struct Picture;
    Picture picture() const;
    // The source's video texture cache, made on first use; null when none can be made.
    std::shared_ptr<gpu::VideoTextureCache> textureCache();
    void loadColourPixelBuffer(const std::shared_ptr<PixelBuffer>& buffer);
    void loadPlanePixelBuffer(const std::shared_ptr<PixelBuffer>& buffer, bool sixteenBit);
    void addTargetLocked(const QVMetalImageNode& target, int64_t location);
    // Makes three planes of `size` the node's picture, under the field lock; `dropBuffer` lets the pixel
    // buffer of an earlier picture go.
    void showPlanes(QSizeF size, std::shared_ptr<gpu::Texture> y, std::shared_ptr<gpu::Texture> u,
                    std::shared_ptr<gpu::Texture> v, bool dropBuffer);

    // The source's lock (targets and pushes, producer before consumer; not recursive: the `...Locked` steps
    // expect it held) and the field lock.
    struct Locks;
    std::unique_ptr<Locks> locks_;
    std::shared_ptr<DispatchSemaphore> dataAccess_;

    // Guarded by the field lock: everything below. A leaf lock, never held while waiting.
    bool isYUVTexture_ = false;
    bool didInit_ = false;
    bool autoRender_ = false;
    bool autoSize_ = false;
    std::shared_ptr<gpu::Texture> imageTexture_;
    std::shared_ptr<gpu::Texture> yTexture_;
    std::shared_ptr<gpu::Texture> uTexture_;
    std::shared_ptr<gpu::Texture> vTexture_;
    QVFenceList waitFences_;
    std::vector<QVMetalImageNode> targets_;
    std::vector<int64_t> targetTextureIndices_;
    std::shared_ptr<gpu::VideoTextureCache> textureCache_;
    std::shared_ptr<PixelBuffer> yuvPixelBuffer_;
    QSizeF outputSize_{0, 0};
};
