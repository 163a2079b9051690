/*
 * Works out what an animation shows at a given clip time from its stored kind, types and
 * durations. showTypeAtTime picks an effect number and aspectAtTime a progress value; filterAtTime
 * and transformAtTime feed both into filterWithType and transformWithType, which look up the
 * filter class and evaluate the curves. For in/out animations progress is signed, running from -1
 * to 0 on entrance and 0 to 1 on exit, and the curves tell the phases apart by that sign. The same
 * settings can be written to a dictionary and read back.
 */
#include "model/QVAnimation.h"

#include <array>
#include <cmath>

#include "foundation/MathConstants.h"
#include "model/QVAnimationFilter.h"
#include "model/QVDictionaryValues.h"

namespace {
// These strings are the dictionary format used by both initWithParameterDictionary and
// dictionaryOfParameter. Changing one makes dictionaries written earlier lose that setting on
// reading.
const QString kAnimationType = QStringLiteral("animationType");
const QString kInType = QStringLiteral("inAnimationTypeBaseType");
const QString kOutType = QStringLiteral("outAnimationTypeBaseType");
const QString kCycleType = QStringLiteral("animationTypeCycleType");
const QString kSpecialTextType = QStringLiteral("specialTextType");
const QString kIsEntrance = QStringLiteral("isEntrance");
const QString kCycleDuration = QStringLiteral("cycleAnimationDuration");
const QString kInDuration = QStringLiteral("inAnimationDuration");
const QString kOutDuration = QStringLiteral("outAnimationDuration");
const QString kSpecialTextDuration = QStringLiteral("specialTextDuration");
const QString kIntervalDuration = QStringLiteral("intervalDuration");
const QString kHiddenIn = QStringLiteral("hiddenInAnimation");
const QString kHiddenOut = QStringLiteral("hiddenOutAnimation");
const QString kHiddenCycle = QStringLiteral("hiddenCycleAnimation");
const QString kHiddenSpecialText = QStringLiteral("hiddenSpecialTextAnimation");


// Entrance and exit types use show types 1 to 13 directly; showTypeAtTime shifts cycle types by 13
// so that they start at 14 and cannot collide.
bool isBaseType(qint64 t) { return t >= 1 && t <= 13; }

// Filter class per show type; index = show type.
const std::array<const char*, 29> kFilterClasses = {
    nullptr,
    "QVMetalImageAlphaAnimationFilter",
    "QVMetalImageToRightAnimationFilter",
    "QVMetalImageToLeftAnimationFilter",
    "QVMetalImageToUpAnimationFilter",
    "QVMetalImageToDownAnimationFilter",
    "QVMetalImageEnlargeAnimationFilter",
    "QVMetalImageShrinkAnimationFilter",
    "QVMetalImageScrollRightAnimationFilter",
    "QVMetalImageScrollLeftAnimationFilter",
    "QVMetalImageScrollUpAnimationFilter",
    "QVMetalImageScrollDownAnimationFilter",
    "QVMetalImageBlurAnimationFilter",
    "QVMetalImageHorizentalBlurAnimationFilter",
    "QVMetalImageJumpUpAnimationFilter",
    "QVMetalImagePositiveRotateZAnimationFilter",
    "QVMetalImageReverseRotateZAnimationFilter",
    "QVMetalImageRotateYAnimationFilter",
    "QVMetalImageRotateXAnimationFilter",
    "QVMetalImageSeesawAnimationFilter",
    "QVMetalImageShakeAnimationFilter",
    "QVMetalImageHeartbeatAnimationFilter",
    "QVMetalImageSwingAnimationFilter",
    "QVMetalImageLightAnimationFilter",
    "QVMetalImagePrinterAnimationFilter",
    nullptr,
    "QVMetalImageAlphaAnimationFilter", // Move
    nullptr,
    "QVMetalImageAlphaAnimationFilter", // CyclicRotation
};

// Entrance progress t (0..1) for a <= 0.
double inProgress(double a) { return 1.0 - std::abs(a); }

// ToRight / ToUp offset.
double curveF(double a, double W)
{
    // Covers 90% of the way in the first 30% of the entrance, drifts over the rest, and mirrors
    // that on exit. With W = 500 the offset goes -500, -50 (t = 0.3), 0 on entrance, then 0, 50 (a
    // = 0.7), 500 on exit. Adjoining pieces must agree at their borders or the picture jumps.
    if (a <= 0) {
        const double t = inProgress(a);
        if (t <= 0.3) return -(0.9 * W * (t / -0.3) + W);
        return 0.1 * W * ((t - 0.3) / 0.7) + (-0.09999999999999998) * W;
    }
    if (a <= 0.7) return a * 0.1 / 0.7 * W;
    if (a <= 1) return 0.9 * W * ((a - 0.7) / 0.3) + 0.1 * W;
    return W;
}

// ToLeft / ToDown offset.
double curveG(double a, double W)
{
    // The negative of curveF: with W = 500 it goes 500, 50, 0 on entrance and 0, -50, -500 on
    // exit. Change both together to keep opposite directions matched.
    if (a <= 0) {
        const double t = inProgress(a);
        if (t <= 0.3) return t * -3 * W + W;
        return (t - 0.3) * 0.1 / -0.7 * W + 0.1 * W;
    }
    if (a <= 0.7) return a * -0.1 / 0.7 * W;
    if (a < 1) return 0.9 * W * ((a - 0.7) / -0.3) + (-0.1) * W;
    return -W;
}

double enlargeScale(double a)
{
    // The entrance grows from 0.3 to 0.95 by t = 0.3, then eases to 1.
    if (a <= 0) {
        const double t = inProgress(a);
        if (t <= 0.3) return t * 0.65 / 0.3 + 0.3;
        return ((t - 0.3) * 0.05 / 0.7 + 0.65) + 0.3;
    }
    if (a <= 0.7) return a * 0.05 / 0.7 + 1;
    if (a <= 1) return (((a - 1) + 0.3) * 0.65 / 0.7 + 0.05) + 1;
    return 1;
}

double shrinkScale(double a)
{
    // The entrance starts oversized at 1.7, falls to 1.05 by t = 0.3 and settles at 1.
    if (a <= 0) {
        const double t = inProgress(a);
        if (t <= 0.3) return (t * -0.65 / 0.3 + 0.7000000000000001) + 1;
        return ((t - 0.3) * 0.05 / -0.7 + 0.05) + 1;
    }
    if (a <= 0.7) return a * -0.05 / 0.7 + 1;
    if (a <= 1) return (a - 0.7) * -0.65 / 0.7 + 0.95;
    return 0.3;
}

double jumpUpOffset(double a, double H)
{
    // Offsets as multiples of H at the borders: 0.05 at a = 0.1, -0.25 at 0.37, -0.3 at 0.5, -0.25
    // at 0.73, 0.05 at 0.9 and 0 from 0.99. Each added constant is the value where the previous
    // piece ended, so moving one border means recomputing its neighbours.
    if (a < 0.1) return H * a * 0.05 / 0.1;
    if (a <= 0.37) return (H * -0.3 / 0.27) * (a - 0.1) + 0.05 * H;
    if (a <= 0.5) return (H * -0.05 / 0.13) * (a - 0.37) - 0.25 * H;
    if (a <= 0.73) return (0.05 * H / 0.22999999999999998) * (a - 0.5) - 0.3 * H;
    if (a <= 0.9) return (H * 0.3 / 0.17000000000000004) * (a - 0.73) - 0.25 * H;
    if (a <= 0.99) return (0.05 * H / -0.08999999999999997) * (a - 0.9) + 0.05 * H;
    return 0;
}

double seesawAngle(double a)
{
    // In radians. The angle goes 0, -pi/16 at a = 0.25, 0 at 0.5, +pi/16 at 0.75 and back to 0 at
    // 1, so repeated cycles join without a step.
    if (a <= 0.25) return a * -0.7853981633974483;
    if (a <= 0.75) return (a - 0.5) * 0.7853981633974483;
    if (a <= 1) return (a - 0.75) * -0.7853981633974483 + 0.19634954084936207;
    return 0;
}

double heartbeatChange(double a)
{
    // A change added to a scale of 1 by transformWithType. The resulting scale is 0.97 at a = 0.2,
    // 1.47 at 0.3, 1.5 at 0.5, 1.47 at 0.7, 0.97 at 0.8 and 1 at the end.
    if (a < 0.2) return a * -0.03 / 0.2;
    if (a <= 0.3) return (a - 0.2) * 5.000000000000001 - 0.03;
    if (a <= 0.5) return (a - 0.3) * 0.15 + 0.47;
    if (a <= 0.7) return (a - 0.5) * -0.15000000000000002 + 0.5;
    if (a <= 0.8) return (a - 0.7) * -4.999999999999996 + 0.47;
    if (a <= 1) return (a - 0.8) * 0.03 / 0.19999999999999996 - 0.03;
    return 0;
}

double swingAngle(double a)
{
    // In radians: -0.175 pi at a = 0.1, a peak of -0.25 pi (45 degrees) at 0.25, back through 0 at
    // 0.5, then the same on the positive side. The long decimals are those border values: 0.5498
    // is 0.175 pi and 0.7854 is 0.25 pi.
    if (a <= 0.1) return a * -1.7499999999999998 * kPi;
    if (a <= 0.25) return (a - 0.1) * -0.5 * kPi - 0.5497787143782138;
    if (a <= 0.4) return (a - 0.25) * 0.4999999999999999 * kPi - 0.7853981633974483;
    if (a <= 0.5) return (a - 0.4) * 1.7500000000000002 * kPi - 0.5497787143782138;
    if (a <= 0.6) return (a - 0.5) * 1.7500000000000002 * kPi;
    if (a <= 0.75) return (a - 0.6) * 0.4999999999999999 * kPi + 0.5497787143782138;
    if (a <= 0.9) return (a - 0.75) * -0.4999999999999999 * kPi + 0.7853981633974483;
    if (a <= 1) return (a - 0.9) * -1.7500000000000002 * kPi + 0.5497787143782138;
    return 0;
}

// Shake steps: (lower bound, tx, ty) in multiples of the frame's height.
struct ShakeStep {
    double from, tx, ty;
};
// Must stay in ascending order of the lower bound, because transformWithType lets the last step
// reached win. The final entry brings the picture back to rest for the last tenth.
constexpr std::array<ShakeStep, 10> kShakeSteps = {{
    {0.05, 0, -0.25},
    {0.1, 0.25, 0.25},
    {0.2, 0.35, 0.15},
    {0.30000000000000004, -0.1, 0.25},
    {0.4, -0.1, -0.25},
    {0.5, 0, -0.15},
    {0.6000000000000001, 0.5, -0.2},
    {0.7000000000000001, 0.25, -0.15},
    {0.8, 0.15, -0.1},
    {0.9, 0, 0},
}};

// The translation keeps (cx, cy) fixed. Example: s = 2 about cx = 50 sends x = 0 to -50 and x =
// 100 to 150, while 50 stays.
QTransform scaleAbout(double s, double cx, double cy)
{
    return QTransform(s, 0, 0, s, cx - s * cx, cy - s * cy);
}

// p' = c + R(theta)(p - c), in QTransform's row-vector form.
QTransform rotationAbout(double theta, double cx, double cy)
{
    const double c = std::cos(theta), s = std::sin(theta);
    return QTransform(c, s, -s, c, cx - cx * c + cy * s, cy - cx * s - cy * c);
}
} // namespace

