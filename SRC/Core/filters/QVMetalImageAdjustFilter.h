#pragma once

#include <memory>

#include <QByteArray>

#include "filters/QVColorMatrix.h"
#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// Colour adjustment: the colour matrix, then brightness (an amount added in colour units) and contrast (the
// distance from mid-grey scaled by 1 + contrast). Kernel "MetalImageAdjustFilter": output at texture 0,
// input at texture 1, the 80-byte record at buffer 0 (brightness float at 0, contrast float at 4, padding, the
// matrix by columns at 16). A new node holds the Classic preset (brightness 20/255, contrast 40/255, the
// matrix saturated by 1.15 and scaled by 1.15); the adjust stage resets and refills it every frame.
// Made with create() (null without its kernel); shared by owner and graph; used on the render queue.
class QVMetalImageAdjustFilter : public QVMetalImageOutput, public QVColorMatrixOperations {
public:
    explicit QVMetalImageAdjustFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageAdjustFilter> create() { return make<QVMetalImageAdjustFilter>(); }

    double brightness() const;
    void setBrightness(double brightness);
    double contrast() const;
    void setContrast(double contrast);
    // The record as the kernel reads it (null until the first frame).
    std::shared_ptr<gpu::Buffer> buffer() const;

    // The record of the settings now (brightness, contrast, matrix), for a pass before this one that applies
    // the adjustment in its own rows ("MetalImageYUV2RGBAdjustFilter" reads it in buffer 1).
    QByteArray record() const;
    // While the pass before applies the adjustment, this node hands its input on (and, should it have to run,
    // applies nothing).
    void setAppliedBefore(bool applied);
    bool appliedBefore() const;

    static constexpr size_t kRecordSize = 80;

protected:
    // Copies the matrix into the record at 16; under the node's lock, from updateParams().
    void _updateColorMatrix();
    bool loadCPS() override;
    bool passesInputThrough() const override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    double brightness_ = 0;
    double contrast_ = 0;
    bool appliedBefore_ = false;
    std::shared_ptr<gpu::Buffer> buffer_;
};
