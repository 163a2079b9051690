/*
 * Turns a list of item and group dictionaries into measured rows and places them beside an anchor
 * on the y-up desktop. setItems() flattens the list, measures it into showWidth_ and showHeight_
 * and builds the row widgets, so it has to run before showInView(), which sizes the window from
 * those two numbers. Row numbers index both showItems_ and showViews_, which are rebuilt together.
 * A click reaches rowPicked(), which moves the check within that row's list and then calls the
 * completion.
 */
#include "app/editor/pop/QVPopMenu.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "controls/rules/YUpGeometry.h"
#include "controls/widgets/BasePopMenuCell.h"
#include "controls/widgets/BasePopMenuTopCell.h"
#include "controls/widgets/PopMenu.h"

namespace {

const QColor kHoverColor(QStringLiteral("#C04CF8"));
const QColor kRestingGround(47, 47, 47);
const QColor kShownGround(QStringLiteral("#3F3D47"));
const QString kCheckImage = QStringLiteral("edit_ic_right_white1");

bool contains(const MenuList& list, const MenuDictionary& entry)
{
    return std::any_of(list.begin(), list.end(), [&](const MenuDictionary& e) { return PopMenuKeys::entriesEqual(e, entry); });
}

MenuDictionary enabledItem(MenuDictionary item, bool enabled)
{
    item->insert(QLatin1String(kMenuItemEnabledKey), enabled);
    return item;
}

} // namespace

QVPopMenu* QVPopMenu::menu(QWidget* owner)
{
    auto* m = new QVPopMenu(owner);
    m->setIsVisible(false);
    return m;
}

QVPopMenu* QVPopMenu::popMenuInView(QWidget* anchor, const MenuList& items, Completion complention)
{
    QVPopMenu* m = menu(anchor);
    m->setItems(items);
    m->setComplention(std::move(complention));
    m->showInView(anchor);
    return m;
}

QVPopMenu* QVPopMenu::shownMenu()
{
    return dynamic_cast<QVPopMenu*>(PopMenuBase::shownMenu());
}

MenuDictionary QVPopMenu::itemForTitle(const QString& title, bool check)
{
    return enabledItem(PopMenu::itemForTitle(title, check), true);
}

MenuDictionary QVPopMenu::itemForTitle(const QString& title, bool check, const QString& image)
{
    return enabledItem(PopMenu::itemForTitle(title, check, image), true);
}

MenuDictionary QVPopMenu::itemForTitle(const QString& title, const QString& subTitle, bool check)
{
    return enabledItem(PopMenu::itemForTitle(title, subTitle, check), true);
}

MenuDictionary QVPopMenu::itemForTitle(const QString& title, const QString& subTitle, bool check, const QString& image)
{
    return enabledItem(PopMenu::itemForTitle(title, subTitle, check, image), true);
}

MenuDictionary QVPopMenu::itemForTitle(const QString& title, const QString& subTitle, bool check, bool enabled,
                                       const QString& image)
{
    return enabledItem(PopMenu::itemForTitle(title, subTitle, check, image), enabled);
}

MenuDictionary QVPopMenu::groupForGroupTitle(const QString& title, const MenuList& items)
{
    return PopMenu::groupForGroupTitle(title, items);
}

MenuDictionary QVPopMenu::groupForGroupTitle(const QString& title, const MenuList& items, const QString& btnImage)
{
    MenuDictionary group = PopMenu::groupForGroupTitle(title, items);
    // A null image leaves the key out, while an empty but non-null one is stored.
    if (!btnImage.isNull()) group->insert(QLatin1String(kMenuGroupBtnImageKey), btnImage);
    return group;
}

QVPopMenu::QVPopMenu(QWidget* owner) : PopMenuBase(owner, kRestingGround, kShownGround)
{
    // Set before any row is measured, since sizeForItem() and setItems() both read it.
    maxWidth_ = 400;
    resize(0, static_cast<int>(kContentRoom));
}

