/*
 * A drop-down field: a painted box with a title, an arrow and a transparent button that opens a
 * PopMenu. The item list drives the rest, since its size decides the title's frame and alignment,
 * the arrow's visibility and whether the button works. Changes to items, sub-items or images go
 * through setIndexOfSelected, which rebuilds the menu's list. A pick comes back through menuPicked
 * and a close through menuClosed. One reference shared by all fields names the open one, so that
 * opening another closes it.
 */
#include "controls/BasePopView.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include "controls/DarkTheme.h"
#include "controls/PopMenu.h"
#include "controls/QNamedImageView.h"
#include "controls/SafeCollections.h"
#include "controls/TextMeasurer.h"
#include "controls/YUpGeometry.h"

namespace {

constexpr char kArrowImage[] = "pop_ic_arrow_down";
constexpr int kArrowSize = 10;

// A QPointer, so it turns null if the field is destroyed while its menu is open.
QPointer<BasePopView>& openFieldRef()
{
    static QPointer<BasePopView> field; // main thread
    return field;
}

// The field's box: a filled rounded rectangle with an optional border, as the field's colours say.
class PopViewBox : public QWidget {
public:
    using QWidget::QWidget;
    QColor fill = DarkTheme::kDropDownBox.color();
    QColor border = DarkTheme::kDropDownBorder.color();
    int borderWidth = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The pen is centred on the outline, so the rectangle shrinks by half its width to keep
        // the stroke inside the widget: a border of 2 moves each side in by 1.
        const double inset = borderWidth / 2.0;
        p.setPen(borderWidth > 0 ? QPen(border, borderWidth) : QPen(Qt::NoPen));
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 4, 4);
    }
};

// The cast holds for contentView_, which loadViews creates as a PopViewBox.
PopViewBox* box(QWidget* view)
{
    return static_cast<PopViewBox*>(view);
}

} // namespace

BasePopView::BasePopView(QWidget* parent) : QWidget(parent)
{
    loadViews();
}

BasePopView::~BasePopView()
{
    if (openFieldRef() == this) openFieldRef() = nullptr;
}

void BasePopView::loadViews()
{
    // The views are built once; a further call changes nothing.
    if (contentView_) return;
    contentView_ = new PopViewBox(this);
    titleLbl_ = new QLabel(contentView_);
    titleLbl_->setFont(TextMeasurer::systemFont(DarkTheme::kSystemFontPoints));
    QPalette p = titleLbl_->palette();
    p.setColor(QPalette::WindowText, DarkTheme::kText.color());
    titleLbl_->setPalette(p);
    titleLbl_->setAttribute(Qt::WA_TransparentForMouseEvents);
    selectIV_ = new QNamedImageView(QString::fromLatin1(kArrowImage), contentView_);
    selectIV_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Created last, so it lies above the title and the arrow and takes the clicks over the whole
    // field.
    btn_ = new QPushButton(contentView_);
    btn_->setFlat(true);
    btn_->setFocusPolicy(Qt::NoFocus);
    btn_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; }"));
    connect(btn_, &QPushButton::clicked, this, [this] { itemAction(); });

    editEnable_ = true;
    borderWidth_ = 0;
    borderColor_ = DarkTheme::kDropDownBorder.color();
    // -1 leaves the choice to titleAlignment, which goes by the number of items.
    alignment_ = -1;
    maxWidth_ = 400;
    contentView_->setGeometry(rect());
    updateButton();
    layoutTitle();
}

// For a field of 100 by 30 the frame starts at 5, 2.5 and is 25 high. It is 90 wide with one item
// and 81 with two or more, when the arrow shows.
QRectF BasePopView::titleFrame(const QSizeF& size, qsizetype count)
{
    return {5, (size.height() - 25) / 2, size.width() - (count < 2 ? 10 : 19), 25};
}

