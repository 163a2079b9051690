/*
 * Draws one menu row and turns a click on it into a selection and a handler call. The child labels
 * and images let the mouse through, so the row itself gets hover, press and release; a left
 * release inside it leads to toggleAction. Editability gates both the highlight and the click.
 * Setters that change the content place the children again through placeLabels, while the size
 * rules come from PopMenuLayout.
 */
#include "controls/widgets/BasePopMenuCell.h"

#include <cmath>

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

#include "controls/rules/PopMenuLayout.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/QNamedImageView.h"

namespace {
// Row content, y-down from the row's top: the title line is centred in the first 35 points.
constexpr int kTitleTop = 8;
constexpr int kTitleHeight = 19;
constexpr int kSubTitleTop = 29;
constexpr int kCheckSize = 14;
constexpr int kMarkSize = 18;

void setTextColor(QLabel* label, const ThemeColor& color)
{
    // Works on a copy of the label's palette, so its other colour roles stay as they were.
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color.color());
    label->setPalette(p);
}
} // namespace

BasePopMenuCell* BasePopMenuCell::cell(QWidget* parent)
{
    return new BasePopMenuCell(parent);
}

BasePopMenuCell::BasePopMenuCell(QWidget* parent)
    : QWidget(parent),
      titleLbl_(new QLabel(this)),
      subTitleLbl_(new QLabel(this)),
      toggleIV_(new QNamedImageView(this)),
      markIV_(new QNamedImageView(this))
{
    hoverColor_ = DarkTheme::kRowHover.color();
    setAttribute(Qt::WA_Hover);
    titleLbl_->setFont(PopMenuLayout::titleFont());
    subTitleLbl_->setFont(PopMenuLayout::subTitleFont());
    subTitleLbl_->setWordWrap(true);
    subTitleLbl_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTextColor(titleLbl_, DarkTheme::kText);
    setTextColor(subTitleLbl_, DarkTheme::kSecondaryText);
    // Without this the children would be the mouse's targets instead of the row.
    for (QWidget* w : {static_cast<QWidget*>(titleLbl_), static_cast<QWidget*>(subTitleLbl_),
                       static_cast<QWidget*>(toggleIV_), static_cast<QWidget*>(markIV_)})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    subTitleLbl_->hide();
    toggleIV_->hide();
    markIV_->hide();
    markIV_->setScalesToFit(true);
    resize(200, static_cast<int>(PopMenuLayout::kRowHeight));
    placeLabels();
    // The press action of AccessibleControl sends a left press and release at the centre, so
    // keyboard use runs through the same mouse handlers as a click.
    AccessibleControl::markAsMenuItem(this);
}

QSizeF BasePopMenuCell::sizeForTitle(const QString& title, const QString& subTitle, bool needImage, double maxWidth)
{
    return PopMenuLayout::rowSize(title, subTitle, needImage, maxWidth);
}

QSizeF BasePopMenuCell::sizeForTitle(const QString& title)
{
    return sizeForTitle(title, QString(), false, PopMenuLayout::kDefaultBudget);
}

QSizeF BasePopMenuCell::sizeForTitle(const QString& title, bool needImage)
{
    return sizeForTitle(title, QString(), needImage, PopMenuLayout::kDefaultBudget);
}

QSizeF BasePopMenuCell::sizeForTitle(const QString& title, const QString& subTitle, bool needImage)
{
    return sizeForTitle(title, subTitle, needImage, PopMenuLayout::kDefaultBudget);
}

void BasePopMenuCell::setTitle(const QString& title)
{
    // A null string is stored as an empty one, so title() does not return null after this call.
    title_ = title.isNull() ? QStringLiteral("") : title;
    titleLbl_->setText(title_);
}

void BasePopMenuCell::setSubTitle(const QString& subTitle)
{
    subTitle_ = subTitle.isNull() ? QStringLiteral("") : subTitle;
    subTitleLbl_->setText(subTitle_);
    subTitleLbl_->setVisible(!subTitle_.isEmpty());
    // The height depends on the mark image and maxWidth_ as they are now, and neither of their
    // setters recomputes it. Set both before the second line.
    const double h = PopMenuLayout::rowHeight(subTitle_, !markImage_.isEmpty(), maxWidth_);
    resize(width(), static_cast<int>(std::lround(h)));
    // Needed besides resizeEvent, which does not come when the size stays the same and is put off
    // while the row is hidden.
    placeLabels();
}

