/*
 * Checks the text helpers of the download window against tables of inputs and exact results:
 * recognising links, shortening titles, and writing sizes, remaining time and bar widths. The
 * helpers are called directly with plain values, so the tests share no state and can run in any
 * order. Many inputs sit on a threshold or are not numbers, because that is where the results
 * change form.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "download/DownloadTexts.h"

namespace {

struct LinkCase {
    const char* text;
    bool link;
};

TEST(DownloadTextsTest, LinkTestMatchesTheWholeTextCaseSensitively)
{
    const LinkCase cases[] = {
        {"", false},
        {"www.example.com", true},
        {"wwwxexample.co", true},               // "www" and any one character
        {"www", false},
        {"http://example.com/path?a=1&b=2", true},
        {"ftp://files.example.org:21/x", true},
        {"https://example.com/a b c", true},    // only through the "https://" rule
        {"http://example.com/a b", false},
        {"http://example.abcde", true},         // any host name: a five-letter top-level name too
        {"https://example.abcde", true},
        {"http://127.0.0.1:8765/clip.mp4", true}, // an address with a port
        {"http://localhost/clip.mp4", true},
        {"http://[::1]/clip.mp4", true},
        {"http:///clip.mp4", false},            // no host
        {"http://example.com/a%20b", true},
        {"HTTP://EXAMPLE.COM", false},
        {"HTTPS://example.com", false},
        {" https://example.com", false},        // leading spaces never pass
        {" www.example.com", false},
        {"https://example.com ", true},         // trailing spaces only through "https://"
        {"http://example.com ", false},
        {"see http://example.com", false},
        {"http://example.com\nhttp://x.org", false},
    };
    for (const LinkCase& c : cases)
        EXPECT_EQ(DownloadTexts::isHttpUrl(QString::fromUtf8(c.text)), c.link) << c.text;
    // A long pasted text is tested without trouble.
    EXPECT_FALSE(DownloadTexts::isHttpUrl(QStringLiteral("http://example.com/") + QString(200000, QLatin1Char(' '))));
    // The same length passes with letters and fails with spaces, so the refusal above comes from
    // the spaces and not from the size.
    EXPECT_TRUE(DownloadTexts::isHttpUrl(QStringLiteral("http://example.com/") + QString(200000, QLatin1Char('a'))));
}

struct TitleCase {
    const char* title;
    const char* link;
    const char* expected;
};

TEST(DownloadTextsTest, TitleShorteningDropsTheVideoIdAndKeepsShortTitles)
{
    // When the title contains the link's video ID, the ID's length plus one is cut from the end,
    // wherever the ID stands: "abc123 in the middle!" has 21 characters, loses 6 + 1 and keeps 14.
    // A cut that would leave nothing keeps the title, as for "-abc123" with 7 - 7 = 0. The youku
    // ID ends before "==", so "Show-XMTIzNDU" loses 8 + 1.
    const TitleCase cases[] = {
        {"My clip-abc123", "https://www.youtube.com/watch?v=abc123&list=x", "My clip"},
        {"abc123 in the middle!", "https://www.youtube.com/watch?v=abc123", "abc123 in the "},
        {"No id here", "https://www.youtube.com/watch?v=abc123", "No id here"},
        {"Plain", "https://www.youtube.com/watch", "Plain"},
        {"abc123", "https://www.youtube.com/watch?v=abc123", "abc123"},     // nothing would be kept
        {"-abc123", "https://www.youtube.com/watch?v=abc123", "-abc123"},
        {"Show-XMTIzNDU", "https://v.youku.com/v_show/id_XMTIzNDU==.html", "Show"},
        {"Show!", "https://v.youku.com/v_show/page.html", "Show"},         // no "/id_": the last character goes
        {"X", "https://v.youku.com/v_show/page.html", "X"},
        {"Sh", "https://v.youku.com/v_show/id_XMTIzNDU==.html", "Sh"},
    };
    for (const TitleCase& c : cases)
        EXPECT_EQ(DownloadTexts::shortenedTitle(QString::fromUtf8(c.title), QString::fromUtf8(c.link)).toStdString(),
                  c.expected)
            << c.title;
}

TEST(DownloadTextsTest, ByteCountTextsOfRowsStreamsAndTheAudioSection)
{
    // A running row, single precision with strict thresholds.
    EXPECT_EQ(DownloadTexts::rowSizeText(0).toStdString(), "0KB");
    // The thresholds are strict: exactly 1048576 bytes is still written in KB, and exactly
    // 1073741824 in MB.
    EXPECT_EQ(DownloadTexts::rowSizeText(1048576).toStdString(), "1024KB");
    EXPECT_EQ(DownloadTexts::rowSizeText(1073741824.0f).toStdString(), "1024MB");
    // 1.5 times 1073741824; GB gets two decimals here, while KB and MB are whole numbers.
    EXPECT_EQ(DownloadTexts::rowSizeText(1610612736.0f).toStdString(), "1.50GB");
    EXPECT_EQ(DownloadTexts::rowSizeText(12 * 1048576.0f + 1).toStdString(), "12MB");
    // A stream row, in double.
    EXPECT_EQ(DownloadTexts::streamSizeText(1073741824.0).toStdString(), "1024MB");
    // One byte over the threshold changes the unit. Single precision could not tell this value
    // from 1073741824, so the parameter has to stay a double.
    EXPECT_EQ(DownloadTexts::streamSizeText(1073741825.0).toStdString(), "1GB");
    EXPECT_EQ(DownloadTexts::streamSizeText(0).toStdString(), "0KB");
    // 1536 / 1024 = 1.5, which rounds up to 2.
    EXPECT_EQ(DownloadTexts::streamSizeText(1536).toStdString(), "2KB");
    // The audio section, by whole-number division.
    EXPECT_EQ(DownloadTexts::audioSizeText(3LL * 1073741824).toStdString(), "03GB");
    // 1023 / 1024 is 0 in whole numbers, and a zero is left out, so the unit stands alone.
    EXPECT_EQ(DownloadTexts::audioSizeText(1023).toStdString(), "KB");
    EXPECT_EQ(DownloadTexts::audioSizeText(0).toStdString(), "KB");
    EXPECT_EQ(DownloadTexts::audioSizeText(5 * 1048576 + 7).toStdString(), "5MB");
    EXPECT_EQ(DownloadTexts::audioSizeText(1073741824).toStdString(), "1024MB");
}

TEST(DownloadTextsTest, TimeLeftTexts)
{
    struct Case {
        quint64 seconds;
        const char* text; // nullptr: the shown text stays
    };
    // Each unit starts just past its threshold: 3600 is still 60 minutes and 3601 is 1 hour.
    // Remainders are dropped, so 7322 = 2 * 3600 + 2 * 60 + 2 shows 2 hours and 2 minutes. The
    // value 1 gives no text, because secondsLeft returns it for a rate of 0.
    const Case cases[] = {{3600, "60 min(s) left"}, {3601, "1 hour(s) 0 min(s) left"}, {7322, "2 hour(s) 2 min(s) left"},
                          {61, "1 min(s) left"},    {60, "60 sec(s) left"},            {0, "0 sec(s) left"},
                          {1, nullptr}};
    for (const Case& c : cases) {
        const auto text = DownloadTexts::timeLeftText(c.seconds);
        if (c.text) {
            ASSERT_TRUE(text.has_value()) << c.seconds;
            EXPECT_EQ(text->toStdString(), c.text);
        } else {
            EXPECT_FALSE(text.has_value()) << c.seconds;
        }
    }
    // A rate of 0 gives 1 (the text stays); NaN and overshooting progress clamp instead of overflowing.
    EXPECT_EQ(DownloadTexts::secondsLeft(1000, 0.5f, 0), 1u);
    // Half of 1000 bytes remains, and 500 / 100 = 5 seconds.
    EXPECT_EQ(DownloadTexts::secondsLeft(1000, 0.5f, 100), 5u);
    // Progress of 1.5 would leave -500 bytes, which must become 0 and not wrap to a huge unsigned
    // number.
    EXPECT_EQ(DownloadTexts::secondsLeft(1000, 1.5f, 100), 0u);
    EXPECT_EQ(DownloadTexts::secondsLeft(1000, 0.5f, std::numeric_limits<float>::quiet_NaN()), 0u);
    EXPECT_EQ(DownloadTexts::secondsLeft(1000, std::numeric_limits<float>::quiet_NaN(), 10), 0u);
}

TEST(DownloadTextsTest, BarWidthOfAProgressThatIsNotANumberIsEmpty)
{
    EXPECT_DOUBLE_EQ(DownloadTexts::barWidth(200, 0.25f), 50);
    // NaN fails every ordered comparison, so a plain range clamp could let it through to the
    // layout.
    EXPECT_DOUBLE_EQ(DownloadTexts::barWidth(200, std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_DOUBLE_EQ(DownloadTexts::barWidth(200, 0), 0);
}

} // namespace
