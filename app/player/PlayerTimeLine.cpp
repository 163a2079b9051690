/*
 * Draws a player's time line and turns presses, drags and releases on it into seeks on its client.
 * The mouse handlers convert positions to window coordinates for pressAt, dragTo and releaseAt,
 * which share the dragging flag, the dragged time and the note of whether playback was
 * interrupted. Layout goes through updateTimeLine, which gathers the client's state, lets
 * PlayerTimeLineRules compute the positions and reports the result back to the client.
 * System-player seeks go straight through, while engine drag seeks must pass both a time gate and
 * a request counter.
 */
#include "app/player/PlayerTimeLine.h"

#include <cmath>

#include <QLabel>
#include <QMouseEvent>
#include <QTimer>
#include <QPointer>

#include "app/player/PlayerTimeLineClient.h"
#include "controls/services/ControlClock.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/AccessibleControl.h"

namespace {

// The centre stays put while the height changes, so the bar grows evenly up and down: its top is
// at 27 for height 6 and at 25 for height 10.
constexpr double kBarCentreY = 30;

QString radiusStyle(const QString& colour, double radius)
{
    return QStringLiteral("background: %1; border-radius: %2px;").arg(colour).arg(radius);
}

} // namespace

PlayerTimeLine::PlayerTimeLine(PlayerTimeLineClient* client, Mode mode, QWidget* parent)
    : QWidget(parent), client_(client), mode_(mode)
{
    setAttribute(Qt::WA_StyledBackground, false);
    bar_ = new QWidget(this);
    bar_->setAttribute(Qt::WA_StyledBackground);
    // The child widgets let the mouse through, so presses and drags land on this widget and its
    // handlers.
    bar_->setAttribute(Qt::WA_TransparentForMouseEvents);
    progress_ = new QWidget(bar_);
    progress_->setAttribute(Qt::WA_StyledBackground);
    progress_->setAttribute(Qt::WA_TransparentForMouseEvents);
    knob_ = new QWidget(this);
    knob_->setAttribute(Qt::WA_StyledBackground);
    knob_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A radius of 9 is half the knob's 18 pixel side, which makes it a circle.
    knob_->setStyleSheet(QStringLiteral("background: white; border-radius: 9px; border: 3px solid %1;")
                             .arg(DarkTheme::kAccent.color().name()));
    knob_->hide();
    box_ = new QWidget(this);
    box_->setAttribute(Qt::WA_StyledBackground);
    box_->setAttribute(Qt::WA_TransparentForMouseEvents);
    box_->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 128); border-radius: 6px;"));
    boxLabel_ = new QLabel(box_);
    boxLabel_->setAlignment(Qt::AlignCenter);
    boxLabel_->setStyleSheet(QStringLiteral("background: transparent; color: white;"));
    boxLabel_->setGeometry(0, 0, kBoxWidth, kBoxHeight);
    box_->setGeometry(0, 0, kBoxWidth, kBoxHeight);
    box_->hide();
    AccessibleControl::markAsSlider(this, QStringLiteral("Position"));
    resize(200, kHeight);
}

QRectF PlayerTimeLine::barFrame() const
{
    // The bar reaches 10 pixels past both sides of the view: at a width of 200 it runs from -10 to
    // 210.
    return {-10, kBarCentreY - barHeight_ / 2, width() + 20.0, barHeight_};
}

void PlayerTimeLine::resizeEvent(QResizeEvent*)
{
    updateTimeLine();
}

// Also runs on resize, so the client must be able to answer these queries whenever the view is
// laid out.
PlayerTimeLineRules::Refresh PlayerTimeLine::updateTimeLine()
{
    PlayerTimeLineRules::Input in;
    in.duration = client_->timeLineDuration();
    in.currentTime = client_->timeLineCurrentTime();
    in.isDraging = isDraging_;
    in.dragDuration = dragDuration_;
    in.windowWidth = client_->timeLineWindowWidth();
    in.barHeight = barHeight_;
    in.boxWidth = kBoxWidth;
    in.isProcessGif = client_->timeLineIsProcessGif();
    in.systemPlayer = mode_ == Mode::SystemPlayer;
    const auto r = PlayerTimeLineRules::refresh(in);
    AccessibleControl::setValue(this, in.currentTime, 0, in.duration);

    const QRectF bar = barFrame();
    bar_->setGeometry(bar.toRect());
    bar_->setStyleSheet(radiusStyle(QStringLiteral("rgba(255, 255, 255, 51)"), barHeight_ / 2));
    // The played part is a child of the bar, so its position is relative to the bar and needs no
    // offset.
    progress_->setGeometry(0, 0, int(r.knobX), int(barHeight_));
    progress_->setStyleSheet(radiusStyle(DarkTheme::kAccent.color().name(), r.progressCornerRadius));
    // The knob is a child of this view, so the bar's origin is added: a knobX of 100 puts its
    // centre at x 90 and its left edge at 81.
    const QPointF knobCentre(bar.x() + r.knobX, bar.y() + barHeight_ / 2);
    knob_->setGeometry(QRectF(knobCentre.x() - 9, knobCentre.y() - 9, 18, 18).toRect());
    box_->move(int(r.boxLeft), box_->y());
    boxLabel_->setText(r.boxText);
    client_->timeLineDidRefresh(r);
    return r;
}

