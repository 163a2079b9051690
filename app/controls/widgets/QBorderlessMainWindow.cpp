/*
 * Passes a left press on the bare background to QFramelessDrag, which starts a resize near an edge
 * and a move elsewhere.
 */
#include "controls/widgets/QBorderlessMainWindow.h"

#include <QMouseEvent>

#include "controls/widgets/QFramelessDrag.h"

QBorderlessMainWindow::QBorderlessMainWindow(const QRect& contentRect, quint64, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setAttribute(Qt::WA_TranslucentBackground);
    // The default rectangle is invalid and leaves the geometry to Qt.
    if (contentRect.isValid()) setGeometry(contentRect);
}

void QBorderlessMainWindow::mousePressEvent(QMouseEvent* event)
{
    // Presses that no child took land on the background.
    if (event->button() == Qt::LeftButton) QFramelessDrag::pressAt(*this, event->position(), true, true);
}
