/*
 * Answers questions about the machine and its system by reading small text files under a root
 * folder. The public queries pass an empty root, which leaves the paths absolute, while the _at
 * functions take another folder. A file that cannot be opened and an unknown property name both
 * give an empty text, so callers have one case to handle.
 */
#include "model/QVMachineInfo.h"

#include <QFile>
#include <QStringList>

namespace {

// Small text files only: DMI values and os-release are a few bytes; never read more than this.
constexpr qint64 kMaxRead = 64 * 1024;

QString readTrimmed(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.read(kMaxRead)).trimmed();
}

QString dmi(const QString& root, const char* field)
{
    return readTrimmed(root + QStringLiteral("/sys/class/dmi/id/") + QLatin1String(field));
}

} // namespace

QString copy_platform_property_at(const QString& root, const QString& propertyName)
{
    if (propertyName == QLatin1String("model")) return dmi(root, "product_name");
    if (propertyName == QLatin1String("compatible")) {
        // An empty family counts as missing, so the product name stands in for it.
        const QString family = dmi(root, "product_family");
        return family.isEmpty() ? dmi(root, "product_name") : family;
    }
    if (propertyName == QLatin1String("name")) return dmi(root, "board_name");
    return {};
}

QString os_product_version_at(const QString& root)
{
    QFile f(root + QStringLiteral("/etc/os-release"));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QStringList lines = QString::fromUtf8(f.read(kMaxRead)).split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        if (!line.startsWith(QLatin1String("VERSION_ID="))) continue;
        // The key and its equals sign take 11 characters; for VERSION_ID="12" four remain, and
        // dropping the quotes leaves 12.
        QString v = line.mid(11).trimmed();
        // The size test keeps a lone quote from counting as both the opening and the closing one.
        if (v.size() >= 2 && (v.startsWith(QLatin1Char('"')) || v.startsWith(QLatin1Char('\''))) && v.back() == v.front())
            v = v.mid(1, v.size() - 2);
        return v.remove(QLatin1Char('\n'));
    }
    return {};
}

QString copy_platform_property(const QString& propertyName)
{
    return copy_platform_property_at(QString(), propertyName);
}

QString machine_model()
{
    return copy_platform_property(QStringLiteral("model"));
}

QString machine_model_identifier()
{
    return copy_platform_property(QStringLiteral("compatible"));
}

QString machine_name()
{
    return copy_platform_property(QStringLiteral("name"));
}

QString os_product_version()
{
    return os_product_version_at(QString());
}
