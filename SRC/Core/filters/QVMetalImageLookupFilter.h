#pragma once

#include <cstdint>
#include <memory>

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// The size of every lookup-table picture: 8 x 8 tiles of 64 x 64 (see the lookup kernels for the layout).
inline constexpr QSize kQVLookupTableSize{512, 512};

// Recolours the picture through a lookup table held as a picture, mixed with the input by `intensity`
// (1.0 after construction). Kernel "MetalImageLookupFilter": output at texture 0, input at texture 1, the
// table at texture 4 and the intensity at buffer 7, each bound only when present; without a table the
// picture passes unchanged. The table becomes a texture once, when it is set; a frame renders with the table
// set when it began. Through a path only the first table that loads is taken; later paths are stored but
// load nothing. Made with create() (null without its kernel); shared by owner and graph; used on the
// render queue; the table setters take the node's lock, the one its renders hold.
class QVMetalImageLookupFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageLookupFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageLookupFilter> create() { return make<QVMetalImageLookupFilter>(); }
    static std::shared_ptr<QVMetalImageLookupFilter> initWithLookupImage(const QImage& image);
    static std::shared_ptr<QVMetalImageLookupFilter> initWithLookupImagePath(const QString& path);

    // A null image clears the stored image and keeps the texture in use.
    void setLoogupImage(const QImage& image);
    QImage loogupImage() const;
    // The same path again does nothing. A path that is not a regular file holding a 512 x 512 picture (see
    // QVFilterImageFile) is stored and loads nothing; so does any path once an image is held.
    void setLoogupImagePath(const QString& path);
    QString loogupImagePath() const;
    float intensity() const;
    void setIntensity(float intensity);
    std::shared_ptr<gpu::Texture> lookupTexture() const;
    std::shared_ptr<gpu::Buffer> intensityBuffer() const;

    // Builds the kernel's pipeline ahead of use, in the background.
    static void initialize1();

protected:
    bool loadCPS() override;
    void updateTextureToRender() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    void setLoogupImageLocked(const QImage& image);

    QImage loogupImage_;
    QString loogupImagePath_;
    float intensity_ = 1.0f;
    std::shared_ptr<gpu::Texture> lookupTexture_;
    std::shared_ptr<gpu::Buffer> intensityBuffer_;
    std::shared_ptr<gpu::Texture> pLookupTexture_;
};

// The neon look of filter type 30: the picture's edges drawn as glowing lines in the colours of one of the
// engine's ten lookup tables ("lookup_Basalt" after construction). Kernel "MetalImageNeonFilter": output at
// texture 0, input at texture 1, the table at texture 4 (always bound, null when it could not be read), the
// intensity at buffer 0. Ownership and threads as the lookup filter.
class QVMetalImageNeonFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageNeonFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageNeonFilter> create();

    // The index taken as an unsigned 64-bit value, modulo the number of tables.
    void setLookUpIndex(int64_t index);
    int64_t lookUpIndex() const;
    QStringList lookUpArray() const;
    float intensity() const;
    void setIntensity(float intensity);
    std::shared_ptr<gpu::Texture> lookUpTexture() const;
    std::shared_ptr<gpu::Buffer> intensityBuffer() const;

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    float intensity_ = 1.0f;
    QStringList lookUpArray_;
    int64_t lookUpIndex_ = 0;
    std::shared_ptr<gpu::Texture> lookUpTexture_;
    std::shared_ptr<gpu::Buffer> intensityBuffer_;
};