QSizeF QVPopMenu::sizeForItem(const MenuDictionary& entry) const
{
    if (PopMenuKeys::isGroup(entry))
        return {BasePopMenuTopCell::widthForTitle(PopMenuKeys::text(entry, kMenuGroupTitleKey), maxWidth_) + kRowWidthRoom,
                kFirstHeaderHeight};
    const QSizeF size = BasePopMenuCell::sizeForTitle(PopMenuKeys::text(entry, kMenuItemTitleKey),
                                                      PopMenuKeys::text(entry, kMenuItemSubTitleKey),
                                                      !PopMenuKeys::text(entry, kMenuItemImageKey).isEmpty(), maxWidth_);
    return {size.width() + kRowWidthRoom, size.height()};
}

double QVPopMenu::heightOfRow(qsizetype row) const
{
    if (row < 0 || row >= showItems_.size()) return 0;
    const MenuDictionary& entry = showItems_.at(row);
    const double h = sizeForItem(entry).height();
    // A header at row 0 keeps 34; one further down gets 34 - (34 - 30) = 30. Items keep their
    // measured height at any row.
    return PopMenuKeys::isGroup(entry) && row != 0 ? h - (kFirstHeaderHeight - kHeaderHeight) : h;
}

void QVPopMenu::setItems(const MenuList& items)
{
    items_ = items;
    MenuList rows;
    // The list [A, G with B and C] becomes rows A, G, B, C, numbered 0 to 3. Only one level of
    // groups is opened.
    for (const MenuDictionary& entry : items_) {
        rows.append(entry);
        if (PopMenuKeys::isGroup(entry)) rows.append(PopMenuKeys::subItems(entry));
    }
    showItems_ = rows;
    float width = 0;
    float height = static_cast<float>(kContentRoom);
    for (qsizetype row = 0; row < showItems_.size(); ++row) {
        width = std::max(width, static_cast<float>(sizeForItem(showItems_.at(row)).width()));
        height += static_cast<float>(heightOfRow(row));
    }
    showWidth_ = std::min(width, maxWidth_);
    // The cap limits the window and not the rows: layoutRows() still gives the content view its
    // full height. Rows adding up to 500 make 511, which a cap of 400 cuts to 400. A later
    // setMaxHeight() takes effect at the next setItems().
    showHeight_ = std::min(height, maxHeight_);
    buildRows();
    // The new size may no longer fit on the same side of the anchor, so a visible menu is placed
    // afresh.
    if (isVisible() && parentView_) {
        showInView(parentView_);
    } else {
        resize(static_cast<int>(std::ceil(showWidth_)), static_cast<int>(std::ceil(showHeight_)));
        // Called directly because Qt sends no resize event when the size is unchanged, and the
        // rows are new widgets.
        layoutRows();
    }
}

void QVPopMenu::buildRows()
{
    // Rows leave later: the clicked row may be the one whose click is refilling the menu.
    for (QWidget* old : std::as_const(showViews_)) {
        old->hide();
        old->deleteLater();
    }
    showViews_.clear();
    for (qsizetype row = 0; row < showItems_.size(); ++row) {
        const MenuDictionary& entry = showItems_.at(row);
        if (PopMenuKeys::isGroup(entry)) {
            BasePopMenuTopCell* header = BasePopMenuTopCell::cell(contentCV());
            header->setMaxWidth(maxWidth_);
            header->setEditEnable(editEnable_);
            header->setDisableSepLine(groupIndexForItem(entry) == 0);
            header->setData(entry);
            header->setTitle(PopMenuKeys::text(entry, kMenuGroupTitleKey));
            header->show();
            showViews_.insert(row, header);
            continue;
        }
        BasePopMenuCell* cell = BasePopMenuCell::cell(contentCV());
        cell->setMaxWidth(maxWidth_);
        cell->setData(entry);
        // An item needs both switches on: the menu's own and the flag in its dictionary.
        cell->setEditEnable(editEnable_ && PopMenuKeys::flag(entry, kMenuItemEnabledKey));
        cell->setGroupIndex(groupIndexForItem(entry));
        cell->setMarkImage(PopMenuKeys::text(entry, kMenuItemImageKey));
        cell->setToggleImage(kCheckImage);
        cell->setTitle(PopMenuKeys::text(entry, kMenuItemTitleKey));
        cell->setSubTitle(PopMenuKeys::text(entry, kMenuItemSubTitleKey));
        cell->setSelected(PopMenuKeys::flag(entry, kMenuItemIsCheckKey));
        cell->setHoverColor(kHoverColor);
        // The watch stops a row's click from calling into a menu that has been destroyed.
        const DispatchLifetime::Watch alive = lifetime_.watch();
        cell->setHander([this, alive](BasePopMenuCell* picked) {
            if (!alive.expired()) rowPicked(picked);
        });
        cell->show();
        showViews_.insert(row, cell);
    }
}

