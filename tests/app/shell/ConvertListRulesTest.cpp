// The conversion list's and the Convert tab's decisions: the hover and drop tables over the catalogue, row
// reordering, the menu's enabling, the folder chooser's start and the bar's states after a list change.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "shell/ConvertListRules.h"

namespace {

using namespace ConvertListRules;

// The catalogue is built from the convert manager on first use and kept for the whole run, so the
// reference handed out stays valid.
const Catalogue& catalogue()
{
    static const Catalogue c = Catalogue::fromConvertManager();
    return c;
}

// No such file is created: the rules under test get along with the URL alone, so only the name and
// its suffix matter.
QUrl file(const QString& name)
{
    return QUrl::fromLocalFile(QStringLiteral("/media/in/") + name);
}

// Each case gives the answer to the drag and, separately, what happens to the highlight. Hide
// takes it away, as for a lone m4v or a drag without the URL type; Keep leaves it as it was, as
// for a web address, an empty list or while importing is off.
TEST(ConvertListRulesTest, HoverTakesTheFirstSupportedFileOrAnyLocalFileAndRefusesM4vAndVob)
{
    using H = Hover::Highlight;
    struct Case {
        QList<QUrl> urls;
        bool hasUrlType, open;
        HoverAnswer answer;
        H highlight;
    };
    const Case cases[] = {
        {{file("a.mp4")}, true, true, HoverAnswer::Copy, H::Show},
        {{file("a.MP4")}, true, true, HoverAnswer::Copy, H::Show},        // a format name as written
        {{file("a.Mp4")}, true, true, HoverAnswer::Copy, H::Show},        // the import says why it refuses it
        {{QUrl(QStringLiteral("https://example.com/a.Mp4"))}, true, true, HoverAnswer::None, H::Keep},
        {{file("a.flac")}, true, true, HoverAnswer::Copy, H::Show},
        {{file("a.flac"), file("b.m4v")}, true, true, HoverAnswer::Copy, H::Show},
        {{file("a.m4v")}, true, true, HoverAnswer::None, H::Hide},
        {{file("a.vob")}, true, true, HoverAnswer::None, H::Hide},
        {{file("a.txt"), file("b.mp4")}, true, true, HoverAnswer::Copy, H::Show}, // unsupported passes on
        {{file("a.mp4"), file("b.flac")}, true, true, HoverAnswer::Copy, H::Show},
        {{file("a.mp4")}, false, true, HoverAnswer::None, H::Hide},
        {{file("a.mp4")}, true, false, HoverAnswer::None, H::Keep},       // importing is off
        {{}, true, true, HoverAnswer::None, H::Keep},
    };
    for (const Case& c : cases) {
        // The trace names only the first URL, and the empty list needs its own branch because
        // first() must not be called on it.
        SCOPED_TRACE(c.urls.isEmpty() ? QString().toStdString() : c.urls.first().toString().toStdString());
        const Hover h = hoverForUrls(c.urls, c.hasUrlType, c.open, catalogue());
        EXPECT_EQ(h.answer, c.answer);
        EXPECT_EQ(h.highlight, c.highlight);
    }
}

// The second a.mp4 and the web address go, and the rest keep their order. c.txt stays, so the drop
// does not sort out unsupported types itself.
TEST(ConvertListRulesTest, DropKeepsLocalFilesInOrderOnceEachWithTheirBytes)
{
    // A lone E9 byte is not valid UTF-8, so a name like this would be lost if the URL were turned
    // into text and back on the way.
    const QUrl odd = QUrl::fromEncoded("file:///m/caf%E9.wav");
    const QList<QUrl> kept = acceptedDropUrls({file("a.mp4"), file("b.flac"), file("a.mp4"), file("c.txt"),
                                               QUrl(QStringLiteral("https://example.com/d.mp4")), odd, odd});
    EXPECT_EQ(kept, (QList<QUrl>{file("a.mp4"), file("b.flac"), file("c.txt"), odd}));
    EXPECT_EQ(kept.last().toEncoded(), QByteArray("file:///m/caf%E9.wav")) << "a name's bytes are not decoded";
}

TEST(ConvertListRulesTest, ReorderTargetAllowsForTheDraggedRow)
{
    struct Case {
        qsizetype from, proposed, target;
    };
    // The proposed index counts the rows with the dragged one still in place. Moving row 0 to 3
    // therefore ends at 2, because taking it out shifts the others up. Proposals 0 and 1 for row 0
    // both mean its present place and give -1, no move, while a negative proposal for another row
    // means the front.
    const Case cases[] = {{0, 3, 2}, {0, 0, -1}, {0, 1, -1}, {4, 0, 0}, {3, 5, 4}, {2, -1, 0}};
    for (const Case& c : cases) EXPECT_EQ(reorderTarget(c.from, c.proposed), c.target) << c.from << "->" << c.proposed;
}

// Status 2 decides both entries in opposite ways. Clearing needs at least one task outside it, so
// {2, 0} is enough, while adding files is refused as soon as one task has it. An empty list can be
// added to but not cleared.
TEST(ConvertListRulesTest, MenuEnablingFollowsTheStatuses)
{
    EXPECT_FALSE(clearAllEnabled({}));
    EXPECT_FALSE(clearAllEnabled({2}));
    EXPECT_TRUE(clearAllEnabled({0}));
    EXPECT_TRUE(clearAllEnabled({2, 0}));
    EXPECT_TRUE(addFilesEnabled({}));
    EXPECT_TRUE(addFilesEnabled({0, 1, 3, 4}));
    EXPECT_FALSE(addFilesEnabled({0, 2}));
}

TEST(ConvertListRulesTest, FolderChooserStartsAtTheNearestExistingParentOrHome)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(nearestExistingFolder(dir.path()), dir.path());
    // Neither of the two last levels exists, so the search has to climb more than one step.
    EXPECT_EQ(nearestExistingFolder(dir.path() + QStringLiteral("/gone/deeper")), dir.path());
    EXPECT_EQ(nearestExistingFolder(QString()), QDir::homePath());
    EXPECT_EQ(nearestExistingFolder(QStringLiteral("relative/none")), QDir::homePath());
}

