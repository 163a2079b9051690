/*
 * Pins what the subtitle readers return, a list of QVariantMap lines, and how the ActivityInfo
 * accessors read such a map. Most checks write bytes to a fresh temporary file, pass its path to
 * fetchSubtitlesInfoWithFile and look at the result through those accessors. Single ASS lines go
 * straight to subtitleInfoWithAss, and the last test builds its maps by hand. The tests share only
 * the constant kLyric, so they can run in any order.
 */
#include "subtitle/QVSubtitles.h"

#include <gtest/gtest.h>

#include "SubtitleTestSupport.h"
#include "subtitle/ActivityInfo.h"

namespace {

// Four lines that give three: the first is skipped whatever it says, while the tag line still
// yields a line at 0.0 with empty text.
const QByteArray kLyric = "any first line\r\n[ti:Song]\r\n[00:01.00]A\r\n[00:03.50]B\r\n";

TEST(QVSubtitles, lyricLinesEndWhereTheNextTimedLineBegins)
{
    const auto lines = QVSubtitles::fetchSubtitlesInfoWithFile(SubtitleTest::writeFile(QStringLiteral("s.LRC"), kLyric));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(ActivityInfo::beginTime(lines[0]), 0.0);
    EXPECT_EQ(ActivityInfo::endTime(lines[0]), 1.0);
    EXPECT_EQ(ActivityInfo::string(lines[0]).toString(), QString());
    EXPECT_EQ(ActivityInfo::beginTime(lines[1]), 1.0);
    EXPECT_EQ(ActivityInfo::endTime(lines[1]), 3.5);
    EXPECT_EQ(ActivityInfo::string(lines[1]).toString(), QStringLiteral("A"));
    EXPECT_EQ(ActivityInfo::beginTime(lines[2]), 3.5);
    // Nothing follows the last line to end it, so the key is absent. The accessor answers 0.0 for
    // a missing key, which is why the key itself is checked too.
    EXPECT_FALSE(lines[2].contains(QStringLiteral("endTime")));
    EXPECT_EQ(ActivityInfo::endTime(lines[2]), 0.0);
    EXPECT_EQ(lines[2].value(QStringLiteral("speaker")).toString(), QStringLiteral("0"));
    EXPECT_FALSE(lines[2].contains(QStringLiteral("subString")));

    // Line feeds alone end lines as well.
    QByteArray lineFeeds = kLyric;
    // Comparing the whole lists below covers every key and value, not just the times and texts.
    lineFeeds.replace("\r\n", "\n");
    EXPECT_EQ(QVSubtitles::fetchSubtitlesInfoWithFile(SubtitleTest::writeFile(QStringLiteral("lf.lrc"), lineFeeds)), lines);
}

TEST(QVSubtitles, unsupportedOrBadFilesGiveAnEmptyList)
{
    // The kLyric rows differ from a readable file in extension alone. In one.lrc the only timed
    // line is lost as the skipped first line, and in bad.lrc a single byte that is never valid
    // UTF-8 rejects the whole file. The explicit length 4 keeps the bytes after the leading NUL.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"s.lrcx", kLyric},
                 {"one.lrc", "[00:01.00]A"},
                 {"bad.lrc", "first\r\n[00:01.00]\xFF\r\n"},
                 {"s.txt", kLyric},
                 {"empty.srt", ""},
                 {"binary.ass", QByteArray("\x00\xFF\xFE\x01", 4)}};
    for (const auto& c : cases)
        EXPECT_TRUE(QVSubtitles::fetchSubtitlesInfoWithFile(SubtitleTest::writeFile(QLatin1String(c.name), c.bytes)).isEmpty())
            << c.name;
    EXPECT_TRUE(QVSubtitles::fetchSubtitlesInfoWithFile(QVTest::makeTempDir() + QStringLiteral("/gone.srt")).isEmpty());
}

