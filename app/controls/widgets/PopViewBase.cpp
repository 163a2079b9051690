/*
 * Draws a combo-box-like field and drives the menu it opens. The string lists and the selected
 * index are the field's state; setIndexOfSelected turns them into a title and a fresh list of menu
 * entries, so each change to a list passes through it. A click runs itemAction, which opens the
 * menu, and menuPicked reads the choice back from the menu's check mark. menuClosed undoes the
 * opened look, whatever closed the menu.
 */
#include "controls/widgets/PopViewBase.h"

#include <algorithm>

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/PopMenuBase.h"
#include "controls/widgets/QNamedImageView.h"

namespace {

constexpr double kPopViewCornerRadius = 4;
const QString kPopViewArrow = QStringLiteral("pop_ic_arrow_down");

// The field's box: a filled rounded rectangle with an optional border.
class PopViewBox : public QWidget {
public:
    using QWidget::QWidget;
    QColor fill;
    QColor border;
    int borderWidth = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half the border's width, so a border of 2 is drawn on a path 1 pixel in and stays inside
        // the widget.
        const double inset = borderWidth / 2.0;
        p.setPen(borderWidth > 0 && border.isValid() ? QPen(border, borderWidth) : QPen(Qt::NoPen));
        p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kPopViewCornerRadius,
                          kPopViewCornerRadius);
    }
};

// The unchecked cast is valid only for contentView_, which the constructor creates as a
// PopViewBox.
PopViewBox* box(QWidget* view)
{
    return static_cast<PopViewBox*>(view);
}

// An index past the end gives a null string instead of an out-of-range access.
QString textAt(const QStringList& list, quint64 index)
{
    return index < static_cast<quint64>(list.size()) ? list.at(static_cast<qsizetype>(index)) : QString();
}

} // namespace

PopViewBase::PopViewBase(QWidget* parent, const QColor& fill, const QColor& border)
    : QWidget(parent),
      borderColor_(border),
      contentView_(new PopViewBox(this)),
      selectIV_(new QNamedImageView(kPopViewArrow, contentView_)),
      titleLbl_(new QLabel(contentView_)),
      btn_(new QPushButton(contentView_))
{
    box(contentView_)->fill = fill;
    box(contentView_)->border = border;
    // The label and the arrow let the pointer through, so a click on them still reaches the button
    // that spans the box.
    titleLbl_->setAttribute(Qt::WA_TransparentForMouseEvents);
    selectIV_->setAttribute(Qt::WA_TransparentForMouseEvents);
    btn_->setFlat(true);
    // Reached with Tab and opened with Space or Return; read as a combo box showing the title's choice.
    AccessibleControl::markAsComboBox(btn_, QString(), titleLbl_);
    btn_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(btn_, &QPushButton::clicked, this, [this] { itemAction(); });
    contentView_->setGeometry(rect());
    updateButton();
}

PopViewBase::~PopViewBase() = default;

PopMenuBase* PopViewBase::menu() const
{
    return menu_;
}

PopViewBase* PopViewBase::openField()
{
    PopMenuBase* shown = PopMenuBase::shownMenu();
    if (!shown) return nullptr;
    // A menu's Qt parent is its owner, which need not be a field; the comparison with menu_ also
    // rules out a menu that a field owns but does not use as its own.
    auto* field = dynamic_cast<PopViewBase*>(shown->parentWidget());
    return field && field->menu_ == shown ? field : nullptr;
}

void PopViewBase::setItems(const QStringList& items)
{
    items_ = items;
    layoutTitle();
    // A new list starts at the first item again; the earlier selection is not carried over.
    setIndexOfSelected(0);
    updateButton();
}

void PopViewBase::setSubItems(const QStringList& subItems)
{
    subItems_ = subItems;
    // Selects the same index again just to rebuild the menu entries with the new second lines.
    setIndexOfSelected(indexOfSelected_);
}

void PopViewBase::setImages(const QStringList& images)
{
    images_ = images;
    setIndexOfSelected(indexOfSelected_);
}

