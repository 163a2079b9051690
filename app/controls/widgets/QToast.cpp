/*
 * Shows a short text near the bottom of a window, holds it, fades it out and then deletes itself.
 * Show builds the toast, moves it to the active window if there is one and watches that parent for
 * resizes. A repeating timer drives the rest: each tick works from the time passed on
 * ControlClock, not from a count of ticks, so late ticks do not lengthen the toast's life.
 */
#include "controls/widgets/QToast.h"

#include <cmath>

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QTimer>

#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/services/ControlClock.h"
#include "controls/widgets/QToastTextCell.h"

namespace {
// How often the hold and the fade look at the clock.
constexpr int kTickMs = 30;
constexpr double kFontPoints = 15;
} // namespace

void QToast::Show(const QString& text, QWidget* view)
{
    if (!view) return;
    const QRectF frame(0, kBottomMargin, view->width(), std::max(0.0, view->height() - kBottomMargin));
    auto* toast = new QToast(frame, text, view);
    if (QWidget* key = QApplication::activeWindow()) {
        // Moved into the active window, at the same distance from its bottom.
        toast->setParent(key);
        YUpGeometry::setFrame(*toast, QRectF(0, kBottomMargin, frame.width(), frame.height()));
    }
    // The width still comes from the view, so the toast is centred in its final parent, which is
    // also the one to watch. Showing comes last because setParent hides a widget.
    toast->centreInParent();
    toast->parentWidget()->installEventFilter(toast);
    toast->show();
    toast->raise();
}

QToast::QToast(const QRectF& frame, const QString& text, QWidget* parent) : QWidget(parent)
{
    YUpGeometry::setFrame(*this, frame);
    // The toast can cover nearly the whole view, so clicks must pass through to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    effect_ = new QGraphicsOpacityEffect(this);
    effect_->setOpacity(1);
    setGraphicsEffect(effect_);
    config(text);
}

QSizeF QToast::fittingSize(const QString& text, double toastWidth)
{
    const QSizeF s = TextMeasurer::shared().boundingSize(text, TextMeasurer::systemFont(kFontPoints),
                                                         std::max(1.0, toastWidth - 40));
    return {std::ceil(s.width()), std::ceil(s.height())};
}

QRectF QToast::labelFrame(const QSizeF& fit, double toastWidth)
{
    // The fitted bubble is 20 wider and higher than the text and stands centred at the toast's bottom.
    const double w = fit.width() + 20;
    // A text of 100 x 18 in a toast 300 wide gives a bubble of 120 x 38 at x = (300 - 120) / 2 =
    // 90.
    return {(toastWidth - w) / 2, 0, w, fit.height() + 20};
}

void QToast::config(const QString& text)
{
    label_ = new QToastTextCell(text, this);
    label_->setFont(TextMeasurer::systemFont(kFontPoints));
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(true);
    // Only a line break in the text gives the larger radius; a long line that merely wraps keeps
    // 5.
    label_->setCornerRadius(text.contains(QLatin1Char('\n')) ? 10 : 5);
    YUpGeometry::setFrame(*label_, labelFrame(fittingSize(text, width()), width()));

    shownAt_ = ControlClock::now();
    timer_ = new QTimer(this);
    timer_->setInterval(kTickMs);
    QObject::connect(timer_, &QTimer::timeout, this, [this] { tick(); });
    timer_->start();
}

void QToast::dismiss()
{
    // A second call must not move fadeStart_, or the fade would begin again.
    if (fading_) return;
    fading_ = true;
    fadeStart_ = ControlClock::now();
}

void QToast::tick()
{
    const double now = ControlClock::now();
    if (!fading_ && now - shownAt_ >= kHoldSeconds) {
        // Comes before the assignment below, since dismiss() sets fadeStart_ to the present.
        dismiss();
        fadeStart_ = shownAt_ + kHoldSeconds; // the fade runs from the end of the hold, however late the tick
    }
    if (!fading_) return;
    // t is the share of the fade that has passed: 0.25 gives an opacity of 0.75.
    const double t = (now - fadeStart_) / kFadeSeconds;
    opacity_ = std::clamp(1.0 - t, 0.0, 1.0);
    effect_->setOpacity(opacity_);
    if (t >= 1.0) {
        timer_->stop();
        hide();
        // Deletion waits for the event loop because this runs inside a signal of timer_, a child
        // of the toast.
        deleteLater();
    }
}

void QToast::centreInParent()
{
    if (QWidget* p = parentWidget()) move((p->width() - width()) / 2, y());
}

bool QToast::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        const QRectF f = YUpGeometry::frame(*this);
        // Qt keeps a child's distance from the top when its parent resizes, so the distance from
        // the bottom is set anew. The toast's size stays as it was.
        YUpGeometry::setFrame(*this, QRectF(f.x(), kBottomMargin, f.width(), f.height()));
        centreInParent();
    }
    return QWidget::eventFilter(watched, event);
}
