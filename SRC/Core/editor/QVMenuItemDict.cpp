/*
 * Builds menu rows as string-keyed maps and reads them back, with the sub-menu rows nested as a
 * list of maps under one key.
 */
#include "Core/editor/QVMenuItemDict.h"

namespace {

QString yesNo(bool value)
{
    return value ? QStringLiteral("YES") : QStringLiteral("NO");
}

} // namespace

QVariantMap QVMenuItemDict::itemWithTitle(const QString& title, bool editEnabled, quint64 actionType)
{
    return {{kItemTitleKey, title}, {kItemEditEnableKey, yesNo(editEnabled)}, {kItemActionTypeKey, actionType}};
}

QVariantMap QVMenuItemDict::itemWithTitle(const QString& title, const QString& iconImg, bool editEnabled,
                                          const QList<QVariantMap>& subMenuTitleArr, quint64 actionType)
{
    QVariantMap dict{{kItemTitleKey, title}, {kItemEditEnableKey, yesNo(editEnabled)},
                     {kItemActionTypeKey, actionType}};
    // Tests for null, not for empty: an empty but non-null name is still stored.
    if (!iconImg.isNull()) dict.insert(kItemIconImgKey, iconImg);
    if (!subMenuTitleArr.isEmpty()) {
        QVariantList entries;
        for (const auto& entry : subMenuTitleArr) entries.append(entry);
        dict.insert(kItemSubMenuTitlesKey, entries);
    }
    return dict;
}

bool QVMenuItemDict::isEditEnabled(const QVariantMap& dict)
{
    const QVariant value = dict.value(kItemEditEnableKey);
    if (!value.isValid()) return false;
    if (value.typeId() == QMetaType::QString) {
        // Text is accepted loosely: " yes ", "TRUE" and "2" read as enabled, while "NO", "0" and
        // other words convert to 0 and read as disabled.
        const QString text = value.toString().trimmed();
        return text.compare(QStringLiteral("YES"), Qt::CaseInsensitive) == 0 ||
               text.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0 || text.toLongLong() != 0;
    }
    // Values of other types follow QVariant's own conversion, so a stored bool or number works
    // too.
    return value.toBool();
}

QList<QVariantMap> QVMenuItemDict::subMenuItems(const QVariantMap& dict)
{
    QList<QVariantMap> items;
    // A missing key gives an invalid QVariant, whose list is empty, so the loop does not run.
    for (const auto& entry : dict.value(kItemSubMenuTitlesKey).toList()) items.append(entry.toMap());
    return items;
}
