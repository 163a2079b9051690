/*
 * Computes what a clip's animated properties are at a given time and stores new values for them. A
 * read takes the key-frame list of one property kind and evaluates it when it holds points,
 * otherwise it falls back to the static setting; this logic exists once for a live source and once
 * for a snapshot. Recording runs the other way, from setKeyFrameParameterTime through
 * setKeyFrameParameterWithValue to recordValue, which ends in either the list or the static
 * setting. Both directions depend on two shared rules: lists stand in ascending time, and points
 * count as the same moment when their valueListKey is equal.
 */
#include "model/KeyValuesModel.h"

#include <algorithm>

#include "model/QVAudioRenderParameter.h"
#include "model/QVCropFilter.h"
#include "model/QVDictionaryValues.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVProject.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVRenderParameter.h"
#include "model/QVSource.h"
#include "model/QVTransformParameter.h"
#include "model/detail/QVKeyFrameTime.h"

namespace {

using namespace QVKeyFrameType;

// Needs ta != tb, since the span is the divisor; evaluate guarantees it by calling this for ta < t
// < tb. Example: from 10 at 1 s to 20 at 3 s, t = 1.5 gives 10 + 0.5 * 10 / 2 = 12.5.
double lerp(double a, double b, double ta, double tb, double t)
{
    return a + (t - ta) * (b - a) / (tb - ta);
}
QPointF lerp(const QPointF& a, const QPointF& b, double ta, double tb, double t)
{
    return QPointF(lerp(a.x(), b.x(), ta, tb, t), lerp(a.y(), b.y(), ta, tb, t));
}
// Origin and size are interpolated independently, so a crop can move and resize at once.
QRectF lerp(const QRectF& a, const QRectF& b, double ta, double tb, double t)
{
    return QRectF(lerp(a.x(), b.x(), ta, tb, t), lerp(a.y(), b.y(), ta, tb, t),
                  lerp(a.width(), b.width(), ta, tb, t), lerp(a.height(), b.height(), ta, tb, t));
}

// The value of a list at a time: the point standing at the time; a single point; else the walk from first to
// last in which the first value holds up to the first point, the last from the last point on, and neighbours
// are joined by straight lines.
template <class T, class Get>
T evaluate(const QVKeyFramesPointList& list, double t, Get get)
{
    // The key match comes before interpolation. recordValue uses the same key to decide which
    // point to replace, so the two must keep using one function, or a value just recorded could
    // read back as a blend of its neighbours.
    const auto key = qvkeyframe::valueListKey(t);
    for (const auto& p : list)
        if (qvkeyframe::valueListKey(p->time()) == key) return get(*p);
    if (list.size() == 1) return get(*list.first());
    // An empty list skips the loop and yields this zero value. That cannot be told apart from a
    // real zero, which is why the fetch methods test isEmpty() first and use the static setting.
    T result{};
    const qsizetype n = list.size();
    // Relies on ascending times. Two neighbours at the same time form no segment because both
    // comparisons are strict, so lerp does not divide by zero. A time exactly on an inner point
    // matches no segment either; the key match above has already answered it.
    for (qsizetype i = 0; i < n; ++i) {
        const auto& a = *list[i];
        if (i == 0 && t <= a.time()) result = get(a);
        if (i + 1 < n) {
            const auto& b = *list[i + 1];
            if (a.time() < t && t < b.time()) result = lerp(get(a), get(b), a.time(), b.time(), t);
        }
        if (i == n - 1 && t >= a.time()) result = get(a);
    }
    return result;
}

QVKeyFramesPointList listOf(const QVSource* source, qint32 type)
{
    return source->keyFramesParameter()->valueList(type);
}

// Accepts the kinds that carry a single value. Group kinds (10 to 12) are refused here, so they
// have to be split into their properties before they reach recordValue.
bool isValueKind(qint32 type)
{
    return (type >= kAnchor && type <= kAudioLevel) || type == kTailor;
}

// Records one value: into the list as a key frame, or into the static setting.
void recordValue(QVSource* source, qint32 type, double time, bool forced, const std::shared_ptr<QVKeyFramesPoint>& p,
                 const QPointF& point, const QRectF& rect, double number)
{
    const auto transform = source->transformParameter();
    // Leaves everything untouched, sound level included, when the source does not support
    // transforms.
    if (!transform->isSupportTransform() || !isValueKind(type)) return;
    const auto keyFrames = source->keyFramesParameter();
    QVKeyFramesPointList list = keyFrames->valueList(type);
    // Once a property has points, the fetch methods ignore its static setting, so even an unforced
    // write has to become a key frame here to have any effect.
    if (forced || !list.isEmpty()) {
        // Covers anchor, position and scale; the kind check above has already excluded anything
        // below kAnchor.
        if (type <= kScale)
            p->setValuePoint(point);
        else if (type == kTailor)
            p->setValueRect(rect);
        else
            p->setValue(number);
        p->setTime(time);
        const auto key = qvkeyframe::valueListKey(time);
        const auto standing =
            std::find_if(list.begin(), list.end(), [&](const auto& q) { return qvkeyframe::valueListKey(q->time()) == key; });
        // The slot gets the new point object; the old object is not modified, so another holder of
        // it keeps the old value.
        if (standing != list.end())
            *standing = p;
        else
            list.append(p);
        // Needed after a replacement as well as after an append: the new point brings its own
        // time, and evaluate reads the list as ascending.
        std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a->time() < b->time(); });
        keyFrames->setValueList(type, list);
        return;
    }
    switch (type) {
    case kAnchor: transform->setAnchorPoint(point); break;
    case kScale: transform->setScalePoint(point); break;
    case kRotate: transform->setRotate(static_cast<float>(number)); break;
    case kOpacity: transform->setOpacity(static_cast<float>(number)); break;
    // The static position is the top-left corner of the base frame, so the frame is moved and its
    // size kept.
    case kPosition: {
        const QRectF frame = source->baseFrame();
        source->setBaseFrame(QRectF(point, frame.size()));
        break;
    }
    case kAudioLevel:
        // Without sound settings there is nowhere to keep a static level, and the value is
        // dropped.
        if (const auto sound = source->soundSettings()) sound->setVolume(static_cast<float>(number));
        break;
    case kTailor:
        if (const auto crop = source->renderParameter()->cropFilter()) crop->setCropRect(rect);
        break;
    default: break;
    }
}

} // namespace

