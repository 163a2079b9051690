/*
 * Converts a clip's picture settings to a key/value map and back, and duplicates them. One table
 * of keys and member pointers drives the reading, writing and copying of the plain adjustments, so
 * the three stay in step; colour temperature is handled beside it. The reader builds new crop and
 * background filters and assigns them, whereas copy fills those that the constructor of the new
 * object made. Filters in the list are rebuilt or copied one by one.
 */
#include "model/QVRenderParameter.h"

#include "model/QVBackgroundFilter.h"
#include "model/QVCropFilter.h"
#include "model/QVDictionaryValues.h"
#include "model/QVFilterSource.h"
#include "model/QVRemoveBackgroundFilter.h"
#include "model/QVStringExtensions.h"
#include "values/VAGeneral.h"

namespace {

// The adjustment values and their flags, as stored.
struct Adjustment {
    const char* flagKey;
    // Pointers to members, so that one loop can call the getter or setter of every row on
    // whichever object it is given.
    bool (QVRenderParameter::*flag)() const;
    void (QVRenderParameter::*setFlag)(bool);
    const char* valueKey;
    double (QVRenderParameter::*value)() const;
    void (QVRenderParameter::*setValue)(double);
};

using P = QVRenderParameter;
// A row added here is read, written and copied without further code. The strings are the stored
// keys, so renaming one loses the value in existing dictionaries. Colour temperature has no row
// because its flag is a double and does not fit the bool setter.
const Adjustment kAdjustments[] = {
    {"isSupportHue", &P::isSupportHue, &P::setIsSupportHue, "hue", &P::hue, &P::setHue},
    {"isSupportSaturation", &P::isSupportSaturation, &P::setIsSupportSaturation, "saturation", &P::saturation,
     &P::setSaturation},
    {"isSupportLightness", &P::isSupportLightness, &P::setIsSupportLightness, "lightness", &P::lightness,
     &P::setLightness},
    {"isSupportBrightness", &P::isSupportBrightness, &P::setIsSupportBrightness, "brightness", &P::brightness,
     &P::setBrightness},
    {"isSupportContrast", &P::isSupportContrast, &P::setIsSupportContrast, "contrast", &P::contrast,
     &P::setContrast},
    {"isSupportSharpen", &P::isSupportSharpen, &P::setIsSupportSharpen, "sharpen", &P::sharpen, &P::setSharpen},
    {"isSupportShadow", &P::isSupportShadow, &P::setIsSupportShadow, "shadow", &P::shadow, &P::setShadow},
    {"isSupportHighlight", &P::isSupportHighlight, &P::setIsSupportHighlight, "highlight", &P::highlight,
     &P::setHighlight},
    {"isSupportTint", &P::isSupportTint, &P::setIsSupportTint, "tint", &P::tint, &P::setTint},
};

QString key(const char* k)
{
    return QString::fromLatin1(k);
}

const QString kIsSupportColorTemp = QStringLiteral("isSupportColorTemp");
const QString kColorTemp = QStringLiteral("colorTemp");
const QString kCropType = QStringLiteral("cropType");
const QString kCropRect = QStringLiteral("cropRect");
const QString kMirrorType = QStringLiteral("mirrorType");
const QString kSpecialEffectType = QStringLiteral("specialEffectType");
const QString kBackgroundBlurRadius = QStringLiteral("backgroundBlurRadius");
const QString kEnableBackGround = QStringLiteral("enableBackGround");
const QString kBackgroundColor = QStringLiteral("backgroundColor");
const QString kEnableBackgroundFilter = QStringLiteral("enableBackgroundFilter");
const QString kEnableRemoveBgFilter = QStringLiteral("enableRemoveBgFilter");
const QString kFilters = QStringLiteral("filters");
const QString kIsSupportFilter = QStringLiteral("isSupportFilter");
const QString kFilterType = QStringLiteral("filterType");
const QString kIsMirror = QStringLiteral("isMirror");

} // namespace

