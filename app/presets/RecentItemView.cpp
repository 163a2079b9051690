/*
 * Draws one recent setting as four labels on a plain background and reports clicks to its
 * delegate. setVideoParams fills the labels from the record, resizeEvent places them, and
 * paintEvent fills the row with background_, which the pointer and selection handlers change
 * through setBackground. Both reports to the delegate come last in their handlers, because the
 * delegate may rebuild the list and so remove the row.
 */
#include "presets/RecentItemView.h"
#include "controls/widgets/AccessibleControl.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include "controls/rules/TextMeasurer.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/theme/ControlImages.h"
#include "controls/theme/DarkTheme.h"
#include "presets/ConfigContendLayout.h"
#include "presets/ConfigRowLabel.h"
#include "presets/ConfigRowModel.h"
#include "tasks/VideoParams.h"

RecentItemView::RecentItemView(QWidget* parent) : QWidget(parent)
{
    // Without tracking, mouseMoveEvent would come only while a mouse button is held down.
    setMouseTracking(true);
    nameField_ = presets_detail::makeRowLabel(this, 14, DarkTheme::kText);
    qualityField_ = presets_detail::makeRowLabel(this, 12, DarkTheme::kSecondaryText);
    kbpsField_ = presets_detail::makeRowLabel(this, 12, DarkTheme::kSecondaryText);
    stereoField_ = presets_detail::makeRowLabel(this, 12, DarkTheme::kSecondaryText);
    removeBtn_ = new QToolButton(this);
    removeBtn_->setAutoRaise(true);
    removeBtn_->setFocusPolicy(Qt::NoFocus);
    removeBtn_->setIcon(ControlImages::icon(QStringLiteral("convert_ic_delete")));
    removeBtn_->setIconSize(QSize(16, 16));
    removeBtn_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0px; }"));
    removeBtn_->hide();
    connect(removeBtn_, &QToolButton::clicked, this, [this] { removeBtnClick(); });
    removeBtn_->setAccessibleName(app_detail::localizedString("Remove"));
    AccessibleControl::markAsListItem(this, QString(), true);
    AccessibleControl::setCaption(this, nameField_);
    setIsSelected(false);
}

void RecentItemView::setVideoParams(std::shared_ptr<VideoParams> params)
{
    videoParams_ = std::move(params);
    // A null record is stored too, and the labels then go on showing their earlier texts.
    if (!videoParams_) return;
    const ConfigRowModel::RecentTexts t = ConfigRowModel::recentTexts(*videoParams_);
    nameField_->setText(t.name);
    qualityField_->setText(t.quality);
    kbpsField_->setText(t.kbps);
    stereoField_->setText(t.stereo);
}

void RecentItemView::setIsSelected(bool selected)
{
    isSelected_ = selected;
    AccessibleControl::setSelected(this, selected);
    // Selecting leaves the colour as it is; enterEvent and leaveEvent do not change it either
    // while the row is selected.
    if (!selected) setBackground(ConfigRowModel::recentRowColor(false));
}

void RecentItemView::setBackground(const QColor& color)
{
    background_ = color;
    update();
}

void RecentItemView::removeBtnClick()
{
    // The delegate may rebuild the list, which takes this row away: nothing of the row is used after it.
    setBackground(ConfigRowModel::recentRowColor(false));
    removeBtn_->hide();
    if (delegate_) delegate_->recentItemViewDidDelete(this);
}

void RecentItemView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), background_);
}

void RecentItemView::enterEvent(QEnterEvent*)
{
    removeBtn_->show();
    if (!isSelected_) setBackground(ConfigRowModel::recentRowColor(true));
}

void RecentItemView::mouseMoveEvent(QMouseEvent* event)
{
    // Brings the button back after a click on the row has hidden it: the pointer is still inside
    // then, so no new enterEvent comes.
    removeBtn_->show();
    QWidget::mouseMoveEvent(event);
}

void RecentItemView::leaveEvent(QEvent*)
{
    if (!isSelected_) setBackground(ConfigRowModel::recentRowColor(false));
    removeBtn_->hide();
}

void RecentItemView::mouseReleaseEvent(QMouseEvent* event)
{
    // A release outside the row, as after dragging away, chooses nothing. A left click on the
    // delete button is taken by that button and does not arrive here.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    removeBtn_->hide();
    if (delegate_) delegate_->recentItemViewDidSelect(this);
}

void RecentItemView::resizeEvent(QResizeEvent*)
{
    const ConfigContendLayout::RecentRow l = ConfigContendLayout::recentRow(width(), height());
    YUpGeometry::setFrame(*nameField_, l.nameField);
    YUpGeometry::setFrame(*qualityField_, l.qualityField);
    YUpGeometry::setFrame(*kbpsField_, l.kbpsField);
    YUpGeometry::setFrame(*stereoField_, l.StereoField);
    YUpGeometry::setFrame(*removeBtn_, l.removeBtn);
}
