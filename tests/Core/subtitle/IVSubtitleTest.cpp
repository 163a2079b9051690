/*
 * Checks what the subtitle formats share: choosing a reader by file extension, finding the cue for
 * a time, selecting a format by number, and converting between SRT, lyrics and ASS. The numbers
 * used throughout are 1 for ASS, 2 for SRT and 3 for lyrics, with 0 for a document of no format.
 * Conversions produce a new document with new cue objects, except when the document already has
 * the wanted format, where the same object comes back. The last tests chain reading, converting
 * and writing to show which details survive.
 */
#include "subtitle/IVSubtitle.h"

#include <gtest/gtest.h>

#include "SubtitleTestSupport.h"
#include "subtitle/IVSubtitleASS.h"
#include "subtitle/IVSubtitleASSScriptInfo.h"
#include "subtitle/IVSubtitleASSStyles.h"
#include "subtitle/IVSubtitleItemASS.h"
#include "subtitle/IVSubtitleItemLRC.h"
#include "subtitle/IVSubtitleItemSRT.h"
#include "subtitle/IVSubtitleLyric.h"
#include "subtitle/IVSubtitleSRT.h"

namespace {

// Makes a cue of the base type, so a conversion has to create the format's own cue type rather
// than pass this one on.
std::shared_ptr<IVSubtitleItem> cue(double start, double end, const QString& text, const QString& subText = {})
{
    auto item = std::make_shared<IVSubtitleItem>();
    item->start = start;
    item->end = end;
    item->text = text;
    item->subText = subText;
    return item;
}

std::shared_ptr<IVSubtitleItemList> cues(std::initializer_list<std::shared_ptr<IVSubtitleItem>> items)
{
    return std::make_shared<IVSubtitleItemList>(items);
}

TEST(IVSubtitleFactory, picksTheReaderByCaseSensitiveExtension)
{
    const QString dir = QVTest::makeTempDir();
    const struct {
        const char* name;
        // Extensions match only in lower case, and a file called just srt has no extension.
        qint32 type; // 0: no document
    } cases[] = {{"a.srt", 2}, {"a.lrc", 3}, {"a.lrcx", 3}, {"a.ass", 1}, {"a.ssa", 1}, {"a.SRT", 0},
                 {"a.Srt", 0}, {"a.LRC", 0}, {"a", 0},      {"a.txt", 0}, {"srt", 0}};
    for (const auto& c : cases) {
        // The files do not exist: a recognised extension still gives a document, without cues.
        const auto doc = IVSubtitle::subtitleInfoWithFilePath(dir + QLatin1Char('/') + QLatin1String(c.name));
        // Adds the file name to failure messages from here on, since the checks below do not print
        // it themselves.
        SCOPED_TRACE(c.name);
        if (c.type == 0) {
            EXPECT_EQ(doc, nullptr);
            continue;
        }
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->type(), c.type);
        EXPECT_EQ(doc->filePath(), dir + QLatin1Char('/') + QLatin1String(c.name));
        // Either form counts as having no cues: this check leaves open whether a format creates
        // its list when the file is missing.
        EXPECT_TRUE(doc->items() == nullptr || doc->items()->isEmpty());
    }
    // An empty path has no extension, so there is no document either.
    EXPECT_EQ(IVSubtitle::subtitleInfoWithFilePath(QString()), nullptr);
}

// Both ends of a cue belong to it. At 2.0 the first cue still wins although the second covers that
// time too; at 2.01 only the second one does. Times in a gap give null.
TEST(IVSubtitle, itemForTimeAnswersTheFirstCoveringCueInListOrder)
{
    auto doc = std::make_shared<IVSubtitleSRT>();
    EXPECT_EQ(doc->itemForTime(1.0f), nullptr); // no list at all
    const auto first = cue(1.0, 2.0, QStringLiteral("first"));
    const auto overlapping = cue(1.5, 3.0, QStringLiteral("overlapping"));
    const auto later = cue(4.0, 5.0, QStringLiteral("later"));
    doc->setItems(cues({first, overlapping, later}));
    const struct {
        float time;
        std::shared_ptr<IVSubtitleItem> expected;
    } cases[] = {{1.0f, first},        {2.0f, first},  {1.75f, first}, {2.01f, overlapping},
                 {3.5f, nullptr},      {4.0f, later},  {0.5f, nullptr}};
    // Pointers are compared, so the very cue from the list must come back, not an equal copy.
    for (const auto& c : cases) EXPECT_EQ(doc->itemForTime(c.time), c.expected) << c.time;
}

