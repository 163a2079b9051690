/*
 * Keeps one colour per fin and redraws them from a repeating timer. On each tick updateFrame dims
 * the fins, then makes the next one the bright head; stopAnimation merely sets isFadingOut_, after
 * which the ticks go on without a head until the fins rest and the tick itself ends the timer.
 * Calling startAnimation during such a fade begins afresh.
 */
#include "controls/widgets/QJActivityIndicator.h"

#include <cmath>

#include <QPainter>
#include <QTimer>

QJActivityIndicator::QJActivityIndicator(QWidget* parent) : QWidget(parent)
{
    for (int i = 0; i < kFinCount; ++i) finColors_.append(foreColor_);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void QJActivityIndicator::startAnimation()
{
    if (!isAnimating_ || isFadingOut_) actuallyStartAnimation();
}

void QJActivityIndicator::stopAnimation()
{
    isFadingOut_ = true;
}

void QJActivityIndicator::actuallyStartAnimation()
{
    actuallyStopAnimation();
    isAnimating_ = true;
    isFadingOut_ = false;
    // The first tick steps from 1 to 0, so the head starts at the top; the next wraps to fin 11.
    position_ = 1;
    animationTimer_ = new QTimer(this);
    animationTimer_->setInterval(kTickMs);
    QObject::connect(animationTimer_, &QTimer::timeout, this, [this] { updateFrame(); });
    animationTimer_->start();
}

void QJActivityIndicator::actuallyStopAnimation()
{
    isAnimating_ = false;
    isFadingOut_ = false;
    if (animationTimer_) {
        animationTimer_->stop();
        // The call can come from the timer's own timeout through updateFrame, so the timer is
        // deleted later and not while it emits.
        animationTimer_->deleteLater();
        animationTimer_ = nullptr;
    }
}

void QJActivityIndicator::updateFrame()
{
    position_ = position_ < 1 ? kFinCount - 1 : position_ - 1;
    for (QColor& c : finColors_) {
        // From 1 the alpha is about 0.167 after 11 ticks and is held at 0.15 on the 12th.
        const double alpha = std::max(0.85 * c.alphaF(), kRestingAlpha);
        c = foreColor_;
        c.setAlphaF(alpha);
    }
    if (isFadingOut_) {
        const bool resting = std::all_of(finColors_.begin(), finColors_.end(),
                                         [](const QColor& c) { return std::abs(c.alphaF() - kRestingAlpha) < 0.01; });
        if (resting) actuallyStopAnimation();
    } else {
        finColors_[position_] = foreColor_;
    }
    update();
}

void QJActivityIndicator::setColor(const QColor& color)
{
    if (color == foreColor_) return;
    foreColor_ = color;
    for (QColor& c : finColors_) {
        // The fins keep their alpha, so a colour change does not disturb the trail.
        const double alpha = c.alphaF();
        c = color;
        c.setAlphaF(alpha);
    }
    update();
}

void QJActivityIndicator::setBackgroundColor(const QColor& color)
{
    if (color == backColor_) return;
    backColor_ = color;
    update();
}

void QJActivityIndicator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), backColor_);
    const double s = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    // Fin 0 points straight up; rising indices go counter-clockwise (a negative turn in y-down terms).
    const double step = 6.282185 / kFinCount * 180.0 / M_PI;
    for (int i = 0; i < kFinCount; ++i) {
        QColor c = foreColor_;
        if (isAnimating_) {
            c = finColors_[i];
        } else {
            c.setAlphaF(kRestingAlpha);
        }
        // For a side of 32 the stroke is 2.75 wide and runs from 7.5 to 13.5 out from the centre.
        painter.setPen(QPen(c, s * 0.0859375, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(0, -s * 0.234375), QPointF(0, -s * 0.421875));
        painter.rotate(-step);
    }
}
