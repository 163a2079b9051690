/*
 * Paints one selectable group row and reports clicks on it to a delegate. Selection, hover and
 * painting meet in one stored colour: setIsSelected and the pointer handlers choose it,
 * setBackground keeps it and asks for a repaint, and paintEvent lays it over the idle colour. A
 * click changes nothing in the row itself; it looks selected only once setIsSelected is called.
 */
#include "presets/VideoTypeItemView.h"
#include "controls/widgets/AccessibleControl.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/theme/DarkTheme.h"
#include "presets/ConfigContendLayout.h"
#include "presets/ConfigRowModel.h"

VideoTypeItemView::VideoTypeItemView(QWidget* parent) : QWidget(parent)
{
    typeField_ = new QLabel(this);
    // The label lies on top of the row, so mouse events must pass through it to reach
    // mouseReleaseEvent.
    typeField_->setAttribute(Qt::WA_TransparentForMouseEvents);
    typeField_->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }").arg(DarkTheme::kText.css()));
    AccessibleControl::markAsListItem(this, QString(), true);
    // Comes after the label is made, because it sets the label's font and text as well as the
    // first background.
    setIsSelected(false);
}

void VideoTypeItemView::setVideoType(const QString& videoType)
{
    videoType_ = videoType;
    typeField_->setText(videoType_);
}

void VideoTypeItemView::setIsSelected(bool selected)
{
    isSelected_ = selected;
    AccessibleControl::setSelected(this, selected);
    typeField_->setFont(TextMeasurer::font(selected ? QStringLiteral("Helvetica Bold") : QStringLiteral("Helvetica"), 14));
    typeField_->setText(videoType_);
    setBackground(ConfigRowModel::groupRowColor(selected, false));
}

void VideoTypeItemView::setBackground(const QColor& color)
{
    background_ = color;
    update();
}

void VideoTypeItemView::selectBtnClick()
{
    if (delegate_) delegate_->videoTypeItemDidSelected(this);
}

void VideoTypeItemView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The selected colour is translucent over the list's ground.
    painter.fillRect(rect(), ConfigRowModel::groupRowColor(false, false));
    painter.fillRect(rect(), background_);
}

void VideoTypeItemView::enterEvent(QEnterEvent*)
{
    if (!isSelected_) setBackground(ConfigRowModel::groupRowColor(false, true));
}

void VideoTypeItemView::leaveEvent(QEvent*)
{
    if (!isSelected_) setBackground(ConfigRowModel::groupRowColor(false, false));
}

void VideoTypeItemView::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must land inside the row, so dragging off before letting go cancels the click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) selectBtnClick();
}

void VideoTypeItemView::resizeEvent(QResizeEvent*)
{
    YUpGeometry::setFrame(*typeField_, ConfigContendLayout::groupRowLabel(width(), height()));
}
