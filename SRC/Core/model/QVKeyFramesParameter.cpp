/*
 * Keeps, looks up, edits and stores a clip's key frames. The lists are reached by kind number
 * through listOfType, and the storing, copying, removing and cutting loops run over tables of such
 * numbers. A group point and the value points of the same instant are tied only by their times, so
 * removeKeyframePoint finds the values through the time key. The lists are guarded, but the points
 * in them are shared objects, so a time changed in place shows to everyone holding that point.
 */
#include "model/QVKeyFramesParameter.h"

#include <cmath>
#include <cstdio>

#include "model/QVDictionaryValues.h"
#include "model/detail/QVKeyFrameTime.h"

namespace {

// Pairs a number understood by listOfType with its dictionary key. Loading, storing and copying
// dereference the result of listOfType unchecked, so an entry here needs a case there.
struct ListKey {
    qint32 type;
    const char* key;
};
// Written in this order; the speed list has no kind.
const ListKey kStoredLists[] = {
    {0, "keyframePoints"},  {QVKeyFrameType::kAnchor, "anchorPointKeyFrame"},
    {QVKeyFrameType::kScale, "scaleKeyFrame"}, {QVKeyFrameType::kPosition, "positionKeyFrame"},
    {QVKeyFrameType::kRotate, "rotateKeyFrame"}, {QVKeyFrameType::kOpacity, "opacityKeyFrame"},
    {QVKeyFrameType::kAudioLevel, "audioLevelKeyFrame"}, {-1, "speeds"},
    {QVKeyFrameType::kTailor, "tailorPointKeyFrame"},
};

// The seven value lists in the order of markTimesOfKeyFrame and the head cut.
const qint32 kValueKinds[] = {QVKeyFrameType::kAnchor,   QVKeyFrameType::kPosition,   QVKeyFrameType::kScale,
                              QVKeyFrameType::kRotate,   QVKeyFrameType::kOpacity,    QVKeyFrameType::kAudioLevel,
                              QVKeyFrameType::kTailor};

// Removes the first point standing at `time` (value-list text).
void removeStandingAt(QVGuarded<QVKeyFramesPointList>& list, double time)
{
    // Times are compared by key rather than as doubles, so values differing only beyond the key's
    // precision count as the same instant. A second point with an equal key stays.
    const auto key = qvkeyframe::valueListKey(time);
    list.with([&](QVKeyFramesPointList& l) {
        for (qsizetype i = 0; i < l.size(); ++i) {
            if (qvkeyframe::valueListKey(l[i]->time()) == key) {
                l.removeAt(i);
                return;
            }
        }
    });
}

void headCut(QVGuarded<QVKeyFramesPointList>& list, double cut)
{
    QVKeyFramesPointList kept;
    for (const auto& p : list.get()) {
        if (p->time() >= cut) {
            p->setTime(p->time() - cut);
            kept.append(p);
        }
    }
    list.set(kept);
}

} // namespace

// Also answers 0 for the group list and -1 for the speed list, which are not property kinds; other
// unknown numbers give null.
QVGuarded<QVKeyFramesPointList>* QVKeyFramesParameter::listOfType(qint32 type)
{
    switch (type) {
    case 0: return &keyframePoints_;
    case -1: return &speedArray_;
    case QVKeyFrameType::kAnchor: return &anchorPointArray_;
    case QVKeyFrameType::kPosition: return &positionArray_;
    case QVKeyFrameType::kScale: return &scaleArray_;
    case QVKeyFrameType::kRotate: return &rotateArray_;
    case QVKeyFrameType::kOpacity: return &opacityArray_;
    case QVKeyFrameType::kAudioLevel: return &audioLevelArray_;
    case QVKeyFrameType::kTailor: return &tailorArray_;
    default: return nullptr;
    }
}

const QVGuarded<QVKeyFramesPointList>* QVKeyFramesParameter::listOfType(qint32 type) const
{
    // The cast only lets both overloads share one switch; the list's address comes back const
    // again, so nothing is changed through it.
    return const_cast<QVKeyFramesParameter*>(this)->listOfType(type);
}

QVKeyFramesPointList QVKeyFramesParameter::valueList(qint32 type) const
{
    // Keeps 0 and -1 out, since listOfType would otherwise hand the group or speed list to a
    // caller asking for a property.
    if (type <= 0) return {};
    const auto* list = listOfType(type);
    return list ? list->get() : QVKeyFramesPointList();
}

