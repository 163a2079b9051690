/*
 * Filters events before they reach the analytics client, with its state held in the user defaults.
 * The new-user flag is stored together with the version that set it, so it stops counting for the
 * version rule once the application's version differs. An event passes the version test first,
 * then the once test, which writes its mark, and is then handed on.
 */
#include "shell/QXAnalytics.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariantList>

#include "foundation/UserDefaults.h"
#include "services/AnalyticsClient.h"

namespace {

// The dictionaries stored under a "-1" key; anything that is not a JSON list of objects counts as none.
QVariantList sentDictionaries(const QVariant& stored)
{
    // A missing key gives empty text, which parses to a null document and so to an empty list.
    const QJsonDocument doc = QJsonDocument::fromJson(stored.toString().toUtf8());
    if (!doc.isArray()) return {};
    QVariantList list;
    for (const QJsonValue& value : doc.array())
        if (value.isObject()) list.append(value.toObject().toVariantMap());
    return list;
}

QString serialised(const QVariantList& dictionaries)
{
    QJsonArray array;
    for (const QVariant& d : dictionaries) array.append(QJsonObject::fromVariantMap(d.toMap()));
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

} // namespace

QString QXAnalytics::currentVersion()
{
    return QCoreApplication::applicationVersion();
}

void QXAnalytics::setIsNewUser(bool flag)
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(flag, QString::fromLatin1(kIsNewUserKey));
    defaults.setObject(currentVersion(), QString::fromLatin1(kAppVersionKey));
    defaults.synchronize();
}

bool QXAnalytics::isNewUser()
{
    return UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(kIsNewUserKey));
}

bool QXAnalytics::isNewUserForCurrentVersion()
{
    if (!isNewUser()) return false;
    return UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kAppVersionKey)) == currentVersion();
}

void QXAnalytics::trackEvent(const QString& name, const std::optional<QVariantMap>& properties, quint64 rule)
{
    if (name.isEmpty()) return;
    // Rules are bits and combine: 2 | 8 = 10 asks for both tests. This one comes first, so an
    // event it drops leaves no once-mark behind.
    if ((rule & QXEventRuleNewUserOfVersion) && !isNewUserForCurrentVersion()) return;
    if (rule & QXEventRuleOnce) {
        UserDefaults& defaults = UserDefaults::standardUserDefaults();
        if (properties && !properties->isEmpty()) {
            const QString key = name + QStringLiteral("-1");
            QVariantList sent = sentDictionaries(defaults.objectForKey(key));
            // Whole dictionaries are compared: {a: 1} and {a: 1, b: 2} count as different and each
            // is sent once.
            if (sent.contains(QVariant(*properties))) return;
            sent.append(QVariant(*properties));
            defaults.setObject(serialised(sent), key);
        } else {
            const QString key = name + QStringLiteral("-0");
            if (defaults.boolForKey(key)) return;
            defaults.setBool(true, key);
        }
        // The mark is written before the client sees the event: it counts as sent once past the rules.
        defaults.synchronize();
    }
    // An empty dictionary shares the "-0" mark with no dictionary, yet still reaches the client as
    // a non-null pointer.
    AnalyticsClient::shared().trackEvent(name, properties ? &*properties : nullptr);
}
