#pragma once

#include <functional>

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>

// Null tests and null removal for parsed JSON, the folders that count as the application's own, and the
// file access wrappers. There is no sandbox here: the access wrappers run their block. Stateless; any thread.
class NSObjectHelpers {
public:
    // The JSON null (or a QVariant holding it, as QJsonValue::toVariant makes).
    static bool isNSNULL(const QJsonValue& value) { return value.isNull(); }
    static bool isNSNULL(const QVariant& value);
    // A copy without nulls: arrays lose their null elements, objects their null values, all the way down; any
    // other value is returned as it is.
    static QJsonValue filterNullObject(const QJsonValue& value);
    static QVariant filterNullObject(const QVariant& value);

    // Home, Documents, Music, Videos, the application's Library root and the temporary folder, in that order.
    static QStringList supportRootPaths();
    // True when the absolute path is one of supportRootPaths or lies inside one: prefixes are compared on whole
    // path components after "." and ".." are resolved ("/home/ann2" is not inside "/home/ann").
    static bool isSandboxPath(const QString& path);
    // isSandboxPath of a local file's path, else of the URL's text.
    static bool isSandboxURL(const QUrl& url);
    // Run the block at once and return true (nothing restricts file access on this platform); false without a
    // block.
    static bool accessFilePath(const QString& path, bool persistPermission, const std::function<void()>& block);
    static bool accessFileURL(const QUrl& url, bool persistPermission, const std::function<void()>& block);
};
