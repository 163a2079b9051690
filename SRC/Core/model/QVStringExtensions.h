#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariant>

// The stored text forms of rectangles and sizes, the random file stem, MD5 digest texts and the boxing of
// sizes and points in QVariant values. Stateless; any thread.
class QVStringExtensions {
public:
    // "{x,y,w,h}" with three decimals, C locale.
    static QString stringFromRect(const QRectF& rect);
    // "{w,h}" with three decimals, C locale.
    static QString stringFromSize(const QSizeF& size);
    // "<seconds since 1970>_<0..9999>".
    static QString fileName();

    // Readers never fail: a bad text gives the zero rectangle or size; values keep single precision.
    static QRectF rectValue(const QString& text);
    static QSizeF sizeValue(const QString& text);

    // MD5 of the UTF-8 bytes (up to the first NUL) as 32 lower-case hex digits.
    static QString md5String(const QString& text);
    // The same, but empty (no digest) for an empty text.
    static QString MD5String(const QString& text);

    static QVariant valueWithCGSize(const QSizeF& size) { return QVariant(size); }
    static QSizeF CGSizeValue(const QVariant& value) { return value.toSizeF(); }
    static QVariant valueFromPoint(const QPointF& point) { return QVariant(point); }
    static QPointF point(const QVariant& value) { return value.toPointF(); }
};