TEST(IVSubtitle, typeSelectorsFollowTheirTables)
{
    auto bare = std::make_shared<IVSubtitle>();
    EXPECT_EQ(bare->type(), 0);
    EXPECT_EQ(bare->subtitleForType(0), bare);
    // A number without a format, like 0, gives the document itself.
    EXPECT_EQ(bare->subtitleForType(4), bare);
    // Checked for null, not just for empty: a document without a format has no text to give.
    EXPECT_TRUE(bare->stringForType(0).isNull());
    EXPECT_TRUE(bare->dataForType(0).isNull());
    // Conversion works on a document that was never given a cue list.
    EXPECT_EQ(bare->subtitleForType(2)->type(), 2);
    EXPECT_EQ(bare->subtitleForType(3)->type(), 3);
    EXPECT_EQ(bare->subtitleForType(1)->type(), 1);

    auto srt = std::make_shared<IVSubtitleSRT>();
    srt->setItems(cues({cue(1.5, 3.25, QStringLiteral("Hello"))}));
    EXPECT_EQ(srt->stringForType(2), srt->string());
    // 0 stands for the document's own format here, so an SRT document answers with its SRT text.
    EXPECT_EQ(srt->stringForType(0), srt->srtString());
    EXPECT_EQ(srt->dataForType(3), srt->lrcString().toUtf8());
    EXPECT_TRUE(srt->stringForType(1).startsWith(QLatin1String("[Script Info]\r\n")));
}

TEST(IVSubtitleConversion, answersTheSameObjectForItsOwnFormat)
{
    auto srt = std::make_shared<IVSubtitleSRT>();
    auto lrc = std::make_shared<IVSubtitleLyric>();
    auto ass = std::make_shared<IVSubtitleASS>();
    // A caller may therefore be holding the original: changing the result of such a conversion
    // changes the source.
    EXPECT_EQ(srt->srtSubtitle(), srt);
    EXPECT_EQ(lrc->lrcSubtitle(), lrc);
    EXPECT_EQ(ass->assSubtitle(), ass);
    EXPECT_EQ(srt->subtitleForType(2), srt);
}

TEST(IVSubtitleConversion, carriesTimesLayerAndBothLinesOnly)
{
    auto srt = std::make_shared<IVSubtitleSRT>();
    srt->setTitle(QStringLiteral("Movie"));
    // Index and track get values other than the defaults so that the checks below can tell they
    // were not carried over.
    srt->setIndex(4);
    srt->setTrack(QStringLiteral("eng"));
    auto item = cue(1.5, 3.25, QStringLiteral("one"), QStringLiteral("two"));
    item->layer = 3;
    item->track = QStringLiteral("t");
    srt->setItems(cues({item}));

    const auto ass = srt->assSubtitle();
    EXPECT_EQ(ass->title(), QStringLiteral("Movie"));
    EXPECT_EQ(ass->index(), 0);
    EXPECT_TRUE(ass->track().isEmpty());
    ASSERT_NE(ass->scriptInfo(), nullptr);
    // The timer is taken from the cues: the only one ends at 3.25.
    EXPECT_EQ(ass->scriptInfo()->timer, 3.25);
    EXPECT_NE(ass->apgInfo(), nullptr);
    ASSERT_NE(ass->stylesInfo(), nullptr);
    EXPECT_EQ(ass->stylesInfo()->name, QStringLiteral("Default"));
    ASSERT_EQ(ass->items()->size(), 1);
    // The raw pointer stays valid because ass keeps the list, and through it the cue, alive.
    const auto* a = dynamic_cast<const IVSubtitleItemASS*>(ass->items()->at(0).get());
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->layer, 3u);
    EXPECT_EQ(a->start, 1.5);
    EXPECT_EQ(a->end, 3.25);
    EXPECT_EQ(a->text, QStringLiteral("one"));
    EXPECT_EQ(a->subText, QStringLiteral("two"));
    EXPECT_TRUE(a->track.isEmpty());
    // Cues refer to the style with a leading asterisk, while the style itself is named without
    // one.
    EXPECT_EQ(a->style, QStringLiteral("*Default"));
    EXPECT_EQ(a->name, QStringLiteral("NTP"));

    const auto lrc = srt->lrcSubtitle();
    EXPECT_EQ(lrc->title(), QStringLiteral("Movie"));
    ASSERT_NE(lrc->titleInfo(), nullptr);
    EXPECT_EQ(lrc->titleInfo()->ti, QStringLiteral("Movie"));
    EXPECT_EQ(lrc->titleInfo()->encoding, QStringLiteral("utf8"));
    ASSERT_EQ(lrc->items()->size(), 1);
    EXPECT_NE(dynamic_cast<const IVSubtitleItemLRC*>(lrc->items()->at(0).get()), nullptr);
    // The source keeps its own cue objects.
    EXPECT_NE(lrc->items()->at(0), item);
}

