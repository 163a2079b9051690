/*
 * Keeps two opposite paths between a clip and its handle. On the way in, sourceFrameTransform
 * reads frame, turn, scale and crop at the clip time and places the handle. On the way out, the
 * gesture overrides let the base class move the handle, then pass baseFrame() or the angle to the
 * change...Keyframe writers, which undo the same crop and scale arithmetic and store the result
 * through store(). Phase 1 of a move or scale must come first, because it records the starting
 * crop and scale that later phases use. What a write touches depends on handleModelState_: 2 for
 * the placement, 3 for the crop.
 */
#include "Core/player/QVSourceViewModel.h"

#include <algorithm>
#include <cmath>

#include "foundation/MathConstants.h"
#include "model/KeyValuesModel.h"
#include "model/QVAnimation.h"
#include "model/QVCropFilter.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVKeyFramesPoint.h"
#include "model/QVProject.h"
#include "model/QVRenderParameter.h"
#include "model/QVSource.h"
#include "model/QVTransformParameter.h"

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr QPointF kCentreAnchor(0.5, 0.5);

// The crop rectangle and key-frame scale in force when the last move or scale gesture began, on any clip
// handle (one gesture runs at a time; main thread).
struct GestureStart {
    QRectF crop{0, 0, 1, 1};
    QPointF scale{1, 1};
};
GestureStart& gestureStart()
{
    static GestureStart start;
    return start;
}

