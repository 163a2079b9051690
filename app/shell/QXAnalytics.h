#pragma once

#include <optional>

#include <QString>
#include <QVariantMap>

// Send rules in front of the analytics client's event call: always, only while the user is new in this
// version, and only once (per distinct property dictionary, or per event name without properties). The
// once-marks live in the user defaults under "<event>-0" (a flag) and "<event>-1" (a JSON list of the property
// dictionaries already sent); they hold event names and the callers' properties only. Class operations only;
// main thread.
class QXAnalytics {
public:
    static constexpr quint64 QXEventRuleAlways = 1;
    static constexpr quint64 QXEventRuleNewUserOfVersion = 2;
    static constexpr quint64 QXEventRuleOnce = 8;

    static constexpr const char* kIsNewUserKey = "IsNewUser";
    static constexpr const char* kAppVersionKey = "AppVersion";

    QXAnalytics() = delete;

    static void setIsNewUser(bool flag);
    static bool isNewUser();
    static bool isNewUserForCurrentVersion();
    // The application's version text (QCoreApplication::applicationVersion).
    static QString currentVersion();

    static void trackEvent(const QString& name) { trackEvent(name, std::nullopt, QXEventRuleAlways); }
    static void trackEvent(const QString& name, const QVariantMap& properties)
    {
        trackEvent(name, properties, QXEventRuleAlways);
    }
    static void trackEvent(const QString& name, quint64 rule) { trackEvent(name, std::nullopt, rule); }
    // Applies the rule and, when it passes, hands the event to the analytics client unchanged.
    static void trackEvent(const QString& name, const std::optional<QVariantMap>& properties, quint64 rule);
};
