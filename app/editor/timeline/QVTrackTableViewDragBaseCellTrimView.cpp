#include "app/editor/timeline/QVTrackTableViewDragBaseCellTrimView.h"

#include <QMouseEvent>

QVTrackTableViewDragBaseCellTrimView::QVTrackTableViewDragBaseCellTrimView(QWidget* cell) : QWidget(cell) {
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setCursor(Qt::SizeHorCursor);
}

// Ignored events travel on to the cell, which then holds the mouse for the rest of the gesture.
void QVTrackTableViewDragBaseCellTrimView::mousePressEvent(QMouseEvent* event) { event->ignore(); }
void QVTrackTableViewDragBaseCellTrimView::mouseMoveEvent(QMouseEvent* event) { event->ignore(); }
void QVTrackTableViewDragBaseCellTrimView::mouseReleaseEvent(QMouseEvent* event) { event->ignore(); }
void QVTrackTableViewDragBaseCellTrimView::mouseDoubleClickEvent(QMouseEvent* event) { event->ignore(); }