// Gives each phase a length of one second; the interval between cycles keeps the class's default.
std::shared_ptr<QVAnimation> QVAnimation::create()
{
    auto a = std::make_shared<QVAnimation>();
    a->setInAnimationDuration(1.0);
    a->setOutAnimationDuration(1.0);
    a->setCycleAnimationDuration(1.0);
    a->setSpecialTextDuration(1.0);
    return a;
}

std::shared_ptr<QVAnimation> QVAnimation::initWithParameterDictionary(const QVariant& dictionary)
{
    // Starts from the plain constructor, not create(), so input that is not a dictionary yields an
    // object without the one-second durations.
    auto a = std::make_shared<QVAnimation>();
    if (!qvdict::isDictionary(dictionary)) return a;
    const QVariantMap d = qvdict::toDictionary(dictionary);
    a->setAnimationType(qvdict::integerValue(d, kAnimationType));
    a->setInAnimationTypeBaseType(qvdict::integerValue(d, kInType));
    a->setOutAnimationTypeBaseType(qvdict::integerValue(d, kOutType));
    a->setAnimationTypeCycleType(qvdict::integerValue(d, kCycleType));
    a->setSpecialTextType(qvdict::integerValue(d, kSpecialTextType));
    a->setIsEntrance(qvdict::boolValue(d, kIsEntrance));
    a->setCycleAnimationDuration(qvdict::floatValue(d, kCycleDuration));
    a->setInAnimationDuration(qvdict::floatValue(d, kInDuration));
    a->setOutAnimationDuration(qvdict::floatValue(d, kOutDuration));
    a->setSpecialTextDuration(qvdict::floatValue(d, kSpecialTextDuration));
    a->setIntervalDuration(qvdict::floatValue(d, kIntervalDuration));
    a->setHiddenInAnimation(qvdict::boolValue(d, kHiddenIn));
    a->setHiddenOutAnimation(qvdict::boolValue(d, kHiddenOut));
    a->setHiddenCycleAnimation(qvdict::boolValue(d, kHiddenCycle));
    a->setHiddenSpecialTextAnimation(qvdict::boolValue(d, kHiddenSpecialText));
    return a;
}

