/*
 * Turns a list of item and group dictionaries into row and header widgets and opens them in a
 * window at an anchor. setItems grows or shrinks the two widget lists to fit, then updateViews
 * fills them in list order, so the n-th row widget shows the n-th row of the flattened list. The
 * dictionaries are shared with the caller, and rowClicked writes the check mark straight into
 * them. Positions are worked out in y-up coordinates and flipped for Qt just before a widget or
 * the window is placed.
 */
#include "controls/widgets/PopMenu.h"

#include <cmath>

#include <QScrollArea>
#include <QScrollBar>

#include "controls/rules/PopMenuLayout.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/BasePopMenuCell.h"
#include "controls/widgets/BasePopMenuTopCell.h"
#include "foundation/Dispatch.h"

namespace {

// Null texts become empty strings, so the text keys hold a non-null string whichever itemForTitle
// form was used.
MenuDictionary newItem(const QString& title, const QString& subTitle, bool check, const QString& image)
{
    auto item = std::make_shared<QVariantMap>();
    item->insert(QLatin1String(kMenuItemTitleKey), title.isNull() ? QStringLiteral("") : title);
    item->insert(QLatin1String(kMenuItemSubTitleKey), subTitle.isNull() ? QStringLiteral("") : subTitle);
    item->insert(QLatin1String(kMenuItemIsCheckKey), check);
    item->insert(QLatin1String(kMenuIsGroupKey), false);
    item->insert(QLatin1String(kMenuItemImageKey), image.isNull() ? QStringLiteral("") : image);
    return item;
}

} // namespace

PopMenu* PopMenu::menu(QWidget* owner)
{
    return new PopMenu(owner);
}

void PopMenu::popMenuInView(QWidget* anchor, const MenuList& items, Completion complention)
{
    if (!anchor) return;
    PopMenu* m = menu(anchor);
    m->setItems(items);
    m->setComplention(std::move(complention));
    m->showInView(anchor);
}

MenuDictionary PopMenu::itemForTitle(const QString& title, bool check)
{
    return newItem(title, QString(), check, QString());
}

MenuDictionary PopMenu::itemForTitle(const QString& title, bool check, const QString& image)
{
    return newItem(title, QString(), check, image);
}

MenuDictionary PopMenu::itemForTitle(const QString& title, const QString& subTitle, bool check)
{
    return newItem(title, subTitle, check, QString());
}

MenuDictionary PopMenu::itemForTitle(const QString& title, const QString& subTitle, bool check, const QString& image)
{
    return newItem(title, subTitle, check, image);
}

MenuDictionary PopMenu::itemForTitle(const QString& title, bool check, bool lock)
{
    MenuDictionary item = newItem(title, QString(), check, QString());
    item->insert(QLatin1String(kMenuItemIsLockKey), lock);
    return item;
}

MenuDictionary PopMenu::groupForGroupTitle(const QString& title, const MenuList& items)
{
    auto group = std::make_shared<QVariantMap>();
    group->insert(QLatin1String(kMenuGroupTitleKey), title.isNull() ? QStringLiteral("") : title);
    group->insert(QLatin1String(kMenuIsGroupKey), true);
    // The list is copied but its dictionaries are shared pointers, so a mark set by a click shows
    // up in the caller's items too.
    group->insert(QLatin1String(kMenuGroupSubItemsKey), QVariant::fromValue(items));
    return group;
}

PopMenu::PopMenu(QWidget* owner)
    : PopMenuBase(owner, DarkTheme::kPopoverBackground.color(), DarkTheme::kPopoverBackground.color())
{
    // Has no width until updateViews measures a list.
    resize(0, static_cast<int>(PopMenuLayout::kMargins));
}

void PopMenu::setItems(const MenuList& items)
{
    // The comparison is by value, so after an equal list the menu still holds its earlier
    // dictionaries, and later clicks mark those rather than the ones just passed. The layout still
    // runs again, since the width limit may have changed in between.
    if (PopMenuKeys::listsEqual(items, items_)) {
        updateViews();
        return;
    }
    items_ = items;
    // Counts the widgets needed: a flat item followed by two titled groups of 2 and 3 items takes
    // 6 rows and 2 headers. A group without a header adds only its rows.
    qsizetype rows = 0;
    qsizetype headers = 0;
    for (const MenuDictionary& entry : items_) {
        if (PopMenuKeys::isGroup(entry)) {
            rows += PopMenuKeys::subItems(entry).size();
            if (PopMenuLayout::groupHasHeader(entry)) ++headers;
        } else {
            ++rows;
        }
    }
    // Rows leave later: the clicked row may be the one whose click is refilling the menu.
    auto retire = [](QWidget* w) {
        w->hide();
        w->deleteLater();
    };
    while (views_.size() > rows) retire(views_.takeLast());
    // Existing rows are reused and only the shortfall is created. Rows carry no content yet;
    // updateViews fills each one, which is why it must run after the lists have their final
    // length.
    while (views_.size() < rows) {
        BasePopMenuCell* row = BasePopMenuCell::cell(contentCV());
        row->setHander([this](BasePopMenuCell* clicked) { rowClicked(clicked); });
        row->show();
        views_.append(row);
    }
    while (groupViews_.size() > headers) retire(groupViews_.takeLast());
    while (groupViews_.size() < headers) {
        BasePopMenuTopCell* header = BasePopMenuTopCell::cell(contentCV());
        header->show();
        groupViews_.append(header);
    }
    updateViews();
}

