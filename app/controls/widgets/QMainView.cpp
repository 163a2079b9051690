/*
 * Keeps the title strip fitted to the view by placing it again on each height change, show and
 * visible resize.
 */
#include "controls/widgets/QMainView.h"

#include "controls/widgets/QTitleBarView.h"

QMainView::QMainView(QWidget* parent) : QWidget(parent), titleBarView_(new QTitleBarView(this, QSize(width(), 22)))
{
    titleBarView_->move(0, 0);
    titleBarView_->raise();
}

void QMainView::setTitlebarHeight(qint64 height)
{
    titlebarHeight_ = std::max<qint64>(0, height);
    placeTitleBar();
}

void QMainView::placeTitleBar()
{
    // y-up (0, H - h, W, h): the top edge, h high.
    titleBarView_->setGeometry(0, 0, width(), static_cast<int>(titlebarHeight_));
    titleBarView_->setVisible(titlebarHeight_ > 0);
    titleBarView_->raise();
}

void QMainView::resizeEvent(QResizeEvent*)
{
    // Resizes while hidden can be skipped, since showEvent places the strip at the width it then
    // has.
    if (isVisible()) placeTitleBar();
}

void QMainView::showEvent(QShowEvent*)
{
    placeTitleBar();
}
