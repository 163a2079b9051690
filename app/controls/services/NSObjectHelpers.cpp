/*
 * Strips nulls from parsed JSON by rebuilding its containers recursively, and tests whether a path
 * lies under one of a fixed list of root folders. URLs are reduced to text and go through the same
 * path test. The access wrappers ignore their path and flag and just call the block.
 */
#include "controls/services/NSObjectHelpers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>
#include <QVariantList>
#include <QVariantMap>

#include "foundation/Paths.h"

bool NSObjectHelpers::isNSNULL(const QVariant& value)
{
    // An invalid QVariant, such as a missing map value, does not count as null here.
    return value.isValid() && value.metaType() == QMetaType::fromType<std::nullptr_t>();
}

QJsonValue NSObjectHelpers::filterNullObject(const QJsonValue& value)
{
    // Nulls are dropped by the container holding them, so emptied containers stay and a null
    // passed in directly comes back: [1,null,[null]] gives [1,[]].
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& element : value.toArray())
            if (!element.isNull()) out.append(filterNullObject(element));
        return out;
    }
    if (value.isObject()) {
        QJsonObject out;
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            if (!it.value().isNull()) out.insert(it.key(), filterNullObject(it.value()));
        return out;
    }
    return value;
}

QVariant NSObjectHelpers::filterNullObject(const QVariant& value)
{
    // Only these exact types are walked; a QStringList or QVariantHash is returned as it is.
    if (value.metaType() == QMetaType::fromType<QVariantList>()) {
        QVariantList out;
        for (const QVariant& element : value.toList())
            if (!isNSNULL(element)) out.append(filterNullObject(element));
        return out;
    }
    if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
        QVariantMap out;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            if (!isNSNULL(it.value())) out.insert(it.key(), filterNullObject(it.value()));
        return out;
    }
    return value;
}

QStringList NSObjectHelpers::supportRootPaths()
{
    return {QDir::homePath(),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
            QStandardPaths::writableLocation(QStandardPaths::MusicLocation),
            Paths::moviesFolder(),
            Paths::libraryFolder(),
            Paths::temporaryFolder()};
}

bool NSObjectHelpers::isSandboxPath(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return false;
    const QString clean = QDir::cleanPath(path);
    for (const QString& root : supportRootPaths()) {
        // A location Qt cannot determine is empty; its prefix would become "/" and match every
        // absolute path.
        if (root.isEmpty()) continue;
        const QString base = QDir::cleanPath(root);
        if (clean == base) return true;
        // A root such as "/" already ends in a slash; adding another would give "//" and miss its
        // children.
        const QString prefix = base.endsWith(QLatin1Char('/')) ? base : base + QLatin1Char('/');
        if (clean.startsWith(prefix)) return true;
    }
    return false;
}

bool NSObjectHelpers::isSandboxURL(const QUrl& url)
{
    if (url.isLocalFile()) return isSandboxPath(url.toLocalFile());
    // A URL without a scheme, such as "/home/ann/a", is not a local file but still has a path to
    // test.
    const QString path = url.path();
    return isSandboxPath(path.isEmpty() ? url.toString() : path);
}

bool NSObjectHelpers::accessFilePath(const QString&, bool, const std::function<void()>& block)
{
    if (!block) return false;
    block();
    return true;
}

bool NSObjectHelpers::accessFileURL(const QUrl&, bool, const std::function<void()>& block)
{
    if (!block) return false;
    block();
    return true;
}