void QVPopMenu::layoutRows()
{
    const int w = width();
    // y runs downward here, as in Qt, and stays fractional; each row is converted to whole pixels
    // on its own, so rounding does not add up down the list.
    double y = kTopRoom;
    for (qsizetype row = 0; row < showItems_.size(); ++row) {
        const double h = heightOfRow(row);
        if (QWidget* view = showViews_.value(row)) view->setGeometry(YUpGeometry::toQtRect(QRectF(0, y, w, h)));
        y += h;
    }
    // Rows of 34, 30 and 30 end at y = 99; adding 11 - 5 = 6 below them gives 105, the same as the
    // 11 + 94 that setItems() sums.
    contentCV()->resize(w, static_cast<int>(std::ceil(y + kContentRoom - kTopRoom)));
}

void QVPopMenu::resizeEvent(QResizeEvent* event)
{
    PopMenuBase::resizeEvent(event);
    layoutRows();
}

BasePopMenuCell* QVPopMenu::itemRow(qsizetype row) const
{
    // The entry's kind tells which widget class buildRows() made for the row, which is what makes
    // the cast valid here and in headerRow().
    return PopMenuKeys::isGroup(showItems_.value(row)) ? nullptr : static_cast<BasePopMenuCell*>(showViews_.value(row));
}

BasePopMenuTopCell* QVPopMenu::headerRow(qsizetype row) const
{
    return PopMenuKeys::isGroup(showItems_.value(row)) ? static_cast<BasePopMenuTopCell*>(showViews_.value(row)) : nullptr;
}

void QVPopMenu::showInView(QWidget* anchor)
{
    if (!anchor) return;
    takeShownPlace();
    parentView_ = anchor;

    // Rectangles on the y-up desktop: the anchor's and the visible frame of its screen.
    const ScreenFrames frames = screenFrames(anchor);
    const QRectF& desktop = frames.desktop;
    const QRectF& visible = frames.available;
    const QRectF& r = frames.anchor;
    const double w = std::max(static_cast<double>(showWidth_), r.width());
    float d = 0;
    if (needCover_) {
        const double h1 = showItems_.isEmpty() ? 0.0 : sizeForItem(showItems_.first()).height();
        // A negative d slides the menu over the anchor. With a first row 25 high and an anchor 24
        // high it is -(25 + 15) / 2 - 12 = -32, so a menu opening downward starts 8 above the
        // anchor's top edge.
        d = static_cast<float>(-(h1 + 15) / 2 - r.height() / 2);
    }
    QRectF frame;
    // Measures the room under the anchor. With its bottom at 300, the visible bottom at 40 and d
    // at 0, a menu 200 high goes below at y = 100, while one 280 high exceeds the 260 available
    // and goes above.
    if (r.y() - visible.y() > showHeight_ + d) {
        frame = QRectF(r.x(), r.y() - showHeight_ - d, w + 1, showHeight_);
    } else {
        frame = QRectF(r.x(), r.y() + r.height() + d, w + 1, showHeight_);
        // Against the visible frame's width, as the placement has always measured it.
        if (frame.x() + frame.width() > visible.width()) frame.moveLeft(r.x() + r.width() - (w + 1));
    }
    attachToAnchor(anchor);
    const QRectF qt = YUpGeometry::flipScreenRect(frame, desktop);
    // The position is rounded to the nearest pixel but the size is rounded up, so a fractional
    // size does not cut the content.
    setGeometry(QRect(QPoint(static_cast<int>(std::lround(qt.x())), static_cast<int>(std::lround(qt.y()))),
                      QSize(static_cast<int>(std::ceil(qt.width())), static_cast<int>(std::ceil(qt.height())))));
    setIsVisible(true);
}

