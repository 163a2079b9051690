#pragma once

#include <QImage>
#include <QStringList>

#include "metal/QVMetalImageOutput.h"

namespace gpu {
class Buffer;
}

// Lets a mask picture decide which part of a clip's picture stays visible. Whenever the mask picture or
// the blur strength changes, the mask runs once through a private chain (grey conversion, outline, feather,
// the mask laid over its feathered outline, then a horizontal and a vertical Gaussian of blurStrength; below
// a strength of 0.01 the chain ends at the merge) and the chain's result becomes the lookup texture that
// every later frame reads; frames before it arrives use the previous one. The kernel keeps each input pixel
// as far as the lookup texture (placed by x, y, ScaleX, ScaleY) lets it through, the reverse with invertMask.
//
// At most one chain run is in flight. A run whose frame a chain node drops ends at once and leaves the
// lookup texture as it was; a run that never completes (the device stuck) cannot block the render queue:
// the next run waits for it at most kChainWaitMs, then goes ahead on fresh chain nodes, and a late result
// of a superseded run is ignored.
//
// Ownership, queue and lock as the node base; setMaskImage and setLookUpIndex take the node's lock. The
// chain's completion, on the device's completion thread, touches only the lookup texture and the run
// state, under their own mutex.
class QVMetalImageMaskFilter : public QVMetalImageOutput {
public:
    static constexpr int kChainWaitMs = 1000;

    explicit QVMetalImageMaskFilter(Token t);
    ~QVMetalImageMaskFilter() override;
    static std::shared_ptr<QVMetalImageMaskFilter> create() { return make<QVMetalImageMaskFilter>(); }

    QImage maskImage() const;
    // Same image again: nothing. Otherwise stores it, makes its texture (none for a null image, which
    // also drops the lookup texture) and runs the chain.
    void setMaskImage(const QImage& image);
    std::shared_ptr<gpu::Texture> maskTexture() const;
    std::shared_ptr<gpu::Texture> lookUpTexture() const;
    // Lets go of the current lookup texture in the texture pool and holds the new one.
    void setLookUpTexture(const std::shared_ptr<gpu::Texture>& texture);
    float blurStrength() const { return blurStrength_; }
    // Changes of 0.001 or less are ignored; others are stored and run the chain. Strengths from a
    // document are clamped to the blur's table (0 .. kMaxBlurStrength).
    void setBlurStrength(float strength);
    static constexpr float kMaxBlurStrength = 10.2f;

    float x() const { return x_; }
    void setX(float v) { x_ = v; }
    float y() const { return y_; }
    void setY(float v) { y_ = v; }
    float ScaleX() const { return scaleX_; }
    void setScaleX(float v) { scaleX_ = v; }
    float ScaleY() const { return scaleY_; }
    void setScaleY(float v) { scaleY_ = v; }
    bool invertMask() const { return invertMask_; }
    void setInvertMask(bool v) { invertMask_ = v; }
    QStringList lookUpArray() const { return lookUpArray_; }
    int64_t lookUpIndex() const;
    // Stores the index modulo the entries; every index loads the bundle's "/Masks/08.png".
    void setLookUpIndex(int64_t index);

    // Chain runs started so far (for tests and logs).
    int chainRuns() const;
    // The chain's nodes (empty where a node could not be made; that stage is then skipped).
    QVMetalImageNode grascaleFilter1() const { return grascaleFilter1_; }
    QVMetalImageNode outlineFilter() const { return outlineFilter_; }
    QVMetalImageNode featherFilter() const { return featherFilter_; }
    QVMetalImageNode blendFilter() const { return blendFilter_; }
    QVMetalImageNode horizentalFilter() const { return horizentalFilter_; }
    QVMetalImageNode verticalFilter() const { return verticalFilter_; }

protected:
    bool loadCPS() override;
    void updateParams() override;
    void updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                const std::shared_ptr<gpu::Texture>& outputTexture) override;

private:
    // Rebuilds and runs the mask chain; under the node's lock.
    void generateFilter();
    // (Re)makes the chain nodes of this filter.
    void makeChain();
    struct Run;

    QImage maskImage_;
    std::shared_ptr<gpu::Texture> maskTexture_;
    float x_ = 0, y_ = 0, scaleX_ = 0, scaleY_ = 0, blurStrength_ = 0;
    bool invertMask_ = false;
    QStringList lookUpArray_{QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("03"), QStringLiteral("04"),
                             QStringLiteral("05")};
    int64_t lookUpIndex_ = 0;
    QVMetalImageNode grascaleFilter1_, outlineFilter_, featherFilter_, blendFilter_, horizentalFilter_, verticalFilter_;
    std::shared_ptr<gpu::Buffer> invertTaskBuffer_, xBuffer_, yBuffer_, scaleXBuffer_, scaleYBuffer_;
    std::shared_ptr<Run> run_; // the lookup texture and the run state, shared with the chain's completions
};