double KeyValuesModel::valueAt(const QVKeyFramesPointList& list, double time)
{
    return evaluate<double>(list, time, [](const QVKeyFramesPoint& p) { return p.value(); });
}

QPointF KeyValuesModel::pointAt(const QVKeyFramesPointList& list, double time)
{
    return evaluate<QPointF>(list, time, [](const QVKeyFramesPoint& p) { return p.valuePoint(); });
}

QRectF KeyValuesModel::rectAt(const QVKeyFramesPointList& list, double time)
{
    return evaluate<QRectF>(list, time, [](const QVKeyFramesPoint& p) { return p.valueRect(); });
}

namespace {

// The head and tail fade factor at clip time t for a clip of `clipDuration` seconds.
double fadeOf(const QVSource::SoundFades& fades, double clipDuration, double t)
{
    // The result is not clamped, so t is expected to lie within 0 and the clip's duration.
    // Example: with a 2 s head, t = 0.5 gives 0.25; with a 4 s tail on a 10 s clip, t = 9 gives
    // (10 - 9) / 4 = 0.25.
    const double head = fades.headDuration;
    const double tail = fades.tailDuration;
    const double duration = static_cast<float>(clipDuration);
    // The head is tested first, so it wins where head and tail overlap on a short clip. The zero
    // tests here and on the next line keep the divisions valid.
    if (fades.headEnabled && head != 0 && t <= head) return t / head;
    if (fades.tailEnabled && tail > 0 && duration - t <= tail) return (duration - t) / tail;
    return 1.0;
}

} // namespace

double KeyValuesModel::fadeFactor(const QVSource& source, double t)
{
    return fadeOf(source.soundFades(), source.duration(), t);
}

