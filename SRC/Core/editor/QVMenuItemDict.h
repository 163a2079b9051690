#pragma once

#include <QList>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

// The item dictionaries of the editor's contextual menus: a row's title, optional icon name, enabled flag
// (stored as the text "YES" or "NO"), action code and optional sub-menu entries. Plain values; any thread.
class QVMenuItemDict {
public:
    static inline const QString kItemTitleKey = QStringLiteral("ItemTitleKey");
    static inline const QString kItemIconImgKey = QStringLiteral("ItemIconImgKey");
    static inline const QString kItemEditEnableKey = QStringLiteral("ItemEditEnableKey");
    static inline const QString kItemActionTypeKey = QStringLiteral("ItemActionTypeKey");
    static inline const QString kItemSubMenuTitlesKey = QStringLiteral("ItemSubMenuTitlesKey");

    // Title, enabled flag and action code.
    static QVariantMap itemWithTitle(const QString& title, bool editEnabled, quint64 actionType);
    // As above, with the icon name when not null and the sub-menu entries when not empty.
    static QVariantMap itemWithTitle(const QString& title, const QString& iconImg, bool editEnabled,
                                     const QList<QVariantMap>& subMenuTitleArr, quint64 actionType);

    // The enabled flag read as a boolean: "YES" (any case) or a true number; a missing key reads as NO.
    static bool isEditEnabled(const QVariantMap& dict);
    static QString title(const QVariantMap& dict) { return dict.value(kItemTitleKey).toString(); }
    // The sub-menu entries (none when the key is missing).
    static QList<QVariantMap> subMenuItems(const QVariantMap& dict);
};
