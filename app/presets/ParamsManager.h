#pragma once

#include <memory>

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include "foundation/QVError.h"

// The developer-side device preset generator. It runs each device group's query ("sql") of a device list
// against the device database and fills the group's items from the device rows; a second operation turns an
// older flat preset list into group form. The application never calls it: the tool quellix-device-presets
// uses it to make the resources' "DeviceParamsConfig.plist" from the device tables (DeviceDatabase).
// The database is opened read-only. Not thread-safe: one thread at a time per instance.
class ParamsManager {
public:
    // The shared instance on the resources' "profile.db".
    static ParamsManager& manager();

    // Opens the SQLite database at `databasePath` read-only; a database that cannot be opened is logged and
    // every query then gives no rows.
    explicit ParamsManager(const QString& databasePath);
    ~ParamsManager();
    ParamsManager(const ParamsManager&) = delete;
    ParamsManager& operator=(const ParamsManager&) = delete;

    bool isOpen() const;

    // The device rows of one read-only query, each a dictionary of the 31 device columns (integer columns as
    // numbers, text columns as texts, an empty text for a missing value). An error for a query that does not
    // compile, writes, or holds more than one statement.
    QVResult<QVariantList> devicesForSQL(const QString& sql) const;

    // The device list `groups` with every group's "kVideoTypeItemsKey" made anew from its query, in the
    // groups' order. An error when the database is not open or a query fails, so a good file is never
    // replaced by empty groups.
    QVResult<QVariantList> refrush(const QVariantList& groups) const;
    // Reads the resources' device list and writes the refreshed list atomically to
    // "~/DeviceParamsConfig.plist"; nothing is written on any failure.
    QVResult<void> refrush() const;

    // An older flat preset list in group form (one group per "kVideoParamsTypeKey", first appearance order).
    static QVariantList convert(const QVariantList& presets);
    // Reads the resources' "ConvertConfig.plist" and writes the groups to "ConvertConfig.plist" on the desktop.
    static QVResult<void> convert();

    // A fixed list of 32 group ids; the second entry is a nested pair.
    static QVariantList allGroups();

    // The item dictionary of one device row, written into a group whose device type name is `typeName`.
    static QVariantMap itemForDeviceRow(const QVariantMap& row, const QString& typeName);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

inline constexpr char kParamsManagerErrorDomain[] = "ParamsManager";
