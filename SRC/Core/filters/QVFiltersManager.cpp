/*
 * Brings the render chain of one clip up to date for one frame. appendRenderPipelForInput runs the
 * stages in a fixed order; each hangs its nodes below the node it is given and answers the node
 * the next stage goes on from, or its input when it adds nothing. The stages read the clip from
 * source_ at currentTime_, so the source has to be set before the time, which is cut to the clip's
 * duration. Nodes stay in members between builds and get their values anew, while linkNode leaves
 * a fitting link alone. The build also leaves two flags for its caller, one of which
 * foldLeadingAdjustInto needs, so that call has to follow the build it belongs to.
 */
#include "filters/QVFiltersManager.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "filters/QVEffectManager.h"
#include "filters/QVFilterNodeClasses.h"
#include "filters/QVMetalImageAdjustFilter.h"
#include "filters/QVMetalImageCanvasFilter.h"
#include "filters/QVMetalImageGaussianBlurFilter2.h"
#include "filters/QVMetalImageHSBFilter.h"
#include "filters/QVMetalImageLookupFilter.h"
#include "filters/QVMetalImageSharpenFilter.h"
#include "filters/QVMetalImageTailoringFilter.h"
#include "filters/QVMetalImageToneFilters.h"
#include "filters/QVMetalImageTwoMergeFilter.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"
#include "metal/QVMetalImageYUV2RGBFilter.h"
#include "metal/QVMetalLog.h"
#include "model/KeyValuesModel.h"
#include "model/QVAnimation.h"
#include "model/QVAnimationFilter.h"
#include "model/QVBackgroundFilter.h"
#include "model/QVCropFilter.h"
#include "model/QVFilterSource.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVRemoveBackgroundFilter.h"
#include "model/QVRenderParameter.h"

namespace {

// A setting counts as changed beyond this distance from 0.
constexpr double kAdjustThreshold = 0.01;
// Rotation and opacity count as unchanged within this distance of 0 and 1.
constexpr double kPlacementThreshold = 0.001;
// The canvas an image clip gets in a project that has no size yet.
const QSizeF kDefaultImageVideoSize(1280, 720);

// A null node, or one of neither class, counts 0, which makes linkNode write its link anew.
size_t targetCount(const QVMetalImageNode& node)
{
    // A group node's targets are its last node's.
    if (auto* out = dynamic_cast<QVMetalImageOutput*>(node.get())) return out->outputNode()->targets().size();
    if (auto* in = dynamic_cast<QVMetalImageInput*>(node.get())) return in->targets().size();
    return 0;
}

// Linear around 1, each unit adding 1/180: a setting of 90 gives 1.5, -90 gives 0.5 and -180 gives
// 0. Nothing is clamped here.
float saturationFactor(double saturation)
{
    return saturation != 0 ? float(saturation * 0.005555555555555556 + 1.0) : 1.0f;
}

// A clip without settings or without a crop filter reads as type 0, the type that
// appendClipRenderPipelForInput treats as the whole picture.
qint32 cropTypeOf(const QVClipSnapshot& clip)
{
    const auto crop = clip.renderParameter ? clip.renderParameter->cropFilter() : nullptr;
    return crop ? crop->cropType() : 0;
}

// Compares exactly, without a tolerance. The type test is there for the perspective entries, which
// the six comparisons do not look at.
bool isIdentity(const QTransform& t)
{
    return t.m11() == 1 && t.m12() == 0 && t.m21() == 0 && t.m22() == 1 && t.dx() == 0 && t.dy() == 0
        && t.type() <= QTransform::TxShear;
}

// The frame index on the 1/30 s clock of a timeline time (seconds), for nodes that change by frame.
int64_t renderIndexAtTime(double time)
{
    constexpr double kFramesPerSecond = 30;
    constexpr double kLastIndex = 1e15; // far beyond any project, and exact as a double
    // The small addition keeps a time that rounding left just below a frame boundary in its own
    // frame: 20.9999999999 frames floor to 21, not 20. A time of 0.5 s gives index 15.
    const double frames = std::floor(time * kFramesPerSecond + 1e-6);
    // The value is bounded before the cast, because casting a double outside the integer's range
    // is undefined. Negative times give 0, and so do NaN and infinity.
    return std::isfinite(frames) ? int64_t(std::clamp(frames, 0.0, kLastIndex)) : 0;
}

} // namespace

