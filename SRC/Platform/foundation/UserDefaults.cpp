/*
 * Stores settings in one QSettings object behind a mutex. Typed getters read through objectForKey
 * and convert the copy after the lock is released; typed setters go through setObject. These
 * wrappers must not lock themselves, because the mutex is not recursive.
 */
#include "foundation/UserDefaults.h"

#include <mutex>

#include <QSettings>

struct UserDefaults::Impl {
    mutable std::mutex mutex;
    QSettings settings{QStringLiteral("Quellix"), QStringLiteral("Quellix Converter")}; // guarded by mutex
};

UserDefaults& UserDefaults::standardUserDefaults()
{
    // Never deleted, so it stays usable while other statics are destroyed. QSettings' destructor
    // therefore does not flush at exit; synchronize() does that on request.
    static UserDefaults* defaults = new UserDefaults; // lives as long as the process
    return *defaults;
}

UserDefaults::UserDefaults() : d_(std::make_unique<Impl>()) {}
UserDefaults::~UserDefaults() = default;

QVariant UserDefaults::objectForKey(const QString& key) const
{
    std::scoped_lock lock(d_->mutex);
    return d_->settings.value(key);
}

void UserDefaults::setObject(const QVariant& value, const QString& key)
{
    std::scoped_lock lock(d_->mutex);
    // Removing the key makes later reads answer as if it had never been set.
    if (value.isNull())
        d_->settings.remove(key);
    else
        d_->settings.setValue(key, value);
}

void UserDefaults::removeObjectForKey(const QString& key)
{
    std::scoped_lock lock(d_->mutex);
    d_->settings.remove(key);
}

bool UserDefaults::boolForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    // Settings read from an INI file come back as text. QVariant::toBool would take "no" as true;
    // here " YES " and "2" are true, "no" and "0" false.
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        return s == QLatin1String("true") || s == QLatin1String("yes") || s.toLongLong() != 0;
    }
    return v.toBool();
}

qint64 UserDefaults::integerForKey(const QString& key) const
{
    return objectForKey(key).toLongLong();
}

double UserDefaults::doubleForKey(const QString& key) const
{
    return objectForKey(key).toDouble();
}

QString UserDefaults::stringForKey(const QString& key) const
{
    // A missing key or a value without a text form, such as a map, gives an empty string.
    const QVariant v = objectForKey(key);
    return v.canConvert<QString>() ? v.toString() : QString();
}

QVariantMap UserDefaults::dictionaryForKey(const QString& key) const
{
    return objectForKey(key).toMap();
}

QVariantList UserDefaults::arrayForKey(const QString& key) const
{
    return objectForKey(key).toList();
}

void UserDefaults::setBool(bool value, const QString& key)
{
    setObject(value, key);
}

void UserDefaults::setInteger(qint64 value, const QString& key)
{
    setObject(value, key);
}

void UserDefaults::setDouble(double value, const QString& key)
{
    setObject(value, key);
}

bool UserDefaults::synchronize()
{
    std::scoped_lock lock(d_->mutex);
    d_->settings.sync();
    // Asked after sync(), which is what brings write errors to light.
    return d_->settings.status() == QSettings::NoError;
}