QVariantMap QVAnimation::dictionaryOfParameter() const
{
    QVariantMap d;
    // Stores the effective kind from animationType(), so an animation whose types are all unset is
    // written as having no kind.
    d.insert(kAnimationType, qvdict::integer(animationType()));
    d.insert(kInType, qvdict::integer(inAnimationTypeBaseType()));
    d.insert(kOutType, qvdict::integer(outAnimationTypeBaseType()));
    d.insert(kCycleType, qvdict::integer(animationTypeCycleType()));
    d.insert(kSpecialTextType, qvdict::integer(specialTextType()));
    d.insert(kIsEntrance, qvdict::flag(isEntrance()));
    d.insert(kCycleDuration, qvdict::number(cycleAnimationDuration()));
    d.insert(kInDuration, qvdict::number(inAnimationDuration()));
    d.insert(kOutDuration, qvdict::number(outAnimationDuration()));
    d.insert(kSpecialTextDuration, qvdict::number(specialTextDuration()));
    d.insert(kIntervalDuration, qvdict::number(intervalDuration()));
    d.insert(kHiddenIn, qvdict::flag(isHiddenInAnimation()));
    d.insert(kHiddenOut, qvdict::flag(isHiddenOutAnimation()));
    d.insert(kHiddenCycle, qvdict::flag(isHiddenCycleType()));
    d.insert(kHiddenSpecialText, qvdict::flag(isHiddenSpecialTextType()));
    return d;
}