QVFiltersManager::QVFiltersManager() = default;
QVFiltersManager::~QVFiltersManager() = default;

// Answers false both when it wrote a link and when an end is null, so false does not tell a caller
// that the nodes are linked now.
bool QVFiltersManager::linkNode(const QVMetalImageNode& from, const QVMetalImageNode& to)
{
    if (!from || !to) return false;
    // One target in all, found at location 0, means that `to` is that target and nothing else
    // hangs there. Any second target makes the link count as wrong.
    if (targetCount(from) == 1 && from->textureLocationForTarget(to) == 0) return true;
    // Clears every target, not just a wrong one. A blur hanging beside `to` is lost here too,
    // which is why appendBlurBackground hangs it again after the canvas stage has linked.
    from->removeAllTargets();
    from->addTarget(to, 0);
    return false;
}

// Without a clip the duration is 0, so the time becomes 0 whatever is passed. The end itself is
// allowed: 7 s in a clip of 5 s gives 5, and -1 gives 0.
void QVFiltersManager::setCurrentTime(double time)
{
    currentTime_ = std::min(std::max(time, 0.0), duration());
}

// Kept as well as passed on, because the crop node may not exist yet; the clip stage sets the kept
// value on it in each build.
void QVFiltersManager::setOrientation(int orientation)
{
    orientation_ = orientation;
    if (cropFilter_) cropFilter_->setOrientation(orientation);
}

double QVFiltersManager::startTime() const
{
    return source_ ? source_->startTime : 0;
}

double QVFiltersManager::duration() const
{
    return source_ ? source_->duration : 0;
}

QSizeF QVFiltersManager::videoSize() const
{
    if (!source_ || !source_->projectVideoSize) return QSizeF(0, 0);
    const QSizeF size = *source_->projectVideoSize;
    // One side of 0 is enough to count as no size. Until canvasFilterForSource has set the
    // default, the project's own size is answered, zeros included.
    if ((size.width() == 0 || size.height() == 0) && defaultVideoSize_) return *defaultVideoSize_;
    return size;
}

QVMetalImageNode QVFiltersManager::appendRenderPipelForInput(const QVMetalImageNode& input)
{
    input_ = input;
    const auto source = source_;
    // Without a clip the type reads as plain, so the chain is still built and the stages fall back
    // on their own defaults.
    const qint32 type = source ? source->sourceType : QVSource::kSourceTypePlain;
    QVMetalImageNode last = input;
    // Cleared first, because only the branch for picture clips sets them; a filter or sound clip
    // must not keep the answers of an earlier build.
    keepsOpacity_ = false;
    adjustLeads_ = false;
    if (type == QVSource::kSourceTypeFilter) {
        last = appendFiltersRenderPipelForInput(last);
        last = appendEffectRenderPipelForInput(last);
    } else if (type != QVSource::kSourceTypeAudio) {
        last = appendClipRenderPipelForInput(last);
        // The nodes between the stages are remembered because a stage that adds nothing answers
        // its input: equal pointers before and after a stage mean that it left the chain as it
        // was.
        const QVMetalImageNode cropped = last;
        last = appendAnimationRenderPipelForInput(last);
        last = appendFiltersRenderPipelForInput(last);
        const QVMetalImageNode filtered = last;
        last = appendAdjustFilterRenderPipelForInput(last);
        const QVMetalImageNode adjusted = last;
        last = appendCanvasRenderPipelForInput(last);
        // The colour stages keep each texel's alpha; sharpening reads its neighbours.
        const auto settings = source ? source->renderParameter : nullptr;
        // No node was added between crop and adjustment, none after the adjustment, and the
        // adjustment itself does not sharpen.
        keepsOpacity_ = cropped && filtered == cropped && last == adjusted && !(settings && settings->isSupportSharpen());
        const auto crop = settings ? settings->cropFilter() : nullptr;
        // A kept adjustFilter1_ does not prove that it is in this chain: with only the shadows
        // set, `adjusted` differs from `filtered` too, while the adjust node is left over from an
        // earlier build. Looking for it among the crop node's targets settles that it comes first.
        adjustLeads_ = cropped && cropped == cropFilter_ && filtered == cropped && adjusted != filtered && adjustFilter1_
                       && (!crop || crop->cropType() == 0) && !cropFilter_->maskTexture()
                       && std::ranges::count(cropFilter_->targets(), QVMetalImageNode(adjustFilter1_)) > 0;
    }
    // Folded again (foldLeadingAdjustInto) for each picture whose converter takes it.
    if (adjustFilter1_) adjustFilter1_->setAppliedBefore(false);
    output_ = last;
    return output_;
}

