/*
 * Builds the window that pop-up menus share and keeps track of the one menu on show. A static slot
 * names that menu: takeShownPlace hides the previous holder and claims the slot, and
 * setIsVisible(false) gives it up. Notification, dismissal and replacement go through hidden(),
 * which ends in setIsVisible(false), so the subclass's handler hears of them in one way.
 */
#include "controls/widgets/PopMenuBase.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>

#include "controls/rules/YUpGeometry.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/QBaseScroller.h"
#include "foundation/Dispatch.h"

namespace {

// A QPointer, so the slot reads as null once the menu in it is destroyed, with no clearing in the
// destructor.
QPointer<PopMenuBase>& shownMenuSlot()
{
    static QPointer<PopMenuBase> menu; // main thread
    return menu;
}

// The rounded ground inside a faint white border.
class PopMenuGround : public QWidget {
public:
    PopMenuGround(const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {}
    void setColor(const QColor& color)
    {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 255, 255, 26), 1));
        p.setBrush(color_);
        // A 1-pixel pen is centred on its path, so the half-pixel inset keeps the whole line
        // inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    }

private:
    QColor color_;
};

} // namespace

PopMenuBase::PopMenuBase(QWidget* owner, const QColor& resting, const QColor& shown)
    : PopupWindow(owner),
      shownGround_(shown),
      bgView_(new PopMenuGround(resting, this)),
      contentScroll_(new QScrollArea(this)),
      contentCV_(new QWidget)
{
    contentScroll_->setFrameShape(QFrame::NoFrame);
    contentScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    contentScroll_->setVerticalScrollBar(new QBaseScroller(Qt::Vertical, contentScroll_));
    contentScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    contentScroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    contentScroll_->viewport()->setAutoFillBackground(false);
    // The subclass sizes contentCV_ itself; content taller than the window is what makes the
    // scroll bar appear.
    contentScroll_->setWidgetResizable(false);
    contentCV_->setAutoFillBackground(false);
    contentCV_->setAttribute(Qt::WA_TranslucentBackground);
    contentScroll_->setWidget(contentCV_);

    // The callback is delivered through the main queue and could arrive after the menu is gone, so
    // it checks the watch before using this.
    const DispatchLifetime::Watch alive = lifetime_.watch();
    hideObserver_ = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(kHiddenBasePopViewNoti), nullptr, DispatchQueue::main(), [this, alive](const Notification&) {
            if (!alive.expired()) hidden();
        });
}

PopMenuBase::~PopMenuBase()
{
    NotificationCenter::defaultCenter().removeObserver(hideObserver_);
}

PopMenuBase* PopMenuBase::shownMenu()
{
    return shownMenuSlot();
}

void PopMenuBase::takeShownPlace()
{
    if (PopMenuBase* other = shownMenuSlot(); other && other != this) {
        // One already made invisible without a hide step (a plain hide()) is only let go.
        if (other->isVisible()) other->hidden();
        else if (QWindow* window = other->windowHandle()) window->setTransientParent(nullptr);
    }
    // Set after the other menu is hidden, because hiding clears the slot when that menu holds it.
    shownMenuSlot() = this;
}

PopMenuBase::ScreenFrames PopMenuBase::screenFrames(QWidget* anchor)
{
    ScreenFrames f;
    QScreen* screen = anchor->screen() ? anchor->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        // The desktop rectangle must be known first, since every flip below is made against it.
        // Without a screen it stays empty.
        f.desktop = QRectF(screen->virtualGeometry());
        f.screen = YUpGeometry::flipScreenRect(QRectF(screen->geometry()), f.desktop);
        f.available = YUpGeometry::flipScreenRect(QRectF(screen->availableGeometry()), f.desktop);
    }
    f.anchor = YUpGeometry::flipScreenRect(QRectF(QPointF(anchor->mapToGlobal(QPoint(0, 0))), QSizeF(anchor->size())),
                                           f.desktop);
    return f;
}

void PopMenuBase::hidden()
{
    if (QWindow* window = windowHandle()) window->setTransientParent(nullptr);
    setIsVisible(false);
}

void PopMenuBase::setIsVisible(bool visible)
{
    if (visible) {
        // The ground is not set back on hiding, so the resting colour is seen only before the
        // first show.
        static_cast<PopMenuGround*>(bgView_)->setColor(shownGround_);
        show();
        // The keyboard goes to the checked row (else the first): arrows move, Space or Return pick, Escape closes.
        AccessibleControl::focusFirst(contentCV_, QAccessible::MenuItem);
        return;
    }
    // The handler runs last: by then the window is hidden and the slot is free, so shownMenu() no
    // longer returns this menu and a handler that opens another does not have its claim wiped.
    hideWindow();
    if (shownMenuSlot() == this) shownMenuSlot() = nullptr;
    reportHidden();
}

quint64 PopMenuBase::indexOfSelectedForGroup(quint64 group) const
{
    return PopMenuKeys::indexOfCheckedItem(items_, group);
}

void PopMenuBase::resizeEvent(QResizeEvent*)
{
    // Both fill the window; the ground was created first and so lies beneath the scroll area.
    bgView_->setGeometry(rect());
    contentScroll_->setGeometry(rect());
}
