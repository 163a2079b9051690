#pragma once

#include <QPointF>
#include <QString>
#include <QWidget>
#include <functional>

// The time needle standing over the ruler and the tracks: a picture (its head at the top, a line below) that
// turns a mouse drag on it into three reports: began (1), dragged (2) and released (3), each with the offset of
// the drag's start point minus the current point in the superview's y-up coordinates. It does not move itself;
// its owner (the timeline panel) places it. Only its head and a narrow band along its line take presses: the
// rest of its width lets them through to what lies beneath (the edges of clips). Owned by its Qt parent; main
// thread.
class QVTimeCursorLineView : public QWidget {
public:
    static inline const QString kNeedleImage = QStringLiteral("pic_axis_timeneedle_nor");
    static constexpr double kNeedleWidth = 13; // points; the needle's line stands at its middle
    static constexpr double kHeadHeight = 16;  // points: the head, pressable over its whole width
    static constexpr int kLineHitWidth = 3;    // points of the line below the head that take presses

    explicit QVTimeCursorLineView(QWidget* parent = nullptr);

    bool isNeedleEnabled() const { return isEnabled_; }
    void setIsNeedleEnabled(bool enabled);
    // YES takes the picture away (the needle stays in place and enabled).
    bool isHiddenCursor() const { return isHiddenCursor_; }
    void setIsHiddenCursor(bool hidden);
    bool isDragged() const { return isDragged_; }
    QPointF startPoint() const { return startPoint_; }
    // The name of the picture shown now (empty while hidden).
    QString shownImage() const { return isHiddenCursor_ ? QString() : kNeedleImage; }

    std::function<void(qint64 state, double offsetX, double offsetY)> draggedHandle;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QPointF superviewPoint(const QMouseEvent& event) const;
    void report(qint64 state, const QPointF& current);

    bool isEnabled_ = true;
    bool isHiddenCursor_ = false;
    bool isDragged_ = false;
    QPointF startPoint_;
};
