/*
 * Keeps a button, a pop-up slider window and an on/off sound state in step. A click toggles the
 * window and leaves the sound alone. Slider changes enter through volumeReport(), which updates
 * the button's state before telling the owner through valueHander. An application-wide event
 * filter and an activation watcher close the window again.
 */
#include "app/editor/timeline/QVVolumeButton.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "Core/editor/QVColorConfig.h"
#include "app/editor/timeline/QVProgressView.h"
#include "controls/theme/ControlImages.h"

QVVolumeButton::QVVolumeButton(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setChecked(true);
    sliderWindow_ = new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    sliderWindow_->setAttribute(Qt::WA_ShowWithoutActivating);
    sliderWindow_->setAutoFillBackground(true);
    QPalette p = sliderWindow_->palette();
    p.setColor(QPalette::Window, QVColorConfig::config().popViewBackgroundColor());
    sliderWindow_->setPalette(p);
    sliderWindow_->resize(kSliderSize.toSize());
    sliderView_ = new QVProgressView(kSliderSize, sliderWindow_);
    sliderView_->valueHander = [this](int state, float value) { volumeReport(state, value); };
    latestValue_ = 1.0f;
    // The button toggles the slider itself; its checked state mirrors the sound being on.
    connect(this, &QAbstractButton::clicked, this, [this] {
        // QAbstractButton has already flipped the checked state by the time clicked arrives, so
        // this puts it back to match the sound.
        setChecked(audioEnabled_);
        expendAction();
    });
    addMonitor();
}

QVVolumeButton::~QVVolumeButton() {
    // The watchers go first, since both can reach setIsExpend(), which uses the slider window
    // deleted next.
    removeMonitor();
    delete sliderWindow_;
}

void QVVolumeButton::setVolume(float volume) {
    volume_ = volume;
    sliderView_->setCurrentValue(volume);
    // Must precede setAudioEnabled(), which copies latestValue_ into the slider when the sound is
    // on. While muted, setVolume(0.5) thus leaves the slider at 0.5 and not at an older level.
    latestValue_ = volume;
    setAudioEnabled(volume > float(kMuteLevel));  // compared in single precision: 0.001f mutes
}

void QVVolumeButton::setAudioEnabled(bool enabled) {
    // Saved only on the change from on to off. A second call with false would otherwise read the
    // slider's 0 and lose the saved level. volume_ is not touched here.
    if (audioEnabled_ && !enabled) latestValue_ = sliderView_->currentValue();
    audioEnabled_ = enabled;
    setChecked(enabled);
    sliderView_->setCurrentValue(enabled ? latestValue_ : 0.0f);
    update();
}

void QVVolumeButton::volumeReport(int state, float value) {
    if (audioEnabled_ && value <= float(kMuteLevel))
        setAudioEnabled(false);
    else if (!audioEnabled_ && value > float(kMuteLevel))
        setAudioEnabled(true);
    setVolume(value);
    // Called last, so an owner that reads volume() or audioEnabled() in the handler sees the new
    // values.
    if (valueHander) valueHander(state, value);
}

void QVVolumeButton::expendAction() {
    if (isExpend_) {
        setIsExpend(false);
        return;
    }
    // Centred over the button, overlapping its top by 15 points.
    const QRect button(mapToGlobal(QPoint(0, 0)), size());
    const QSize slider = kSliderSize.toSize();
    // QRect::center() rounds down for even widths, hence the 1. A 24 wide button at x 100 has
    // center 111, so the 30 wide window starts at 112 - 15 = 97 and is centred on 112. With the
    // button's top at 200, the window spans 120 to 215.
    sliderWindow_->move(button.center().x() + 1 - slider.width() / 2, button.top() + 15 - slider.height());
    setIsExpend(true);
    // Opening reports state 3 with the current volume; closing reports nothing.
    if (valueHander) valueHander(3, volume_);
}

void QVVolumeButton::setIsExpend(bool expanded) {
    isExpend_ = expanded;
    sliderWindow_->setVisible(expanded);
    update();
}

void QVVolumeButton::setNormalImage(const QString& name) {
    normalImage_ = name;
    update();
}

void QVVolumeButton::setMuteImage(const QString& name) {
    muteImage_ = name;
    update();
}

void QVVolumeButton::addMonitor() {
    // The flag keeps installation and removal paired, so the activation signal is never connected
    // twice.
    if (monitoring_) return;
    monitoring_ = true;
    qApp->installEventFilter(this);
    deactivation_ = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        // The event filter sees only this application's events, so a switch to another application
        // is caught here.
        if (s != Qt::ApplicationActive) setIsExpend(false);
    });
}

void QVVolumeButton::removeMonitor() {
    if (!monitoring_) return;
    monitoring_ = false;
    qApp->removeEventFilter(this);
    disconnect(deactivation_);
}

bool QVVolumeButton::eventFilter(QObject* watched, QEvent* event) {
    // An application-wide filter also sees events sent to objects that are not widgets, such as
    // windows; those are skipped.
    if (isExpend_ && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QPoint global = mouse->globalPosition().toPoint();
            const QRect slider(sliderWindow_->mapToGlobal(QPoint(0, 0)), sliderWindow_->size());
            const QRect button(mapToGlobal(QPoint(0, 0)), size());
            // A press on the button itself is left to its click handler. Closing here would make
            // the click that follows open the slider again.
            if (!slider.contains(global) && !button.contains(global)) setIsExpend(false);
        }
    }
    return false;  // the event goes on unchanged
}

void QVVolumeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isExpend_ ? 0.5 : 1.0);
    const QString image = audioEnabled_ ? normalImage_ : muteImage_;
    if (!image.isEmpty() && ControlImages::exists(image)) {
        const QPixmap pixmap = ControlImages::pixmap(image, ControlImages::paintDevicePixelRatio(p));
        // A pixmap's size is in device pixels. Dividing by its ratio gives the logical size used
        // for centring, so a 48 pixel image at ratio 2 takes up 24 units.
        const QSizeF s = QSizeF(pixmap.size()) / pixmap.devicePixelRatio();
        p.drawPixmap(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), pixmap,
                     QRectF(pixmap.rect()));
        return;
    }
    // Without images: a speaker, crossed out when muted.
    const QColor ink = QVColorConfig::config().titleColor1();
    const double cx = width() / 2.0, cy = height() / 2.0;
    QPainterPath speaker;
    speaker.moveTo(cx - 7, cy - 3);
    speaker.lineTo(cx - 4, cy - 3);
    speaker.lineTo(cx, cy - 7);
    speaker.lineTo(cx, cy + 7);
    speaker.lineTo(cx - 4, cy + 3);
    speaker.lineTo(cx - 7, cy + 3);
    speaker.closeSubpath();
    p.fillPath(speaker, ink);
    p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap));
    if (audioEnabled_) {
        // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at -50 and sweeping 100 degrees gives a sound wave facing right.
        p.drawArc(QRectF(cx - 3, cy - 5, 8, 10), -50 * 16, 100 * 16);
    } else {
        p.drawLine(QPointF(cx + 2, cy - 3), QPointF(cx + 7, cy + 3));
        p.drawLine(QPointF(cx + 7, cy - 3), QPointF(cx + 2, cy + 3));
    }
}