void PlayerTimeLine::setIsDraging(bool dragging)
{
    isDraging_ = dragging;
    box_->setVisible(dragging);
    if (dragging)
        box_->raise();
}

void PlayerTimeLine::setBarActive(bool active)
{
    const double height = active ? PlayerTimeLineRules::kActiveBarHeight : PlayerTimeLineRules::kRestBarHeight;
    barActive_ = active;
    // Asking for the height already in use stops here, without a redraw.
    if (std::fabs(barHeight_ - height) <= 0.1)
        return;
    barHeight_ = height;
    knob_->setVisible(active);
    updateTimeLine();
}

double PlayerTimeLine::timeAt(QPointF windowPoint) const
{
    return PlayerTimeLineRules::timeAtPointer(windowPoint.x(), client_->timeLineWindowWidth(),
                                              client_->timeLineDuration());
}

bool PlayerTimeLine::seekTime(double seconds)
{
    if (mode_ == Mode::SystemPlayer) {
        client_->timeLineSeek(seconds);
        return true;
    }
    // A refused request is dropped, not queued; the release makes up for it with a seek that skips
    // the counter.
    if (!PlayerTimeLineRules::countSeekRequest())
        return false;
    seekTimeAccurate(seconds);
    return true;
}

void PlayerTimeLine::seekTimeAccurate(double seconds)
{
    // This is the moment dragTo's time gate measures from, so a seek that bypassed this method
    // would not hold back the next drag seek.
    latestSeekTimeTI_ = ControlClock::now();
    client_->timeLineSeek(seconds);
}

void PlayerTimeLine::pressAt(QPointF windowPoint)
{
    if (client_->timeLineIsProcessGif())
        return;
    // The point is mapped into this view and then made relative to the bar. A press outside the
    // bar starts no drag, so the moves that follow it are ignored.
    const QPointF inBar = mapFrom(window(), windowPoint.toPoint()) - barFrame().topLeft();
    if (!QRectF(QPointF(0, 0), barFrame().size()).contains(inBar))
        return;
    // Must be read before the pause below, or the release could not tell that playback was
    // interrupted.
    needRecoverPlayStatus_ = client_->timeLineIsPlaying();
    if (needRecoverPlayStatus_)
        client_->timeLinePause();
    client_->updatePlayStatus();
    setIsDraging(true);
    const double duration = client_->timeLineDuration();
    // With a duration of 0.1 or less the drag still starts and playback still pauses, but there is
    // no position to seek to.
    if (duration > 0.1) {
        const double t = timeAt(windowPoint);
        dragDuration_ = float(t);
        // In engine mode a press only moves the knob and box; the player itself is moved by a
        // later drag or the release.
        if (mode_ == Mode::SystemPlayer)
            seekTime(t);
        updateTimeLine();
    }
}

void PlayerTimeLine::dragTo(QPointF windowPoint)
{
    // The negated comparison also turns away a duration that is not a number.
    if (client_->timeLineIsProcessGif() || !isDraging_ || !(client_->timeLineDuration() > 0.1))
        return;
    const double t = timeAt(windowPoint);
    dragDuration_ = float(t);
    // The display follows the pointer even when the gate or the counter holds the seek back.
    if (mode_ == Mode::SystemPlayer || PlayerTimeLineRules::dragGateOpen(ControlClock::now(), latestSeekTimeTI_))
        seekTime(t);
    updateTimeLine();
}

void PlayerTimeLine::releaseAt(QPointF windowPoint)
{
    if (client_->timeLineIsProcessGif())
        return;
    if (isDraging_) {
        const double duration = client_->timeLineDuration();
        if (duration > 0.1) {
            const double t = timeAt(windowPoint);
            dragDuration_ = float(t);
            // The engine's final seek skips both throttles, so the player ends at the released
            // position even if the last drag requests were dropped.
            if (mode_ == Mode::SystemPlayer)
                seekTime(t);
            else
                seekTimeAccurate(t);
        }
        if (mode_ == Mode::SystemPlayer) {
            if (needRecoverPlayStatus_)
                client_->timeLineResume();
            client_->updatePlayStatus();
        } else {
            // Resumes only a player that is still standing: one the user restarted meanwhile keeps playing.
            QTimer::singleShot(kResumeDelayMs, this, [this] {
                // The timer's context is this widget, so nothing runs if the time line is
                // destroyed within the delay.
                if (needRecoverPlayStatus_ && !client_->timeLineIsPlaying())
                    client_->timeLineResume();
                client_->updatePlayStatus();
            });
            // Runs before the dragging flag is cleared below, so this refresh still works with the
            // released position rather than the client's time alone.
            updateTimeLine();
        }
    }
    setIsDraging(false);
}

QPointF PlayerTimeLine::windowPoint(QMouseEvent* event) const
{
    return mapTo(window(), event->position());
}

void PlayerTimeLine::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressAt(windowPoint(event));
}

void PlayerTimeLine::mouseMoveEvent(QMouseEvent* event)
{
    // A move event carries no single button of its own, so the held buttons are tested instead.
    if (event->buttons() & Qt::LeftButton)
        dragTo(windowPoint(event));
}

void PlayerTimeLine::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        releaseAt(windowPoint(event));
}
