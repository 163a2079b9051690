// quellix-device-presets OUTPUT.plist: writes the device list of the resources from the device tables. It
// builds the device database in a private temporary folder, fills the device groups from it and writes the
// list atomically.
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include "foundation/Paths.h"
#include "foundation/PropertyList.h"
#include "presets/DeviceDatabase.h"
#include "presets/ParamsManager.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        err << "usage: quellix-device-presets OUTPUT.plist\n";
        return 2;
    }
    const QString database = QDir(Paths::temporarySubfolder(QStringLiteral("device-presets"))).filePath("profile.db");
    if (const auto written = DeviceDatabase::write(database); !written.ok()) {
        err << written.error().localizedDescription() << "\n";
        return 1;
    }
    const ParamsManager manager(database);
    const auto groups = manager.refrush(DeviceDatabase::deviceGroups());
    if (!groups.ok()) {
        err << groups.error().localizedDescription() << "\n";
        return 1;
    }
    if (const auto saved = PropertyList::writeFile(args.at(1), groups.value()); !saved.ok()) {
        err << saved.error().localizedDescription() << "\n";
        return 1;
    }
    return 0;
}
