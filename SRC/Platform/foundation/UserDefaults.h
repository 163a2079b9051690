#pragma once

#include <memory>

#include <QString>
#include <QVariant>

// The application's user defaults on QSettings (organization "Quellix", application "Quellix Converter").
// One shared instance; thread-safe.
class UserDefaults {
public:
    static UserDefaults& standardUserDefaults();

    UserDefaults();
    ~UserDefaults();

    QVariant objectForKey(const QString& key) const;
    // A null value removes the key.
    void setObject(const QVariant& value, const QString& key);
    void removeObjectForKey(const QString& key);

    bool boolForKey(const QString& key) const;
    qint64 integerForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QString stringForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;

    void setBool(bool value, const QString& key);
    void setInteger(qint64 value, const QString& key);
    void setDouble(double value, const QString& key);

    bool synchronize();

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};