// No list was ever set on the source, yet the result gets one, and the timer has no cue end to
// take.
TEST(IVSubtitleConversion, emptyDocumentGivesTimerZeroAndAnEmptyList)
{
    auto srt = std::make_shared<IVSubtitleSRT>();
    const auto ass = srt->assSubtitle();
    ASSERT_NE(ass->scriptInfo(), nullptr);
    EXPECT_EQ(ass->scriptInfo()->timer, 0.0);
    ASSERT_NE(ass->items(), nullptr);
    EXPECT_TRUE(ass->items()->isEmpty());
}

TEST(IVSubtitleConversion, styledASSThroughLyricsComesBackInTheDefaultStyle)
{
    auto ass = std::make_shared<IVSubtitleASS>();
    // The Format line names the columns in order, which gives the values of the Dialogue line
    // their meaning.
    ass->appendHeadInfoWithString(QStringLiteral(
        "[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text"));
    ASSERT_NE(ass->appendItemWithString(QStringLiteral(
                  "Dialogue: 0,0:00:01.00,0:00:02.50,Big,Ann,1,2,3,,{\\b1\\c&H0000FF&}Loud\\N{\\i1}quiet")),
              nullptr);
    // The lyric document in the middle has no place for styles, names or margins, so these return
    // as defaults. The second line and the end time do survive, because the cue objects hold them
    // even though lyric text would not show them.
    const auto back = ass->lrcSubtitle()->assSubtitle();
    ASSERT_EQ(back->items()->size(), 1);
    const auto* a = dynamic_cast<const IVSubtitleItemASS*>(back->items()->at(0).get());
    ASSERT_NE(a, nullptr);
    // The override tags in braces are gone and \N has split the text into two lines.
    EXPECT_EQ(a->text, QStringLiteral("Loud"));
    EXPECT_EQ(a->subText, QStringLiteral("quiet"));
    EXPECT_EQ(a->start, 1.0);
    EXPECT_EQ(a->end, 2.5);
    EXPECT_EQ(a->style, QStringLiteral("*Default"));
    EXPECT_EQ(a->name, QStringLiteral("NTP"));
    EXPECT_FALSE(a->bold);
    EXPECT_FALSE(a->subItalic);
    // An invalid colour means that the cue sets none, so the blue-green-red value of the tag has
    // left no trace.
    EXPECT_FALSE(a->textColor.isValid());
    EXPECT_EQ(a->marginL, 0u);
}

// Follows an endless lyric line through the other writers. The first line ends at 2.5, where the
// second begins; the second has no follower and its end is beyond what the hour field can show.
TEST(IVSubtitleConversion, lyricCueWithoutEndIsWrittenWithASaturatedEnd)
{
    const QString path = SubtitleTest::writeFile(QStringLiteral("song.lrc"),
                                                 "utf8\n[00:01.00]First\n[00:02.50]Last\n");
    const auto lyric = IVSubtitle::subtitleInfoWithFilePath(path);
    ASSERT_NE(lyric, nullptr);
    ASSERT_EQ(lyric->items()->size(), 2);
    EXPECT_EQ(lyric->items()->at(1)->end, IVSubtitleLyric::kEndless);

    EXPECT_EQ(lyric->srtString(), QStringLiteral("1\r\n00:00:01,000 --> 00:00:02,500\r\nFirst\r\n\r\n"
                                                 "2\r\n00:00:02,500 --> 99:59:59,999\r\nLast\r\n\r\n"));
    const QString generic = lyric->assString();
    // The timer is limited like the cue times: 99 * 3600 + 59 * 60 + 59.999 = 359999.999.
    EXPECT_TRUE(generic.contains(QLatin1String("\r\nTimer: 359999.9990\r\n"))) << qPrintable(generic);
    EXPECT_TRUE(generic.endsWith(QLatin1String("Dialogue: 0,0:00:02.500,99:59:59.999,*Default,NTP,0,0,0,,Last\r\n")));
    // Writing ASS text directly from the lyric and converting to an ASS document first are
    // separate calls, so the limited end is checked for both.
    const auto ass = lyric->assSubtitle();
    EXPECT_TRUE(ass->assString().contains(QLatin1String(",0:00:02.500,99:59:59.999,")));
}

} // namespace
