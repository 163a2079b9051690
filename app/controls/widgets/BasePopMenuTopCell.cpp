/*
 * Builds a menu group's header row from a small grey title and a one-pixel line at its top edge.
 * The width functions are static, so a menu can size itself before a row exists, while the setters
 * change the live row and resizeEvent() places both children.
 */
#include "controls/widgets/BasePopMenuTopCell.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>

#include "controls/rules/PopMenuLayout.h"
#include "controls/theme/DarkTheme.h"

BasePopMenuTopCell* BasePopMenuTopCell::cell(QWidget* parent)
{
    return new BasePopMenuTopCell(parent);
}

BasePopMenuTopCell::BasePopMenuTopCell(QWidget* parent)
    : QWidget(parent), titleLbl_(new QLabel(this)), singleLine_(new QWidget(this))
{
    titleLbl_->setFont(PopMenuLayout::subTitleFont());
    QPalette p = titleLbl_->palette();
    p.setColor(QPalette::WindowText, DarkTheme::kSecondaryText.color());
    titleLbl_->setPalette(p);
    // The label ignores the mouse, so events over the title reach the row itself.
    titleLbl_->setAttribute(Qt::WA_TransparentForMouseEvents);
    singleLine_->setAttribute(Qt::WA_StyledBackground);
    singleLine_->setStyleSheet(QStringLiteral("background-color: rgba(0, 0, 0, 0.87);"));
    resize(200, static_cast<int>(PopMenuLayout::kHeaderHeight));
}

float BasePopMenuTopCell::widthForTitle(const QString& title, float maxWidth)
{
    return static_cast<float>(PopMenuLayout::headerWidth(title, maxWidth));
}

float BasePopMenuTopCell::widthForTitle(const QString& title)
{
    return widthForTitle(title, static_cast<float>(PopMenuLayout::kDefaultBudget));
}

void BasePopMenuTopCell::setTitle(const QString& title)
{
    // A null title is stored as an empty, non-null string, so title() never returns null.
    title_ = title.isNull() ? QStringLiteral("") : title;
    titleLbl_->setText(title_);
}

void BasePopMenuTopCell::setDisableSepLine(bool disable)
{
    disableSepLine_ = disable;
    singleLine_->setVisible(!disable);
}

void BasePopMenuTopCell::setEditEnable(bool enable)
{
    editEnable_ = enable;
    if (enable) {
        // The widget owns its effect: installing another one, or null, deletes the one before, so
        // repeated calls leave no effects behind.
        setGraphicsEffect(nullptr);
    } else {
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.6);
        setGraphicsEffect(effect);
    }
}

void BasePopMenuTopCell::resizeEvent(QResizeEvent*)
{
    // The clamps stop a narrow row from giving negative widths. At width 200 the line runs from 10
    // for 180 pixels.
    singleLine_->setGeometry(10, 0, std::max(0, width() - 20), 1);
    titleLbl_->setGeometry(17, 1, std::max(0, width() - 22), height() - 1);
}
