/*
 * Checks reading, loading and writing of SRT subtitles. A table of byte strings goes through
 * decodeSRTData and is compared cue by cue, covering line ends, encodings and damaged blocks. File
 * tests look at the title and at paths that cannot be read, and the writing tests build documents
 * with docWith and compare the exact text. Reading keeps odd values such as an infinite time,
 * while writing forces times into the two-digit hour, minute and second fields, so the two
 * directions are not symmetric for extreme input.
 */
#include "subtitle/IVSubtitleSRT.h"

#include <cmath>

#include <gtest/gtest.h>

#include "SubtitleTestSupport.h"
#include "subtitle/IVSubtitleItemSRT.h"

namespace {

// Serves both as the expected result of reading and as the input of docWith. An empty subText
// stands for a cue with a single line.
struct SrtCue {
    double start;
    double end;
    const char* text;
    const char* subText;
};

// The name is also the test's suffix, so it must be unique and free of spaces and punctuation.
struct SrtCase {
    const char* name;
    QByteArray bytes;
    std::vector<SrtCue> cues;
};

// Encodes the text with the low byte of each code unit first, so U+00FC becomes FC 00. The result
// has an even length; the odd-length case appends one more byte to break that.
QByteArray utf16le(const QString& text, bool bom)
{
    // With the mark, the two bytes FF FE go in front, which identifies UTF-16 in little-endian
    // order.
    QByteArray out = bom ? QByteArray("\xFF\xFE", 2) : QByteArray();
    for (QChar c : text) {
        out.append(static_cast<char>(c.unicode() & 0xFF));
        out.append(static_cast<char>(c.unicode() >> 8));
    }
    return out;
}

void PrintTo(const SrtCase& c, std::ostream* os)
{
    *os << c.name;
}

class IVSubtitleSRTRead : public ::testing::TestWithParam<SrtCase> {};

TEST_P(IVSubtitleSRTRead, readsWellFormedBlocksAndSkipsTheRest)
{
    const SrtCase& c = GetParam();
    auto doc = std::make_shared<IVSubtitleSRT>();
    doc->decodeSRTData(c.bytes);
    ASSERT_NE(doc->items(), nullptr);
    // Stops the test on a wrong count, since the loop would otherwise index past the end of the
    // shorter list.
    ASSERT_EQ(doc->items()->size(), static_cast<qsizetype>(c.cues.size()));
    for (size_t i = 0; i < c.cues.size(); ++i) {
        const auto& item = doc->items()->at(static_cast<qsizetype>(i));
        EXPECT_NE(dynamic_cast<const IVSubtitleItemSRT*>(item.get()), nullptr);
        EXPECT_DOUBLE_EQ(item->start, c.cues[i].start) << i;
        EXPECT_DOUBLE_EQ(item->end, c.cues[i].end) << i;
        EXPECT_EQ(item->text, QString::fromUtf8(c.cues[i].text)) << i;
        EXPECT_EQ(item->subText, QString::fromUtf8(c.cues[i].subText)) << i;
        EXPECT_EQ(item->layer, 0u);
    }
}

// A complete block with its closing empty line. Cases append it after a broken block to show that
// reading recovers.
const QByteArray kHello("1\r\n00:00:01,500 --> 00:00:03,250\r\nHello\r\n\r\n");

// A block needs a number line, a time line with the arrow, and at least one text line; a third
// text line is dropped. Blocks are separated by two line ends, so a third one becomes an empty
// first line of the next block, pushes its number to the place of the time line and loses that
// cue. Position data adds further colons to the end time, which then reads as 0. In
// badNumbersReadAsFarAsTheyGo, 7x counts as 7 and 1.5s as 1.5: 7 * 3600 + 1.5 = 25201.5.
INSTANTIATE_TEST_SUITE_P(
    Cases, IVSubtitleSRTRead,
    ::testing::Values(
        SrtCase{"oneBlock", kHello, {{1.5, 3.25, "Hello", ""}}},
        SrtCase{"twoLines", "1\r\n00:00:01,000 --> 00:00:02,000\r\nTop\r\nBottom\r\n\r\n", {{1, 2, "Top", "Bottom"}}},
        SrtCase{"thirdLineDropped", "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\nB\r\nC\r\n\r\n", {{1, 2, "A", "B"}}},
        SrtCase{"lineFeedOnly", "1\n00:00:01,500 --> 00:00:03,250\nHello\n\n2\n00:00:04,000 --> 00:00:05,000\nX\n",
                 {{1.5, 3.25, "Hello", ""}, {4, 5, "X", ""}}},
        SrtCase{"mixedLineEnds", "1\r\n00:00:01,000 --> 00:00:02,000\nTop\r\nBottom\n\r\n" + kHello,
                 {{1, 2, "Top", "Bottom"}, {1.5, 3.25, "Hello", ""}}},
        SrtCase{"carriageReturnOnly", "1\r00:00:01,500 --> 00:00:03,250\rHello\r\r", {}},
        SrtCase{"tripleLineEndLosesTheNextCue",
                 "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nB\r\n\r\n"
                 "3\r\n00:00:05,000 --> 00:00:06,000\r\nC\r\n\r\n",
                 {{1, 2, "A", ""}, {5, 6, "C", ""}}},
        SrtCase{"positionInformationGivesEndZero",
                 "1\r\n00:00:01,000 --> 00:00:05,000 X1:40 X2:600 Y1:20 Y2:50\r\nPos\r\n\r\n", {{1, 0, "Pos", ""}}},
        SrtCase{"twoAndThreePartTimes", "1\r\n01:02 --> 1:02:03.5\r\nT\r\n\r\n", {{62, 3723.5, "T", ""}}},
        SrtCase{"noArrowSkipped", "1\r\n00:00:01,000 -> 00:00:02,000\r\nA\r\n\r\n" + kHello, {{1.5, 3.25, "Hello", ""}}},
        SrtCase{"tooFewLinesSkipped", "1\r\n00:00:01,000 --> 00:00:02,000\r\n\r\n" + kHello, {{1.5, 3.25, "Hello", ""}}},
        SrtCase{"endBeforeStartKept", "1\r\n00:00:09,000 --> 00:00:02,000\r\nBack\r\n\r\n", {{9, 2, "Back", ""}}},
        SrtCase{"badNumbersReadAsFarAsTheyGo", "1\r\n  7x:00:1.5s --> ab:cd:ef\r\nOdd\r\n\r\n", {{25201.5, 0, "Odd", ""}}},
        SrtCase{"utf8ByteOrderMark", "\xEF\xBB\xBF" + kHello, {{1.5, 3.25, "Hello", ""}}},
        SrtCase{"utf16WithByteOrderMark",
                 utf16le(QStringLiteral("1\r\n00:00:01,500 --> 00:00:03,250\r\nGr\u00fc\u00dfe\r\n\r\n"), true),
                 {{1.5, 3.25, "Gr\u00fc\u00dfe", ""}}},
        SrtCase{"invalidUtf8GivesNoCues", "1\r\n00:00:01,500 --> 00:00:03,250\r\nBad \xC3\x28 byte\r\n\r\n", {}},
        SrtCase{"utf16OddLengthGivesNoCues", utf16le(QStringLiteral("1\r\n"), true) + 'x', {}},
        SrtCase{"emptyFile", "", {}},
        SrtCase{"truncatedBlock", "1\r\n00:00:01,500 --> 00:0", {}},
        SrtCase{"binaryGarbage", QByteArray("\x00\x01\x02\r\n\r\n\xff", 8), {}}),
    [](const ::testing::TestParamInfo<SrtCase>& info) { return std::string(info.param.name); });

TEST(IVSubtitleSRTRead, hugeNumbersStayDefined)
{
    auto doc = std::make_shared<IVSubtitleSRT>();
    // The hour count does not fit 64 bits and the end's seconds do not fit a double.
    doc->decodeSRTData("1\r\n99999999999999999999999:00:00,000 --> 00:00:1e999\r\nBig\r\n\r\n");
    ASSERT_EQ(doc->items()->size(), 1);
    // The hours stop at the largest signed 64-bit value before being multiplied by 3600.
    // Converting such a double to an integer without a range check would be undefined, so the
    // writer has to limit it first.
    EXPECT_DOUBLE_EQ(doc->items()->at(0)->start, 9223372036854775807.0 * 3600);
    EXPECT_TRUE(std::isinf(doc->items()->at(0)->end));
    // Written back saturated.
    EXPECT_EQ(doc->srtString(), QStringLiteral("1\r\n99:59:59,999 --> 99:59:59,999\r\nBig\r\n\r\n"));
}

TEST(IVSubtitleSRTFile, takesItsTitleFromTheFileName)
{
    const QString path = SubtitleTest::writeFile(QStringLiteral("Movie.en.srt"), kHello);
    const auto doc = IVSubtitleSRT::subtitleInfoWithSRTFilePath(path);
    EXPECT_EQ(doc->type(), 2);
    // Only the last extension is removed, so the language part stays in the title.
    EXPECT_EQ(doc->title(), QStringLiteral("Movie.en"));
    EXPECT_EQ(doc->filePath(), path);
    EXPECT_EQ(doc->srtFilePath(), path);
    ASSERT_EQ(doc->items()->size(), 1);

    // Missing files and folders give an empty list.
    const auto missing = IVSubtitleSRT::initWithSRTFilePath(path + QStringLiteral(".gone.srt"));
    // The list exists even though nothing was read, so callers can ask for its size without a null
    // check.
    ASSERT_NE(missing->items(), nullptr);
    EXPECT_TRUE(missing->items()->isEmpty());
    // A folder exists but cannot be read as a file, which has to end the same way as a missing
    // one.
    const auto folder = IVSubtitleSRT::initWithSRTFilePath(QVTest::makeTempDir());
    EXPECT_TRUE(folder->items()->isEmpty());
}

// Builds a document in memory, without going through the reader. No cues gives an empty list, not
// a null one.
std::shared_ptr<IVSubtitleSRT> docWith(std::initializer_list<SrtCue> list)
{
    auto doc = std::make_shared<IVSubtitleSRT>();
    auto items = std::make_shared<IVSubtitleItemList>();
    for (const SrtCue& c : list) {
        auto item = std::make_shared<IVSubtitleItemSRT>();
        item->start = c.start;
        item->end = c.end;
        item->text = QString::fromUtf8(c.text);
        item->subText = QString::fromUtf8(c.subText);
        items->append(item);
    }
    doc->setItems(items);
    return doc;
}

TEST(IVSubtitleSRTWrite, writesBlocksExactlyInAnyLocale)
{
    SubtitleTest::GermanLocale german;
    EXPECT_TRUE(german.cLocaleActive());
    // 3661.2 seconds is 1 h, 1 min and 1.2 s. It has no exact binary value, so the milliseconds
    // must still come out as 200 and not 199.
    const auto doc = docWith({{1.5, 3.25, "Hello", ""}, {3661.2, 3662, "One", "Two"}});
    const QString expected = QStringLiteral("1\r\n00:00:01,500 --> 00:00:03,250\r\nHello\r\n\r\n"
                                            "2\r\n01:01:01,200 --> 01:01:02,000\r\nOne\r\nTwo\r\n\r\n");
    EXPECT_EQ(doc->srtString(), expected);
    EXPECT_EQ(doc->string(), expected);
    EXPECT_EQ(doc->srtData(), expected.toUtf8());
    // No cues means no text at all, not even a line end.
    EXPECT_EQ(docWith({})->srtString(), QString());

    // What was written reads back the same.
    auto back = std::make_shared<IVSubtitleSRT>();
    back->decodeSRTData(doc->srtData());
    ASSERT_EQ(back->items()->size(), 2);
    // The time is put together again from its fields, so a tiny rounding difference is allowed.
    EXPECT_NEAR(back->items()->at(1)->start, 3661.2, 1e-9);
    EXPECT_EQ(back->items()->at(1)->subText, QStringLiteral("Two"));
}

// Rounding to milliseconds has to happen before the split into fields, or 59.9996 would show 60 in
// the seconds field instead of carrying to 00:01:00,000.
TEST(IVSubtitleSRTWrite, bringsEveryTimeIntoTheFieldRanges)
{
    // Negative times and NaN go to zero, and times too large stop at 99:59:59,999.
    // 18446744073709551616 is 2 to the power of 64, the first value that no longer fits an
    // unsigned 64-bit integer. 7322.25 is the ordinary case: 2 * 3600 + 2 * 60 + 2.25.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00:00,000"},           {59.9996, "00:01:00,000"},    {3599.9999, "01:00:00,000"},
                 {-5, "00:00:00,000"},          {1e300, "99:59:59,999"},      {std::nan(""), "00:00:00,000"},
                 {18446744073709551616.0, "99:59:59,999"}, {INFINITY, "99:59:59,999"}, {7322.25, "02:02:02,250"}};
    for (const auto& c : cases) {
        const QString srt = docWith({{c.seconds, 0, "x", ""}})->srtString();
        // Section 1 between the CR LF pairs is the time line; the part before the arrow is the
        // start time.
        EXPECT_EQ(srt.section(QStringLiteral("\r\n"), 1, 1).section(QStringLiteral(" --> "), 0, 0),
                  QLatin1String(c.text))
            << c.seconds;
    }
}

} // namespace
