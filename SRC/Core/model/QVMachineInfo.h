#pragma once

#include <QString>

// Machine queries. Every result is a new text, empty when the machine does not tell.
// Read from the DMI data of /sys/class/dmi/id and from /etc/os-release; any thread.

// A machine property: "model" (the product name), "compatible" (the product family, else the product name),
// "name" (the board name). Empty for other names or when the machine has no DMI data.
QString copy_platform_property(const QString& propertyName);
QString machine_model();
QString machine_model_identifier();
QString machine_name();
// The system's version (VERSION_ID of /etc/os-release, for example "12"), with every "\n" removed.
QString os_product_version();

// Reads the same from another root folder (tests): `<root>/sys/class/dmi/id/...`, `<root>/etc/os-release`.
QString copy_platform_property_at(const QString& root, const QString& propertyName);
QString os_product_version_at(const QString& root);