void QVPopMenu::reportHidden()
{
    if (hiddenHander_) {
        const HiddenHandler handler = hiddenHander_; // the handler may replace itself
        handler(this);
    }
}

qint64 QVPopMenu::groupIndexForItem(const MenuDictionary& entry) const
{
    // Top-level entries are tried first, so a bare item answers -1 even if a group holds an equal
    // one. In [A, G1 with B, C, G2 with D], B gives 1 and D gives 3, because bare items count in
    // the index.
    for (qsizetype i = 0; i < items_.size(); ++i)
        if (PopMenuKeys::entriesEqual(items_.at(i), entry)) return PopMenuKeys::isGroup(items_.at(i)) ? i : -1;
    for (qsizetype i = 0; i < items_.size(); ++i)
        if (PopMenuKeys::isGroup(items_.at(i)) && contains(PopMenuKeys::subItems(items_.at(i)), entry)) return i;
    return -1;
}

void QVPopMenu::setEditEnable(bool enable)
{
    editEnable_ = enable;
    for (auto it = showViews_.constBegin(); it != showViews_.constEnd(); ++it) {
        // Starts again from the dictionaries' flags, so row states set by setItemWithTitle() are
        // overwritten.
        const bool on = enable && PopMenuKeys::flag(showItems_.value(it.key()), kMenuItemEnabledKey);
        if (BasePopMenuCell* row = itemRow(it.key())) row->setEditEnable(on);
        else if (BasePopMenuTopCell* header = headerRow(it.key())) header->setEditEnable(on);
    }
}

void QVPopMenu::setItemWithTitle(const QString& title, bool enabled)
{
    for (auto it = showViews_.constBegin(); it != showViews_.constEnd(); ++it) {
        BasePopMenuCell* row = itemRow(it.key());
        if (!row) continue;
        const MenuDictionary& entry = row->data();
        // Entries whose own flag is off are passed over and cannot be switched on here. The state
        // lives in the row widget alone, so the next setItems() goes back to the dictionary's
        // flag.
        if (PopMenuKeys::flag(entry, kMenuItemEnabledKey) && PopMenuKeys::text(entry, kMenuItemTitleKey) == title)
            row->setEditEnable(enabled);
    }
}

void QVPopMenu::rowPicked(BasePopMenuCell* row)
{
    const MenuDictionary picked = row->data();
    const qint64 group = row->groupIndex();
    // Will hold the entries that share one check: the whole top level for a bare item, or just the
    // items of its own group.
    MenuList list;
    if (contains(items_, picked)) list = items_;
    else if (group >= 0 && group < items_.size()) list = PopMenuKeys::subItems(items_.at(group));
    // Compared before any is written: the check flag is part of what is compared.
    QList<bool> equal;
    for (const MenuDictionary& entry : list) equal.append(PopMenuKeys::entriesEqual(entry, picked));
    // Clicking B in [A checked, B] stores false in A and true in B. Clicking an item already
    // checked leaves it checked.
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i)) list.at(i)->insert(QLatin1String(kMenuItemIsCheckKey), equal.at(i));
    for (auto it = showViews_.constBegin(); it != showViews_.constEnd(); ++it)
        if (BasePopMenuCell* other = itemRow(it.key()); other && other->groupIndex() == group)
            other->setSelected(other->data() == picked);
    if (complention_) {
        const Completion completion = complention_; // the completion may close or refill the menu
        // The row outlives a refill made by the completion because buildRows() defers deletion.
        // This call comes last, so nothing here reads the menu afterwards.
        completion(this, group, row->title());
    }
}
