#pragma once

#include <memory>

#include <QImage>
#include <QString>

#include "filters/QVColorMatrix.h"
#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// The preset colour looks of filter types 1 to 8 (one small class each; 9 and 10 live with their bases, the
// Gaussian blur and the HSB filter). One-input compute nodes on the node base: output at texture 0, input at
// texture 1, sampler 0. Each applies its preset once, when its pipeline loads; afterwards only the owner's
// setters change it. Made with create() (null when the kernel is missing), shared by the owner and the
// graph; used on the owner's render queue. Setters and getters take the node's lock; the colour-matrix
// steps do not (they are called between frames, on the render queue).
class QVMetalImageCustomFilter01 : public QVMetalImageOutput {
public:
    explicit QVMetalImageCustomFilter01(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageCustomFilter01> create() { return make<QVMetalImageCustomFilter01>(); }

    // Strength of the look, 0 (the picture unchanged) to 1 (1.0 after loading).
    float intensity() const;
    void setIntensity(float intensity);

    // The parameter buffers as the kernel reads them (null until the first frame): `buffer` the record of
    // the subclasses, `intensityBuffer` 4 bytes, `preViewRectBuffer` x, y, width, height as floats.
    std::shared_ptr<gpu::Buffer> buffer() const;
    std::shared_ptr<gpu::Buffer> intensityBuffer() const;
    std::shared_ptr<gpu::Buffer> preViewRectBuffer() const;

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;
    virtual const char* kernelName() const { return "MetalImageCustomFilter01"; }
    // The class's preset sequence, run once after the pipeline is built, before the node is shared; it goes
    // through the public setters, which take the node's lock.
    virtual void loadPresets();

    float intensity_ = 1.0f;
    std::shared_ptr<gpu::Buffer> buffer_;
    std::shared_ptr<gpu::Buffer> intensityBuffer_;
    std::shared_ptr<gpu::Buffer> preViewRectBuffer_;
};

// Brightness and contrast (amounts in colour units beside the matrix) and the colour matrix. Record of 80
// bytes: brightness float at 0, contrast float at 4, 8 bytes of padding, the matrix by columns at 16.
class QVMetalImageCustomFilter02 : public QVMetalImageCustomFilter01, public QVColorMatrixOperations {
public:
    explicit QVMetalImageCustomFilter02(Token t) : QVMetalImageCustomFilter01(t) {}
    static std::shared_ptr<QVMetalImageCustomFilter02> create() { return make<QVMetalImageCustomFilter02>(); }

    double brightness() const;
    void setBrightness(double brightness);
    double contrast() const;
    void setContrast(double contrast);

    static constexpr size_t kRecordSize = 80;

protected:
    // Copies the matrix into the record; under the node's lock, from updateParams().
    void _updateColorMatrix();
    const char* kernelName() const override { return "MetalImageCustomFilter02"; }
    void loadPresets() override;
    void updateParams() override;

    double brightness_ = 0;
    double contrast_ = 0;
};

// The presets of 02 with kernels of their own (types 4, 5, 7, 8); their record is made when they load.
class QVMetalImageCustomFilter04 : public QVMetalImageCustomFilter02 {
public:
    explicit QVMetalImageCustomFilter04(Token t) : QVMetalImageCustomFilter02(t) {}
    static std::shared_ptr<QVMetalImageCustomFilter04> create() { return make<QVMetalImageCustomFilter04>(); }

protected:
    const char* kernelName() const override { return "MetalImageCustomFilter04"; }
    void loadPresets() override;
};

class QVMetalImageCustomFilter05 : public QVMetalImageCustomFilter02 {
public:
    explicit QVMetalImageCustomFilter05(Token t) : QVMetalImageCustomFilter02(t) {}
    static std::shared_ptr<QVMetalImageCustomFilter05> create() { return make<QVMetalImageCustomFilter05>(); }

protected:
    const char* kernelName() const override { return "MetalImageCustomFilter05"; }
    void loadPresets() override;
};

class QVMetalImageCustomFilter07 : public QVMetalImageCustomFilter02 {
public:
    explicit QVMetalImageCustomFilter07(Token t) : QVMetalImageCustomFilter02(t) {}
    static std::shared_ptr<QVMetalImageCustomFilter07> create() { return make<QVMetalImageCustomFilter07>(); }

protected:
    const char* kernelName() const override { return "MetalImageCustomFilter07"; }
    void loadPresets() override;
};

class QVMetalImageCustomFilter08 : public QVMetalImageCustomFilter02 {
public:
    explicit QVMetalImageCustomFilter08(Token t) : QVMetalImageCustomFilter02(t) {}
    static std::shared_ptr<QVMetalImageCustomFilter08> create() { return make<QVMetalImageCustomFilter08>(); }

protected:
    const char* kernelName() const override { return "MetalImageCustomFilter08"; }
    void loadPresets() override;
};

// Brightness and contrast only. Record of 8 bytes: brightness float at 0, contrast float at 4.
class QVMetalImageCustomFilter03 : public QVMetalImageCustomFilter01 {
public:
    explicit QVMetalImageCustomFilter03(Token t) : QVMetalImageCustomFilter01(t) {}
    static std::shared_ptr<QVMetalImageCustomFilter03> create() { return make<QVMetalImageCustomFilter03>(); }

    double brightness() const;
    void setBrightness(double brightness);
    double contrast() const;
    void setContrast(double contrast);

protected:
    const char* kernelName() const override { return "MetalImageCustomFilter03"; }
    void loadPresets() override;
    void updateParams() override;

    double brightness_ = 0;
    double contrast_ = 0;
};

// Brightness, contrast, the colour matrix and a shadow mask (texture 4) weighted by `mix`. Record of 96
// bytes: as 02's in bytes 0 to 79, mix float at 80, 12 bytes of padding. Binds no preview rectangle.
class QVMetalImageCustomFilter06 : public QVMetalImageCustomFilter01, public QVColorMatrixOperations {
public:
    explicit QVMetalImageCustomFilter06(Token t) : QVMetalImageCustomFilter01(t) {}
    static std::shared_ptr<QVMetalImageCustomFilter06> create() { return make<QVMetalImageCustomFilter06>(); }
    static std::shared_ptr<QVMetalImageCustomFilter06> initWithMaskImage(const QImage& image);
    static std::shared_ptr<QVMetalImageCustomFilter06> initWithMaskImagePath(const QString& path);

    double brightness() const;
    void setBrightness(double brightness);
    double contrast() const;
    void setContrast(double contrast);
    double mix() const;
    void setMix(double mix);

    // A null image is stored and keeps the mask texture as it was.
    void setMaskImage(const QImage& image);
    QImage maskImage() const;
    // The same path again does nothing; a path with no readable picture (see QVFilterImageFile) is stored and
    // keeps the mask texture.
    void setMaskImagePath(const QString& path);
    QString maskImagePath() const;
    std::shared_ptr<gpu::Texture> maskTexture() const;

    static constexpr size_t kRecordSize = 96;

protected:
    // Copies the matrix into the record; under the node's lock, from updateParams().
    void _updateColorMatrix();
    const char* kernelName() const override { return "MetalImageCustomFilter06"; }
    void loadPresets() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;
    void updateTextureToRender() override;

    double brightness_ = 0;
    double contrast_ = 0;
    double mix_ = 0;
    QImage maskImage_;
    QString maskImagePath_;
    std::shared_ptr<gpu::Texture> maskTexture_;
    std::shared_ptr<gpu::Texture> pMaskTexture_;
};
