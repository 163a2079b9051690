#pragma once

#include <memory>
#include <optional>

#include <QColor>
#include <QRectF>
#include <QString>
#include <QVariantMap>

// A conversion task's trim range (seconds), crop rectangle and watermark frame, with the dictionary form the
// task's own dictionary holds. Plain value owned by its task; main thread only.
class EditParams {
public:
    static std::shared_ptr<EditParams> defaultParams() { return std::make_shared<EditParams>(); }
    // A record read from the dictionary form; none for a missing dictionary. Missing keys give 0, NO or the
    // zero rectangle (saveCuttingArea included).
    static std::shared_ptr<EditParams> videoParamsWithInfo(const std::optional<QVariantMap>& info);
    // Every key, rectangles as "{x,y,w,h}" with three decimals.
    QVariantMap info() const;
    // "#RRGGBB" of the colour's red, green and blue, rounded half away from zero; alpha is left out.
    static QString hexFromUIColor(const QColor& color);
    std::shared_ptr<EditParams> copy() const { return std::make_shared<EditParams>(*this); }

    float startTime = 0;
    float endTime = 0;
    float duration = 0;
    float origionalDuration = 0;
    bool saveCuttingArea = true;
    QRectF cutRect;
    QRectF baseFrame;
    QRectF waterBaseFrame;
    float waterRotate = 0;
};

inline constexpr char kStartTimeKey[] = "kStartTimeKey";
inline constexpr char kEndTimeKey[] = "kEndTimeKey";
inline constexpr char kDurationKey[] = "kDurationKey";
inline constexpr char kOrigionalDurationKey[] = "kOrigionalDurationKey";
inline constexpr char kSaveCuttingAreaKey[] = "kSaveCuttingAreaKey";
inline constexpr char kBaseFrameKey[] = "kBaseFrameKey";
inline constexpr char kWaterBaseFrameKey[] = "kWaterBaseFrameKey";
inline constexpr char kCutRectKey[] = "kCutRectKey";
inline constexpr char kWaterRotateKey[] = "kWaterRotateKey";
