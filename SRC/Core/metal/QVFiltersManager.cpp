/*
 * Builds the chain of colour nodes that a clip's picture settings call for and links it below an
 * input node. Every build works out afresh which nodes are needed and configures them from the
 * clip snapshot, while the filter objects are made once and reused. The source has to be set
 * first: without one the input itself comes back as the output and the clip time is held at 0.
 */
#include "metal/QVFiltersManager.h"

#include <algorithm>
#include <cmath>

#include "filters/QVMetalImageAdjustFilter.h"
#include "filters/QVMetalImageHSBFilter.h"
#include "filters/QVMetalImageSharpenFilter.h"
#include "filters/QVMetalImageToneFilters.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVRenderParameter.h"

namespace {

// A setting counts as changed beyond this distance from 0.
constexpr double kAdjustThreshold = 0.01;

// Only the two concrete classes are asked for their target list; another kind of node counts as 0,
// so linkNode() links it anew each time.
size_t targetCount(const QVMetalImageNode& node)
{
    if (auto* out = dynamic_cast<QVMetalImageOutput*>(node.get())) return out->targets().size();
    if (auto* in = dynamic_cast<QVMetalImageInput*>(node.get())) return in->targets().size();
    return 0;
}

// The factor is 1/180: a saturation of 90 gives 1.5, 0 gives 1 and -180 gives 0.
float saturationFactor(double saturation)
{
    return saturation != 0 ? float(saturation * 0.005555555555555556 + 1.0) : 1.0f;
}

} // namespace

QVFiltersManager::QVFiltersManager() = default;
QVFiltersManager::~QVFiltersManager() = default;

void QVFiltersManager::linkNode(const QVMetalImageNode& from, const QVMetalImageNode& to)
{
    if (!from || !to) return;
    // An unchanged link is not torn down on every build. Otherwise the old targets go first, so a
    // node that dropped out of the chain since the last build is no longer fed.
    if (targetCount(from) == 1 && from->textureLocationForTarget(to) == 0) return;
    from->removeAllTargets();
    from->addTarget(to, 0);
}

void QVFiltersManager::setCurrentTime(double time)
{
    const double duration = source_ ? source_->duration : 0;
    // In a 10-second clip, -1 becomes 0 and 12 becomes 10.
    currentTime_ = std::min(std::max(time, 0.0), duration);
}

void QVFiltersManager::setOrientation(int orientation)
{
    orientation_ = orientation;
}

QVMetalImageNode QVFiltersManager::appendRenderPipelForInput(const QVMetalImageNode& input)
{
    input_ = input;
    output_ = input;
    // An audio clip gets no adjust stage, so its input is also its output.
    if (source_ && source_->sourceType != QVSource::kSourceTypeAudio) output_ = appendAdjustFilterRenderPipelForInput(input);
    return output_;
}

QVMetalImageNode QVFiltersManager::appendAdjustFilterRenderPipelForInput(const QVMetalImageNode& input)
{
    if (!input) return nullptr;
    QVMetalImageNode last = input;
    for (const auto& node : createSomeAdjustFilters()) {
        linkNode(last, node);
        last = node;
    }
    return last;
}

std::vector<QVMetalImageNode> QVFiltersManager::createSomeAdjustFilters()
{
    std::vector<QVMetalImageNode> nodes;
    const auto source = source_;
    const auto settings = source ? source->renderParameter : nullptr;
    if (!settings) return nodes;
    const QVRenderParameter& p = *settings;

    // Absolute values let negative settings count. This node depends on the size of the values,
    // the three below on the support flags.
    if (std::fabs(p.hue()) > kAdjustThreshold || std::fabs(p.brightness()) > kAdjustThreshold
        || std::fabs(p.saturation()) > kAdjustThreshold || std::fabs(p.lightness()) > kAdjustThreshold
        || std::fabs(p.contrast()) > kAdjustThreshold) {
        // If the node cannot be made, the stage is left out and the next build tries again.
        if (!adjustFilter1_) adjustFilter1_ = QVMetalImageAdjustFilter::create();
        if (adjustFilter1_) {
            adjustFilter(*adjustFilter1_, *source);
            nodes.push_back(adjustFilter1_);
        }
    }
    if (p.isSupportShadow() || p.isSupportHighlight()) {
        if (!lightShadowFilter_) lightShadowFilter_ = QVMetalImageHighLightShadowFilter::create();
        if (lightShadowFilter_) {
            lightShadowFilter_->setIsSyncCommit(true);
            lightShadowFilter_->setHighlights(float(p.highlight()));
            lightShadowFilter_->setShadows(float(p.shadow()));
            nodes.push_back(lightShadowFilter_);
        }
    }
    if (p.isSupportColorTemp() != 0 || p.isSupportTint()) {
        if (!colorTmpFilter_) colorTmpFilter_ = QVMetalImageWhiteBalanceFilter::create();
        if (colorTmpFilter_) {
            colorTmpFilter_->setTemperature(float(p.colorTemp()));
            colorTmpFilter_->setTint(float(p.tint()));
            nodes.push_back(colorTmpFilter_);
        }
    }
    if (p.isSupportSharpen()) {
        if (!sharpenFilter_) sharpenFilter_ = QVMetalImageSharpenFilter::create();
        if (sharpenFilter_) {
            sharpenFilter_->setIsSyncCommit(true);
            sharpenFilter_->setSharpenNess(float(p.sharpen()));
            nodes.push_back(sharpenFilter_);
        }
    }
    return nodes;
}

void QVFiltersManager::adjustFilter(QVMetalImageAdjustFilter& filter, const QVClipSnapshot& source)
{
    if (!source.renderParameter) return;
    const QVRenderParameter& p = *source.renderParameter;
    const float saturation = saturationFactor(p.saturation());
    // The filter is kept between builds and the calls below build on its current matrix, so
    // without the reset each frame would add to the one before.
    filter.reset();
    if (p.isSupportHue()) {
        filter.rotateHue(float(p.hue()));
        // A brightness of 50 gives 50 * 0.007 + 1 = 1.35; 0 gives a neutral 1.
        filter.adjustBrightness(p.brightness() != 0 ? float(p.brightness() * 0.007 + 1.0) : 1.0f);
        filter.adjustSaturation(saturation);
    }
    if (p.isSupportBrightness()) {
        // The filter's brightness comes from the lightness setting, scaled from 25 to 0.25, while
        // the contrast goes in unscaled.
        filter.setBrightness(p.lightness() != 0 ? p.lightness() * 0.01 : 0.0);
        filter.setContrast(p.contrast());
    } else {
        // A new node holds a preset's light values; without the light terms the stage must not add them.
        filter.setBrightness(0);
        filter.setContrast(0);
    }
    // Applied whatever the hue flag says, so with the hue terms on the saturation enters twice: the look
    // users have tuned their projects against, kept as it is.
    filter.adjustSaturation(saturation);
}
