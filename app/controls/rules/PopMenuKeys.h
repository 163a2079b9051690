#pragma once

#include <memory>

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// The keys and types of the pop-up menu's content, shared by every menu that reads it (the control kit's
// PopMenu and the editor's twin). Each key's value is its own name.
inline constexpr char kMenuItemTitleKey[] = "kMenuItemTitleKey";       // text: the row's title
inline constexpr char kMenuItemSubTitleKey[] = "kMenuItemSubTitleKey"; // text: the second line ("" for none)
inline constexpr char kMenuItemIsCheckKey[] = "kMenuItemIsCheckKey";   // bool: the row carries the check mark
inline constexpr char kMenuItemImageKey[] = "kMenuItemImageKey";       // text: image name left of the title ("" none)
inline constexpr char kMenuItemIsLockKey[] = "kMenuItemIsLockKey";     // bool: stored for callers; no behaviour
inline constexpr char kMenuIsGroupKey[] = "kMenuIsGroupKey";           // bool: true for a group, false or absent an item
inline constexpr char kMenuGroupTitleKey[] = "kMenuGroupTitleKey";     // text: the group header's title
inline constexpr char kMenuGroupSubItemsKey[] = "kMenuGroupSubItemsKey"; // MenuList: the group's items
inline constexpr char kMenuGroupBtnImageKey[] = "kMenuGroupBtnImageKey"; // image name carried with a group; not shown
inline constexpr char kMenuItemEnabledKey[] = "kMenuItemEnabledKey";     // bool: the row can be picked (absent: no;
                                                                          // read by the editor's menu only)

// Posting it closes every open pop-up menu.
inline constexpr char kHiddenBasePopViewNoti[] = "QHiddenBasePopViewNoti";
// Posting it closes every shown pop window (the editor's).
inline constexpr char kBasePopWindowHiddenNoti[] = "BasePopWindowHiddenNoti";

// One item or group dictionary. Shared and mutable on purpose: a click writes kMenuItemIsCheckKey into the
// very dictionary the caller handed in, so a caller that keeps it sees the new check state. Main thread.
using MenuDictionary = std::shared_ptr<QVariantMap>;
// A menu's content: only items (a flat menu) or only groups. A group holds its items as a MenuList under
// kMenuGroupSubItemsKey.
using MenuList = QList<MenuDictionary>;

// Reading the dictionaries: absent texts read as "", absent flags as false, an absent item array as empty.
namespace PopMenuKeys {

inline QString text(const MenuDictionary& entry, const char* key)
{
    return entry ? entry->value(QLatin1String(key)).toString() : QString();
}
inline bool flag(const MenuDictionary& entry, const char* key)
{
    return entry && entry->value(QLatin1String(key)).toBool();
}
inline bool isGroup(const MenuDictionary& entry)
{
    return flag(entry, kMenuIsGroupKey);
}
inline MenuList subItems(const MenuDictionary& entry)
{
    if (!entry) return {};
    return entry->value(QLatin1String(kMenuGroupSubItemsKey)).value<MenuList>();
}
// Equal by value: the same keys with equal values, group items compared the same way, element by element.
bool listsEqual(const MenuList& a, const MenuList& b);

inline bool entriesEqual(const MenuDictionary& a, const MenuDictionary& b)
{
    if (a == b) return true;
    if (!a || !b || a->size() != b->size()) return false;
    for (auto it = a->constBegin(); it != a->constEnd(); ++it) {
        const auto other = b->constFind(it.key());
        if (other == b->constEnd()) return false;
        if (it.key() == QLatin1String(kMenuGroupSubItemsKey)) {
            if (!listsEqual(it.value().value<MenuList>(), other.value().value<MenuList>())) return false;
        } else if (it.value() != other.value()) {
            return false;
        }
    }
    return true;
}

inline bool listsEqual(const MenuList& a, const MenuList& b)
{
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!entriesEqual(a.at(i), b.at(i))) return false;
    return true;
}

// The checked row of a group (0: the first group, or the whole list when it has no groups); 0 when none is
// checked or the group does not exist.
inline quint64 indexOfCheckedItem(const MenuList& items, quint64 group)
{
    MenuList list;
    if (group == 0) {
        list = items;
        if (!items.isEmpty() && isGroup(items.first())) list = subItems(items.first());
    } else {
        if (group >= static_cast<quint64>(items.size())) return 0;
        list = subItems(items.at(static_cast<qsizetype>(group)));
    }
    for (qsizetype i = 0; i < list.size(); ++i)
        if (flag(list.at(i), kMenuItemIsCheckKey)) return static_cast<quint64>(i);
    return 0;
}

} // namespace PopMenuKeys
