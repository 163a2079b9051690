/*
 * Converts an edit record to and from the dictionary its task stores, and a colour to its hex
 * text. Both directions use the same nine keys, so a key or value form changed in one must change
 * in the other. Numbers go through the qvdict helpers, rectangles travel as text.
 */
#include "tasks/EditParams.h"

#include <cmath>

#include "model/QVGeometryText.h"
#include "model/QVStringExtensions.h"
#include "model/QVDictionaryValues.h"

namespace {

QRectF rectValue(const QVariantMap& d, const char* key)
{
    const QVariant v = d.value(QLatin1String(key));
    // Only text is parsed: a missing key or a value of another type ends as the null rectangle.
    if (v.typeId() != QMetaType::QString) return QRectF();
    return qvdict::clampRect(QVGeometryText::rectFromString(v.toString()));
}

float floatValue(const QVariantMap& d, const char* key)
{
    return static_cast<float>(qvdict::floatValue(d, QLatin1String(key)));
}

int component(float value)
{
    // Clamping comes before rounding, so the result always fits two hex digits: 0.5 gives 127.5,
    // then 128, printed as 80.
    return static_cast<int>(std::lround(std::clamp(value * 255.0f, 0.0f, 255.0f)));
}

} // namespace

std::shared_ptr<EditParams> EditParams::videoParamsWithInfo(const std::optional<QVariantMap>& info)
{
    // An empty dictionary that is present still yields a record.
    if (!info) return nullptr;
    // No default survives, because all nine fields are assigned below.
    auto p = defaultParams();
    const QVariantMap& d = *info;
    p->startTime = floatValue(d, kStartTimeKey);
    p->endTime = floatValue(d, kEndTimeKey);
    p->duration = floatValue(d, kDurationKey);
    p->origionalDuration = floatValue(d, kOrigionalDurationKey);
    p->saveCuttingArea = qvdict::boolValue(d, QLatin1String(kSaveCuttingAreaKey));
    p->baseFrame = rectValue(d, kBaseFrameKey);
    p->waterBaseFrame = rectValue(d, kWaterBaseFrameKey);
    p->cutRect = rectValue(d, kCutRectKey);
    p->waterRotate = floatValue(d, kWaterRotateKey);
    return p;
}

QVariantMap EditParams::info() const
{
    // Rectangle text keeps three decimals, so a coordinate of 10.12345 reads back as 10.123.
    return {
        {QLatin1String(kStartTimeKey), qvdict::floatNumber(startTime)},
        {QLatin1String(kEndTimeKey), qvdict::floatNumber(endTime)},
        {QLatin1String(kDurationKey), qvdict::floatNumber(duration)},
        {QLatin1String(kOrigionalDurationKey), qvdict::floatNumber(origionalDuration)},
        {QLatin1String(kSaveCuttingAreaKey), saveCuttingArea},
        {QLatin1String(kBaseFrameKey), QVStringExtensions::stringFromRect(baseFrame)},
        {QLatin1String(kWaterBaseFrameKey), QVStringExtensions::stringFromRect(waterBaseFrame)},
        {QLatin1String(kCutRectKey), QVStringExtensions::stringFromRect(cutRect)},
        {QLatin1String(kWaterRotateKey), qvdict::floatNumber(waterRotate)},
    };
}

QString EditParams::hexFromUIColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return QString::asprintf("#%02X%02X%02X", component(static_cast<float>(rgb.redF())),
                             component(static_cast<float>(rgb.greenF())), component(static_cast<float>(rgb.blueF())));
}
