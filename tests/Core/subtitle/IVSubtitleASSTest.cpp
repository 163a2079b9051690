/*
 * Checks how IVSubtitleASS reads, streams and writes subtitles in the ASS text format. Whole files
 * go through decodeAssData or a file path; streams first give a header, whose Format line sets the
 * keys, and then single event lines. The writing tests build items by hand or decode them, compare
 * the exact text and read it back. A cue holds at most two lines, text and subText, each with its
 * own font and flags, and many checks are about keeping the two apart.
 */
#include "subtitle/IVSubtitleASS.h"

#include <gtest/gtest.h>

#include "SubtitleTestSupport.h"
#include "subtitle/IVSubtitleASSAegisubProjectGarbage.h"
#include "subtitle/IVSubtitleASSScriptInfo.h"
#include "subtitle/IVSubtitleASSStyles.h"
#include "subtitle/IVSubtitleItemASS.h"
#include "subtitle/IVSubtitleSRT.h"

namespace {

// The ten names are the keys that tell which field of an event line is which; without a Format
// line no event line can be read.
const QByteArray kEventsHeader =
    "[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n";

// Must stay below kEventsHeader, which it is built from: objects of one file are initialised in
// the order of their definitions. The Comment line is there to be skipped, so the file holds two
// cues.
const QByteArray kFile = "[Script Info]\r\nTitle: Demo\r\nScriptType: v4.00+\r\n\r\n"
                         "[Aegisub Project Garbage]\r\nActive Line: 4\r\n\r\n"
                         "[V4+ Styles]\r\nFormat: Name, Fontname, Fontsize, Bold\r\nStyle: Main,Liberation Sans,40,-1\r\n\r\n"
                         + kEventsHeader
                         + "Comment: 0,0:00:00.00,0:00:01.00,Default,,0,0,0,,ignored\r\n"
                           "Dialogue: 0,0:00:01.50,0:00:04.00,Default,,0,0,0,,Hello, world\r\n"
                           "Dialogue: 2,1:02:03.50,1:02:05.25,Sign,Bob,10,20,30,fade,Two\\Nlines\r\n";

// Gives a document that has its keys but no cues yet, ready for appendItemWithString.
std::shared_ptr<IVSubtitleASS> streamDocument()
{
    auto doc = std::make_shared<IVSubtitleASS>();
    doc->appendHeadInfoWithString(QString::fromUtf8(kEventsHeader));
    return doc;
}

const IVSubtitleItemASS& assItem(const IVSubtitle& doc, qsizetype i)
{
    // The cast to a reference throws for an item of another type instead of giving a null to
    // misread. The index is not checked here, so the caller must know that the list is long
    // enough.
    return dynamic_cast<const IVSubtitleItemASS&>(*doc.items()->at(i));
}

TEST(IVSubtitleASSRead, readsSectionsAndDialogueLines)
{
    const QString path = SubtitleTest::writeFile(QStringLiteral("demo.ass"), kFile);
    const auto doc = IVSubtitleASS::subtitleInfoWithASSFilePath(path);
    EXPECT_EQ(doc->type(), 1);
    EXPECT_EQ(doc->filePath(), path);
    EXPECT_EQ(doc->title(), QStringLiteral("Demo"));
    ASSERT_NE(doc->scriptInfo(), nullptr);
    ASSERT_NE(doc->apgInfo(), nullptr);
    EXPECT_EQ(doc->apgInfo()->activeLine, 4);
    ASSERT_NE(doc->stylesInfo(), nullptr);
    EXPECT_EQ(doc->stylesInfo()->name, QStringLiteral("Main"));
    EXPECT_TRUE(doc->stylesInfo()->bold);
    ASSERT_TRUE(doc->keys().has_value());
    EXPECT_EQ(doc->keys()->size(), 10);

    ASSERT_EQ(doc->items()->size(), 2);
    const auto& hello = assItem(*doc, 0);
    EXPECT_EQ(hello.start, 1.5);
    EXPECT_EQ(hello.end, 4.0);
    EXPECT_EQ(hello.style, QStringLiteral("Default"));
    EXPECT_EQ(hello.name, QString());
    // Text is the last key, so a comma after the ninth one belongs to the words and does not start
    // a new field.
    EXPECT_EQ(hello.text, QStringLiteral("Hello, world"));
    EXPECT_TRUE(hello.subText.isEmpty());
    const auto& two = assItem(*doc, 1);
    EXPECT_EQ(two.layer, 2u);
    // 1:02:03.50 is 3600 + 2 x 60 + 3.5 seconds.
    EXPECT_EQ(two.start, 3723.5);
    EXPECT_EQ(two.end, 3725.25);
    EXPECT_EQ(two.name, QStringLiteral("Bob"));
    EXPECT_EQ(two.marginL, 10u);
    EXPECT_EQ(two.marginV, 30u);
    EXPECT_EQ(two.effect, QStringLiteral("fade"));
    // The \N mark in the line splits the words into text and subText.
    EXPECT_EQ(two.text, QStringLiteral("Two"));
    EXPECT_EQ(two.subText, QStringLiteral("lines"));
}

TEST(IVSubtitleASSRead, olderStylesHeaderAndOtherFieldOrders)
{
    auto doc = std::make_shared<IVSubtitleASS>();
    // The older header has Marked in the place of Layer, and its value "Marked=0" is no plain
    // number; the layer must come out as 0 and the fields after it must still land in their
    // places.
    doc->decodeAssData("[V4 Styles]\r\nFormat: Name, Fontname\r\nStyle: Old,Liberation Mono\r\n\r\n"
                       "[Events]\r\nFormat: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
                       "Dialogue: Marked=0,0:00:01.00,0:00:02.00,*Default,,0000,0000,0000,,SSA line\r\n");
    ASSERT_NE(doc->stylesInfo(), nullptr);
    EXPECT_EQ(doc->stylesInfo()->name, QStringLiteral("Old"));
    EXPECT_EQ(doc->scriptInfo(), nullptr);
    ASSERT_EQ(doc->items()->size(), 1);
    EXPECT_EQ(assItem(*doc, 0).text, QStringLiteral("SSA line"));
    EXPECT_EQ(assItem(*doc, 0).layer, 0u);
    EXPECT_EQ(assItem(*doc, 0).end, 2.0);
}

TEST(IVSubtitleASSRead, badInputGivesNoCuesOrSkipsTheLine)
{
    // One bad event line costs only itself: in tooFewCommas the second line is kept. Bytes that
    // are not valid UTF-8, such as C3 followed by 28, cost all the cues. The Format line may name
    // fewer fields, as the four in lineFeedsOnly, and unclosed braces in the words must not lose
    // the cue.
    const struct {
        const char* name;
        QByteArray bytes;
        int cues; // -1: no cue list
    } cases[] = {
        {"noEvents", "[Script Info]\r\nTitle: x\r\n", -1},
        {"noFormatLine", "[Events]\r\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,A\r\n", -1},
        {"lineFeedsOnly", "[Events]\nFormat: Layer, Start, End, Text\nDialogue: 0,0:00:01.00,0:00:02.00,A\n", 1},
        {"tooFewCommas", kEventsHeader + "Dialogue: 0,0:00:01.00\r\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Kept\r\n", 1},
        {"badTimesAndHugeNumbers",
         kEventsHeader + "Dialogue: 99999999999999999999,x:y,0:00:1e999,D,,-5,99999999999999999999,0,,T\r\n", 1},
        {"invalidUtf8", kEventsHeader + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,\xC3\x28\r\n", -1},
        {"emptyFile", "", -1},
        {"headersOnly", "[Events][Script Info][V4+ Styles][Aegisub Project Garbage]", -1},
        {"unclosedBlocks", kEventsHeader + "Dialogue: 0,0:00:01.00,0:00:02.00,D,,0,0,0,,{\\fn{\\b1}}x}{\\c&H\\N{\r\n", 1},
    };
    for (const auto& c : cases) {
        auto doc = std::make_shared<IVSubtitleASS>();
        doc->decodeAssData(c.bytes);
        SCOPED_TRACE(c.name);
        if (c.cues < 0) {
            // No list and an empty list both count as no cues, since the table does not tell them
            // apart.
            EXPECT_TRUE(doc->items() == nullptr || doc->items()->isEmpty());
            continue;
        }
        ASSERT_NE(doc->items(), nullptr);
        EXPECT_EQ(doc->items()->size(), c.cues);
        EXPECT_FALSE(doc->assString().isEmpty());
    }
    auto huge = std::make_shared<IVSubtitleASS>();
    // Index 4 is the row badTimesAndHugeNumbers; a row put in above it would shift this.
    huge->decodeAssData(cases[4].bytes);
    const auto& item = assItem(*huge, 0);
    // Numbers are held within their range: the 20-digit layer becomes the largest qint64, and the
    // margin -5 becomes 0. An unreadable start is 0, while 1e999 seconds overflows to infinity,
    // which is written as 99:59:59.999 below.
    EXPECT_EQ(static_cast<qint64>(item.layer), std::numeric_limits<qint64>::max());
    EXPECT_EQ(item.start, 0.0);
    EXPECT_TRUE(std::isinf(item.end));
    EXPECT_EQ(item.marginL, 0u);
    EXPECT_TRUE(huge->stringForIndex(0).startsWith(
        QLatin1String("Dialogue: 9223372036854775807,0:00:00.000,99:59:59.999,D,,0,9223372036854775807,0,,T")));
}

TEST(IVSubtitleASSRead, overrideTagsStyleEachLine)
{
    auto doc = streamDocument();
    // All calls share one document and the same times, and a repeated cue gives null, so each call
    // needs words of its own.
    const auto read = [&](const char* text) {
        return doc->appendItemWithString(QStringLiteral("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,")
                                         + QString::fromUtf8(text));
    };
    // Tags before \N style the first line and tags after it the second. The second line names no
    // font, so its font stays null and does not take over the first one's.
    const auto styled = read("{\\fnLiberation Sans\\fs20\\b1}Hi\\N{\\i1}there");
    ASSERT_NE(styled, nullptr);
    EXPECT_EQ(styled->text, QStringLiteral("Hi"));
    EXPECT_EQ(styled->textFont().fontName(), QStringLiteral("LiberationSans-Bold"));
    EXPECT_EQ(styled->textFont().pointSize(), 20.0);
    EXPECT_TRUE(styled->bold);
    EXPECT_FALSE(styled->italic);
    EXPECT_EQ(styled->subText, QStringLiteral("there"));
    EXPECT_TRUE(styled->subItalic);
    EXPECT_TRUE(styled->subTextFont().isNull());

    // The name Arial is served by the Liberation Sans face, and the flags pick the bold italic
    // variant.
    const auto arial = read("{\\fnArial\\b1\\i1}Both");
    EXPECT_EQ(arial->textFont().fontName(), QStringLiteral("LiberationSans-BoldItalic"));

    // The later tag wins when two set the same flag.
    const auto cleared = read("{\\b1\\b0}X");
    EXPECT_FALSE(cleared->bold);
    // The colour's hex digits run blue, green, red, so 0000FF is pure red.
    const auto red = read("{\\c&H0000FF&}Red");
    EXPECT_EQ(red->textColor, QColor::fromRgbF(1, 0, 0, 1));
    // \fscx begins like the size tag \fs but is not one: the size must stay at the standard and
    // not become 120.
    const auto scaled = read("{\\fnLiberation Serif\\fscx120}Wide");
    EXPECT_EQ(scaled->textFont().pointSize(), IVFont::kStandardPointSize);
    // A font that is not found leaves the font null, even with a size given.
    const auto unknown = read("{\\fnNo Such Font\\fs30}Plain");
    EXPECT_TRUE(unknown->textFont().isNull());
    // Only two lines are kept; the third, "c", appears in neither field.
    const auto three = read("a\\Nb\\Nc");
    EXPECT_EQ(three->text, QStringLiteral("a"));
    EXPECT_EQ(three->subText, QStringLiteral("b"));
    // A tag in the middle of a line counts for the whole line, and the words around it are joined.
    const auto later = read("{\\b1}one {\\u1}two");
    EXPECT_TRUE(later->bold);
    EXPECT_TRUE(later->underline);
    EXPECT_EQ(later->text, QStringLiteral("one two"));
}

TEST(IVSubtitleASSRead, aFontNamedAgainKeepsEachLinesSizeAndFlags)
{
    // Lines of one file that name the same fonts again are read as if each were the first.
    IVSubtitleASS doc;
    // Sizes and flags change between uses of one name, so a result remembered by name alone would
    // show up as a wrong size or face. The first line ends with a bare line feed among CRLF lines,
    // and all five cues must still be found.
    doc.decodeAssData(kEventsHeader
                      + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,{\\fnLiberation Sans\\fs20\\b1}A\\N{\\fnLiberation Sans}a\n"
                        "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,{\\fnLiberation Sans\\fs30}B\r\n"
                        "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,{\\fnLiberation Sans\\fs40\\b1}C\r\n"
                        "Dialogue: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,{\\fnNo Such Font\\fs12}D\r\n"
                        "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,{\\fnNo Such Font\\fs14}E\r\n");
    ASSERT_NE(doc.items(), nullptr);
    ASSERT_EQ(doc.items()->size(), 5);
    const struct {
        const char* font; // null: no font
        double size;
        bool bold;
    } expected[] = {{"LiberationSans-Bold", 20, true}, {"Liberation Sans", 30, false},
                    {"LiberationSans-Bold", 40, true}, {nullptr, 0, false}, {nullptr, 0, false}};
    for (qsizetype i = 0; i < doc.items()->size(); ++i) {
        SCOPED_TRACE(i);
        const IVFont& font = assItem(doc, i).textFont();
        if (!expected[i].font) {
            EXPECT_TRUE(font.isNull());
            continue;
        }
        EXPECT_EQ(font.fontName(), QLatin1String(expected[i].font));
        EXPECT_EQ(font.pointSize(), expected[i].size);
        EXPECT_EQ(assItem(doc, i).bold, expected[i].bold);
    }
    // After \N the same font is named without a size or a bold tag, so it gets the standard size
    // and the regular face, not the 20 points and bold of the first line.
    EXPECT_EQ(assItem(doc, 0).subTextFont().fontName(), QStringLiteral("Liberation Sans"));
    EXPECT_EQ(assItem(doc, 0).subTextFont().pointSize(), IVFont::kStandardPointSize);
}

TEST(IVSubtitleASSStream, readsOneHeaderThenSingleLinesAndDropsRepeats)
{
    auto doc = std::make_shared<IVSubtitleASS>();
    const QString line = QStringLiteral("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Once");
    EXPECT_EQ(doc->appendItemWithString(line), nullptr); // no keys yet
    doc->appendHeadInfoWithString(QStringLiteral("[Script Info]\r\nTitle: Stream\r\n\r\n") + QString::fromUtf8(kEventsHeader)
                                  + line);
    EXPECT_EQ(doc->title(), QStringLiteral("Stream"));
    ASSERT_NE(doc->items(), nullptr);
    EXPECT_TRUE(doc->items()->isEmpty()); // event lines in the header are not read

    // Taken before the first append, to show further down that appending does not grow a list that
    // a caller already holds.
    const auto before = doc->items();
    EXPECT_NE(doc->appendItemWithString(line), nullptr);
    EXPECT_EQ(doc->appendItemWithString(line), nullptr);
    // The times differ by 5 ms and 9 ms only, and the cue still counts as a repeat. The next line
    // has equal times but other words, and is taken.
    EXPECT_EQ(doc->appendItemWithString(QStringLiteral("Dialogue: 0,0:00:01.005,0:00:02.009,Default,,0,0,0,,Once")),
              nullptr);
    EXPECT_NE(doc->appendItemWithString(QStringLiteral("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Other")),
              nullptr);
    EXPECT_EQ(doc->appendItemWithString(QStringLiteral("Comment: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,No")), nullptr);
    EXPECT_EQ(doc->items()->size(), 2);
    // A list held elsewhere is left as it was.
    EXPECT_TRUE(before->isEmpty());

    // A new header starts over: this one has no Format line, so the keys are gone, the cues are
    // dropped and event lines are refused again.
    doc->appendHeadInfoWithString(QStringLiteral("[Events]\r\n"));
    EXPECT_FALSE(doc->keys().has_value());
    EXPECT_TRUE(doc->items()->isEmpty());
    EXPECT_EQ(doc->appendItemWithString(line), nullptr);
}

TEST(IVSubtitleASSWrite, writesEventLinesWithThreeDigitMilliseconds)
{
    // Times must be written with a point whatever the locale's decimal sign is, since a comma
    // would split the event line's fields.
    SubtitleTest::GermanLocale german;
    EXPECT_TRUE(german.cLocaleActive());
    auto doc = streamDocument();
    auto item = std::make_shared<IVSubtitleItemASS>();
    item->start = 3723.5;
    item->end = 3725.25;
    item->text = QStringLiteral("one");
    item->bold = true;
    item->subText = QStringLiteral("two");
    item->subItalic = true;
    EXPECT_EQ(doc->stringForItem(*item),
              QStringLiteral("Dialogue: 0,1:02:03.500,1:02:05.250,*Default,NTP,0,0,0,,{\\b1}one\\N{\\i1}two"));

    // The font is written by its family name and the size as a whole number, 31.6 becoming 32. A
    // style that is not set is written as *Default, and an empty second line leaves out the \N.
    item->setTextFont(IVFontDatabase::fontWithName(QStringLiteral("LiberationSerif-Bold"), 31.6));
    item->textColor = QColor::fromRgbF(1, 0, 0, 1);
    item->underline = true;
    item->style.reset();
    item->subText.clear();
    EXPECT_EQ(doc->stringForItem(*item),
              QStringLiteral("Dialogue: 0,1:02:03.500,1:02:05.250,*Default,NTP,0,0,0,,"
                             "{\\fnLiberation Serif}{\\fs32}{\\b1}{\\u1}{\\c&H0000FF&}one"));
    // A plain cue is written with the event defaults; milliseconds are cut, not rounded.
    IVSubtitleItem plain;
    plain.start = 1.0009;
    // So close to 60 that it is written as the full minute, while the 0.9 ms of the start above
    // are lost.
    plain.end = 59.9999999999;
    plain.text = QStringLiteral("p");
    EXPECT_EQ(doc->stringForItem(plain), QStringLiteral("Dialogue: 0,0:00:01.000,0:01:00.000,*Default,NTP,0,0,0,,p"));
    // Writing an item does not add it to the document, so index 0 is still past the end and gives
    // an empty string.
    EXPECT_EQ(doc->stringForIndex(0), QString());
}

TEST(IVSubtitleASSWrite, raisesTheTimerToTheLastCueAndRoundTrips)
{
    auto doc = std::make_shared<IVSubtitleASS>();
    doc->decodeAssData(kFile);
    doc->scriptInfo()->timer = 10;
    // The timer follows the cue at the end of the list, not the greatest end time: the file's
    // second cue ends at 3725.25, yet the timer goes from 10 to 20.
    auto last = std::make_shared<IVSubtitleItemASS>();
    last->start = 19;
    last->end = 20;
    last->text = QStringLiteral("Last");
    doc->items()->append(last);
    const QString text = doc->assString();
    EXPECT_TRUE(text.contains(QLatin1String("\r\nTimer: 20.0000\r\n")));
    // Writing also changes the document: the raised timer is stored in its script info. The header
    // is asked for after that, so it can match the start of the text.
    EXPECT_EQ(doc->scriptInfo()->timer, 20.0);
    EXPECT_TRUE(doc->headInfoString().endsWith(
        QLatin1String("[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text")));
    EXPECT_TRUE(text.startsWith(doc->headInfoString() + QStringLiteral("\r\n")));
    EXPECT_TRUE(text.endsWith(QLatin1String("Dialogue: 0,0:00:19.000,0:00:20.000,*Default,NTP,0,0,0,,Last\r\n")));

    auto back = std::make_shared<IVSubtitleASS>();
    back->decodeAssData(doc->assData());
    ASSERT_EQ(back->items()->size(), 3);
    EXPECT_EQ(assItem(*back, 0).text, QStringLiteral("Hello, world"));
    EXPECT_EQ(assItem(*back, 1).subText, QStringLiteral("lines"));
    EXPECT_EQ(assItem(*back, 1).effect, QStringLiteral("fade"));
    EXPECT_EQ(back->stylesInfo()->name, QStringLiteral("Main"));
    EXPECT_EQ(back->title(), QStringLiteral("Demo"));
}

TEST(IVSubtitleASSWrite, otherFormatsGetTheGenericWriter)
{
    auto srt = std::make_shared<IVSubtitleSRT>();
    // The first cue's second line goes after \N with font and size tags of its own, while first
    // lines get no tags. The timer is 4, the end of the last cue.
    srt->decodeSRTData("1\r\n00:00:01,000 --> 00:00:02,500\r\none\r\ntwo\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nsolo\r\n\r\n");
    const QString text = srt->assString();
    EXPECT_TRUE(text.contains(QLatin1String("\r\nTimer: 4.0000\r\n")));
    EXPECT_TRUE(text.contains(QLatin1String("\r\nStyle: Default,LiberationSans,13,")));
    EXPECT_TRUE(text.endsWith(QLatin1String(
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\r\n"
        "Dialogue: 0,0:00:01.000,0:00:02.500,*Default,NTP,0,0,0,,one\\N{\\fnLiberationSans}{\\fs14}two\r\n"
        "Dialogue: 0,0:00:03.000,0:00:04.000,*Default,NTP,0,0,0,,solo\r\n")));
}

} // namespace