void BasePopMenuCell::setMarkImage(const QString& name)
{
    markImage_ = name.isNull() ? QStringLiteral("") : name;
    markIV_->setImageName(markImage_);
    markIV_->setVisible(!markImage_.isEmpty());
    placeLabels();
}

void BasePopMenuCell::setSelected(bool selected)
{
    selected_ = selected;
    toggleIV_->setVisible(selected);
    // Only this row changes; clearing the selection of other rows is left to the caller.
    AccessibleControl::setSelected(this, selected);
}

void BasePopMenuCell::setEditEnable(bool enable)
{
    editEnable_ = enable;
    if (enable) {
        setGraphicsEffect(nullptr);
    } else {
        // The widget takes ownership of the effect and deletes the one it had, so disabling twice
        // leaves a single effect.
        auto* effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(0.6);
        setGraphicsEffect(effect);
        // A row disabled under the pointer would otherwise stay lit until the pointer left.
        // Enabling it again does not light it; the next enter event does.
        setHighlighted(false);
    }
}

void BasePopMenuCell::setToggleImage(const QString& name)
{
    toggleIV_->setImageName(name, QStringLiteral("pdf"));
}

void BasePopMenuCell::toggleAction()
{
    if (!editEnable_) return;
    // Selected before the handler runs, so the handler already sees selected() as true. Clicking a
    // selected row keeps it selected and calls the handler again.
    setSelected(true);
    if (hander_) hander_(this);
}

void BasePopMenuCell::setHoverColor(const QColor& color)
{
    hoverColor_ = color;
    if (highlighted_) update();
}

void BasePopMenuCell::placeLabels()
{
    const int x = markImage_.isEmpty() ? 28 : 50;
    // Both cases leave 17 points free at the right: at width 200 the labels span 28 to 183 without
    // a mark image and 50 to 183 with one. A row narrower than the margins gets zero-width labels.
    const int w = width() - (markImage_.isEmpty() ? 45 : 67);
    titleLbl_->setGeometry(x, kTitleTop, std::max(0, w), kTitleHeight);
    subTitleLbl_->setGeometry(x, kSubTitleTop, std::max(0, w), std::max(0, height() - kSubTitleTop - 3));
    // Centred on the title line with integer division: the check image lands at y 8 + 5 / 2 = 10,
    // the mark image at 8 + 1 / 2 = 8.
    toggleIV_->setGeometry(8, kTitleTop + (kTitleHeight - kCheckSize) / 2, kCheckSize, kCheckSize);
    markIV_->setGeometry(26, kTitleTop + (kTitleHeight - kMarkSize) / 2, kMarkSize, kMarkSize);
}

void BasePopMenuCell::setHighlighted(bool on)
{
    if (highlighted_ == on) return;
    highlighted_ = on;
    update();
}

void BasePopMenuCell::paintEvent(QPaintEvent*)
{
    if (!highlighted_) return;
    QPainter painter(this);
    // Child widgets are painted after their parent, so the labels and images stay on top of the
    // fill.
    painter.fillRect(rect(), hoverColor_);
}

void BasePopMenuCell::resizeEvent(QResizeEvent*)
{
    placeLabels();
}

void BasePopMenuCell::enterEvent(QEnterEvent*)
{
    setHighlighted(editEnable_);
}

void BasePopMenuCell::leaveEvent(QEvent*)
{
    setHighlighted(false);
}

void BasePopMenuCell::mousePressEvent(QMouseEvent* event)
{
    // Accepting keeps the press from going on to the parent and makes this row the receiver of the
    // matching release.
    event->accept();
}

void BasePopMenuCell::mouseReleaseEvent(QMouseEvent* event)
{
    // The release arrives here even when the pointer was dragged off the row, so the position
    // check lets the user cancel a click that way.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) toggleAction();
}