double KeyValuesModel::fetchKeyValue(const QVSource* source, qint32 type, double t)
{
    if (!source) return 0;
    switch (type) {
    case kRotate: {
        if (const auto p = source->project(); p && p->isCropState()) return 0;
        const auto list = listOf(source, kRotate);
        return list.isEmpty() ? source->transformParameter()->rotate() : valueAt(list, t);
    }
    case kOpacity: {
        const auto list = listOf(source, kOpacity);
        return list.isEmpty() ? source->transformParameter()->opacity() : valueAt(list, t);
    }
    case kAudioLevel: {
        const auto list = listOf(source, kAudioLevel);
        const auto sound = source->soundSettings();
        // Fades multiply key-framed levels as well as the static volume. Example: volume 0.8
        // halfway through the head fade gives 0.8 * 0.5 = 0.4. Without sound settings the base is
        // 1.0 and no fade applies.
        double level = !list.isEmpty() ? valueAt(list, t) : (sound ? sound->volume() : 1.0);
        if (sound) level *= fadeFactor(*source, t);
        return level;
    }
    default:
        return 0;
    }
}

QPointF KeyValuesModel::fetchKeyValuePoint(QVSource* source, qint32 type, double t)
{
    if (!source) return {};
    const auto list = listOf(source, type);
    switch (type) {
    case kAnchor: return list.isEmpty() ? source->transformParameter()->anchorPoint() : pointAt(list, t);
    // Animated positions replace the frame's top-left corner; they are not offsets added to it.
    case kPosition: return list.isEmpty() ? source->baseFrame().topLeft() : pointAt(list, t);
    case kScale: return list.isEmpty() ? source->transformParameter()->scalePoint() : pointAt(list, t);
    default: return {};
    }
}

QRectF KeyValuesModel::fetchKeyValueRect(const QVSource* source, qint32 type, double t)
{
    if (!source || type != kTailor) return {};
    const auto list = listOf(source, kTailor);
    if (!list.isEmpty()) return rectAt(list, t);
    const auto crop = source->renderParameter()->cropFilter();
    return crop ? crop->cropRect() : QRectF();
}

namespace {

// A snapshot may carry no key-frame record. Returning an empty list then sends the callers down
// the same static path as a property without points.
QVKeyFramesPointList listOf(const QVClipSnapshot& clip, qint32 type)
{
    return clip.keyFrames ? clip.keyFrames->valueList(type) : QVKeyFramesPointList();
}

} // namespace

// Unlike the source overload, this one copes with missing records. The defaults are neutral ones:
// rotation 0, opacity 1 and level 1 here, scale (1, 1) and a zero anchor in fetchKeyValuePoint, so
// a bare snapshot is unrotated, opaque and at its own size.
double KeyValuesModel::fetchKeyValue(const QVClipSnapshot& clip, qint32 type, double t)
{
    const auto& transform = clip.transformParameter;
    switch (type) {
    case kRotate: {
        const auto list = listOf(clip, kRotate);
        return !list.isEmpty() ? valueAt(list, t) : transform ? transform->rotate() : 0.0;
    }
    case kOpacity: {
        const auto list = listOf(clip, kOpacity);
        return !list.isEmpty() ? valueAt(list, t) : transform ? transform->opacity() : 1.0;
    }
    case kAudioLevel: {
        const auto list = listOf(clip, kAudioLevel);
        const auto& sound = clip.soundSettings;
        double level = !list.isEmpty() ? valueAt(list, t) : (sound ? sound->volume() : 1.0);
        if (sound) level *= fadeOf(clip.soundFades, clip.duration, t);
        return level;
    }
    default: return 0;
    }
}

QPointF KeyValuesModel::fetchKeyValuePoint(const QVClipSnapshot& clip, qint32 type, double t)
{
    const auto list = listOf(clip, type);
    // The range test keeps the points of scalar or crop kinds from being read as positions; those
    // kinds fall through to the zero point below.
    if (!list.isEmpty() && type >= kAnchor && type <= kScale) return pointAt(list, t);
    const auto& transform = clip.transformParameter;
    switch (type) {
    case kAnchor: return transform ? transform->anchorPoint() : QPointF();
    case kPosition: return clip.baseFrame.topLeft();
    case kScale: return transform ? transform->scalePoint() : QPointF(1, 1);
    default: return {};
    }
}

