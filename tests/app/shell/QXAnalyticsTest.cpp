// The usage-event rules over the local analytics client: empty names, always, once per name or per property
// dictionary (order-insensitive), the new-user rule before the once rule, and what the marks hold.
#include <QCoreApplication>
#include <QSettings>

#include "foundation/UserDefaults.h"
#include "services/AnalyticsClient.h"
#include "shell/QXAnalytics.h"

namespace {

class QXAnalyticsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedVersion = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("2.3"));
        // A "Converter-0" mark left by another test would make the first once event look already
        // sent.
        for (const char* key : {"IsNewUser", "AppVersion", "Converter-0", "Converter-1", "AddOn-0", "AddOn-1"})
            UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(key));
        AnalyticsClient::shared().clearRecord();
    }
    void TearDown() override { QCoreApplication::setApplicationVersion(savedVersion); }

    static QStringList sent()
    {
        QStringList names;
        // An event without properties gives its bare name and one with two gives "AddOn+2"; an
        // empty dictionary that was passed on as properties would show as "+0".
        for (const auto& e : AnalyticsClient::shared().recordedEvents())
            names.append(e.hasProperties ? e.name + QLatin1Char('+') + QString::number(e.properties.size()) : e.name);
        return names;
    }
    static QVariantMap props(std::initializer_list<std::pair<const char*, const char*>> entries)
    {
        QVariantMap m;
        // QVariantMap keeps its keys sorted, so entries given in another order build an equal map;
        // a repeated key keeps its last value.
        for (const auto& [k, v] : entries) m.insert(QString::fromLatin1(k), QString::fromLatin1(v));
        return m;
    }

    QString savedVersion;
};

TEST_F(QXAnalyticsTest, RuleTable)
{
    const QVariantMap a = props({{"Type", "Single"}, {"Count", "1"}});
    const QVariantMap b = props({{"Type", "All"}, {"Count", "3"}});
    struct Step {
        QString name;
        std::optional<QVariantMap> properties;
        quint64 rule;
        bool sends;
    };
    // The steps share one record and one set of marks, so moving a line changes the results after
    // it. Seven of the thirteen send: four AddOn events, then Converter once without properties,
    // once with a and once with b.
    const Step steps[] = {
        {QString(), std::nullopt, 1, false},
        {QString(), a, 8, false},
        {QStringLiteral("AddOn"), std::nullopt, 0, true},
        {QStringLiteral("AddOn"), std::nullopt, 0, true},
        {QStringLiteral("AddOn"), a, 1, true},
        {QStringLiteral("AddOn"), a, 1, true},
        {QStringLiteral("Converter"), std::nullopt, 8, true},
        {QStringLiteral("Converter"), std::nullopt, 8, false},
        {QStringLiteral("Converter"), QVariantMap(), 8, false}, // empty counts as none
        {QStringLiteral("Converter"), a, 8, true},
        {QStringLiteral("Converter"), b, 8, true},
        {QStringLiteral("Converter"), props({{"Count", "1"}, {"Type", "Single"}}), 8, false},
        {QStringLiteral("Converter"), b, 8, false},
    };
    int expected = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(qPrintable(s.name + QString::number(s.rule)));
        QXAnalytics::trackEvent(s.name, s.properties, s.rule);
        // The bool adds 0 or 1. Comparing the total after each step ties a wrong send to the step
        // named in the trace.
        expected += s.sends;
        EXPECT_EQ(AnalyticsClient::shared().recordedEvents().size(), expected);
    }
    EXPECT_EQ(sent(), (QStringList{"AddOn", "AddOn", "AddOn+2", "AddOn+2", "Converter", "Converter+2", "Converter+2"}));
    EXPECT_FALSE(AnalyticsClient::shared().recordedEvents()[0].hasProperties) << "none stays none";
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    EXPECT_TRUE(defaults.boolForKey(QStringLiteral("Converter-0")));
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("AddOn-0")).isValid()) << "rules 0 and 1 leave no mark";
    // These are the keys that an event with an empty name would have marked, had it got as far as
    // the once rule.
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("-0")).isValid());
    EXPECT_FALSE(defaults.objectForKey(QStringLiteral("-1")).isValid());
    // The "-1" mark is our own list of the dictionaries sent, and holds only them.
    const QString marks = defaults.stringForKey(QStringLiteral("Converter-1"));
    EXPECT_TRUE(marks.contains(QLatin1String("Single")));
    EXPECT_TRUE(marks.contains(QLatin1String("All")));
}

TEST_F(QXAnalyticsTest, NewUserRuleComesBeforeTheOnceMark)
{
    EXPECT_FALSE(QXAnalytics::isNewUser());
    EXPECT_FALSE(QXAnalytics::isNewUserForCurrentVersion());
    // Rule 10 acts as rules 8 and 2 together. If these refused events left a mark, the first
    // Converter event sent for a new user further down would be held back.
    QXAnalytics::trackEvent(QStringLiteral("Converter"), std::nullopt, 10);
    QXAnalytics::trackEvent(QStringLiteral("Converter"), props({{"Type", "All"}}), 10);
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("Converter-0")).isValid());
    EXPECT_FALSE(UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("Converter-1")).isValid());

    QXAnalytics::setIsNewUser(true);
    EXPECT_TRUE(QXAnalytics::isNewUserForCurrentVersion());
    QXAnalytics::trackEvent(QStringLiteral("Converter"), std::nullopt, 10);
    QXAnalytics::trackEvent(QStringLiteral("Converter"), std::nullopt, 10);
    QXAnalytics::trackEvent(QStringLiteral("Converter"), std::nullopt, 2);
    // The first rule 10 event is sent, the second is stopped by its mark, and the third goes out
    // because rule 2 alone does not ask for the mark.
    EXPECT_EQ(sent(), (QStringList{"Converter", "Converter"}));

    // Another version: no longer new; an absent stored version never matches.
    QCoreApplication::setApplicationVersion(QStringLiteral("2.4"));
    // The new-user flag itself stays set; only the comparison of the stored version with 2.4
    // fails.
    EXPECT_TRUE(QXAnalytics::isNewUser());
    EXPECT_FALSE(QXAnalytics::isNewUserForCurrentVersion());
    UserDefaults::standardUserDefaults().removeObjectForKey(QStringLiteral("AppVersion"));
    EXPECT_FALSE(QXAnalytics::isNewUserForCurrentVersion());
}

TEST_F(QXAnalyticsTest, AMarkThatIsNotAListCountsAsNone)
{
    // The broken text must not block the first event, and that event must leave a readable mark in
    // its place, or the second one would be sent as well.
    UserDefaults::standardUserDefaults().setObject(QStringLiteral("{broken"), QStringLiteral("AddOn-1"));
    QXAnalytics::trackEvent(QStringLiteral("AddOn"), props({{"App", "QuellixPlay"}}), 8);
    QXAnalytics::trackEvent(QStringLiteral("AddOn"), props({{"App", "QuellixPlay"}}), 8);
    EXPECT_EQ(sent(), QStringList{"AddOn+1"});
}

} // namespace
