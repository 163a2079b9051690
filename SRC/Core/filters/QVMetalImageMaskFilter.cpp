#include "filters/QVMetalImageMaskFilter.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "filters/QVMetalImageGaussianLinearBlurFilter.h"
#include "filters/QVMetalImageGrayscaleFilter.h"
#include "filters/QVMetalImageToneFilters.h"
#include "filters/QVMetalImageTwoMergeFilter.h"
#include "filters/detail/FilterSupport.h"
#include "foundation/Paths.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/Texture.h"
#include "metal/QImageMac.h"
#include "metal/QVMetalLog.h"
#include "metal/QVMetalTextureCache.h"

// The lookup texture and the chain's run state. The mutex is its own, never the node's: the chain's
// completion must not wait for a render that holds the node's lock.
struct QVMetalImageMaskFilter::Run {
    std::mutex mutex;
    std::condition_variable finished;
    // Guarded by mutex.
    std::shared_ptr<gpu::Texture> lookUpTexture;
    bool inFlight = false;
    uint64_t generation = 0; // of the newest run; completions of older runs are ignored
    int runs = 0;
};

namespace {

std::shared_ptr<gpu::Texture> bundleMask()
{
    const QImage image(Paths::resourcePath(QStringLiteral("ZuravODADoziri.bundle/Masks/08.png")));
    return image.isNull() ? nullptr : QImageMac::texture(image);
}

void storeLookUp(std::shared_ptr<gpu::Texture>& slot, const std::shared_ptr<gpu::Texture>& texture)
{
    auto pool = QVMetalShared::textureCache();
    if (slot == texture) return;
    pool->unlockTexture(slot);
    slot = texture;
    pool->lockTexture(slot);
}

} // namespace

QVMetalImageMaskFilter::QVMetalImageMaskFilter(Token t) : QVMetalImageOutput(t), run_(std::make_shared<Run>())
{
    makeChain();
    setLookUpIndex(0);
}

QVMetalImageMaskFilter::~QVMetalImageMaskFilter()
{
    std::scoped_lock lock(run_->mutex);
    QVMetalShared::textureCache()->unlockTexture(run_->lookUpTexture);
    run_->lookUpTexture.reset();
    run_->inFlight = false;
    run_->finished.notify_all();
}

void QVMetalImageMaskFilter::makeChain()
{
    grascaleFilter1_ = QVMetalImageGrayscaleFilter::create();
    outlineFilter_ = QVMetalImageOutlineFilter::create();
    featherFilter_ = QVMetalImageFeatherFilter::create();
    auto merge = QVMetalImageTwoMergeFilter::create();
    if (merge) merge->setAutoSize(false);
    blendFilter_ = merge;
    auto h = QVMetalImageGaussianLinearBlurFilter::create(), v = QVMetalImageGaussianLinearBlurFilter::create();
    if (h) h->setIsHorizental(true);
    if (v) v->setIsHorizental(false);
    horizentalFilter_ = h;
    verticalFilter_ = v;
}

bool QVMetalImageMaskFilter::loadCPS()
{
    return loadComputePipeline("MetalImageMaskFilter");
}

QImage QVMetalImageMaskFilter::maskImage() const
{
    auto guard = lockNode();
    return maskImage_;
}

std::shared_ptr<gpu::Texture> QVMetalImageMaskFilter::maskTexture() const
{
    auto guard = lockNode();
    return maskTexture_;
}

std::shared_ptr<gpu::Texture> QVMetalImageMaskFilter::lookUpTexture() const
{
    std::scoped_lock lock(run_->mutex);
    return run_->lookUpTexture;
}

void QVMetalImageMaskFilter::setLookUpTexture(const std::shared_ptr<gpu::Texture>& texture)
{
    std::scoped_lock lock(run_->mutex);
    storeLookUp(run_->lookUpTexture, texture);
}

int64_t QVMetalImageMaskFilter::lookUpIndex() const
{
    auto guard = lockNode();
    return lookUpIndex_;
}

void QVMetalImageMaskFilter::setLookUpIndex(int64_t index)
{
    auto guard = lockNode();
    lookUpIndex_ = int64_t(uint64_t(index) % uint64_t(lookUpArray_.size()));
    setLookUpTexture(bundleMask());
}

int QVMetalImageMaskFilter::chainRuns() const
{
    std::scoped_lock lock(run_->mutex);
    return run_->runs;
}

void QVMetalImageMaskFilter::setMaskImage(const QImage& image)
{
    auto guard = lockNode();
    if (!maskImage_.isNull() && maskImage_ == image) return;
    maskImage_ = image;
    maskTexture_ = image.isNull() ? nullptr : QImageMac::texture(image);
    if (!maskTexture_) setLookUpTexture(nullptr);
    generateFilter();
}

void QVMetalImageMaskFilter::setBlurStrength(float strength)
{
    // The strength becomes the radius of the Gaussians, whose weight table ends at about 10.2.
    strength = strength > 0 ? std::min(strength, kMaxBlurStrength) : 0.0f;
    auto guard = lockNode();
    if (!(std::abs(strength - blurStrength_) > 0.001f)) return;
    blurStrength_ = strength;
    generateFilter();
}