bool QVFiltersManager::foldLeadingAdjustInto(QVMetalImageYUV2RGBFilter& converter)
{
    // The converter is asked only when the adjustment leads, and may still refuse. The record is
    // read here, so the node must already hold this frame's values.
    const bool folded = adjustLeads_ && converter.setFusedStage(QStringLiteral("MetalImageYUV2RGBAdjustFilter"),
                                                                adjustFilter1_->record());
    // Clears a stage folded for an earlier picture, which the converter would otherwise go on
    // applying.
    if (!folded) converter.setFusedStage(QString(), QByteArray());
    // Told in both cases, since converter and node have to agree: if both applied the adjustment
    // it would count twice, if neither did it would be missing.
    if (adjustFilter1_) adjustFilter1_->setAppliedBefore(folded);
    return folded;
}

QVMetalImageNode QVFiltersManager::appendClipRenderPipelForInput(const QVMetalImageNode& input)
{
    if (!cropFilter_) cropFilter_ = QVMetalImageTailoringFilter::create();
    if (!cropFilter_) return input;
    const auto source = source_;
    const auto crop = source && source->renderParameter ? source->renderParameter->cropFilter() : nullptr;
    const qint32 cropType = crop ? crop->cropType() : 0;
    switch (cropType) {
    case 0:
        // Set in each build although it is the plain case, because the kept node may still hold
        // the rectangle of an earlier crop.
        cropFilter_->setCropRect(QRectF(0, 0, 1, 1));
        cropFilter_->setIsAutoFit(true);
        break;
    case 2:
        // Type 2 takes its rectangle from the key values at the current time, so it can move from
        // frame to frame. The clip is not null here: a type other than 0 can only come from its
        // settings.
        cropFilter_->setCropRect(KeyValuesModel::fetchKeyValueRect(*source, QVKeyFrameType::kTailor, currentTime_));
        cropFilter_->setIsAutoFit(true);
        break;
    default:
        // The other types use the fixed rectangle of the crop filter, and of these only type 3
        // fits automatically.
        cropFilter_->setCropRect(crop->cropRect());
        cropFilter_->setIsAutoFit(cropType == 3);
        break;
    }
    cropFilter_->setOrientation(orientation_);
    // With a null input linkNode answers false, so the size test below never reads the input, and
    // the node comes back configured but not linked.
    const QVMetalImageNode node = cropFilter_;
    // A new link hands the input's size on by itself; a standing one is given the size when it changed.
    if (linkNode(input, node) && cropFilter_->outputSize() != input->outputSize())
        cropFilter_->updateOutputSize(input->outputSize());
    return node;
}

QVMetalImageNode QVFiltersManager::animationFilterWithReuseFilter(const QVMetalImageNode& reuseFilter)
{
    const auto source = source_;
    animationSettings_ = source && source->animation
                             ? source->animation->filterAtTime(currentTime_, source->duration, animationSettings_)
                             : nullptr;
    if (!animationSettings_) {
        // Dropping the node makes the next animation start with a new one, even when its class
        // name equals the one still noted in animationNodeClass_.
        animationFilter_ = nullptr;
        return nullptr;
    }
    const QString className = animationSettings_->className();
    auto node = std::dynamic_pointer_cast<QVMetalImageOutput>(reuseFilter);
    // The node of the last frame serves while the animation kind is the same; another kind makes its own.
    if (!node || className != animationNodeClass_) {
        node = QVFilterNodeClasses::makeNode(className);
        // When no node can be made the name is cleared as well. The animation stage then hands its
        // input on, and the next build tries again.
        animationNodeClass_ = node ? className : QString();
    }
    if (node)
        QVFilterNodeClasses::setValues(*node, className,
                                       {{QStringLiteral("blurRadius"), animationSettings_->blurRadius()},
                                        {QStringLiteral("progress"), animationSettings_->progress()}});
    animationFilter_ = node;
    return animationFilter_;
}

