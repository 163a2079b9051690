/*
 * Builds a content view filling the widget and a translucent strip across its middle, and fits
 * both again on each resize.
 */
#include "controls/widgets/QStepperView.h"

QStepperView::QStepperView(QWidget* parent) : QWidget(parent)
{
    loadViews();
}

void QStepperView::loadViews()
{
    // contentView_ doubles as the mark that the content has been made.
    if (contentView_) return;
    contentView_ = new QWidget(this);
    contentView_->setGeometry(rect());
    slideView_ = new QWidget(contentView_);
    slideView_->setAttribute(Qt::WA_StyledBackground);
    slideView_->setStyleSheet(QStringLiteral("background-color: rgba(255, 255, 255, 0.3);"));
}

void QStepperView::resizeEvent(QResizeEvent*)
{
    contentView_->setGeometry(rect());
    // The strip runs across the middle, one point high.
    if (slideView_) slideView_->setGeometry(0, height() / 2, width(), 1);
}