void PopMenu::updateViews()
{
    const PopMenuLayout::Layout layout = PopMenuLayout::layout(items_, maxWidth_);
    const double w = layout.width;
    const double h = layout.height;
    const double v = layout.visibleHeight;
    // Rounded up so that a fractional size does not cut the content: 120.2 becomes 121.
    contentCV()->resize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h)));
    if (isVisible())
        setGeometry(QRect(x(), y(), static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(v))));
    else
        resize(static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(v)));
    if (layout.scrolls()) {
        // The scroll bar is reset after a delay, by which time the menu may have been destroyed;
        // the watch keeps the callback from touching it then.
        const DispatchLifetime::Watch alive = lifetime_.watch();
        DispatchQueue::main()->after(PopMenuLayout::kScrollDelay, [this, alive] {
            if (!alive.expired()) contentScroll()->verticalScrollBar()->setValue(0);
        });
    }

    // Separate counters, because headers and rows live in separate lists and not every entry has a
    // header.
    qsizetype header = 0;
    qsizetype row = 0;
    auto placeRow = [&](const MenuDictionary& item, qint64 groupIndex) {
        // Skips a row that has no widget or no computed rectangle. This matters when a caller has
        // added items to a shared list since the widgets were counted.
        if (row >= views_.size() || row >= layout.rows.size()) return;
        BasePopMenuCell* cell = views_.at(row);
        cell->setMaxWidth(maxWidth_);
        cell->setEditEnable(editEnable_);
        cell->setData(item);
        cell->setGroupIndex(groupIndex);
        cell->setToggleImage(QStringLiteral("edit_ic_right_white"));
        cell->setMarkImage(PopMenuKeys::text(item, kMenuItemImageKey));
        cell->setTitle(PopMenuKeys::text(item, kMenuItemTitleKey));
        cell->setSubTitle(PopMenuKeys::text(item, kMenuItemSubTitleKey));
        cell->setSelected(PopMenuKeys::flag(item, kMenuItemIsCheckKey));
        // Flipped within the full content height, not the visible one: with a height of 100, a row
        // at y 70 and 30 high lands at Qt's top, 0.
        cell->setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(layout.rows.at(row), h)));
        ++row;
    };
    for (qsizetype i = 0; i < items_.size(); ++i) {
        const MenuDictionary& entry = items_.at(i);
        if (!PopMenuKeys::isGroup(entry)) {
            // A group index of -1 marks a row of the flat list; rowClicked relies on it being
            // negative.
            placeRow(entry, -1);
            continue;
        }
        if (PopMenuLayout::groupHasHeader(entry) && header < groupViews_.size() && header < layout.headers.size()) {
            BasePopMenuTopCell* top = groupViews_.at(header);
            top->setMaxWidth(maxWidth_);
            top->setEditEnable(editEnable_);
            // The first header has nothing above it to be separated from by a header line.
            top->setDisableSepLine(header == 0);
            top->setData(entry);
            top->setTitle(PopMenuKeys::text(entry, kMenuGroupTitleKey));
            top->setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipRect(layout.headers.at(header), h)));
            ++header;
        }
        // The index is the group's position in items_, counting flat entries too: a group after
        // one flat item has index 1.
        for (const MenuDictionary& item : PopMenuKeys::subItems(entry)) placeRow(item, i);
    }
}

void PopMenu::showInView(QWidget* anchor)
{
    if (!anchor) return;
    // Comes first so that another shown menu is hidden before this one is measured and placed.
    takeShownPlace();
    attachToAnchor(anchor);
    const ScreenFrames frames = screenFrames(anchor);
    // The first row's height goes into the placement along with needCover_; an empty menu passes
    // 0.
    const double firstRow = views_.isEmpty() ? 0.0 : views_.first()->height();
    const QRectF placed = PopMenuLayout::place(frames.anchor, frames.screen, QSizeF(size()), needCover_, firstRow);

    // Rows, headers and the row area take the menu's width.
    const int w = static_cast<int>(std::ceil(placed.width()));
    // The placed width can differ from the one updateViews used, so only widths are adjusted here
    // and the heights from the layout stay.
    for (QWidget* cell : views_) cell->resize(w, cell->height());
    for (QWidget* cell : groupViews_) cell->resize(w, cell->height());
    contentCV()->resize(w, contentCV()->height());

    setGeometry(YUpGeometry::toQtRect(YUpGeometry::flipScreenRect(placed, frames.desktop)));
    setIsVisible(true);
}

void PopMenu::reportHidden()
{
    if (hiddenHander_) {
        // Calling through a copy keeps the function object alive even if the handler replaces
        // hiddenHander_.
        const HiddenHandler handler = hiddenHander_; // the handler may replace itself
        handler(this);
    }
}

void PopMenu::setEditEnable(bool enable)
{
    editEnable_ = enable;
    // Switches the widgets that exist now; ones added later take editEnable_ in updateViews.
    for (BasePopMenuCell* row : views_) row->setEditEnable(enable);
    for (BasePopMenuTopCell* header : groupViews_) header->setEditEnable(enable);
}

void PopMenu::rowClicked(BasePopMenuCell* row)
{
    // Moves the check mark within the clicked row's own list, in the dictionaries first and then
    // in the widgets, and only then tells the owner. Other groups keep their marks.
    const qint64 group = row->groupIndex();
    MenuList list;
    // An index beyond the current items leaves the list empty, so no dictionary is changed.
    if (group < 0) list = items_;
    else if (group < items_.size()) list = PopMenuKeys::subItems(items_.at(group));
    // Compares shared pointers, not contents, so two items with the same title remain distinct and
    // only the clicked one is checked.
    for (const MenuDictionary& item : list)
        if (item) item->insert(QLatin1String(kMenuItemIsCheckKey), item == row->data());
    for (BasePopMenuCell* other : views_)
        if (other->groupIndex() == group) other->setSelected(other == row);
    if (complention_) {
        const Completion completion = complention_; // the completion may close or refill the menu
        completion(this, group, row->title());
    }
}
