#pragma once

#include <QString>
#include <QWidget>

class QTimer;
class QToastTextCell;
class QGraphicsOpacityEffect;

// A short text in a grey rounded bubble near the bottom of the active window: held for 2 seconds, faded out
// over 2 seconds, then removed. Times are read from ControlClock (tests advance a clock of their own) on a
// short tick. The view hierarchy owns the toast; its timer dies with it, so a toast torn down early is never
// touched again. Main thread.
class QToast : public QWidget {
public:
    static constexpr double kHoldSeconds = 2.0;
    static constexpr double kFadeSeconds = 2.0;
    // The bubble stands this far above the bottom of the view that holds it.
    static constexpr double kBottomMargin = 50;

    // Shows a toast for the text sized from the view: in the active window when there is one, else in the view.
    static void Show(const QString& text, QWidget* view);

    QToast(const QRectF& frame, const QString& text, QWidget* parent);

    // Builds the label and schedules the dismissal.
    void config(const QString& text);
    // Fades the toast out and removes it.
    void dismiss();

    // The bubble's frame for a text of fitting size `fit` in a toast `toastWidth` wide (y-up, in the toast).
    static QRectF labelFrame(const QSizeF& fit, double toastWidth);
    // The fitting size of the text in the toast's label: 15-point system font, at most `toastWidth` - 40 wide.
    static QSizeF fittingSize(const QString& text, double toastWidth);

    QToastTextCell* label() const { return label_; }
    // 1 while held, falling to 0 over the fade.
    double opacity() const { return opacity_; }
    bool isFading() const { return fading_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void tick();
    void centreInParent();

    QToastTextCell* label_ = nullptr;
    QTimer* timer_ = nullptr;
    QGraphicsOpacityEffect* effect_ = nullptr;
    double shownAt_ = 0;
    double fadeStart_ = 0;
    double opacity_ = 1;
    bool fading_ = false;
};