QVMetalImageNode QVFiltersManager::appendAnimationRenderPipelForInput(const QVMetalImageNode& input)
{
    if (!input) return nullptr;
    const QVMetalImageNode node = animationFilterWithReuseFilter(animationFilter_);
    if (!node) return input;
    linkNode(input, node);
    return node;
}

std::shared_ptr<QVMetalImageOutput> QVFiltersManager::filterForFilterSource(
    const std::shared_ptr<QVFilterSource>& source, const std::shared_ptr<QVMetalImageOutput>& reuseFilter)
{
    return QVFilterSource::filterForFilterSource(source, reuseFilter);
}

// Reads the map of the last build and writes to `next`, which the caller puts in its place
// afterwards. Copies whose filters were not asked for in this build fall away with the old map.
std::shared_ptr<QVFilterSource> QVFiltersManager::workingFilter(const std::shared_ptr<const QVFilterSource>& entry,
                                                                std::unordered_map<quint64, WorkingFilter>& next)
{
    const quint64 identity = entry->filterIdentity();
    WorkingFilter kept;
    if (const auto it = workingFilters_.find(identity); it != workingFilters_.end()) kept = it->second;
    // A new snapshot brings new copies: the working copy (and the node it keeps) stays while nothing changed.
    if (!kept.working || (kept.from != entry
                          && (typeid(*kept.from) != typeid(*entry)
                              || kept.from->filterParameter() != entry->filterParameter()))) {
        kept.working = entry->snapshotCopy();
    }
    // Moved on to the new snapshot's filter even when the copy stays, so that further frames of
    // the same snapshot pass on the pointer comparison alone and need not compare parameters.
    kept.from = entry;
    next[identity] = kept;
    return kept.working;
}

QVMetalImageNode QVFiltersManager::appendFiltersRenderPipelForInput(const QVMetalImageNode& input)
{
    if (!input) return nullptr;
    const auto source = source_;
    const auto settings = source ? source->renderParameter : nullptr;
    QList<std::shared_ptr<const QVFilterSource>> list;
    if (settings)
        for (const auto& filter : settings->filters())
            if (filter) list.append(filter);
    // The filter of a filter clip goes behind those of its settings.
    if (source && source->sourceType == QVSource::kSourceTypeFilter) {
        if (source->filterSource) list.append(source->filterSource);
    } else if (settings && settings->removeBGFilter() && settings->enableRemoveBgFilter()
               && source->sourceType != QVSource::kSourceTypeText) {
        // Put first, so that the clip's other filters receive the picture this one has already
        // worked on.
        list.prepend(settings->removeBGFilter());
    }

    // Filled anew in each build and swapped in at the end. A filter that is hidden or gone is not
    // entered, so its node and working copy are released, and it starts afresh when shown again.
    QHash<QString, std::shared_ptr<QVMetalImageOutput>> cache;
    std::vector<std::shared_ptr<QVMetalImageOutput>> nodes;
    std::unordered_map<quint64, WorkingFilter> working;
    const double length = duration();
    // Uses the timeline, not the clip's own time: 0.5 s into a clip that starts at 2 s gives index
    // 75.
    const int64_t renderIndex = renderIndexAtTime(startTime() + currentTime_);
    QVMetalImageNode current = input;
    for (const auto& entry : list) {
        if (entry->filterHidden()) continue;
        const QString key = QString::number(entry->filterIdentity());
        // The same filter twice in one list would link its node to itself.
        if (cache.contains(key)) continue;
        const std::shared_ptr<QVFilterSource> filter = workingFilter(entry, working);
        if (!filter) continue;
        // The value passed is the share of the clip that has run, such as 0.25 at 1.5 s of 6 s. It
        // is written to the working copy, so the snapshot stays untouched; a clip without length
        // gets 0.
        if (QVEffectManager::defaultManager().isSupportVideioAnimationWithType(filter->filterType()))
            filter->setAspectRatio(length > 0 ? float(currentTime_ / length) : 0.0f);
        // Offers the node this filter had in the last build, or null when it had none.
        const std::shared_ptr<QVMetalImageOutput> node = filterForFilterSource(filter, cacheFilters_.value(key));
        if (!node) continue;
        // Nodes whose look moves from frame to frame (the glitch) follow the frame's place on the timeline.
        node->setRenderIndex(renderIndex);
        // A lookup node without its table picture is left out of the chain: `current` stays, so
        // the next filter hangs below the one before. It is not cached either, so the next build
        // does not offer it again.
        if (const auto* lookup = dynamic_cast<const QVMetalImageLookupFilter*>(node.get());
            lookup && lookup->loogupImage().isNull())
            continue;
        // Only logged; linkNode then clears the extra targets.
        if (targetCount(current) > 1) qCDebug(lcMetal) << "Output 输出对象不止一个";
        linkNode(current, node);
        cache.insert(key, node);
        nodes.push_back(node);
        current = node;
    }
    // Replaced only after the loop, which still looks up the last build's nodes and copies in
    // these members.
    cacheFilters_ = std::move(cache);
    filters_ = std::move(nodes);
    workingFilters_ = std::move(working);
    return current;
}