void QVKeyFramesParameter::setValueList(qint32 type, const QVKeyFramesPointList& list)
{
    if (type <= 0) return;
    if (auto* l = listOfType(type)) l->set(list);
}

std::shared_ptr<QVKeyFramesParameter> QVKeyFramesParameter::initWithParameterDictionary(const QVariant& dictionary)
{
    auto k = create();
    const QVariantMap d = qvdict::toDictionary(dictionary);
    for (const ListKey& entry : kStoredLists)
        k->listOfType(entry.type)->set(convertStringToValue(qvdict::toList(d.value(QString::fromLatin1(entry.key)))));
    return k;
}

QVariantMap QVKeyFramesParameter::dictionaryOfParameter() const
{
    QVariantMap d;
    for (const ListKey& entry : kStoredLists)
        d.insert(QString::fromLatin1(entry.key), convertValueToString(listOfType(entry.type)->get()));
    return d;
}

std::shared_ptr<QVKeyFramesParameter> QVKeyFramesParameter::copy() const
{
    auto k = create();
    // The points are new, but each still shares its transform, tailor and audio snapshots with the
    // original, because QVKeyFramesPoint::copy passes those pointers on.
    for (const ListKey& entry : kStoredLists) k->listOfType(entry.type)->set(deepCopyArray(listOfType(entry.type)->get()));
    return k;
}

QVKeyFramesPointList QVKeyFramesParameter::deepCopyArray(const QVKeyFramesPointList& list)
{
    QVKeyFramesPointList out;
    for (const auto& p : list)
        if (p) out.append(p->copy());
    return out;
}

QVariantList QVKeyFramesParameter::convertValueToString(const QVKeyFramesPointList& list)
{
    QVariantList out;
    for (const auto& p : list)
        if (p) out.append(p->dictionaryOfParameter());
    return out;
}

QVKeyFramesPointList QVKeyFramesParameter::convertStringToValue(const QVariantList& list)
{
    QVKeyFramesPointList out;
    // An item that is not a dictionary still adds a point, one without parts, so the list keeps
    // its length.
    for (const QVariant& item : list) out.append(QVKeyFramesPoint::initWithParameterDictionary(item));
    return out;
}

std::shared_ptr<QVKeyFramesPoint>
QVKeyFramesParameter::currentParameterWithCurrentTime(double time, const QVKeyFramesPointList& list) const
{
    const auto key = qvkeyframe::valueListKey(time);
    for (const auto& p : list)
        if (qvkeyframe::valueListKey(p->time()) == key) return p;
    return nullptr;
}

std::shared_ptr<QVKeyFramesPoint>
QVKeyFramesParameter::previousParameterWithCurrentTime(double time, const QVKeyFramesPointList& list) const
{
    std::shared_ptr<QVKeyFramesPoint> best;
    for (const auto& p : list) {
        const double t = p->time();
        // The whole list is scanned, so it need not be sorted. For time 2.0 and points at 1.0,
        // 1.9995 and 3.0 this gives 1.0, because 1.9995 lies within the 0.001 tolerance and counts
        // as the current instant. The strict comparison with best keeps the first of equal times.
        if (std::fabs(t - time) > 0.001 && t < time && t > -1.0 && (!best || t > best->time())) best = p;
    }
    return best;
}

std::shared_ptr<QVKeyFramesPoint>
QVKeyFramesParameter::nextParameterWithCurrentTime(double time, const QVKeyFramesPointList& list) const
{
    std::shared_ptr<QVKeyFramesPoint> best;
    for (const auto& p : list) {
        const double t = p->time();
        if (std::fabs(t - time) > 0.001 && t > time && (!best || t < best->time())) best = p;
    }
    return best;
}

