/*
 * Gives a table view QBaseScroller bars on both axes and mouse moves without a pressed button.
 */
#include "controls/QCustomTableView.h"

#include "controls/QBaseScroller.h"

QCustomTableView::QCustomTableView(QWidget* parent) : QTableView(parent)
{
    setVerticalScrollBar(new QBaseScroller(Qt::Vertical, this));
    setHorizontalScrollBar(new QBaseScroller(Qt::Horizontal, this));
    setMouseTracking(true); // hovered rows
}