bool finite(const QPointF& p)
{
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

bool finite(const QRectF& r)
{
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// A text clip that turns without end keeps a square frame.
bool isTurningText(QVSource& source)
{
    if (source.sourceType() != QVSource::kSourceTypeText) return false;
    const auto animation = source.animation();
    if (!animation || animation->animationType() != 2) return false;
    const qint64 cycle = animation->animationTypeCycleType();
    return cycle == 2 || cycle == 3;
}

// Creates and attaches a crop filter on first use, so edits to the returned object land on the
// clip itself. Null only when the clip has no render parameter.
std::shared_ptr<QVCropFilter> cropFilterOf(const QVSource& source)
{
    const auto render = source.renderParameter();
    if (!render) return nullptr;
    auto crop = render->cropFilter();
    if (!crop) {
        crop = QVCropFilter::create();
        render->setCropFilter(crop);
    }
    return crop;
}

// A key frame without a crop part counts as uncropped: the crop is held in fractions of the base
// frame, so the full picture is 0, 0, 1, 1.
QRectF cropOf(const QVKeyFramesPoint& k)
{
    return k.tailor() ? k.tailor()->tailor() : QRectF(0, 0, 1, 1);
}

QPointF scaleOf(const QVKeyFramesPoint& k)
{
    return k.transform() ? k.transform()->scale() : QPointF(1, 1);
}

} // namespace

QVSourceViewModel::QVSourceViewModel() = default;

QVSourceViewModel::HandleKind QVSourceViewModel::handleKindForSource(qint32 sourceType, qint32 subType)
{
    switch (sourceType) {
    case QVSource::kSourceTypeVideo: return HandleKind::Asset;
    case QVSource::kSourceTypeImage:
        if (subType == 1) return HandleKind::Asset;
        if (subType == 2) return HandleKind::Sticker;
        return HandleKind::None;
    case QVSource::kSourceTypeText: return HandleKind::Text;
    case QVSource::kSourceTypeFilter: return subType == 8 ? HandleKind::Mosaic : HandleKind::None;
    default: return HandleKind::None;
    }
}

// The end is exclusive, so of two clips that meet at 5 s only the later one is visible at exactly
// 5 s.
bool QVSourceViewModel::isSourceVisibleAtTime(const QVSource& source, double time)
{
    return source.startTime() <= time && time < source.endTime() && source.isFileExist();
}

// With the clip starting at 10 s, project time 12.5 gives 2.5. Without a clip the project time is
// returned unchanged.
double QVSourceViewModel::clipTime() const
{
    return source_ ? currentTime_ - source_->startTime() : currentTime_;
}

// Marks the project for a snapshot only when the anchor really changed, so repeated calls cost
// nothing. The clip must have a transform parameter.
void QVSourceViewModel::normaliseAnchor()
{
    if (!source_) return;
    const auto transform = source_->transformParameter();
    if (transform->anchorPoint() == kCentreAnchor) return;
    transform->setAnchorPoint(kCentreAnchor);
    if (const auto project = source_->project()) project->setNeedsSnapshot();
}

void QVSourceViewModel::setSource(std::shared_ptr<QVSource> source)
{
    source_ = std::move(source);
    if (!source_) return;
    // Only a handle that edits makes the anchor the centre: showing a clip never changes it.
    if (isEditing()) normaliseAnchor();
    beginScalePoint_ = source_->transformParameter()->scalePoint();
    setRotationPostionType(1);
    sourceFrameTransform();
}

void QVSourceViewModel::updateWithTime(double time)
{
    currentTime_ = time;
    sourceFrameTransform();
}

void QVSourceViewModel::sourceFrameTransform()
{
    if (!source_) return;
    QVSource* s = source_.get();
    const double t = clipTime();
    QRectF r = KeyValuesModel::fetchBeforeRotatePointWithSource(s, t, false);
    const double rot = KeyValuesModel::fetchKeyValue(s, QVKeyFrameType::kRotate, t);
    contentAlpha_ = KeyValuesModel::fetchKeyValue(s, QVKeyFrameType::kOpacity, t);
    const auto render = s->renderParameter();
    const auto crop = render ? render->cropFilter() : nullptr;
    // Narrows the frame to its cropped part. The offset is a fraction of the scaled base size:
    // with r.x 100, base width 1000, scale 2 and crop x 0.25, the left edge becomes 100 + 2 x 0.25
    // x 1000 = 600. The width already includes the scale, so it is only multiplied by the crop
    // width: 2000 x 0.5 = 1000.
    if (crop && crop->cropType() != 0) {
        const QPointF sc = KeyValuesModel::fetchKeyValuePoint(s, QVKeyFrameType::kScale, t);
        const QRectF q = KeyValuesModel::fetchKeyValueRect(s, QVKeyFrameType::kTailor, t);
        const QRectF b = s->baseFrame();
        r = QRectF(r.x() + sc.x() * q.x() * b.width(), r.y() + sc.y() * q.y() * b.height(), r.width() * q.width(),
                   r.height() * q.height());
    }
    // One placement for the frame, the anchor and the turn (degrees clockwise to radians counter-clockwise);
    // none when the clip did not change (the layer asks on every play tick).
    const double radian = (360 - rot) / 180 * kPi;
    // placed_ lets the first call through even if the clip's values happen to equal the handle's
    // initial ones.
    if (anchorPos() == 4 && r == baseFrame() && radian == this->radian() && placed_) return;
    placed_ = true;
    setAnchorPos(4);
    resetWithBaseFrame(r, radian);
}

// Applies the current model state again after the base class has handled the selection, so the
// gesture mask and model type still match that state.
void QVSourceViewModel::setSelected(bool selected)
{
    QVBaseSourceGesture::setSelected(selected);
    setHandleModelState(handleModelState_);
}

void QVSourceViewModel::setHandleModelState(qint64 state)
{
    handleModelState_ = state;
    // Relies on handleModelState_ having been assigned just above, since isEditing() reads it.
    if (isEditing()) normaliseAnchor();
    if (state == 2) {
        const bool mosaic = source_ && source_->subType() == 8;
        setAvailableOperateType(mosaic ? kNoRotateMask : kPlacementMask);
        setModelType(1);
    } else if (state == 3) {
        setAvailableOperateType(kNoRotateMask);
        setModelType(2);
    } else {
        setAvailableOperateType(0);
        setModelType(0);
    }
}

// Turns a frame whose y grows upwards into fractions with y from the top, so startY is one minus
// the frame's upper edge. A frame of 100, 50, 200 x 100 at scale 0.5 over a 500 x 500 preview
// gives width 0.2, height 0.1, startX 0.1 and startY 1 - 0.05 - 0.1 = 0.85. Both preview sides
// must be non-zero.
QRectF QVSourceViewModel::mosaicRectForFrame(const QRectF& r, double scale, const QSizeF& previewSize)
{
    const double pw = previewSize.width(), ph = previewSize.height();
    const float width = static_cast<float>(r.width() * scale / pw);
    const float height = static_cast<float>(r.height() * scale / ph);
    const float startX = static_cast<float>(r.x() * scale / pw);
    const float startY = static_cast<float>(1 - scale * r.y() / ph - static_cast<double>(height));
    return {startX, startY, width, height};
}

// For a turning text, half the difference of the scaled sides goes on both ends of the shorter
// axis. A 300 x 100 frame at scale 1 gives d = 100, hence top 100, left 10, bottom 100, right 10.
// The lower bounds keep at least 20 on the first side and 10 on the opposite one when the sides
// are nearly equal.
QVEdgeInsets QVSourceViewModel::insetsForSource(QVSource& source, double clipTime, double scale)
{
    if (isTurningText(source)) {
        const QRectF r = KeyValuesModel::fetchBeforeRotatePointWithSource(&source, clipTime, false);
        const double w = r.width(), h = r.height();
        if (w > h) {
            const double d = (w * scale - h * scale) * 0.5;
            return {std::max(d, 20.0), 10, std::max(d, 10.0), 10};
        }
        const double d = (h * scale - w * scale) * 0.5;
        return {20, std::max(d, 20.0), 10, std::max(d, 10.0)};
    }
    if (source.sourceType() == QVSource::kSourceTypeText) return {20, 10, 10, 10};
    if (source.sourceType() == QVSource::kSourceTypeImage && source.subType() == 2) return {20, 10, 10, 10};
    return QVEdgeInsets::all(10);
}

// The insets depend on the clip time and display scale at the moment of the call, so a later
// change of either needs another call. Without a clip the insets stay as they are.
void QVSourceViewModel::setRotationPostionType(qint64 type)
{
    QVBaseSourceGesture::setRotationPostionType(type);
    if (source_) setContentEdgeInsets(insetsForSource(*source_, clipTime(), s()));
}

// Sets the same handle position again purely to recompute the insets from the text's present size,
// with the reset flag raised for the duration.
void QVSourceViewModel::update()
{
    if (!source_ || !isTurningText(*source_)) return;
    setIsReset(true);
    setRotationPostionType(rotationPostionType());
    setIsReset(false);
}

// Fills in a stored key frame's missing transform or crop part, because the writers dereference
// these without a check. Requires source_ to be set.
std::shared_ptr<QVKeyFramesPoint> QVSourceViewModel::keyFrameAt(double t, qint32 kind) const
{
    if (auto stored = source_->keyFramesParameter()->fetchKeyframePointWithTime(t, kind)) {
        if (!stored->transform()) stored->setTransform(QVKeyFramesTransform::create());
        if (!stored->tailor()) stored->setTailor(QVKeyFramesTailor::create());
        return stored;
    }
    return KeyValuesModel::fetchKeyFramesWithSource(source_.get(), t);
}

// Checks only the part that the kind writes: the crop for kGroupTailor, the transform values
// otherwise. A rejected value is dropped silently, and no snapshot is requested.
void QVSourceViewModel::store(double t, qint32 kind, const std::shared_ptr<QVKeyFramesPoint>& k)
{
    // A value that is not finite (a scale over a crop of zero size) would be saved with the project.
    if (kind == QVKeyFrameType::kGroupTailor) {
        if (!finite(cropOf(*k))) return;
    } else {
        const auto tr = k->transform();
        if (!finite(tr->anchor()) || !finite(tr->position()) || !finite(tr->scale()) ||
            !std::isfinite(tr->rotate()) || !std::isfinite(tr->opacity()))
            return;
    }
    KeyValuesModel::setKeyFrameParameterTime(t, source_.get(), kind, k, false);
    if (const auto project = source_->project()) project->setNeedsSnapshot();
}

void QVSourceViewModel::saveProject()
{
    const auto project = source_ ? source_->project() : nullptr;
    if (!project) return;
    if (saver_) saver_(*project);
    else project->save();
}

// Phase 1 must run before phases 2 and 3, because it records beginCropFrame_ and the starting
// scale. Phase 1 also writes, so the copy for originSource_ has to be taken earlier. Only phase 3
// saves the project.
void QVSourceViewModel::changePositionKeyframe(const QRectF& r, qint64 state)
{
    if (!source_) return;
    const double t = clipTime();
    if (state == 1) beginCropFrame_ = cropOf(*keyFrameAt(t, QVKeyFrameType::kGroupTransform));
    const auto k = keyFrameAt(t, QVKeyFrameType::kGroupAll);
    if (state == 1) gestureStart() = {cropOf(*k), scaleOf(*k)};
    const QRectF b = source_->baseFrame();
    if (handleModelState_ == 2) {
        const QRectF q = cropOf(*k);
        const QPointF sc = scaleOf(*k);
        // Moves from the visible, cropped corner back to the corner of the whole picture, the
        // reverse of the shift in sourceFrameTransform: r.x 600 with base width 1000, crop x 0.25
        // and scale 2 stores 600 - 500 = 100.
        k->transform()->setPosition(
            QPointF(r.x() - b.width() * q.x() * sc.x(), r.y() - b.height() * q.y() * sc.y()));
        store(t, QVKeyFrameType::kGroupTransform, k);
    } else if (handleModelState_ == 3) {
        const auto crop = cropFilterOf(*source_);
        const QPointF s0 = gestureStart().scale;
        const QRectF q = cropOf(*k);
        // The frame's offset from the base frame becomes a crop origin in fractions, while the
        // crop size is kept. With r.x 600, b.x 100, starting scale 2 and base width 1000, x is 500
        // / 2 / 1000 = 0.25.
        QRectF rect((r.x() - b.x()) / s0.x() / b.width(), (r.y() - b.y()) / s0.y() / b.height(), q.width(),
                    q.height());
        // Subclasses can limit the crop here, before it reaches either the filter or the key
        // frame.
        rect = frameLimitWithRect(rect);
        if (crop && finite(rect)) {
            crop->setCropType(2);
            crop->setCropRect(rect);
        }
        k->tailor()->setTailor(rect);
        store(t, QVKeyFrameType::kGroupTailor, k);
    }
    if (state == 3) saveProject();
}

// Sides below kMinimumSize x s() are raised to it, so at s() = 0.5 the floor is 25.
void QVSourceViewModel::changeScaleKeyframe(const QRectF& r, qint64 state)
{
    if (!source_) return;
    const double t = clipTime();
    const double w = std::max(kMinimumSize * s(), r.width());
    const double h = std::max(kMinimumSize * s(), r.height());
    const auto k = keyFrameAt(t, QVKeyFrameType::kGroupTransform);
    const QRectF b = source_->baseFrame();
    const QRectF q = cropOf(*k);
    if (handleModelState_ == 3) {
        const QPointF sc = scaleOf(*k);
        // A non-zero crop type is what makes sourceFrameTransform apply the crop.
        if (const auto crop = cropFilterOf(*source_)) crop->setCropType(2);
        // The visible width divided by scale and base width is the crop fraction: 500 / 2 / 1000 =
        // 0.25. The crop origin is left to changePositionKeyframe.
        k->tailor()->setTailor(QRectF(q.x(), q.y(), w / sc.x() / b.width(), h / sc.y() / b.height()));
        store(t, QVKeyFrameType::kGroupTailor, k);
    } else {
        // The visible width covers only the cropped share, so it is divided by that share first:
        // 500 / 0.5 / 1000 gives scale 1. A crop of zero width gives a value that is not finite,
        // which store() drops.
        k->transform()->setScale(QPointF(w / q.width() / b.width(), h / q.height() / b.height()));
        store(t, QVKeyFrameType::kGroupTransform, k);
    }
    if (state == 3) saveProject();
}

void QVSourceViewModel::changeRotateKeyframe(double degrees, qint64 state)
{
    if (!source_) return;
    const double t = clipTime();
    const auto k = keyFrameAt(t, QVKeyFrameType::kGroupTransform);
    k->transform()->setRotate(degrees);
    store(t, QVKeyFrameType::kGroupTransform, k);
    if (state == 3) saveProject();
}

// Unlike the other writers this takes no gesture phase and never saves; it only stores the value.
void QVSourceViewModel::changeAnchorKeyframe(const QPointF& p)
{
    if (!source_) return;
    const double t = clipTime();
    const auto k = keyFrameAt(t, QVKeyFrameType::kGroupTransform);
    k->transform()->setAnchor(p);
    store(t, QVKeyFrameType::kGroupTransform, k);
}

// Keeps the crop frame inside the scaled picture while it is dragged, working in base units and
// converting back. With the picture from 0 to 1000, a 400 wide frame at x 700 is moved to 600. The
// far edges are checked last, so a frame larger than the picture ends up aligned to its far edge.
QRectF QVSourceViewModel::viewFrameDidChange(const QRectF& rect)
{
    if (handleModelState_ != 3 || !source_) return rect;
    const QRectF b = source_->baseFrame();
    const QPointF sc = scaleOf(*keyFrameAt(clipTime(), QVKeyFrameType::kGroupTransform));
    QRectF f = baseFrameWithShowFrame(rect);
    if (f.x() < b.x()) f.moveLeft(b.x());
    if (f.y() < b.y()) f.moveTop(b.y());
    if (f.x() - b.x() + f.width() > sc.x() * b.width()) f.moveLeft(sc.x() * b.width() - f.width() + b.x());
    if (f.y() - b.y() + f.height() > sc.y() * b.height()) f.moveTop(sc.y() * b.height() - f.height() + b.y());
    return showFrameWithBaseFrame(f);
}

QSizeF QVSourceViewModel::viewScaleDidChange(const QSizeF& a)
{
    if (handleModelState_ != 3 || !source_) return a;
    const QRectF b = source_->baseFrame();
    const QPointF sc = scaleOf(*keyFrameAt(clipTime(), QVKeyFrameType::kGroupTransform));
    const double sv = s();
    const QRectF c = beginCropFrame_;
    const double rw = std::abs(2 * a.width() / sc.x() / sv / b.width());
    const double rh = std::abs(2 * a.height() / sc.y() / sv / b.height());
    // The crop grows evenly about its centre, so its largest size is twice the distance from the
    // centre to the nearer picture edge. For x 0.1 and width 0.4 the centre is 0.3, and the limit
    // is min(0.6, 1.4) = 0.6.
    const double mx = std::min(c.width() + 2 * c.x(), 2 - 2 * c.x() - c.width());
    const double my = std::min(c.height() + 2 * c.y(), 2 - 2 * c.y() - c.height());
    if (rw > mx || rh > my) {
        const double signW = a.width() < 0 ? -1 : 1;
        const double signH = a.height() < 0 ? -1 : 1;
        // Converts the capped fractions back to signed half sizes. With both scales 1 and base
        // width 1000, a half width of 400 asks for 0.8 and is cut from that to 0.6, giving 300. An
        // axis within its limit keeps its value.
        return {sv * sc.x() * std::min(rw, mx) * signW * b.width() * 0.5,
                sv * sc.y() * std::min(rh, my) * signH * b.height() * 0.5};
    }
    return a;
}

void QVSourceViewModel::beginGesture(qint64 state)
{
    handleState_ = state;
    // The copy must be taken before the first write of the gesture, so that the reporter can hand
    // out the clip as it was.
    if (state == 1 && source_) originSource_ = source_->copy();
}

void QVSourceViewModel::report(Report kind, qint64 state)
{
    if (reporter_) reporter_(kind, source_, originSource_, state);
}

bool QVSourceViewModel::viewShouldStartMove(const QVHandleMouseEvent& e)
{
    beginGesture(1);
    changePositionKeyframe(baseFrame(), 1);
    report(Report::Move, 1);
    return QVBaseSourceGesture::viewShouldStartMove(e);
}

void QVSourceViewModel::viewDidMove(const QPointF& d)
{
    handleState_ = 2;
    QVBaseSourceGesture::viewDidMove(d);
    // baseFrame() is read after the base class has handled the step, so the stored position
    // follows the handle's latest frame.
    changePositionKeyframe(baseFrame(), 2);
    report(Report::Move, 2);
}

void QVSourceViewModel::viewEndMove(const QPointF& d)
{
    handleState_ = 3;
    QVBaseSourceGesture::viewEndMove(d);
    changePositionKeyframe(baseFrame(), 3);
    report(Report::Move, 3);
}

bool QVSourceViewModel::viewShouldStartScale(const QVHandleMouseEvent& e)
{
    beginGesture(1);
    // Records the starting crop, which viewScaleDidChange needs for its limit.
    changePositionKeyframe(baseFrame(), 1);
    changeScaleKeyframe(baseFrame(), 1);
    report(Report::Scale, 1);
    return QVBaseSourceGesture::viewShouldStartScale(e);
}

void QVSourceViewModel::viewDidScale(const QPointF& k)
{
    handleState_ = 2;
    QVBaseSourceGesture::viewDidScale(k);
    changePositionKeyframe(baseFrame(), 2);
    changeScaleKeyframe(baseFrame(), 2);
    report(Report::Scale, 2);
}

void QVSourceViewModel::viewEndScale(const QPointF& k)
{
    handleState_ = 3;
    QVBaseSourceGesture::viewEndScale(k);
    changePositionKeyframe(baseFrame(), 3);
    // Saves after both position and scale have been stored, so the last save contains the complete
    // gesture.
    changeScaleKeyframe(baseFrame(), 3);
    // The padding of a turning text depends on its size, which the gesture has just changed.
    setRotationPostionType(rotationPostionType());
    report(Report::Scale, 3);
}

bool QVSourceViewModel::viewShouldStartRotate(const QVHandleMouseEvent& e)
{
    beginGesture(1);
    report(Report::Rotate, 1);
    return QVBaseSourceGesture::viewShouldStartRotate(e);
}

void QVSourceViewModel::viewDidRotate(float r)
{
    handleState_ = 2;
    QVBaseSourceGesture::viewDidRotate(r);
    // The handle turns counter-clockwise in radians and the clip clockwise in degrees: 3 pi / 2 is
    // 270 degrees, stored as 90. This reverses the conversion in sourceFrameTransform.
    changeRotateKeyframe(360 - static_cast<double>(r) * kDegreesPerRadian, 2);
    report(Report::Rotate, 2);
}

void QVSourceViewModel::viewEndRotate(float r)
{
    handleState_ = 3;
    QVBaseSourceGesture::viewEndRotate(r);
    changeRotateKeyframe(360 - static_cast<double>(r) * kDegreesPerRadian, 3);
    report(Report::Rotate, 3);
}

// Select phases write nothing to the clip, but they still refresh originSource_ and report.
bool QVSourceViewModel::viewShouldStartSelect(const QVHandleMouseEvent& e)
{
    beginGesture(1);
    report(Report::Select, 1);
    return QVBaseSourceGesture::viewShouldStartSelect(e);
}

void QVSourceViewModel::viewDidSelect(bool v)
{
    handleState_ = 2;
    QVBaseSourceGesture::viewDidSelect(v);
    report(Report::Select, 2);
}

void QVSourceViewModel::viewEndSelect(bool v)
{
    handleState_ = 3;
    QVBaseSourceGesture::viewEndSelect(v);
    report(Report::Select, 3);
}
