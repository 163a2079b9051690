#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <cmath>

// Whether a value may be kept in the model: placements, scales, crops and their key frames are written to the
// project document, and a NaN or an infinity there (a scale over a crop of zero size) would be saved as text
// that no reader takes back. Setters of such values keep the previous value instead. Any thread.
namespace qvfinite {

inline bool isFinite(double v) { return std::isfinite(v); }
inline bool isFinite(const QPointF& p) { return std::isfinite(p.x()) && std::isfinite(p.y()); }
inline bool isFinite(const QSizeF& s) { return std::isfinite(s.width()) && std::isfinite(s.height()); }
inline bool isFinite(const QRectF& r) {
    return std::isfinite(r.x()) && std::isfinite(r.y()) && std::isfinite(r.width()) && std::isfinite(r.height());
}

// Stores `v` into the guarded field only when it is finite.
template <class Field, class Value>
inline void setIfFinite(Field& field, const Value& v) {
    if (isFinite(v)) field.set(v);
}

} // namespace qvfinite
