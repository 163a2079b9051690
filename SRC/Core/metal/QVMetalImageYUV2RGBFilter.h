#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
class ComputePipelineState;
} // namespace gpu

// The converter node below a source node that holds YUV planes: luma in slot 0, chroma (U, or interleaved
// CbCr) in slot 1, V (or nothing) in slot 2; out comes one BGRA picture of the luma's size. Planes tagged
// with their matrix and range (every plane the source node makes) convert by their tag; the matrix buffer
// (full-range BT.601) serves untagged planes only.
//
// Owned by the clip reader that links it below its source node; threads and locks as the node base.
class QVMetalImageYUV2RGBFilter : public QVMetalImageOutput {
public:
    explicit QVMetalImageYUV2RGBFilter(Token t) : QVMetalImageOutput(t) {}
    static std::shared_ptr<QVMetalImageYUV2RGBFilter> create() { return make<QVMetalImageYUV2RGBFilter>(); }

    bool loadCPS() override;
    // Always 0: the source node fills slots 0, 1 and 2 from location 0.
    int64_t nextAvailableTextureIndex() override { return 0; }
    std::shared_ptr<gpu::Buffer> colorConversionMatrix() const;
    // Folds the colour stage that follows into this pass: `kernel` takes this node's bindings and the stage's
    // `record` in buffer 1, and writes the converted pictures with the stage applied. An empty name, or a
    // kernel the library lacks, goes back to the plain conversion. Returns whether the stage is folded in.
    bool setFusedStage(const QString& kernel, const QByteArray& record);

    // Starts building the kernel's pipeline in the background, once per process (logs the outcome).
    static void initializeClass();

protected:
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    std::shared_ptr<gpu::Buffer> colorConversionMatrix_; // under the node's lock
    QString fusedKernel_;                                 // under the node's lock, as the two below
    std::shared_ptr<gpu::ComputePipelineState> fusedCps_;
    QByteArray fusedRecord_;
};