TEST(QVSubtitles, srtFilesAreReadWhateverTheCaseOfTheirExtension)
{
    // The first block ends its lines with CRLF and the second with LF, so one file mixes both.
    const auto lines = QVSubtitles::fetchSubtitlesInfoWithFile(SubtitleTest::writeFile(
        QStringLiteral("Film.SRT"), "1\r\n00:00:01,500 --> 00:00:03,250\r\nHello\r\nWorld\r\n\r\n"
                                    "2\n00:00:04,000 --> 00:00:05,000\nline feeds\n\n"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(ActivityInfo::beginTime(lines[1]), 4.0);
    EXPECT_EQ(ActivityInfo::string(lines[1]).toString(), QStringLiteral("line feeds"));
    EXPECT_EQ(ActivityInfo::beginTime(lines[0]), 1.5);
    EXPECT_EQ(ActivityInfo::endTime(lines[0]), 3.25);
    EXPECT_EQ(ActivityInfo::string(lines[0]).toString(), QStringLiteral("Hello"));
    EXPECT_EQ(ActivityInfo::subString(lines[0]).toString(), QStringLiteral("World"));
    EXPECT_EQ(ActivityInfo::speaker(lines[0]), 0);
}

TEST(QVSubtitles, assLinesAreReadInTheFixedFieldOrder)
{
    // The text starts after the ninth comma, so the comma in "there, you" stays. Braced overrides
    // are dropped, \N splits the rows, and the third row is discarded.
    const auto line = QVSubtitles::subtitleInfoWithAss(
        QStringLiteral("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\b1}Hi\\Nthere, {\\i1}you\\Nthird"));
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(ActivityInfo::beginTime(*line), 1.0);
    EXPECT_EQ(ActivityInfo::endTime(*line), 2.0);
    EXPECT_EQ(ActivityInfo::string(*line).toString(), QStringLiteral("Hi"));
    EXPECT_EQ(ActivityInfo::subString(*line).toString(), QStringLiteral("there, you"));

    for (const char* bad : {"Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,Eight commas",
                            "Comment: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Not a dialogue",
                            ",,,,,,,,,Dialogue: commas only before the name", ""})
        EXPECT_FALSE(QVSubtitles::subtitleInfoWithAss(QLatin1String(bad)).has_value()) << bad;

    // The Format line names only Text, yet both lines are still read by the fixed order. The file
    // also starts with a UTF-8 byte order mark.
    const QByteArray file = "\xEF\xBB\xBF[Events]\r\nFormat: Text\r\n"
                            "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,One\r\n"
                            "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,Two\r\n";
    const auto lines = QVSubtitles::fetchSubtitlesInfoWithFile(SubtitleTest::writeFile(QStringLiteral("a.Ssa"), file));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(ActivityInfo::string(lines[1]).toString(), QStringLiteral("Two"));
    EXPECT_EQ(ActivityInfo::subString(lines[1]).toString(), QString());
}

TEST(ActivityInfo, readsNumbersStoredAsNumbersOrTexts)
{
    // Text is read up to its first non-numeric character, 2.5s giving 2.5, and values too large
    // for the result type clamp to its maximum.
    const QVariantMap line{{QStringLiteral("beginTime"), QStringLiteral("2.5s")},
                           {QStringLiteral("endTime"), 7},
                           {QStringLiteral("speaker"), QStringLiteral("99999999999")},
                           {QStringLiteral("showIndex"), 1e30},
                           {QStringLiteral("track"), QStringLiteral("t1")}};
    EXPECT_EQ(ActivityInfo::beginTime(line), 2.5);
    EXPECT_EQ(ActivityInfo::endTime(line), 7.0);
    EXPECT_EQ(ActivityInfo::speaker(line), std::numeric_limits<qint32>::max());
    EXPECT_EQ(ActivityInfo::showIndex(line), std::numeric_limits<qint64>::max());
    EXPECT_EQ(ActivityInfo::track(line).toString(), QStringLiteral("t1"));
    EXPECT_FALSE(ActivityInfo::subString(line).isValid());
    EXPECT_EQ(ActivityInfo::showIndex(QVariantMap{}), 0);
}

} // namespace