std::shared_ptr<QVAnimation> QVAnimation::copy() const
{
    auto c = std::make_shared<QVAnimation>(*this);
    // The copy constructor brings over the stored kind; this overwrites it with the effective one,
    // so a copy of an animation without types has kind none.
    c->setAnimationType(animationType());
    return c;
}

qint64 QVAnimation::animationType() const
{
    // The stored kind counts when at least one type is set. The timing methods and visibleText ask
    // here instead of reading the field, so clearing the types switches the animation off without
    // touching the stored kind.
    if (cycleType_.get() == 0 && inType_.get() == 0 && outType_.get() == 0 && specialTextType_.get() == kSpecialTextNone)
        return kKindNone;
    return animationType_.get();
}

qint64 QVAnimation::showTypeAtTime(double x, double clipDuration) const
{
    switch (animationType()) {
    case kKindInOut:
        // Entrance is tested before exit and wins where they overlap on a short clip. A hidden or
        // unset entrance gives 0 here and does not fall through to the exit. Example: a 5 s clip
        // with 1 s phases shows the entrance up to 1 s, nothing at 2.5 s and the exit from 4 s.
        if (x <= inAnimationDuration()) {
            const qint64 t = inAnimationTypeBaseType();
            return isBaseType(t) && !isHiddenInAnimation() ? t : 0;
        }
        if (x >= clipDuration - outAnimationDuration()) {
            const qint64 t = outAnimationTypeBaseType();
            return isBaseType(t) && !isHiddenOutAnimation() ? t : 0;
        }
        return 0;
    case kKindCycle: {
        if (isHiddenCycleType()) return 0;
        const qint64 t = animationTypeCycleType();
        // Cycle types 1 to 10 become show types 14 to 23; type 7, for instance, gives 20, the
        // shake.
        return t >= 1 && t <= 10 ? t + 13 : 0;
    }
    case kKindSpecialText:
        if (isHiddenSpecialTextType()) return 0;
        switch (specialTextType()) {
        case kTypewriter: return 24;
        case kMove: return 26;
        case kCyclicRotation: return 28;
        default: return 0;
        }
    default:
        return 0;
    }
}

