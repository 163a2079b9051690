#pragma once

#include <QString>
#include <QVariantList>

#include "foundation/QVError.h"

// Builds the device database that the device preset generator reads: one table "device" with the 31 device
// columns and "class_name", one row per device and video site of the device tables (QVDeviceTables), and
// the device list whose groups select them. Stateless; any thread.
class DeviceDatabase {
public:
    // The groups of the device list: "kVideoTypeDescKey" and "kVideoTypeNameKey" the group's name, "sql" the
    // query of its rows, "kVideoTypeItemsKey" empty until the generator fills it.
    static QVariantList deviceGroups();
    // The class names of deviceGroups() in order: "Mobile", "TV", "Other", "Web".
    static QStringList classNames();
    // The device names of one class in table order.
    static QStringList deviceNames(const QString& className);
    // Writes a new database file at `path` (an existing file is replaced).
    static QVResult<void> write(const QString& path);
};