QRectF KeyValuesModel::fetchKeyValueRect(const QVClipSnapshot& clip, qint32 type, double t)
{
    if (type != kTailor) return {};
    const auto list = listOf(clip, kTailor);
    if (!list.isEmpty()) return rectAt(list, t);
    const auto crop = clip.renderParameter ? clip.renderParameter->cropFilter() : nullptr;
    return crop ? crop->cropRect() : QRectF();
}

// With a null source each fetch returns its zero value, so the caller still gets a point. Neither
// the time nor the type bits are set here; setKeyFrameParameterTime does that when the point is
// filed.
std::shared_ptr<QVKeyFramesPoint> KeyValuesModel::fetchKeyFramesWithSource(QVSource* source, double t)
{
    auto p = QVKeyFramesPoint::create();
    const auto transform = p->transform();
    transform->setAnchor(fetchKeyValuePoint(source, kAnchor, t));
    transform->setPosition(fetchKeyValuePoint(source, kPosition, t));
    transform->setScale(fetchKeyValuePoint(source, kScale, t));
    transform->setRotate(fetchKeyValue(source, kRotate, t));
    transform->setOpacity(fetchKeyValue(source, kOpacity, t));
    p->audio()->setVolume(fetchKeyValue(source, kAudioLevel, t));
    p->tailor()->setTailor(fetchKeyValueRect(source, kTailor, t));
    return p;
}

QVariantMap KeyValuesModel::fetchKeySource(QVSource* source, double t)
{
    return {{QStringLiteral("anchorPoint"), fetchKeyValuePoint(source, kAnchor, t)},
            {QStringLiteral("position"), fetchKeyValuePoint(source, kPosition, t)},
            {QStringLiteral("scale"), fetchKeyValuePoint(source, kScale, t)},
            {QStringLiteral("rotation"), fetchKeyValue(source, kRotate, t)},
            {QStringLiteral("opacity"), fetchKeyValue(source, kOpacity, t)},
            {QStringLiteral("volume"), fetchKeyValue(source, kAudioLevel, t)}};
}

// Scaling changes width and height but not the origin, so the frame grows from its top-left
// corner. Example: frame (10, 20, 100, 50) with anchor (5, 5) and scale (2, 2) gives (5, 15, 200,
// 100) when the anchor is included.
QRectF KeyValuesModel::fetchBeforeRotatePointWithSource(QVSource* source, double t, bool isContainAnchor)
{
    if (!source) return {};
    QRectF frame = source->baseFrame();
    const auto transform = source->transformParameter();
    if (!transform->isSupportTransform()) return frame;
    const auto positions = listOf(source, kPosition);
    if (!positions.isEmpty()) frame.moveTopLeft(pointAt(positions, t));
    if (isContainAnchor) frame.translate(-fetchKeyValuePoint(source, kAnchor, t));
    const auto scales = listOf(source, kScale);
    const QPointF scale = scales.isEmpty() ? transform->scalePoint() : pointAt(scales, t);
    frame.setWidth(frame.width() * scale.x());
    frame.setHeight(frame.height() * scale.y());
    return frame;
}

std::shared_ptr<QVKeyFramesPoint> KeyValuesModel::setKeyFrameParameterWithValue(const QVariant& value,
                                                                               QVSource* source, qint32 type,
                                                                               double time, bool isForcedAdd)
{
    auto p = QVKeyFramesPoint::create();
    if (!source) return p;
    // Both forms are extracted up front and recordValue uses the one that fits the kind. A variant
    // of another type is not converted: it counts as the zero point or zero rectangle.
    const QPointF point = value.typeId() == QMetaType::QPointF ? value.toPointF() : QPointF();
    const QRectF rect = value.typeId() == QMetaType::QRectF ? value.toRectF() : QRectF();
    recordValue(source, type, time, isForcedAdd, p, point, rect, qvdict::toFloat(value));
    // Returned even when nothing was recorded or when the value went into the static setting; in
    // those cases the point carries neither the value nor the time.
    return p;
}