double QVAnimation::aspectAtTime(double x, double clipDuration) const
{
    // The phases must be tested in the same order as in showTypeAtTime, or an entrance effect
    // would receive exit progress. Examples for a 5 s clip with 1 s phases: x = 0.25 gives -0.75,
    // and x = 4.5 gives 0.5.
    switch (animationType()) {
    case kKindInOut: {
        const double in = inAnimationDuration(), out = outAnimationDuration();
        // A zero-length phase counts as complete at its boundary instead of dividing by zero.
        if (x <= in) return in > 0 ? std::abs(x / in) - 1 : 0.0;
        if (x >= clipDuration - out) return out > 0 ? (x - (clipDuration - out)) / out : 1.0;
        return 1;
    }
    case kKindCycle: {
        const double cy = cycleAnimationDuration(), iv = intervalDuration();
        if (cy == 0) return 1;
        const double period = iv + cy;
        // Folds time into one cycle plus its pause. With a 1 s cycle and a 0.5 s interval, x = 3.2
        // folds to 0.2 and gives 0.2, while x = 4.2 folds to 1.2, inside the pause, and gives 1.
        // The transforms of the cycle types are back at rest at 1, so the picture stands still
        // while it waits.
        if (period > 0 && x >= period) x = std::fmod(x, period);
        return x >= cy ? 1.0 : x / cy;
    }
    case kKindSpecialText: {
        const double sp = specialTextDuration();
        // Not capped: past the duration the value exceeds 1, and visibleText then returns the
        // whole text.
        return sp != 0 ? x / sp : 0.0;
    }
    default:
        return 0;
    }
}

std::shared_ptr<QVAnimationFilter> QVAnimation::filterAtTime(double x, double clipDuration,
                                                             std::shared_ptr<QVAnimationFilter> reuse) const
{
    // Null when no effect applies at this time, because show type 0 has no filter class.
    return filterWithType(showTypeAtTime(x, clipDuration), aspectAtTime(x, clipDuration), std::move(reuse));
}

QTransform QVAnimation::transformAtTime(double x, double clipDuration, const QSizeF& frameSize) const
{
    return transformWithType(showTypeAtTime(x, clipDuration), aspectAtTime(x, clipDuration), frameSize);
}

QString QVAnimation::visibleText(const QString& text, double x) const
{
    if (animationType() != kKindSpecialText || specialTextType() != kTypewriter) return text;
    // The clip duration passed is 0 because the special text branch of aspectAtTime does not use
    // it.
    const float a = static_cast<float>(aspectAtTime(x, 0));
    const float n = static_cast<float>(text.size());
    // Rounding up reveals the first character as soon as progress leaves zero. Example: 10
    // characters at a quarter of the duration give ceil(2.5) = 3.
    const float shown = std::ceil(n * a);
    // Written as a negation so that a NaN also ends here and is not cast to an integer.
    if (!(shown > 0)) return QString();
    if (shown >= n) return text;
    return text.left(static_cast<qsizetype>(shown));
}

QString QVAnimation::filterClassName(qint64 showType)
{
    // Out-of-range numbers and the table's null entries both give an empty name, which
    // filterWithType turns into a null filter.
    if (showType < 0 || showType >= static_cast<qint64>(kFilterClasses.size())) return QString();
    const char* name = kFilterClasses[static_cast<size_t>(showType)];
    return name ? QString::fromLatin1(name) : QString();
}

double QVAnimation::lightCurve(double a)
{
    // Rises to 0.7 by a = 0.1 and to 1 by 0.2, holds until 0.8, then falls the same way to 0 at
    // the end.
    if (a <= 0.1) return a * 0.7 / 0.1;
    if (a < 0.2) return (a - 0.1) * 0.3 / 0.1 + 0.7;
    if (a < 0.8) return 1;
    if (a < 0.9) return (a - 0.8) * -0.3 / 0.09999999999999998 + 1;
    if (a < 1) return (a - 0.9) * 0.7 / -0.09999999999999998 + 0.7;
    return 0;
}

