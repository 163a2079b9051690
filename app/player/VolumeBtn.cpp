/*
 * Draws the speaker button and runs the slider panel it opens. The panel starts as a hidden child
 * of the button; expendAction() moves it into the window's content, places it over the button and
 * shows it. Slider moves go through the value block set in loadSliderView(), which updates the
 * button's own state before it reports to the owner. setVolume() and setAudioEnabled() keep the
 * number, the slider and the icon in step, and an application-wide filter closes the panel on a
 * press elsewhere.
 */
#include "app/player/VolumeBtn.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include "controls/rules/YUpGeometry.h"
#include "controls/theme/ControlImages.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/ProgressView.h"

namespace {

// The panel behind the slider: a rounded dark plate.
class VolumePanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x3F, 0x3D, 0x47));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }
};

} // namespace

// For a button at (100, 10) sized 30 x 30 and a panel of 32 x 120, x is 115 - 16 = 99 and y is 40
// - 15 = 25, so the panel spans 25 to 145 going up.
QRectF VolumeBtn::panelFrameForButton(const QRectF& buttonFrame, QSizeF panelSize)
{
    // In y-up terms QRectF::bottom() is the maximum y: the button's top edge.
    return QRectF(buttonFrame.center().x() - panelSize.width() / 2, buttonFrame.bottom() - kPanelOverlap,
                  panelSize.width(), panelSize.height());
}

VolumeBtn::VolumeBtn(QWidget* parent) : QToolButton(parent)
{
    setAutoRaise(true);
    setCheckable(true);
    setIconSize(QSize(20, 20));
    setToolTip(QStringLiteral("Volume"));
    loadSliderView();
    setAudioEnabled(false);
}

VolumeBtn::~VolumeBtn()
{
    removeMonitor();
    // Once opened, the panel belongs to the window and would outlive the button, so it is deleted
    // here. While it is still the button's child, Qt deletes it; if the window went first, the
    // guarded pointer is null.
    if (sliderCV_ && sliderCV_->parent() != this)
        delete sliderCV_.data();
}

void VolumeBtn::loadSliderView()
{
    sliderCV_ = new VolumePanel(this);
    sliderCV_->resize(int(kPanelWidth), int(kPanelHeight));
    sliderCV_->hide();
    sliderView_ = new ProgressView(QSize(20, int(kPanelHeight) - 16), sliderCV_);
    sliderView_->setIsVertical(true);
    sliderView_->setAccessibleName(QStringLiteral("Volume"));
    sliderView_->move(6, 8);
    sliderView_->setValueHander([this](int state, float value) {
        // The threshold itself counts as silence: 0.001 turns the sound off, anything greater
        // turns it on.
        if (audioEnabled_ && value <= kSilence)
            setAudioEnabled(false);
        else if (!audioEnabled_ && value > kSilence)
            setAudioEnabled(true);
        setVolume(value);
        if (valueHander_)
            valueHander_(state, value);
    });
    connect(this, &QToolButton::clicked, this, [this] { expendAction(); });
    addMonitor();
}

void VolumeBtn::addMonitor()
{
    // Keeps the filter and the state connection single, so that one removeMonitor() undoes them.
    if (monitoring_)
        return;
    qApp->installEventFilter(this);
    stateConnection_ = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive)
            setIsExpend(false);
    });
    monitoring_ = true;
}

void VolumeBtn::removeMonitor()
{
    if (!monitoring_)
        return;
    qApp->removeEventFilter(this);
    disconnect(stateConnection_);
    monitoring_ = false;
}

bool VolumeBtn::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && isExpend_ && sliderCV_ && watched->isWidgetType()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The press may be aimed at any widget, so its global position is mapped into the panel
        // and the button instead of comparing widgets.
        const QPoint global = mouse->globalPosition().toPoint();
        const bool inPanel = sliderCV_->rect().contains(sliderCV_->mapFromGlobal(global));
        const bool inButton = rect().contains(mapFromGlobal(global));
        // A press on the button is left alone: closing here would make the click that follows open
        // the panel again.
        if (!inPanel && !inButton)
            setIsExpend(false);
    }
    return QToolButton::eventFilter(watched, event);
}

void VolumeBtn::expendAction()
{
    if (isExpend_) {
        setIsExpend(false);
        return;
    }
    QWidget* content = window();
    // A button that is its own window has no content to hold the panel, which then stays its
    // child.
    if (sliderCV_ && content && content != this) {
        sliderCV_->setParent(content);
        const double height = content->height();
        // The button's frame is flipped to y-up for panelFrameForButton(), and the result is
        // flipped back with the same content height.
        const QRectF button = YUpGeometry::flipRect(QRectF(mapTo(content, QPoint(0, 0)), size()), height);
        const QRectF panel = panelFrameForButton(button, QSizeF(sliderCV_->width(), sliderCV_->height()));
        sliderCV_->setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(panel, height)));
        // Puts the panel over its new siblings; setParent() has hidden it, and setIsExpend() below
        // shows it.
        sliderCV_->raise();
    }
    setIsExpend(true);
    if (valueHander_)
        valueHander_(2, volume_);
}

void VolumeBtn::setIsExpend(bool expend)
{
    isExpend_ = expend;
    // A panel that is still the button's child stays hidden, since it would be drawn inside the
    // button.
    if (sliderCV_)
        sliderCV_->setVisible(expend && sliderCV_->parent() != this);
    alpha_ = expend ? 0.5 : 1.0;
    update();
}

void VolumeBtn::setAudioEnabled(bool enabled)
{
    audioEnabled_ = enabled;
    setChecked(enabled);
    setIcon(ControlImages::icon(iconName()));
    // Turning the sound off drops the slider to 0 but keeps volume_. After setVolume(0.0005f) the
    // slider shows 0 while volume() still gives 0.0005.
    if (!enabled && sliderView_)
        sliderView_->setCurrentValue(0);
}

void VolumeBtn::setVolume(float volume)
{
    volume_ = volume;
    if (sliderView_)
        sliderView_->setCurrentValue(volume);
    setAudioEnabled(volume > kSilence);
}

QString VolumeBtn::iconName() const
{
    return audioEnabled_ ? QStringLiteral("record_ic_sound") : QStringLiteral("record_ic_sound_none");
}

void VolumeBtn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setOpacity(alpha_);
    // The icon shrinks to a button smaller than the icon size, and the next line centres it.
    const QSize size = iconSize().boundedTo(this->size());
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.drawPixmap(target, ControlImages::pixmap(iconName(), ControlImages::paintDevicePixelRatio(p)));
}
