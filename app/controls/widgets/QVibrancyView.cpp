/*
 * Fills its parent's rectangle with one translucent colour and follows the parent's size through
 * an event filter, since a child widget is not told when its parent is resized.
 */
#include "controls/widgets/QVibrancyView.h"

#include <QEvent>
#include <QPainter>

#include "controls/theme/DarkTheme.h"

QVibrancyView::QVibrancyView(QWidget& parent, int blendingMode) : QWidget(&parent), blendingMode_(blendingMode)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(parent.rect());
    // Goes beneath the siblings that exist now; later ones stack above it by default.
    lower();
    parent.installEventFilter(this);
    show();
}

bool QVibrancyView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void QVibrancyView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), DarkTheme::kVibrancyFill.color());
}
