/*
 * Draws a selectable row with an icon and a title, and turns a completed left click into a
 * delegate call. Both children let the mouse through, so the row itself sees the press and the
 * release wherever they land. Selecting changes the ground colour and repaints; the click path
 * leaves that state alone, so the delegate has to call setIsSelected() if the row should look
 * selected.
 */
#include "controls/widgets/INConfigPopView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "controls/rules/ConfigItemDelegate.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/QNamedImageView.h"

namespace {
constexpr int kInset = 12;
constexpr int kIconSide = 16;
constexpr int kIconGap = 8;
} // namespace

INConfigPopView::INConfigPopView(QWidget* parent) : QWidget(parent), background_(DarkTheme::kPopoverBackground.color())
{
    iconImageView_ = new QNamedImageView(this);
    iconImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    configTitleLbl_ = new QLabel(this);
    configTitleLbl_->setFont(TextMeasurer::systemFont(13));
    configTitleLbl_->setStyleSheet(QStringLiteral("color: %1;").arg(DarkTheme::kText.css()));
    configTitleLbl_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void INConfigPopView::setTitle(const QString& title)
{
    title_ = title;
    configTitleLbl_->setText(title);
}

void INConfigPopView::setImage(const QString& name)
{
    image_ = name;
    iconImageView_->setImageName(name);
}

void INConfigPopView::setIsSelected(bool selected)
{
    isSelected_ = selected;
    background_ = selected ? DarkTheme::kRowSelected.color() : DarkTheme::kPopoverBackground.color();
    update();
}

void INConfigPopView::selectAction()
{
    // The cast gives null both for a delegate that was destroyed, since QPointer clears itself,
    // and for an object that doesn't implement the interface; the click is then dropped.
    if (auto* d = dynamic_cast<ConfigItemDelegate*>(delegate_.data())) d->itemDidSelected(this);
}

QSize INConfigPopView::sizeHint() const
{
    return {180, kRowHeight};
}

void INConfigPopView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // An opaque base goes first so that a translucent row colour has something to blend with.
    painter.fillRect(rect(), DarkTheme::kPopoverBackground.color());
    painter.fillRect(rect(), background_);
}

void INConfigPopView::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
}

void INConfigPopView::mouseReleaseEvent(QMouseEvent* event)
{
    // A click needs a left press and a left release inside the row; dragging out before letting go
    // cancels it.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click) selectAction();
}

void INConfigPopView::resizeEvent(QResizeEvent*)
{
    iconImageView_->setGeometry(kInset, (height() - kIconSide) / 2, kIconSide, kIconSide);
    // The title starts at 12 + 16 + 8 = 36; in a row 180 wide it gets 180 - 36 - 12 = 132. The
    // max() keeps a very narrow row from giving a negative width.
    const int x = kInset + kIconSide + kIconGap;
    configTitleLbl_->setGeometry(x, 0, std::max(0, width() - x - kInset), height());
}
