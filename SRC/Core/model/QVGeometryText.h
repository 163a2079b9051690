#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

// The platform's point and rectangle texts, "{x, y}" and "{{x, y}, {w, h}}", used by the placement record and
// the key frames (the engine's own "{%0.3f,...}" texts are QVStringExtensions). Numbers are written in the
// shortest form that reads back to the same double, in the C locale. Stateless; any thread.
class QVGeometryText {
public:
    static QString stringFromPoint(const QPointF& point);
    static QString stringFromRect(const QRectF& rect);
    // Readers take the numbers in order wherever they stand; missing numbers read as 0, so a bad text gives the
    // zero point or rectangle.
    static QPointF pointFromString(const QString& text);
    static QRectF rectFromString(const QString& text);
};