QVMetalImageNode QVFiltersManager::appendEffectRenderPipelForInput(const QVMetalImageNode& input)
{
    if (!input) return nullptr;
    if (const QVMetalImageNode effect = effectFilterWithReuseFilter(nullptr)) {
        linkNode(input, effect);
        return effect;
    }
    return input;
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
    // The order of the blocks below is the order in which the nodes are linked. A node whose
    // settings went back to neutral is left out of the list but stays in its member, ready for the
    // next use.
    std::vector<QVMetalImageNode> nodes;
    const auto source = source_;
    const auto settings = source ? source->renderParameter : nullptr;
    if (!settings) return nodes;
    const QVRenderParameter& p = *settings;

    // The distance counts in both directions, so a hue of -5 calls for the node and one of 0.005
    // does not.
    if (std::fabs(p.hue()) > kAdjustThreshold || std::fabs(p.brightness()) > kAdjustThreshold
        || std::fabs(p.saturation()) > kAdjustThreshold || std::fabs(p.lightness()) > kAdjustThreshold
        || std::fabs(p.contrast()) > kAdjustThreshold) {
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
    // One of the two is enough for the node, and both values are set in any case, so the other one
    // cannot linger from an earlier frame.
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
    // The node is kept from frame to frame and the calls below build on what it holds, so without
    // the reset the adjustments would pile up.
    filter.reset();
    if (p.isSupportHue()) {
        filter.rotateHue(float(p.hue()));
        // Each unit changes the factor by 0.007: 50 gives 1.35 and -100 gives 0.3. This term
        // depends on the hue flag, not on the brightness flag.
        filter.adjustBrightness(p.brightness() != 0 ? float(p.brightness() * 0.007 + 1.0) : 1.0f);
        filter.adjustSaturation(saturation);
    }
    if (p.isSupportBrightness()) {
        // The light value comes from lightness(), not brightness(), and is scaled to hundredths,
        // so 50 becomes 0.5. The contrast is passed on unscaled.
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

// Evaluates the clip's placement at the current time, then decides whether a node is needed at
// all, and only then configures it. The one kept node serves all frames, so each value is set
// again in each build.
std::shared_ptr<QVMetalImageCanvasFilter> QVFiltersManager::canvasFilterForSource(const QVClipSnapshot* source)
{
    const double t = currentTime_;
    const auto settings = source ? source->renderParameter : nullptr;
    // A video clip fills, an image clip follows its own flag, and clips of other types do not
    // fill, so those get a placement node wherever they lie.
    const bool fill = source && (source->sourceType == QVSource::kSourceTypeImage ? source->isFillMode
                                                                                 : source->sourceType == QVSource::kSourceTypeVideo);
    const QRectF base = source ? source->baseFrame : QRectF();
    // The zero matrix stands only when there is no clip; it is not the identity. A clip without an
    // animation gets the identity below.
    QTransform transform(0, 0, 0, 0, 0, 0);
    if (source)
        transform = source->animation ? source->animation->transformAtTime(t, source->duration, base.size()) : QTransform();

    QPointF scale(1, 1), anchor;
    double rotate = 0, opacity = 1;
    QRectF crop(0, 0, 1, 1);
    if (source) {
        scale = KeyValuesModel::fetchKeyValuePoint(*source, QVKeyFrameType::kScale, t);
        anchor = KeyValuesModel::fetchKeyValuePoint(*source, QVKeyFrameType::kAnchor, t);
        rotate = KeyValuesModel::fetchKeyValue(*source, QVKeyFrameType::kRotate, t);
        opacity = KeyValuesModel::fetchKeyValue(*source, QVKeyFrameType::kOpacity, t);
        crop = KeyValuesModel::fetchKeyValueRect(*source, QVKeyFrameType::kTailor, t);
    }
    // The centre of the crop as a share of the picture. The frame set below is moved by its
    // distance from 0.5 and the shift here makes up the rest, so both add up to crop.x(). A crop
    // at x 0 with width 0.5 has cx 0.25: the shift is 0.25, the frame moves by -0.25, and the part
    // stays at the left edge.
    const double cx = crop.x() + crop.width() * 0.5, cy = crop.y() + crop.height() * 0.5;
    const double w = base.width(), h = base.height();
    const qint32 cropType = source ? cropTypeOf(*source) : 0;
    if (cropType != 0) {
        // The cropped part is drawn where it lay in the whole picture: shifted, then scaled to its share.
        transform.translate(scale.x() * w * (crop.x() - (cx - 0.5)), scale.y() * h * (crop.y() - (cy - 0.5)));
        // QTransform applies the later call to a point first, so this scaling does not shrink the
        // shift set before it.
        transform.scale(crop.width(), crop.height());
    }

    const QSizeF projectSize = videoSize();
    const qint64 mirror = settings ? settings->mirrorType() : 0;
    const bool keyFramed = source && source->keyFrames && !source->keyFrames->keyframePoints().isEmpty();
    // Null means the picture can go on without a placement pass. A clip with key frames gets the
    // node even in a frame whose values are plain, so the chain does not change its shape in the
    // middle of a movement.
    if (isIdentity(transform) && fill && base == QRectF(QPointF(0, 0), projectSize)
        && std::fabs(opacity - 1) < kPlacementThreshold && std::fabs(rotate) < kPlacementThreshold && mirror == 0
        && cropType == 0 && !keyFramed)
        return nullptr;

    if (!canvasFilter_) canvasFilter_ = QVMetalImageCanvasFilter::create();
    if (!canvasFilter_) return nullptr;
    canvasFilter_->setAutoSize(false);

    // The canvas size: an image clip in a project without a size places itself on 1280 x 720, kept here
    // rather than written into the project from the render queue.
    QSizeF canvas = renderSize_;
    if (source && source->projectVideoSize) {
        if (source->sourceType == QVSource::kSourceTypeImage && (projectSize.width() == 0 || projectSize.height() == 0))
            defaultVideoSize_ = kDefaultImageVideoSize;
        // Asked again instead of using projectSize, which was read before the default was set. An
        // image in a 0 x 0 project is therefore placed on 1280 x 720 from the first build that
        // gets here.
        canvas = videoSize();
    }
    const QSizeF v = videoSize();
    const QSizeF r = renderSize_;
    // Without a render size the node draws at the project's size. Otherwise the narrower one wins,
    // by width alone: a project of 1920 x 1080 rendered at 1280 x 720 draws at 1280 x 720, one of
    // 640 x 360 stays at 640 x 360.
    if (r.width() == 0 && r.height() == 0)
        canvasFilter_->updateOutputSize(v);
    else
        canvasFilter_->updateOutputSize(v.width() > r.width() ? r : v);
    canvasFilter_->setProjectSize(canvas);

    const QPointF position =
        source ? KeyValuesModel::fetchKeyValuePoint(*source, QVKeyFrameType::kPosition, t) : QPointF();
    // The size is that of the whole scaled picture, not of the cropped part; the crop's share is
    // already in the transform.
    canvasFilter_->setFrame(QRectF(position.x() + (cx - 0.5) * w * scale.x(), position.y() + (cy - 0.5) * h * scale.y(),
                                   w * scale.x(), h * scale.y()));
    canvasFilter_->setRenderTransform(transform);
    canvasFilter_->setAlpha(float(opacity));
    canvasFilter_->setAnchor(anchor);
    canvasFilter_->setRotate(float(rotate));
    canvasFilter_->setMirrorType(mirror);
    canvasFilter_->setIsFill(fill);
    return canvasFilter_;
}

QVMetalImageNode QVFiltersManager::appendCanvasRenderPipelForInput(const QVMetalImageNode& input)
{
    if (!input) return nullptr;
    const QVMetalImageNode placed = canvasFilterForSource(source_.get());
    if (placed) linkNode(input, placed);
    const QVMetalImageNode output = placed ? placed : input;
    // Has to come after the placement is linked, because that link may clear the input's targets,
    // the blur among them. Without a placement node the input plays both parts, source of the blur
    // and picture on top.
    if (const QVMetalImageNode merged = appendBlurBackground(input, output)) return merged;
    return output;
}

QVMetalImageNode QVFiltersManager::appendBlurBackground(const QVMetalImageNode& input, const QVMetalImageNode& placed)
{
    const auto source = source_;
    const auto settings = source ? source->renderParameter : nullptr;
    const auto background = settings ? settings->backgroundFilter() : nullptr;
    const bool wanted =
        background && background->blurRadius() > 0 && source->canUseBackBlur && background->enableBackGround();
    if (!wanted) {
        // A background switched off stops being drawn: the blur no longer hangs below the picture, and the
        // picture no longer feeds a merge that would wait for the blur without end.
        if (gaussianBlurFilter_ && input->textureLocationForTarget(gaussianBlurFilter_) >= 0)
            input->removeTarget(gaussianBlurFilter_);
        // When there is no placement node `placed` is the input itself, so this also cuts a direct
        // link from the picture to the merge.
        if (blendFilter_ && placed->textureLocationForTarget(blendFilter_) >= 0) placed->removeTarget(blendFilter_);
        return nullptr;
    }
    if (!gaussianBlurFilter_) gaussianBlurFilter_ = QVMetalImageGaussianBlurFilter2::create();
    if (!blendFilter_) blendFilter_ = QVMetalImageTwoMergeFilter::create();
    if (!gaussianBlurFilter_ || !blendFilter_) return nullptr;

    auto& blur = *gaussianBlurFilter_;
    blur.setIsBlurBackground(true);
    blur.setBlurRadius(float(background->blurRadius()));
    blur.setIsHorizontalMirror(settings->isHorizontalMirror());
    blur.setIsVerticalMirror(settings->isVerticalMirror());
    blur.setContainerSize(renderSize_);
    blur.setIsFirstTexture(true);
    blur.updateOutputSize(renderSize_);
    const QVMetalImageNode blurNode = gaussianBlurFilter_;
    // Hung on the input, not on the placed picture, so the blur is made from the clip before it is
    // moved or scaled on the canvas.
    input->addTarget(blurNode);

    auto& merge = *blendFilter_;
    merge.setAutoSize(false);
    merge.updateOutputSize(renderSize_);
    // Two pictures arrive at the merge, the blur at location 0 and the placed picture at 1, so the
    // check for a third is switched off.
    merge.enableFirstFrameCheck();
    merge.enableSecondFrameCheck();
    merge.disableThirdFrameCheck();
    const QVMetalImageNode mergeNode = blendFilter_;
    // Rewritten only when one of the two links is missing or at the wrong location; in later
    // frames with the same nodes both stand and nothing is cleared.
    if (blurNode->textureLocationForTarget(mergeNode) != 0 || placed->textureLocationForTarget(mergeNode) != 1) {
        blurNode->removeAllTargets();
        placed->removeAllTargets();
        blurNode->addTarget(mergeNode, 0);
        placed->addTarget(mergeNode, 1);
        // Without a placement node the picture itself went to the merge and lost its blur: hang it back.
        if (input->textureLocationForTarget(blurNode) < 0) input->addTarget(blurNode);
    }
    return mergeNode;
}

bool QVFiltersManager::fliterWhetherSupportHiddenPropertyWithInput(const QVMetalImageOutputProtocal* object)
{
    // A null pointer answers true as well, since the cast of null is null.
    return dynamic_cast<const QVMetalImageSharpenFilter*>(object) == nullptr;
}