void PopViewBase::setIndexOfSelected(quint64 index)
{
    // With no items there is nothing to check the index against, so it is stored as given, and the
    // placeholder takes the title's place.
    if (items_.isEmpty()) {
        indexOfSelected_ = index;
        showTitle(placeHoldString_.isNull() ? QStringLiteral("") : placeHoldString_);
        return;
    }
    // The stored index is the one selectableIndex returns, so the title and the check mark follow
    // that and not the argument.
    indexOfSelected_ = selectableIndex(index);
    showTitle(textAt(items_, indexOfSelected_));
    // The menu is created on the first selection with items and reused afterwards.
    if (!menu_) menu_ = makeMenu();
    MenuList entries;
    // The other lists may be shorter than items_: value(k) gives an empty string past their end,
    // so with 3 items and 1 second line the last two rows have none.
    for (qsizetype k = 0; k < items_.size(); ++k)
        entries.append(itemFor(items_.at(k), subItems_.value(k), static_cast<quint64>(k) == indexOfSelected_, images_.value(k)));
    // The width limit goes in before the entries because PopMenu lays out its rows within
    // setItems.
    menu_->setMaxWidth(maxWidth_);
    prepareMenu(*menu_);
    menu_->setItems(entries);
}

void PopViewBase::itemAction()
{
    // A second click while the menu is open closes it; an empty field never opens one.
    if (!menu_ || menu_->isVisible() || items_.isEmpty()) {
        if (menu_) menu_->setIsVisible(false);
        return;
    }
    // Showing the menu hides the one another field (or anyone) has open.
    menu_->setEditEnable(editEnable_);
    menu_->setNeedCover(needCover_);
    menu_->showInView(this);
    setArrowAlpha(0.5);
    AccessibleControl::setExpanded(btn_, true);
    // The handler gets 0 on opening and 1 on closing.
    if (disappearHandler_) disappearHandler_(0);
}

void PopViewBase::reset()
{
    if (menu_) menu_->setIsVisible(false);
}

void PopViewBase::menuPicked()
{
    if (!menu_) return;
    // The choice survives hiding because it is kept in the item dictionaries. It is read before
    // setIndexOfSelected replaces the entries: picking the third row gives index 2, and the
    // handler then receives the index as finally stored.
    menu_->setIsVisible(false);
    setIndexOfSelected(menu_->indexOfSelectedForGroup(0));
    if (hander_) hander_(indexOfSelected_);
}

void PopViewBase::menuClosed()
{
    setArrowAlpha(1.0);
    AccessibleControl::setExpanded(btn_, false);
    if (disappearHandler_) disappearHandler_(1);
}

void PopViewBase::showTitle(const QString& title)
{
    titleLbl_->setText(title);
}

void PopViewBase::setEditEnable(bool enable)
{
    editEnable_ = enable;
    if (menu_) menu_->setEditEnable(enable);
}

void PopViewBase::setBoardColor(const QColor& color)
{
    boardColor_ = color;
    box(contentView_)->fill = color;
    contentView_->update();
}

void PopViewBase::setLayerBoardColor(const QColor& color)
{
    layerBoardColor_ = color;
    // Writes the same box border as setBorderColor, so whichever is called later decides the
    // colour.
    box(contentView_)->border = color;
    contentView_->update();
}

void PopViewBase::setBorderColor(const QColor& color)
{
    borderColor_ = color;
    box(contentView_)->border = color;
    contentView_->update();
}

void PopViewBase::setBorderWidth(qint8 width)
{
    borderWidth_ = width;
    // Negative widths count as no border: -1 is drawn as 0, though borderWidth_ keeps the value
    // given.
    box(contentView_)->borderWidth = std::max<int>(0, width);
    contentView_->update();
}

void PopViewBase::setBtnImage(const QString& name)
{
    btnImage_ = name;
    selectIV_->setImageName(name);
}

void PopViewBase::updateButton()
{
    // A disabled field disables its button with it (Qt's own rule); an empty one disables the button itself.
    btn_->setEnabled(!items_.isEmpty());
}

void PopViewBase::setArrowAlpha(double alpha)
{
    arrowAlpha_ = alpha;
    if (alpha >= 1.0) {
        // Removing the effect draws the arrow at full strength again; Qt deletes the old effect,
        // here and when a new one replaces it.
        selectIV_->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(selectIV_);
    effect->setOpacity(alpha);
    selectIV_->setGraphicsEffect(effect);
}

void PopViewBase::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        updateButton();
        enabledChanged();
    }
    QWidget::changeEvent(event);
}

void PopViewBase::resizeEvent(QResizeEvent*)
{
    // The box is resized first because the button takes its size from it; the title is laid out
    // last, against the final sizes.
    contentView_->setGeometry(rect());
    btn_->setGeometry(contentView_->rect());
    layoutTitle();
}
