/*
 * Gives a state button the images and accessible name of one title bar kind and passes the
 * pointer's entering and leaving to a delegate. The delegate does the lighting, which therefore
 * works while the button is not active.
 */
#include "controls/widgets/QTitleBarButton.h"

#include "controls/rules/QSetHoverDelegate.h"

QTitleBarButton::QTitleBarButton(int type, QWidget* parent) : QTitleBarButton(parent)
{
    setType(type);
}

QTitleBarButton::QTitleBarButton(QWidget* parent) : QStateButton(parent)
{
    resize(16, 16);
}

void QTitleBarButton::setType(int type)
{
    static const char* const names[3] = {"close", "min", "zoom"};
    static const char* const accessibleNames[3] = {"Close", "Minimize", "Zoom"};
    // Also keeps the index within the two three-entry tables.
    if (type < 0 || type > 2) return;
    const QString kind = QString::fromLatin1(names[type]);
    setAccessibleName(QString::fromLatin1(accessibleNames[type]));
    // Kind 1, for example, uses btn_min_normal, btn_min_hover and btn_min_pressed.
    setButtonImageForNormal(QStringLiteral("btn_%1_normal").arg(kind), QStringLiteral("btn_%1_hover").arg(kind),
                            QStringLiteral("btn_%1_pressed").arg(kind), QString());
}

void QTitleBarButton::enterEvent(QEnterEvent* event)
{
    QStateButton::enterEvent(event);
    if (delegate_) delegate_->setButtonHover(true);
}

void QTitleBarButton::leaveEvent(QEvent* event)
{
    QStateButton::leaveEvent(event);
    if (delegate_) delegate_->setButtonHover(false);
}
