/*
 * Draws a text row whose ground colour is shared by selection and hover: both write the same field
 * through setBackground(), so the latest call wins. The selected flag is stored apart from the
 * colour and isn't consulted when painting. A left press and release inside the row reach the
 * delegate through selectAction().
 */
#include "controls/widgets/INPopItem.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "controls/rules/SelectItemDelegate.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/theme/DarkTheme.h"

namespace {
constexpr int kTextInset = 12;
}

INPopItem::INPopItem(QWidget* parent) : QWidget(parent), background_(DarkTheme::kPopoverBackground.color())
{
    itemLbl_ = new QLabel(this);
    itemLbl_->setFont(TextMeasurer::systemFont(13));
    itemLbl_->setStyleSheet(QStringLiteral("color: %1;").arg(DarkTheme::kText.css()));
    itemLbl_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void INPopItem::setTitle(const QString& title)
{
    title_ = title;
    itemLbl_->setText(title);
}

void INPopItem::setIsSelected(bool selected)
{
    isSelected_ = selected;
    setBackground(selected ? DarkTheme::kRowSelected.color() : DarkTheme::kPopoverBackground.color());
}

// The common path for colour changes after construction; update() schedules the repaint, so
// several changes in a row may be painted once.
void INPopItem::setBackground(const QColor& color)
{
    background_ = color;
    update();
}

void INPopItem::selectAction()
{
    // A destroyed delegate reads as null through QPointer, and one without the interface fails the
    // cast; either way nothing is called.
    if (auto* d = dynamic_cast<SelectItemDelegate*>(delegate_.data())) d->itemDidSelected(this);
}

QSize INPopItem::sizeHint() const
{
    return {160, kRowHeight};
}

void INPopItem::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The selected colour is translucent: it lies over the popover's own ground.
    painter.fillRect(rect(), DarkTheme::kPopoverBackground.color());
    painter.fillRect(rect(), background_);
}

void INPopItem::enterEvent(QEnterEvent*)
{
    // Changes the colour alone; isSelected() keeps its value while the pointer is over the row.
    setBackground(DarkTheme::kRowHover.color());
}

void INPopItem::leaveEvent(QEvent*)
{
    setBackground(DarkTheme::kPopoverBackground.color());
}

void INPopItem::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
}

void INPopItem::mouseReleaseEvent(QMouseEvent* event)
{
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    // Cleared before the delegate runs, so the press is already finished if the callback comes
    // back to this row.
    pressed_ = false;
    if (click) selectAction();
}

void INPopItem::resizeEvent(QResizeEvent*)
{
    // The inset applies on both sides: 160 wide leaves 160 - 24 = 136 for the text.
    itemLbl_->setGeometry(kTextInset, 0, std::max(0, width() - 2 * kTextInset), height());
}
