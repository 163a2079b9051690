#include "controls/widgets/PopupWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>

PopupWindow::PopupWindow(QWidget* owner)
    : QWidget(owner, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // Clicks in other applications are not seen here: leaving the application closes the window instead.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && isVisible()) dismiss();
    });
}

void PopupWindow::hideWindow()
{
    hiding_ = true;
    hide();
    hiding_ = false;
}

void PopupWindow::attachToAnchor(QWidget* anchor)
{
    anchor_ = anchor;
    create();
    QWindow* window = windowHandle();
    if (!window || !anchor) return;
    if (QWidget* top = anchor->window(); top && top != this && top->windowHandle())
        window->setTransientParent(top->windowHandle());
}

void PopupWindow::mousePressEvent(QMouseEvent* event)
{
    const bool outside = !rect().contains(event->position().toPoint());
    if (!outside) {
        QWidget::mousePressEvent(event);
        return;
    }
    // An outside press closes the window and then goes to whatever lies under it, the same way on every
    // platform (Qt replays it only where the popup's pointer grab succeeded), except a press on the anchor:
    // that one only closes the window.
    const QPoint global = event->globalPosition().toPoint();
    const bool onAnchor = anchor_ && QRect(anchor_->mapToGlobal(QPoint(0, 0)), anchor_->size()).contains(global);
    setAttribute(Qt::WA_NoMouseReplay, true);
    QWidget::mousePressEvent(event);
    if (onAnchor || event->type() != QEvent::MouseButtonPress) return;
    QWidget* target = QApplication::widgetAt(global);
    if (!target || target->window() == this || QApplication::activePopupWidget()) return;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && target->window() != modal) return;
    QWindow* window = target->window()->windowHandle();
    if (!window) return;
    const QPointF local = window->mapFromGlobal(event->globalPosition());
    QCoreApplication::postEvent(window, new QMouseEvent(QEvent::MouseButtonPress, local, local, event->globalPosition(),
                                                        event->button(), event->buttons(), event->modifiers(),
                                                        event->pointingDevice()));
}

void PopupWindow::closeEvent(QCloseEvent* event)
{
    // Qt closes a popup on an outside press (and on Escape): that is this window's own closing.
    event->accept();
    if (!hiding_ && isVisible()) {
        event->ignore();
        dismiss();
    }
}
