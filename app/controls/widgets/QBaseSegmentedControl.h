#pragma once

#include <functional>

#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>

// The flat segmented control: the window colour (DarkTheme::kWindowBackground) behind a row of segment
// frames, the selected one outlined in the accent. Segment labels are kept (accessible names) but never
// drawn: callers lay their own titles or images over the segments. A press on another segment selects it
// and calls the selection handler with its index. Owned by its Qt parent; main thread.
class QBaseSegmentedControl : public QWidget {
public:
    explicit QBaseSegmentedControl(QWidget* parent = nullptr);

    int segmentCount() const { return static_cast<int>(labels_.size()); }
    void setSegmentCount(int count);
    QString labelForSegment(int segment) const;
    void setLabel(const QString& label, int segment);
    // -1 when none is selected; setting an index outside the segments selects none.
    int selectedSegment() const { return selected_; }
    void setSelectedSegment(int segment);

    // The segments' frames, y-down, in a control of the given size: equal widths across it, 1 point apart.
    static QList<QRectF> segmentFrames(const QSizeF& size, int count);
    // The segment under a point, or -1.
    int segmentAt(const QPointF& point) const;

    // Called on the main thread after a press selected another segment (not for setSelectedSegment).
    void setSelectionHandler(std::function<void(int segment)> handler) { handler_ = std::move(handler); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QList<QString> labels_;
    int selected_ = -1;
    std::function<void(int)> handler_;
};