Qt::Alignment BasePopView::titleAlignment(qint64 alignment, qsizetype count)
{
    // A field without a choice (0 or 1 items) is centred, one with a choice is left-aligned. An
    // explicit alignment skips this, and 0 or an unlisted value ends up left.
    if (alignment == -1) alignment = count < 2 ? 2 : 0;
    switch (alignment) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    case 3: return Qt::AlignJustify | Qt::AlignVCenter;
    case 4: return Qt::AlignLeading | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

void BasePopView::layoutTitle()
{
    const QSizeF s(size());
    const QRectF frame = YUpGeometry::flipRect(titleFrame(s, items_.size()), s.height());
    titleLbl_->setGeometry(YUpGeometry::toQtRect(frame));
    titleLbl_->setAlignment(titleAlignment(alignment_, items_.size()));
    // The arrow keeps 7 pixels from the right edge (17 less its size of 10) and shows only when
    // there is something to choose from.
    selectIV_->setGeometry(width() - 17, (height() - kArrowSize) / 2, kArrowSize, kArrowSize);
    selectIV_->setVisible(items_.size() >= 2);
}

void BasePopView::setItems(const QStringList& items)
{
    items_ = items;
    // The layout depends on the item count, so it is redone with each new list. The selection then
    // goes back to the first item.
    layoutTitle();
    setIndexOfSelected(0);
    updateButton();
}

// Shows the item at the index and rebuilds the menu's list to match. It does not call hander_, so
// setting the index from code is not reported as a pick.
void BasePopView::setIndexOfSelected(quint64 index)
{
    indexOfSelected_ = index;
    // The menu keeps its former list here; itemAction checks for empty items and so does not open
    // it.
    if (items_.isEmpty()) {
        titleLbl_->setText(placeHoldString_.isNull() ? QStringLiteral("") : placeHoldString_);
        return;
    }
    titleLbl_->setText(SafeCollections::objectAtIndex(items_, index));
    // Made on the first non-empty list, which is why the other methods check popMenu_ for null.
    if (!popMenu_) {
        popMenu_ = PopMenu::menu(this);
        popMenu_->setComplention([this](PopMenu*, qint64, const QString&) { menuPicked(); });
        popMenu_->setHiddenHander([this](PopMenu*) { menuClosed(); });
    }
    MenuList list;
    for (qsizetype i = 0; i < items_.size(); ++i) {
        list.append(PopMenu::itemForTitle(items_.at(i), SafeCollections::objectAtIndex(subItems_, i),
                                          static_cast<quint64>(i) == index, SafeCollections::objectAtIndex(images_, i)));
    }
    popMenu_->setMaxWidth(maxWidth_);
    popMenu_->setItems(list);
}

void BasePopView::setSubItems(const QStringList& subItems)
{
    subItems_ = subItems;
    // Selecting the current index again rebuilds the menu with the new sub-items and leaves the
    // selection as it was.
    setIndexOfSelected(indexOfSelected_);
}

void BasePopView::setImages(const QStringList& images)
{
    images_ = images;
    setIndexOfSelected(indexOfSelected_);
}

void BasePopView::setEditEnable(bool enable)
{
    editEnable_ = enable;
    if (popMenu_) popMenu_->setEditEnable(enable);
}

void BasePopView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) updateButton();
    QWidget::changeEvent(event);
}

void BasePopView::updateButton()
{
    // A disabled field disables its button with it; an empty one disables the button itself.
    btn_->setEnabled(!items_.isEmpty());
}

void BasePopView::setBoardColor(const QColor& color)
{
    boardColor_ = color;
    box(contentView_)->fill = color;
    contentView_->update();
}

void BasePopView::setLayerBoardColor(const QColor& color)
{
    layerBoardColor_ = color;
    box(contentView_)->border = color;
    contentView_->update();
}

void BasePopView::setBorderColor(const QColor& color)
{
    borderColor_ = color;
    // The box has one border colour, shared with setLayerBoardColor, so the later call wins.
    box(contentView_)->border = color;
    contentView_->update();
}

void BasePopView::setBorderWidth(qint8 width)
{
    borderWidth_ = width;
    // A negative width is drawn as no border, while borderWidth_ keeps the value given.
    box(contentView_)->borderWidth = std::max<int>(0, width);
    contentView_->update();
}

void BasePopView::setBtnImage(const QString& name)
{
    btnImage_ = name;
    selectIV_->setImageName(name);
}

// Changes the shown text only. The items and the index stay, and the next setIndexOfSelected
// overwrites it.
void BasePopView::reloadWithTitle(const QString& title)
{
    titleLbl_->setText(title);
}

void BasePopView::reset()
{
    if (popMenu_) popMenu_->setIsVisible(false);
    if (openFieldRef() == this) openFieldRef() = nullptr;
}

// A click toggles the menu: it opens when hidden and there are items, otherwise it closes.
void BasePopView::itemAction()
{
    if (popMenu_ && !popMenu_->isVisible() && !items_.isEmpty()) {
        if (BasePopView* previous = openFieldRef(); previous && previous->popMenu_)
            previous->popMenu_->setIsVisible(false);
        popMenu_->setEditEnable(editEnable_);
        popMenu_->setNeedCover(needCover_);
        popMenu_->showInView(this);
        setArrowAlpha(0.5);
        // Set after the previous menu was hidden. That field's menuClosed clears the reference
        // only while it still names that field, so it cannot wipe this one.
        openFieldRef() = this;
        // The handler gets 0 when the menu opens and 1 from menuClosed.
        if (disapperHanlde_) disapperHanlde_(0);
        return;
    }
    if (popMenu_) popMenu_->setIsVisible(false);
    if (openFieldRef() == this) openFieldRef() = nullptr;
}

void BasePopView::setArrowAlpha(double alpha)
{
    arrowAlpha_ = alpha;
    if (alpha >= 1.0) {
        // Full opacity needs no effect, so it is removed. Qt deletes the effect that is replaced,
        // here and below.
        selectIV_->setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = new QGraphicsOpacityEffect(selectIV_);
    effect->setOpacity(alpha);
    selectIV_->setGraphicsEffect(effect);
}

BasePopView* BasePopView::openField()
{
    return openFieldRef();
}

// The picked index is read from the menu before its list is rebuilt, and hander_ runs last, when
// the field already shows the new title.
void BasePopView::menuPicked()
{
    popMenu_->setIsVisible(false);
    setIndexOfSelected(popMenu_->indexOfSelectedForGroup(0));
    if (hander_) hander_(indexOfSelected_);
}

void BasePopView::menuClosed()
{
    if (openFieldRef() == this) openFieldRef() = nullptr;
    setArrowAlpha(1.0);
    if (disapperHanlde_) disapperHanlde_(1);
}

void BasePopView::resizeEvent(QResizeEvent*)
{
    contentView_->setGeometry(rect());
    // The button follows the content view's size, so the content view is resized first.
    btn_->setGeometry(contentView_->rect());
    layoutTitle();
}