// Every object starts with its own three filters; copy relies on this when it writes through the
// new object's crop and background filters without a null check.
QVRenderParameter::QVRenderParameter()
{
    removeBGFilter_.set(QVRemoveBackgroundFilter::create());
    backgroundFilter_.set(QVBackgroundFilter::create());
    cropFilter_.set(QVCropFilter::create());
}

// Changes one direction and keeps the other: from 3, switching bit 1 off gives 3 & ~1 = 2, and
// switching it on again gives 2 | 1 = 3.
void QVRenderParameter::setMirrorBit(qint64 bit, bool on)
{
    const qint64 current = mirrorType();
    setMirrorType(on ? (current | bit) : (current & ~bit));
}

std::shared_ptr<QVRenderParameter> QVRenderParameter::initWithParameterDictionary(const QVariant& dictionary)
{
    auto p = create();
    // Anything but a dictionary leaves the defaults, such as highlight 1.0. A dictionary that
    // merely lacks "highlight" sets it to 0 instead.
    if (!qvdict::isDictionary(dictionary)) return p;
    const QVariantMap d = dictionary.toMap();
    for (const Adjustment& a : kAdjustments) {
        (p.get()->*a.setFlag)(qvdict::boolValue(d, key(a.flagKey)));
        (p.get()->*a.setValue)(qvdict::floatValue(d, key(a.valueKey)));
    }
    // The flag is a real in the class but is read as a yes or no, so it becomes exactly 1.0 or
    // 0.0.
    p->setIsSupportColorTemp(qvdict::boolValue(d, kIsSupportColorTemp) ? 1.0 : 0.0);
    p->setColorTemp(qvdict::floatValue(d, kColorTemp));

    QList<std::shared_ptr<QVFilterSource>> filters;
    // The single filter of the older form goes first and is therefore applied before any entries
    // of "filters"; both keys may be present.
    if (d.contains(kFilterType)) {
        const qint32 type = qvdict::intValue(d, kFilterType);
        auto single = QVFilterSource::filterWithType(type);
        single->setFilterType(type);
        filters.append(single);
    }
    for (const QVariant& entry : qvdict::toList(d.value(kFilters)))
        filters.append(QVFilterSource::filterWithParameter(entry));
    p->setFilters(filters);
    p->setSpecialEffectType(qvdict::intValue(d, kSpecialEffectType));

    auto crop = QVCropFilter::create();
    crop->setCropType(qvdict::intValue(d, kCropType));
    // Without the key, the new crop filter keeps its own initial rectangle, while a missing crop
    // type still sets 0.
    if (d.contains(kCropRect)) crop->setCropRect(QVStringExtensions::rectValue(qvdict::stringValue(d, kCropRect)));
    p->setCropFilter(crop);

    // The older yes/no key wins: with isMirror on and mirrorType 2 the result is 1, horizontal
    // only. When isMirror is off or missing, mirrorType decides, and with neither there is no
    // mirroring.
    p->setMirrorType(0);
    if (qvdict::boolValue(d, kIsMirror))
        p->setMirrorType(kHorizontalMirror);
    else if (d.contains(kMirrorType))
        p->setMirrorType(qvdict::integerValue(d, kMirrorType));

    auto background = QVBackgroundFilter::create();
    background->setColor(VAGeneral::colorWithHexString(qvdict::stringValue(d, kBackgroundColor)));
    background->setBlurRadius(qvdict::floatValue(d, kBackgroundBlurRadius));
    background->setEnableBackGround(qvdict::boolValue(d, kEnableBackGround));
    p->setBackgroundFilter(background);

    p->setEnableBackgroundFilter(qvdict::boolValue(d, kEnableBackgroundFilter));
    p->setEnableRemoveBgFilter(qvdict::boolValue(d, kEnableRemoveBgFilter));
    p->setSupportFilter(qvdict::boolValue(d, kIsSupportFilter));
    return p;
}