std::shared_ptr<QVAnimationFilter> QVAnimation::filterWithType(qint64 showType, double a,
                                                               std::shared_ptr<QVAnimationFilter> reuse)
{
    const QString name = filterClassName(showType);
    if (name.isEmpty()) return nullptr;
    // A filter of another class is not reused. When it is reused, the same object gets its
    // settings overwritten below, so whoever else holds it sees the new progress.
    std::shared_ptr<QVAnimationFilter> filter =
        reuse && reuse->className() == name ? std::move(reuse) : QVAnimationFilter::make(name);
    if ((showType >= 1 && showType <= 11) || (showType >= 14 && showType <= 22)) {
        filter->setProgress(static_cast<float>(a));
    } else if (showType == 12) {
        // The blur is strongest at the outer ends of the clip: radius 3 at a = -1, 1.5 at -0.5,
        // and 0 where the entrance ends. Progress stays fixed at 1 because the radius carries the
        // animation.
        filter->setBlurRadius(static_cast<float>(3 * std::abs(a)));
        filter->setProgress(1.0f);
    } else if (showType == 13) {
        filter->setBlurRadius(static_cast<float>(3 * std::abs(a)));
        filter->setProgress(static_cast<float>(a));
    } else if (showType == 23) {
        filter->setProgress(static_cast<float>(lightCurve(a)));
    }
    return filter;
}

// Show types without a case, such as the scrolls and the plain blur, get the identity and leave
// the picture to their filter.
QTransform QVAnimation::transformWithType(qint64 showType, double a, const QSizeF& frameSize)
{
    const double w = frameSize.width(), h = frameSize.height();
    const double cx = w / 2, cy = h / 2;
    switch (showType) {
    // The four slides travel half the frame: one 1000 wide enters from an offset of 500.
    case 2: return QTransform::fromTranslate(curveF(a, w / 2), 0);
    case 3: return QTransform::fromTranslate(curveG(a, w / 2), 0);
    case 4: return QTransform::fromTranslate(0, curveF(a, h / 2));
    case 5: return QTransform::fromTranslate(0, curveG(a, h / 2));
    case 6: return scaleAbout(enlargeScale(a), cx, cy);
    case 7: return scaleAbout(shrinkScale(a), cx, cy);
    case 13: {
        const double v = a > 0 ? a : 1 - a;
        const double s = 1 + 0.5 * v;
        return QTransform(s, 0, 0, 1, cx - s * cx, 0);
    }
    case 14: return QTransform::fromTranslate(0, jumpUpOffset(a, h));
    case 15: return rotationAbout(a * -2 * kPi, cx, cy);
    case 16: return rotationAbout(2 * a * kPi, cx, cy);
    case 17: {
        // Imitates a turn about the vertical axis by squeezing the width: 0 at a = 0.25, mirrored
        // at full width at 0.5 and restored at 1. The next case does the same with the height.
        const double c = std::cos(2 * a * kPi);
        return QTransform(c, 0, 0, 1, cx - c * cx, 0);
    }
    case 18: {
        const double c = std::cos(2 * a * kPi);
        return QTransform(1, 0, 0, c, 0, cy - c * cy);
    }
    case 19: return rotationAbout(seesawAngle(a), cx, cy);
    case 20: {
        double tx = 0, ty = 0;
        // Runs through all steps without stopping, so the last one reached decides. With h = 100
        // and a = 0.25 that is the step from 0.2, giving (35, 15). Both axes scale with the
        // height, and below 0.05 there is no offset.
        for (const ShakeStep& step : kShakeSteps)
            if (a >= step.from) {
                tx = step.tx * h;
                ty = step.ty * h;
            }
        return QTransform::fromTranslate(tx, ty);
    }
    case 21: return scaleAbout(1 + heartbeatChange(a), cx, cy);
    // The pivot lies a full frame height beyond the frame's y = h edge, so the picture sweeps
    // along an arc instead of turning on its own centre.
    case 22: return rotationAbout(swingAngle(a), cx, 2 * h);
    default: return QTransform();
    }
}
