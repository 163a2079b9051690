/*
 * Replaces both scroll bars and turns on mouse tracking, so moves arrive without a button held
 * down.
 */
#include "controls/widgets/QCustomTableView.h"

#include "controls/widgets/QBaseScroller.h"

QCustomTableView::QCustomTableView(QWidget* parent) : QTableView(parent)
{
    setVerticalScrollBar(new QBaseScroller(Qt::Vertical, this));
    setHorizontalScrollBar(new QBaseScroller(Qt::Horizontal, this));
    setMouseTracking(true); // hovered rows
}
