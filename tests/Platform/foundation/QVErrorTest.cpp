/*
 * Checks the order in which localizedDescription() picks its text: the entry under
 * kQVLocalizedDescriptionKey, then "message", then "info", and failing those the domain and code
 * joined by a space.
 */
#include "foundation/QVError.h"

#include <gtest/gtest.h>

TEST(QVErrorTest, DescriptionFallsBackToTheReasonEntries)
{
    struct Case {
        QVariantMap userInfo;
        const char* expected;
    };
    const Case cases[] = {
        {{{kQVLocalizedDescriptionKey, "described"}, {"message", "m"}, {"info", "i"}}, "described"},
        {{{"message", "write packet: File too large"}, {"info", "i"}}, "write packet: File too large"},
        {{{"info", "input file no exist"}}, "input file no exist"},
        {{{kQVLocalizedDescriptionKey, ""}, {"message", ""}, {"info", "the info"}}, "the info"}, // empty ones skipped
        {{{"other", "x"}}, "dodovEDE 7"},
        {{}, "dodovEDE 7"},
    };
    for (const Case& c : cases) {
        QVError e;
        // Domain and code stay the same throughout, so both cases without a usable entry expect
        // "dodovEDE 7".
        e.domain = QStringLiteral("dodovEDE");
        e.code = 7;
        e.userInfo = c.userInfo;
        EXPECT_EQ(e.localizedDescription().toStdString(), c.expected);
    }
}
