/*
 * Checks how lyric text becomes cues and header values, and how both are written back as text. The
 * parameterized reading test decodes raw bytes from a table and compares the resulting cue list;
 * the single reading tests look at the header tags and at files that cannot be read. The writing
 * tests go the other way, from a list built by hand or an SRT document to the exact text. On
 * reading, a line's end comes from the start of the timed line after it, so the order of lines in
 * the file matters.
 */
#include "subtitle/IVSubtitleLyric.h"

#include <cmath>

#include <gtest/gtest.h>

#include "SubtitleTestSupport.h"
#include "subtitle/IVSubtitleItemLRC.h"
#include "subtitle/IVSubtitleSRT.h"

namespace {

// End given to the last timed line, which has no follower to end it. The writer test below prints
// it as 6000:00.00.
constexpr double kEndless = IVSubtitleLyric::kEndless;

// One expected cue, with times in seconds and the text in UTF-8.
struct Cue {
    double start;
    double end;
    const char* text;
};

// The name doubles as the test's suffix, so it has to be unique and hold only letters, digits or
// underscores, as GoogleTest requires.
struct ReadCase {
    const char* name;
    QByteArray bytes;
    std::vector<Cue> cues;
};

// GoogleTest finds this overload by argument lookup and prints the case name instead of dumping
// the struct.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

class IVSubtitleLyricRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(IVSubtitleLyricRead, readsTimedLinesInFileOrder)
{
    const ReadCase& c = GetParam();
    auto doc = std::make_shared<IVSubtitleLyric>();
    doc->decodeLRCData(c.bytes);
    ASSERT_NE(doc->items(), nullptr);
    // Fatal on purpose: the loop below indexes both lists with the same counter.
    ASSERT_EQ(doc->items()->size(), static_cast<qsizetype>(c.cues.size()));
    for (size_t i = 0; i < c.cues.size(); ++i) {
        const auto& item = doc->items()->at(static_cast<qsizetype>(i));
        EXPECT_NE(dynamic_cast<const IVSubtitleItemLRC*>(item.get()), nullptr);
        // Two infinities compare equal here, which the hugeMinutes case relies on.
        EXPECT_DOUBLE_EQ(item->start, c.cues[i].start) << i;
        EXPECT_DOUBLE_EQ(item->end, c.cues[i].end) << i;
        EXPECT_EQ(item->text, QString::fromUtf8(c.cues[i].text)) << i;
        EXPECT_TRUE(item->subText.isEmpty());
    }
}

// The first line is taken as the encoding, even when it looks like a lyric. Each cue ends where
// the next one in the file starts, so start 20 followed by start 5 gives the pair 20 to 5.
// Three-part times count hours: 01:02:03.50 is 3600 + 120 + 3.5 = 3723.5. A time that cannot be
// read becomes 0, while a line without a closing bracket gives no cue. Invalid UTF-8 in one line
// empties the whole result.
INSTANTIATE_TEST_SUITE_P(
    Cases, IVSubtitleLyricRead,
    ::testing::Values(
        ReadCase{"lineFeeds", "utf8\n[ti:Song]\n[ar:Singer]\n[00:10.50]First\n[00:15.00]Second\n",
                 {{10.5, 15, "First"}, {15, kEndless, "Second"}}},
        ReadCase{"carriageReturnLineFeeds", "utf8\r\n[ti:Song]\r\n[00:10.50]First\r\n[00:15.00]Second\r\n",
                 {{10.5, 15, "First"}, {15, kEndless, "Second"}}},
        ReadCase{"firstLineIsTheEncoding", "[00:01.00]Lost\n[00:02.00]Kept\n", {{2, kEndless, "Kept"}}},
        ReadCase{"furtherTimeMarksStayInTheText", "x\n[00:12.00][00:45.00]Chorus\n", {{12, kEndless, "[00:45.00]Chorus"}}},
        ReadCase{"threePartTime", "x\n[01:02:03.50]Late\n", {{3723.5, kEndless, "Late"}}},
        ReadCase{"unorderedLinesEndAtTheNextLine", "x\n[00:20.00]B\n[00:05.00]A\n", {{20, 5, "B"}, {5, kEndless, "A"}}},
        ReadCase{"badTimesReadAsZero", "x\n[soon]Hm\n[1:2:3:4]Four\nno bracket\n]Edge\n",
                 {{0, 0, "Hm"}, {0, 0, "Four"}, {0, kEndless, "Edge"}}},
        ReadCase{"tagNameAfterTheBracketIsLyric", "x\n[00:10.00]Baby: come\n[00:11.00]ti: no\n",
                 {{10, 11, "Baby: come"}, {11, kEndless, "ti: no"}}},
        ReadCase{"carriageReturnOnly", "utf8\r[00:01.00]A\r[00:02.00]B\r", {}},
        ReadCase{"invalidUtf8", "utf8\n[00:01.00]\xF0\x28\x8C\x28\n", {}},
        ReadCase{"emptyFile", "", {}},
        ReadCase{"hugeMinutes", "x\n[99999999999999999999:1e400]Far\n", {{INFINITY, kEndless, "Far"}}}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(IVSubtitleLyricRead, readsTheHeaderTagsAndKeepsTheOffsetApart)
{
    auto doc = std::make_shared<IVSubtitleLyric>();
    doc->decodeLRCData("utf8\r\n[ti:Song]\r\n[ar:Singer]\r\n[al:Album]\r\n[by:Me]\r\n[offset:-500]\r\n[00:01.00]A\r\n");
    const auto info = doc->titleInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->encoding, QStringLiteral("utf8"));
    EXPECT_EQ(info->ti, QStringLiteral("Song"));
    EXPECT_EQ(info->ar, QStringLiteral("Singer"));
    EXPECT_EQ(info->al, QStringLiteral("Album"));
    EXPECT_EQ(info->by, QStringLiteral("Me"));
    EXPECT_EQ(info->offset, -500.0f);
    // The ti tag lands only in the header values; the document's own title stays empty.
    EXPECT_EQ(doc->title(), QString());
    // The offset is kept as a value and not applied, so the cue still starts at 1.0.
    EXPECT_EQ(doc->items()->at(0)->start, 1.0);
    // Input with CR LF is written with plain line feeds, and the offset appears twice, as a header
    // tag and in the trailer.
    EXPECT_TRUE(doc->lrcString().endsWith(QLatin1String("[offset:-500]\n[00:01.00]A\n\noffset=-500\n")));
}

TEST(IVSubtitleLyricRead, unreadableFileLeavesAHeaderWithoutEncoding)
{
    const auto missing = IVSubtitleLyric::initWithLRCFilePath(QVTest::makeTempDir() + QStringLiteral("/none.lrc"));
    EXPECT_EQ(missing->type(), 3);
    ASSERT_NE(missing->titleInfo(), nullptr);
    // An absent encoding tells a file that could not be read from one whose first line was read;
    // the writer then falls back to utf8.
    EXPECT_FALSE(missing->titleInfo()->encoding.has_value());
    EXPECT_TRUE(missing->items()->isEmpty());
    EXPECT_TRUE(missing->lrcString().startsWith(QLatin1String("utf8\n")));

    const QString path = SubtitleTest::writeFile(QStringLiteral("a.lrcx"), "gbk\n[00:01.00]A\n");
    const auto lrcx = IVSubtitleLyric::subtitleInfoWithLRCFilePath(path);
    EXPECT_EQ(lrcx->filePath(), path);
    // The first line is recorded as it stands, without being checked against the bytes that
    // follow.
    EXPECT_EQ(lrcx->titleInfo()->encoding, QStringLiteral("gbk"));
    EXPECT_EQ(lrcx->items()->size(), 1);
}

TEST(IVSubtitleLyricWrite, writesHeaderLinesAndTrailerInAnyLocale)
{
    // German uses a decimal comma, so a writer that formats through the locale would fail the
    // comparisons below.
    SubtitleTest::GermanLocale german;
    EXPECT_TRUE(german.cLocaleActive());
    auto doc = std::make_shared<IVSubtitleLyric>();
    auto items = std::make_shared<IVSubtitleItemList>();
    // Only the first entry names std::pair; the others take their type from it. The starts are out
    // of order because the writer keeps list order. 59.996 rounds to 60.00 and must carry into the
    // minutes as 01:00.00, the negative start is raised to zero, and kEndless shows that minutes
    // may take more than two digits.
    for (const auto& [start, text] : {std::pair{5.5, "Hi"}, {75.25, "Hi"}, {59.996, "Up"}, {-3.0, "Neg"},
                                      {kEndless, "End"}}) {
        auto item = std::make_shared<IVSubtitleItemLRC>();
        item->start = start;
        item->text = QString::fromUtf8(text);
        // The format has one text line per cue, so this must not show up in the output.
        item->subText = QStringLiteral("dropped");
        items->append(item);
    }
    doc->setItems(items);
    // No header: every field absent.
    EXPECT_EQ(doc->lrcString(), QStringLiteral("utf8\n[ti:]\n[ar:]\n[al:]\n[by:]\n[offset:0]\n"
                                               "[00:05.50]Hi\n[01:15.25]Hi\n[01:00.00]Up\n[00:00.00]Neg\n"
                                               "[6000:00.00]End\n\noffset=0\n"));
    auto info = std::make_shared<IVSubtitleLyricInfo>();
    info->ti = QStringLiteral("T");
    // The fraction is dropped on writing, giving 250 in both the header and the trailer.
    info->offset = 250.4f;
    doc->setTitleInfo(info);
    EXPECT_TRUE(doc->lrcString().startsWith(QLatin1String("utf8\n[ti:T]\n[ar:]\n[al:]\n[by:]\n[offset:250]\n")));
    EXPECT_TRUE(doc->string().endsWith(QLatin1String("\noffset=250\n")));
}

TEST(IVSubtitleLyricWrite, documentFromSRTWritesItsTitleAndDropsSecondLines)
{
    const QString path = SubtitleTest::writeFile(
        QStringLiteral("Talk.srt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\nTop\r\nBottom\r\n\r\n");
    const auto srt = IVSubtitleSRT::initWithSRTFilePath(path);
    const QString expected = QStringLiteral("utf8\n[ti:Talk]\n[ar:]\n[al:]\n[by:]\n[offset:0]\n[00:01.00]Top\n\noffset=0\n");
    // Writing straight from the SRT document and converting it first have to give the same text.
    // The title comes from the file name, Talk.srt.
    EXPECT_EQ(srt->lrcString(), expected);
    EXPECT_EQ(srt->lrcSubtitle()->lrcString(), expected);
}

} // namespace