// Writes only the newer keys, so settings read from "filterType" or "isMirror" are stored under
// "filters" and "mirrorType" from then on. Of the keying filter only the enable flag is written.
QVariantMap QVRenderParameter::dictionaryOfParameter() const
{
    QVariantMap d;
    for (const Adjustment& a : kAdjustments) {
        d.insert(key(a.flagKey), qvdict::flag((this->*a.flag)()));
        d.insert(key(a.valueKey), qvdict::number((this->*a.value)()));
    }
    d.insert(kIsSupportColorTemp, qvdict::number(isSupportColorTemp()));
    d.insert(kColorTemp, qvdict::number(colorTemp()));
    const auto crop = cropFilter();
    d.insert(kCropType, qvdict::unsignedNumber(crop ? crop->cropType() : 0));
    // Without a crop filter the whole picture is stored, as the unit rectangle with crop type 0.
    d.insert(kCropRect, QVStringExtensions::stringFromRect(crop ? crop->cropRect() : QRectF(0, 0, 1, 1)));
    d.insert(kMirrorType, qvdict::integer(mirrorType()));
    d.insert(kSpecialEffectType, qvdict::unsignedNumber(specialEffectType()));
    // Without a background filter its three keys are left out, and the reader then treats them as
    // missing.
    if (const auto background = backgroundFilter()) {
        d.insert(kBackgroundBlurRadius, qvdict::number(background->blurRadius()));
        d.insert(kEnableBackGround, qvdict::flag(background->enableBackGround()));
        qvdict::insertText(d, kBackgroundColor, VAGeneral::hexStringWithAlphaColor(background->color()));
    }
    d.insert(kEnableBackgroundFilter, qvdict::flag(enableBackgroundFilter()));
    d.insert(kEnableRemoveBgFilter, qvdict::flag(enableRemoveBgFilter()));
    QVariantList filterList;
    for (const auto& f : filters())
        if (f) filterList.append(f->filterParameter());
    d.insert(kFilters, filterList);
    d.insert(kIsSupportFilter, qvdict::flag(isSupportFilter()));
    return d;
}

void QVRenderParameter::copyAdjustmentsTo(QVRenderParameter& to) const
{
    for (const Adjustment& a : kAdjustments) {
        (to.*a.setFlag)((this->*a.flag)());
        (to.*a.setValue)((this->*a.value)());
    }
    to.setIsSupportColorTemp(isSupportColorTemp());
    to.setColorTemp(colorTemp());
}

// Starts from a default object and overwrites it field by field, so a new setting outside the
// table must be added here as well as in both dictionary methods.
std::shared_ptr<QVRenderParameter> QVRenderParameter::copy() const
{
    auto c = create();
    copyAdjustmentsTo(*c);
    // If the original has no crop filter, the copy keeps the default one from its constructor; the
    // background below works the same way.
    if (const auto crop = cropFilter()) {
        c->cropFilter()->setCropType(crop->cropType());
        c->cropFilter()->setCropRect(crop->cropRect());
    }
    c->setSpecialEffectType(specialEffectType());
    if (const auto background = backgroundFilter()) {
        c->backgroundFilter()->setColor(background->color());
        c->backgroundFilter()->setBlurRadius(background->blurRadius());
        c->backgroundFilter()->setEnableBackGround(background->enableBackGround());
    }
    c->setMirrorType(mirrorType());
    QList<std::shared_ptr<QVFilterSource>> copies;
    for (const auto& f : filters())
        if (f) copies.append(f->copyFilter());
    c->setFilters(copies);
    c->setEnableBackgroundFilter(enableBackgroundFilter());
    c->setEnableRemoveBgFilter(enableRemoveBgFilter());
    // This flag starts as true, so a switched-off state reaches the copy only through this line.
    c->setSupportFilter(isSupportFilter());
    return c;
}
