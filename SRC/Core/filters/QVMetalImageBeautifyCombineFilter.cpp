/*
 * Presents a whole chain of filters as one graph node by forwarding calls to its two ends. Calls
 * about targets go to the chain's last filter, while inputs, sizes, frame checks and renders go to
 * inputTarget_, the plain node linked in front. A picture set here therefore enters at
 * inputTarget_, runs through the chain and reaches the targets held by the last filter. When an
 * end is missing, the call does nothing or returns a neutral value.
 */
#include "filters/QVMetalImageBeautifyCombineFilter.h"

#include "filters/QVMetalImageBeautifyFilter.h"
#include "filters/QVMetalImageHSBFilter.h"

QVMetalImageBeautifyCombineFilter::QVMetalImageBeautifyCombineFilter(Token t)
    : QVMetalImageOutput(t), inputTarget_(QVMetalImageOutput::create())
{
    // The inner branches are joined first, then inputTarget_ is put in front of them as the
    // source. Both happen here, so the forwarding methods below can rely on a linked chain.
    chain_.linkBranches();
    chain_.linkSource(inputTarget_);
}

// ---- targets: the chain's output

void QVMetalImageBeautifyCombineFilter::addTarget(const QVMetalImageNode& target)
{
    if (auto last = lastFilter()) last->addTarget(target);
}

void QVMetalImageBeautifyCombineFilter::addTarget(const QVMetalImageNode& target, int64_t location)
{
    if (auto last = lastFilter()) last->addTarget(target, location);
}

int64_t QVMetalImageBeautifyCombineFilter::textureLocationForTarget(const QVMetalImageNode& target) const
{
    const auto last = lastFilter();
    // -1 stands for no location when the chain has no last filter to ask.
    return last ? last->textureLocationForTarget(target) : -1;
}

const QVMetalImageOutput* QVMetalImageBeautifyCombineFilter::outputNode() const
{
    const auto last = lastFilter();
    const auto* node = dynamic_cast<const QVMetalImageOutput*>(last.get());
    // Asks the last filter in turn, so a filter that itself forwards its targets is resolved to
    // the node that really holds them. The cast also yields null for a missing filter, and then
    // this node answers for itself.
    return node ? node->outputNode() : this;
}

void QVMetalImageBeautifyCombineFilter::removeTarget(const QVMetalImageNode& target)
{
    if (auto last = lastFilter()) last->removeTarget(target);
}

void QVMetalImageBeautifyCombineFilter::removeAllTargets()
{
    if (auto last = lastFilter()) last->removeAllTargets();
}

// ---- inputs, sizes, frame checks and renders: the chain's entry

int64_t QVMetalImageBeautifyCombineFilter::nextAvailableTextureIndex()
{
    return inputTarget_ ? inputTarget_->nextAvailableTextureIndex() : 0;
}

void QVMetalImageBeautifyCombineFilter::setInputTexture(const std::shared_ptr<gpu::Texture>& texture, uint64_t index,
                                                        const QVMetalImageOutputProtocal* previousTarget)
{
    // previousTarget is handed on unchanged, so inputTarget_ sees the real upstream node and not
    // this wrapper.
    if (inputTarget_) inputTarget_->setInputTexture(texture, index, previousTarget);
}

void QVMetalImageBeautifyCombineFilter::clearTextureAtIndex(uint64_t index)
{
    if (inputTarget_) inputTarget_->clearTextureAtIndex(index);
}

void QVMetalImageBeautifyCombineFilter::clearAllTextures()
{
    if (inputTarget_) inputTarget_->clearAllTextures();
}

void QVMetalImageBeautifyCombineFilter::updateOutputSize(QSizeF size)
{
    if (!inputTarget_) return;
    // The size is read back from inputTarget_ after the update, so the chain gets the size that
    // node actually holds.
    inputTarget_->updateOutputSize(size);
    // The base passes a size on only to the targets of a frame already rendered; a new chain would render
    // its first frame at the default size.
    chain_.updateOutputSize(inputTarget_->outputSize());
}

void QVMetalImageBeautifyCombineFilter::disableFirstFrameCheck()
{
    if (inputTarget_) inputTarget_->disableFirstFrameCheck();
}

void QVMetalImageBeautifyCombineFilter::enableFirstFrameCheck()
{
    if (inputTarget_) inputTarget_->enableFirstFrameCheck();
}

void QVMetalImageBeautifyCombineFilter::disableSecondFrameCheck()
{
    if (inputTarget_) inputTarget_->disableSecondFrameCheck();
}

void QVMetalImageBeautifyCombineFilter::enableSecondFrameCheck()
{
    if (inputTarget_) inputTarget_->enableSecondFrameCheck();
}

void QVMetalImageBeautifyCombineFilter::disableThirdFrameCheck()
{
    if (inputTarget_) inputTarget_->disableThirdFrameCheck();
}

void QVMetalImageBeautifyCombineFilter::enableThirdFrameCheck()
{
    if (inputTarget_) inputTarget_->enableThirdFrameCheck();
}

void QVMetalImageBeautifyCombineFilter::processImageWithHander(const QVMetalImageHander& hander)
{
    // No time is known on this path, so an invalid one goes down the chain.
    if (inputTarget_) inputTarget_->processImageAtTime(QVMediaTime::invalid(), hander);
}

void QVMetalImageBeautifyCombineFilter::renderToTextureAtTime(const QVMediaTime&, uint64_t textureIndex,
                                                              const QVMetalImageHander& hander)
{
    if (!inputTarget_) return;
    // The entry node waits for its own collected fences, not for any kept here. The fences its
    // render returns are then stored on this node, where a later caller can find them. The time
    // argument is not used.
    setWaitFences(inputTarget_->renderToTextureAtTime(QVMediaTime::invalid(), inputTarget_->waitFences(), textureIndex, hander));
}

QVFenceList QVMetalImageBeautifyCombineFilter::renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                                     uint64_t textureIndex, const QVMetalImageHander& hander)
{
    // Here the caller supplies the time and fences, and the resulting fences go straight back
    // without being stored on this node. An empty list means there was no entry node to render.
    return inputTarget_ ? inputTarget_->renderToTextureAtTime(time, fences, textureIndex, hander) : QVFenceList();
}