void QVMetalImageMaskFilter::generateFilter()
{
    assertLocked();
    if (!maskTexture_ || !grascaleFilter1_) return;
    // One run at a time, but never an unbounded wait: a run that has not finished within the bound is
    // taken as failed (its frame was dropped somewhere) and superseded. Its nodes may still be in flight
    // and would drop the new run's frame, so the new run gets nodes of its own.
    uint64_t generation = 0;
    {
        std::unique_lock lock(run_->mutex);
        if (!run_->finished.wait_for(lock, std::chrono::milliseconds(kChainWaitMs), [this] { return !run_->inFlight; })) {
            qCWarning(lcMetal).noquote() << className() << "mask chain run did not finish; starting a new one";
            makeChain();
        }
        run_->inFlight = true;
        generation = ++run_->generation;
        ++run_->runs;
    }
    const QSizeF size(maskImage_.width(), maskImage_.height());
    grascaleFilter1_->setInputTexture(maskTexture_, 0, nullptr);
    grascaleFilter1_->updateOutputSize(size);

    // grey -> outline -> feather -> merge with the mask itself; absent stages are skipped. The mask lies
    // under its feathered outline (slot 0 under slot 1): for a white shape on a transparent ground that is
    // the same picture as the other way round, and an opaque mask, which would hide everything beneath
    // it, still gets its soft border.
    QVMetalImageNode last = grascaleFilter1_;
    for (const auto& stage : {outlineFilter_, featherFilter_, blendFilter_}) {
        if (!stage) continue;
        const int64_t location = stage == blendFilter_ ? 1 : 0;
        if (last->textureLocationForTarget(stage) != location) {
            last->removeTarget(stage);
            last->addTarget(stage, location);
        }
        last = stage;
    }
    if (blendFilter_) {
        blendFilter_->updateOutputSize(size);
        blendFilter_->setInputTexture(maskTexture_, 0, nullptr);
        blendFilter_->disableFirstFrameCheck();
    }
    auto* h = static_cast<QVMetalImageGaussianLinearBlurFilter*>(horizentalFilter_.get());
    auto* v = static_cast<QVMetalImageGaussianLinearBlurFilter*>(verticalFilter_.get());
    if (h && v && blurStrength_ >= 0.01f) {
        h->setBlurRadius(blurStrength_);
        v->setBlurRadius(blurStrength_);
        h->updateOutputSize(size);
        v->updateOutputSize(size);
        last->addTarget(horizentalFilter_, 0);
        h->addTarget(verticalFilter_);
    } else {
        last->removeTarget(horizentalFilter_);
        if (h) h->removeTarget(verticalFilter_);
    }

    // The chain's last node renders into a new texture for every frame it takes; the same texture after
    // the push means a node dropped the frame (one still in flight, a failed render), and no completion
    // will come for this run: it ends here rather than holding up the next one for the whole bound.
    const QVMetalImageNode leaf = last->textureLocationForTarget(horizentalFilter_) >= 0 ? verticalFilter_ : last;
    const auto leafTexture = leaf->outputTexture();
    std::weak_ptr<Run> weakRun = run_;
    grascaleFilter1_->processImageWithHander([weakRun, generation](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>& texture) {
        auto run = weakRun.lock();
        if (!run) return;
        std::scoped_lock lock(run->mutex);
        if (generation != run->generation) return; // superseded
        storeLookUp(run->lookUpTexture, texture);
        run->inFlight = false;
        run->finished.notify_all();
    });
    if (leaf->outputTexture() == leafTexture) {
        qCWarning(lcMetal).noquote() << className() << "mask chain dropped its frame; the lookup texture stays";
        std::scoped_lock lock(run_->mutex);
        if (generation == run_->generation) {
            run_->inFlight = false;
            run_->finished.notify_all();
        }
    }
}

void QVMetalImageMaskFilter::updateParams()
{
    qvfilters::writeFlag(invertTaskBuffer_, invertMask_);
    qvfilters::writeBuffer(xBuffer_, x_);
    qvfilters::writeBuffer(yBuffer_, y_);
    qvfilters::writeBuffer(scaleXBuffer_, scaleX_);
    qvfilters::writeBuffer(scaleYBuffer_, scaleY_);
}

void QVMetalImageMaskFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                    const std::shared_ptr<gpu::Texture>& outputTexture)
{
    encoder->setTexture(outputTexture, 0);
    encoder->setTexture(pTexture1_, 1);
    encoder->setTexture(lookUpTexture(), 4);
    encoder->setBuffer(invertTaskBuffer_, 0, 0);
    encoder->setBuffer(xBuffer_, 0, 1);
    encoder->setBuffer(yBuffer_, 0, 2);
    encoder->setBuffer(scaleXBuffer_, 0, 3);
    encoder->setBuffer(scaleYBuffer_, 0, 4);
    encoder->setSamplerState(sampler_, 0);
}