void KeyValuesModel::setKeyFrameParameterTime(double time, QVSource* source, qint32 type,
                                              const std::shared_ptr<QVKeyFramesPoint>& point, bool isForcedAdd)
{
    if (!source || !point || !source->transformParameter()->isSupportTransform()) return;
    // A point may lack some of its parts; a newly created part stands in, so the calls below can
    // read it without null checks.
    const auto t = point->transform() ? point->transform() : QVKeyFramesTransform::create();
    const auto crop = point->tailor() ? point->tailor() : QVKeyFramesTailor::create();
    const auto sound = point->audio() ? point->audio() : QVKeyFramesAudio::create();
    // Each property decides by its own list. In an unforced group write, rotation can therefore
    // become a key frame while opacity, having no points, goes into the static setting.
    const auto one = [&](qint32 kind, const QVariant& value) {
        setKeyFrameParameterWithValue(value, source, kind, time, isForcedAdd);
    };
    switch (type) {
    case kGroupTransform:
        one(kAnchor, t->anchor());
        one(kPosition, t->position());
        one(kRotate, t->rotate());
        one(kScale, t->scale());
        one(kOpacity, t->opacity());
        break;
    case kAnchor: one(kAnchor, t->anchor()); break;
    case kPosition: one(kPosition, t->position()); break;
    case kScale: one(kScale, t->scale()); break;
    case kRotate: one(kRotate, t->rotate()); break;
    case kOpacity: one(kOpacity, t->opacity()); break;
    case kAudioLevel:
    case kGroupAudio: one(kAudioLevel, sound->volume()); break;
    case kGroupTailor: one(kTailor, crop->tailor()); break;
    default: one(type, QVariant()); break;
    }

    const auto keyFrames = source->keyFramesParameter();
    QVKeyFramesPointList group = keyFrames->keyframePoints();
    // An unforced write does not start a group list. The values recorded above stay in place; just
    // the group entry is skipped.
    if (!isForcedAdd && group.isEmpty()) return;
    const auto key = qvkeyframe::valueListKey(time);
    const auto standing =
        std::find_if(group.begin(), group.end(), [&](const auto& q) { return qvkeyframe::valueListKey(q->time()) == key; });
    // A point already at this time is merged, not replaced: one part is swapped and its bit is
    // OR-ed in. Example: a transform point that receives sound ends with both bits set and its
    // transform unchanged.
    if (standing != group.end()) {
        const auto& g = *standing;
        if (type == kGroupTransform) {
            g->setTransform(point->transform());
            g->setKeyFramesPointType(g->keyFramesPointType() | QVKeyFramesPoint::kTransformBit);
        } else if (type == kGroupTailor) {
            g->setTailor(point->tailor());
            g->setKeyFramesPointType(g->keyFramesPointType() | QVKeyFramesPoint::kTailorBit);
        } else if (type == kGroupAudio) {
            g->setAudio(point->audio());
            g->setKeyFramesPointType(g->keyFramesPointType() | QVKeyFramesPoint::kAudioBit);
        }
    } else {
        // Plain assignment, unlike the merge above: a newly filed point is marked with this one
        // group, whatever bits it had before.
        if (type == kGroupTransform) point->setKeyFramesPointType(QVKeyFramesPoint::kTransformBit);
        if (type == kGroupTailor) point->setKeyFramesPointType(QVKeyFramesPoint::kTailorBit);
        if (type == kGroupAudio) point->setKeyFramesPointType(QVKeyFramesPoint::kAudioBit);
        // The caller's own object goes into the list with its time overwritten, so pass a
        // different point for each time; reusing one would move the entry filed earlier.
        point->setTime(time);
        group.append(point);
    }
    std::stable_sort(group.begin(), group.end(), [](const auto& a, const auto& b) { return a->time() < b->time(); });
    keyFrames->setKeyframePoints(group);
}
