#pragma once

#include <optional>

#include <QList>
#include <QPainterPath>
#include <QPointF>

// A path of move, line, curve and close elements, kept as given (Qt's own path turns a close into a line and
// forgets which subpaths were closed). Plain value; any thread.
class QJBezierPath {
public:
    enum class ElementType { MoveTo, LineTo, CurveTo, ClosePath };
    struct Element {
        ElementType type;
        QPointF points[3]; // MoveTo/LineTo: [0]; CurveTo: control 1, control 2, end
    };

    void moveToPoint(const QPointF& p) { elements_.append({ElementType::MoveTo, {p, {}, {}}}); }
    void lineToPoint(const QPointF& p) { elements_.append({ElementType::LineTo, {p, {}, {}}}); }
    void curveToPoint(const QPointF& end, const QPointF& control1, const QPointF& control2)
    {
        elements_.append({ElementType::CurveTo, {control1, control2, end}});
    }
    void closePath() { elements_.append({ElementType::ClosePath, {{}, {}, {}}}); }
    qsizetype elementCount() const { return elements_.size(); }
    const QList<Element>& elements() const { return elements_; }

    // The path for drawing: the elements in order, and every subpath that a line or curve left open is
    // closed at its end. None for a path without elements.
    std::optional<QPainterPath> quartzPath() const;

private:
    QList<Element> elements_;
};
