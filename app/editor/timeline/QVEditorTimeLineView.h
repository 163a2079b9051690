#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>

// The time ruler above the tracks: turns the zoom (0 to 1) into a tick step and the timeline's scale in points
// per second (QVTimeRulerRules), draws big and small ticks rising from its bottom edge with a label per big step
// for the visible part of the axis only, and reports clicks as times (state 1 on press, 3 on release). Lives in
// the timeline panel's horizontally scrolling ruler strip, which owns it; main thread.
class QVEditorTimeLineView : public QWidget {
public:
    static constexpr qint64 kMaxBigSteps = 500; // no drawing when more big steps would fit the visible width

    explicit QVEditorTimeLineView(QWidget* parent = nullptr);

    double zoom() const { return zoom_; }
    // Clamps to 0..1, computes the scale, reports it (widthOfSecondChange and the shared edit manager), refreshes.
    void setZoom(double zoom);
    double fps() const { return fps_; }
    void setFps(double fps) { fps_ = fps; }
    double widthOfSecond() const { return widthOfSecond_; }
    void setWidthOfSecond(double v) { widthOfSecond_ = v; }

    qint64 currentTimeStepType() const;
    double stepOfSecond() const;
    qint64 numbersOfSmallStep() const;
    // The zoom at which `duration` seconds fit the visible width.
    double trackAutoFitWithDuration(double duration) const;

    // Lays out the visible ticks and labels again; state 3 rebuilds the labels.
    void refresh() { refreshWithState(3); }
    void refreshWithState(qint64 state);

    // The part of the ruler its strip shows, in the ruler's coordinates (the whole ruler when not in a strip).
    QRectF visibleRect() const;

    // What the last refresh laid out: one label per drawn big step, its text and its frame (x, y-up y, w, h).
    struct Label {
        QString text;
        QRectF frame;
    };
    const QList<Label>& textViews() const { return labels_; }
    // Big tick x positions (ruler coordinates) of the last refresh.
    const QList<double>& bigTicks() const { return bigTicks_; }
    const QList<double>& smallTicks() const { return smallTicks_; }

    std::function<void(qint64 state, double time)> selectHandle;
    std::function<void(double widthOfSecond)> widthOfSecondChange;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateShowViewWithState(qint64 state);

    double zoom_ = 0;
    double fps_ = 30;
    double widthOfSecond_ = 0;
    QList<Label> labels_;
    // The labels' font, looked up once (a look-up asks the font configuration on every zoom step).
    QFont labelFont_;
    QList<double> bigTicks_;
    QList<double> smallTicks_;
};