std::shared_ptr<QVKeyFramesPoint> QVKeyFramesParameter::fetchKeyframePointWithTime(double time, qint64 fps,
                                                                                   qint32 type) const
{
    qint64 bits;
    switch (type) {
    case QVKeyFrameType::kGroupTransform: bits = QVKeyFramesPoint::kTransformBit; break;
    case QVKeyFrameType::kGroupTailor: bits = QVKeyFramesPoint::kTailorBit; break;
    case QVKeyFrameType::kGroupAudio: bits = QVKeyFramesPoint::kAudioBit; break;
    case QVKeyFrameType::kGroupAll: bits = -1; break;
    default: return nullptr;
    }
    // Clamped before narrowing, so that a huge 64-bit rate cannot wrap to another int.
    const int frames = static_cast<int>(std::clamp<qint64>(fps, -100000, 100000));
    const auto key = qvkeyframe::groupListKey(time, frames);
    for (const auto& p : keyframePoints()) {
        if (qvkeyframe::groupListKey(p->time(), frames) != key) continue;
        // The -1 needs its own test: a point with no bits set would give 0 when masked, yet it
        // must match when any kind is asked for.
        if (bits == -1 || (p->keyFramesPointType() & bits)) return p;
    }
    return nullptr;
}

bool QVKeyFramesParameter::removeKeyframePoint(const std::shared_ptr<QVKeyFramesPoint>& point, qint32 type)
{
    // Membership is by pointer, so a copy of a group point with the same time is refused, as is
    // null.
    if (!point || !keyframePoints().contains(point)) return false;
    const double t = point->time();
    using namespace QVKeyFrameType;
    switch (type) {
    case kGroupTransform:
        // Only the bit of the removed kind is cleared. A point with bits 3 (transform and tailor)
        // drops to 2 here and stays in the group list; removing kGroupTailor next leaves 0, and
        // the check after the switch takes it out.
        point->setKeyFramesPointType(point->keyFramesPointType() & ~QVKeyFramesPoint::kTransformBit);
        for (qint32 kind : {kAnchor, kPosition, kScale, kOpacity, kRotate}) removeStandingAt(*listOfType(kind), t);
        break;
    case kGroupTailor:
        point->setKeyFramesPointType(point->keyFramesPointType() & ~QVKeyFramesPoint::kTailorBit);
        removeStandingAt(tailorArray_, t);
        break;
    case kGroupAudio:
        point->setKeyFramesPointType(point->keyFramesPointType() & ~QVKeyFramesPoint::kAudioBit);
        removeStandingAt(audioLevelArray_, t);
        break;
    case kGroupAll:
        // Every value list is searched whatever bits the point holds, and the point leaves the
        // group list with its own bits unchanged.
        for (qint32 kind : {kAudioLevel, kAnchor, kPosition, kScale, kOpacity, kRotate, kTailor})
            removeStandingAt(*listOfType(kind), t);
        keyframePoints_.with([&](QVKeyFramesPointList& l) { l.removeAll(point); });
        return true;
    default:
        break;
    }
    if (point->keyFramesPointType() == 0) keyframePoints_.with([&](QVKeyFramesPointList& l) { l.removeAll(point); });
    return true;
}

void QVKeyFramesParameter::clearKeyFrames()
{
    keyframePoints_.set({});
    for (qint32 kind : kValueKinds) listOfType(kind)->set({});
}

QStringList QVKeyFramesParameter::markTimesOfKeyFrame() const
{
    QStringList marks;
    for (qint32 kind : kValueKinds) {
        for (const auto& p : listOfType(kind)->get()) {
            // Rounding to one decimal merges near times: 0.96 and 1.04 both give "1.0" and make
            // one mark. Marks follow the order in which the lists are visited, not time order.
            const QString text = QString::asprintf("%.1f", p->time());
            if (!marks.contains(text)) marks.append(text);
        }
    }
    return marks;
}

void QVKeyFramesParameter::updateKeyframePointWithTime(double cutTime)
{
    // The group list is cut by the same amount as the value lists, because the two are matched by
    // time and would no longer meet if only one moved.
    headCut(keyframePoints_, cutTime);
    for (qint32 kind : kValueKinds) headCut(*listOfType(kind), cutTime);
}

QString QVKeyFramesParameter::timeIntervalToString(float seconds, const char* format, qint64 fps)
{
    const auto key = qvkeyframe::groupListKey(seconds, static_cast<int>(std::clamp<qint64>(fps, -100000, 100000)));
    const long long s = key.seconds;
    char buf[96];
    // 3725 whole seconds split into 1 hour, 2 minutes and 5 seconds, followed by the frame number.
    // Output beyond the buffer is cut off, not overrun.
    std::snprintf(buf, sizeof buf, format, s / 3600, (s % 3600) / 60, s % 60, key.last);
    return QString::fromLatin1(buf);
}