TEST(ConvertListRulesTest, ListDataStateTable)
{
    struct Case {
        qsizetype n;
        bool on, ready;
        bool combine, switchEnabled, convertEnabled;
        double convertAlpha, labelAlpha;
    };
    // The switch is usable with two tasks, or with one while it is on, so it can still be turned
    // off. Combining needs the switch on and two tasks. Convert is enabled by the switch or by a
    // ready task, and both alphas follow it: 1.0 and 1.0, or 0.5 and 0.6.
    const Case cases[] = {
        {2, true, false, true, true, true, 1.0, 1.0},
        {2, false, true, false, true, true, 1.0, 1.0},
        {2, false, false, false, true, false, 0.5, 0.6},
        {1, true, false, false, true, true, 1.0, 1.0},
        {1, false, true, false, false, true, 1.0, 1.0},
        {1, false, false, false, false, false, 0.5, 0.6},
        {0, false, false, false, false, false, 0.5, 0.6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << c.on << c.ready);
        const ListDataState s = listDataState(c.n, c.on, c.ready);
        EXPECT_EQ(s.isCombine, c.combine);
        EXPECT_EQ(s.switchEnabled, c.switchEnabled);
        EXPECT_EQ(s.convertEnabled, c.convertEnabled);
        EXPECT_DOUBLE_EQ(s.convertAlpha, c.convertAlpha);
        EXPECT_DOUBLE_EQ(s.labelAlpha, c.labelAlpha);
    }
}

TEST(ConvertListRulesTest, ConvertAllNeedsAConvertibleUnfinishedTask)
{
    EXPECT_FALSE(convertAllEnabled({}, {}));
    // The two lists are read side by side. Here the convertible task has status 3, which does not
    // count, and the other one is not convertible, so nothing is left to convert.
    EXPECT_FALSE(convertAllEnabled({3, 0}, {true, false}));
    EXPECT_TRUE(convertAllEnabled({3, 4}, {true, true}));
    EXPECT_EQ(applyPromptText(1), QStringLiteral("Do you want to apply the change to current converting tasks?"));
    EXPECT_EQ(applyPromptText(2), QStringLiteral("Do you want to apply the change to all converting tasks?"));
}

} // namespace
