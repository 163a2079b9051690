/*
 * Drives the edit view controller on projects written to disk, through clicks on its tool strip
 * and direct calls of the handlers that the timeline and preview report to. A test first writes a
 * project, then opens the controller on that folder, then acts and reads the result from the
 * project, the timeline or the strip. The current project, the shared selection, the
 * running-separation flag and its timeout outlive a controller, so the fixture puts them back
 * after each test. The last tests separate a clip's sound, which ends asynchronously and is
 * followed by polling that flag.
 */
#include "app/editor/QVEditViewController.h"

#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "Core/editor/QVMenuItemDict.h"
#include "Core/editor/QVProjectEditManager.h"
#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/editor/QVEditViewCenterToolView.h"
#include "app/editor/preview/QVPreviewPlayerToolView.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "app/editor/toolbar/QVEditToolItemButton.h"
#include "foundation/Paths.h"
#include "model/QVAudioSource.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVSourceClasses.h"
#include "model/QVSourceGroup.h"
#include "model/QVSourceLink.h"
#include "model/QVSourceMultiSelectManager.h"
#include "model/QVVideoSource.h"

namespace {

// A file that cannot be opened reads as empty, the same as an empty file, so callers check that it
// exists first.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A project folder written on disk with the given tracks (1 video, 2 audio), made by the test before the
// controller opens it.
class QVEditViewControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerBuiltInSourceClasses();
        // Only the parent folder exists at this point; the project folder itself is made by
        // writeProject, which lets a test open a folder that is not there.
        folder = QDir(QVTest::makeTempDir(QStringLiteral("editor"))).filePath(QStringLiteral("Project"));
    }
    void TearDown() override
    {
        // The controller goes first, while its project is still the current one, because releasing
        // it saves the project. The shared state is cleared only after that.
        controller.reset();
        QVProjectManager::defaultManager()->setCurrentProject(nullptr);
        QVSourceMultiSelectManager::sourceMultiSelectManager()->setCurrentSelectSources({});
        // One test shortens this timeout to 200 ms; the setting is static and would otherwise
        // carry over to later tests.
        QVEditViewController::setSeparateAudioTimeoutMs(60000);
        // A separation left behind by a failed test must not hold the next one.
        QVTest::waitUntil([] { return !QVEditViewController::isSeparatingAudio(); }, 20000);
    }

    // Writes a project with tracks of these types (index 0 first) and clips laid by `fill`.
    void writeProject(std::initializer_list<qint64> types,
                      const std::function<void(QVProject&)>& fill = {})
    {
        // A failed ASSERT in this helper returns from the helper only, and the test body goes on.
        ASSERT_TRUE(QDir().mkpath(folder));
        auto project = QVProject::create();
        project->setProjectPath(folder);
        project->setFps(25);
        // Starts from no tracks at all, so that a track's index is its position in `types`.
        project->setTracks({});
        for (qint64 type : types) project->addTrackWithType(type);
        // Runs once the tracks exist, because clips are placed by track index.
        if (fill) fill(*project);
        project->save(false);
        ASSERT_TRUE(QFileInfo::exists(QDir(folder).filePath(QVProject::kDocumentName)));
    }

    // Lays a video clip at `start` for `duration` seconds. The default path names no real file,
    // which is enough for tests that never read the media. The controller loads its own objects
    // from disk, so after open() a test looks its clips up again instead of keeping this pointer.
    static std::shared_ptr<QVSource> clip(QVProject& project, double start, double duration, qint64 track,
                                          const QString& path = QStringLiteral("/no/such/media.mp4"))
    {
        auto s = QVSource::create<QVVideoSource>();
        s->setFilePath(path);
        s->setDuration(duration);
        project.addSource(s, start, track, SourceHandleTypeNone, {});
        return s;
    }

    // Reads the project from `folder`, so writeProject must come before it unless the test wants
    // an editor without a project.
    void open()
    {
        controller = std::make_unique<QVEditViewController>(folder);
        controller->resize(1000, 640);
        controller->show();
        // Clicks are sent to real widgets, so the window has to be on screen before a test goes
        // on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.get()));
    }
    QVSourceList clips() const { return controller->project()->allSources(); }
    // Sorted by start time, so that after a split first() is the head and last() the tail,
    // whatever order the project keeps its clips in.
    QVSourceList clipsOnTrack(qint64 track) const
    {
        QVSourceList list;
        for (const auto& s : clips())
            if (s->trackIndex() == track) list.append(s);
        std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a->startTime() < b->startTime(); });
        return list;
    }
    // Goes from tag to item to the view that shows it. The result is null when that view is not a
    // QVEditToolItemButton, which click() checks.
    QVEditToolItemButton* stripButton(qint64 tag) const
    {
        auto* strip = controller->editCenterToolView();
        return dynamic_cast<QVEditToolItemButton*>(strip->itemViewForItem(strip->itemWithTag(tag).get()));
    }
    // Clicks the inner button as a user would, so the item's enabled state counts, unlike in a
    // direct call of the controller's handler.
    void click(qint64 tag) const
    {
        QVEditToolItemButton* button = stripButton(tag);
        ASSERT_TRUE(button);
        QVTest::clickLikeUser(button->button());
    }

    QString folder;
    std::unique_ptr<QVEditViewController> controller;
};

// Covers the constructor without a path, which opens the default project, and the save made when
// the controller is released.
TEST_F(QVEditViewControllerTest, OpensTheMoviesProjectAndSavesItOnRelease) {
    // Pointing the fixture's folder at the default path makes writeProject put the document where
    // the controller will look for it.
    folder = QVEditViewController::defaultProjectPath();
    EXPECT_EQ(folder, QDir(Paths::moviesFolder()).filePath(QStringLiteral("VideoProject/Untitled 4")));
    writeProject({1}, [](QVProject& p) { clip(p, 0, 4, 0); });
    controller = std::make_unique<QVEditViewController>();
    ASSERT_TRUE(controller->project());
    EXPECT_EQ(QVProjectManager::defaultManager()->currentProject(), controller->project());
    EXPECT_EQ(controller->trackView()->project(), controller->project());
    // A drag reports began, changed many times and ended: only the end edits the project.
    const auto film = clips().first();
    // State 1 is the start of the drag, 2 a change and 3 the end. The clip stays at 0 through the
    // first two and moves to 2.5 only with the third.
    for (qint64 state : {1, 2, 2, 2}) {
        controller->editTrackViewSourceMove(controller->trackView(), film, {film}, 2.5, 0, 0, state);
        EXPECT_EQ(film->startTime(), 0) << state;
    }
    controller->editTrackViewSourceMove(controller->trackView(), film, {film}, 2.5, 0, 0, 3);
    EXPECT_EQ(film->startTime(), 2.5);
    controller.reset();
    EXPECT_FALSE(QVProjectManager::defaultManager()->currentProject());

    // Read afresh from disk, so the moved clip can only come from the save on release.
    auto reopened = QVProject::initWithFilePath(folder);
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->assetClips().size(), 1);
    EXPECT_EQ(reopened->assetClips().first()->startTime(), 2.5);
    // The clip's media is missing, and the clip stays.
    EXPECT_EQ(reopened->assetClips().first()->filePath(), QStringLiteral("/no/such/media.mp4"));
}

// Opening and releasing an editor must leave such a folder exactly as it was: nothing created,
// nothing overwritten. A file that cannot be read may still be of value to the user, so its bytes
// are compared too.
TEST_F(QVEditViewControllerTest, AFolderWithoutAReadableProjectGivesAnEmptyEditorAndIsNeverWritten) {
    struct Case {
        const char* name;
        std::optional<QByteArray> document; // none: no folder at all
    };
    const Case cases[] = {
        {"missing folder", std::nullopt},
        {"empty folder", QByteArray()},
        {"foreign bytes", QByteArray::fromHex("0001") + QByteArray(" not a property list")},
        {"not a dictionary", QByteArray("<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder = QDir(QVTest::makeTempDir(QStringLiteral("unread"))).filePath(QStringLiteral("P"));
        const QString document = QDir(folder).filePath(QVProject::kDocumentName);
        // The optional has three meanings: no value makes no folder, an empty value makes a folder
        // without a document, and other bytes are written as the document.
        if (c.document) {
            ASSERT_TRUE(QDir().mkpath(folder));
            if (!c.document->isEmpty()) {
                QFile f(document);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(*c.document);
            }
        }
        open();
        EXPECT_FALSE(controller->project());
        EXPECT_FALSE(QVProjectManager::defaultManager()->currentProject());
        EXPECT_FALSE(controller->trackView()->project());
        // The strip's actions do nothing harmful without a project.
        for (qint64 tag : {4, 5, 6, 11, 12, 13, 14}) controller->toolButtonDidSelect(tag);
        controller.reset();
        QVTest::pumpFor(20); // a deferred save would run here
        // The document exists afterwards only if the case wrote one.
        EXPECT_EQ(QFileInfo::exists(document), c.document && !c.document->isEmpty());
        if (c.document && !c.document->isEmpty()) {
            EXPECT_EQ(fileBytes(document), *c.document);
        }
        // A folder that was missing must still be missing.
        EXPECT_EQ(QFileInfo::exists(folder), c.document.has_value());
    }
}

// A step is 1/11, about 0.091, and the result is held between 0 and 1. From 0.95 a step in would
// give 1.041 and stops at 1; from 0.05 a step out would fall below 0 and stops there.
TEST_F(QVEditViewControllerTest, ZoomButtonsStepByAnEleventhAndStopAtBothEnds) {
    writeProject({1});
    open();
    struct Case {
        double from;
        qint64 tag;
        double to;
    };
    for (const Case& c : {Case{0.95, 13, 1.0}, Case{0.05, 14, 0.0}, Case{0.5, 13, 0.5 + 1.0 / 11},
                          Case{0.5, 14, 0.5 - 1.0 / 11}, Case{1.0, 13, 1.0}, Case{0.0, 14, 0.0}}) {
        // Puts the timeline at the starting zoom directly, so each case is independent of the one
        // before.
        controller->trackView()->updateTrackWithZoom(c.from, 3, false);
        click(c.tag);
        EXPECT_NEAR(controller->trackView()->zoom(), c.to, 1e-12) << c.from << " tag " << c.tag;
        EXPECT_NEAR(controller->editCenterToolView()->zoom(), c.to, 1e-12) << "the slider follows";
        EXPECT_FALSE(stripButton(c.tag)->button()->isSelected()) << "an action, not a toggle";
    }
    // The slider sets the zoom as it is dragged.
    controller->toolSliderDidChange(QVEditViewController::kTagZoomSlider, 0.3, 2);
    EXPECT_NEAR(controller->trackView()->zoom(), 0.3, 1e-12);
    controller->toolSliderDidChange(QVEditViewController::kTagZoomIn, 0.8, 2); // other tags: nothing
    EXPECT_NEAR(controller->trackView()->zoom(), 0.3, 1e-12);
    // Moves within the same frame wait for its end, and only the last applies; the end of the drag at once.
    controller->toolSliderDidChange(QVEditViewController::kTagZoomSlider, 0.4, 2);
    controller->toolSliderDidChange(QVEditViewController::kTagZoomSlider, 0.45, 2);
    // The last move may already have been applied by now. Only if it has not is the old zoom of
    // 0.3 expected, followed by a wait for 0.45.
    if (controller->trackView()->zoom() != 0.45) {
        EXPECT_NEAR(controller->trackView()->zoom(), 0.3, 1e-12);
        EXPECT_TRUE(QVTest::waitUntil([&] { return controller->trackView()->zoom() == 0.45; }, 2000));
    }
    controller->toolSliderDidChange(QVEditViewController::kTagZoomSlider, 0.6, 2);
    // State 3 ends the drag and applies 0.65 at once. The move to 0.6 may still be waiting for its
    // frame and must be dropped, or it would set the zoom back.
    controller->toolSliderDidChange(QVEditViewController::kTagZoomSlider, 0.65, 3);
    EXPECT_NEAR(controller->trackView()->zoom(), 0.65, 1e-12);
    QVTest::pumpFor(50);
    EXPECT_NEAR(controller->trackView()->zoom(), 0.65, 1e-12) << "no stale move after the end";
    click(QVEditViewController::kTagDetailed);
    EXPECT_EQ(controller->trackView()->zoom(), 1.0);
}

// A selection reported by the timeline has to reach both the shared selection manager and the
// strip. One clip enables items 4 and 5 but not the link item 6; two clips disable 4 and enable 6.
TEST_F(QVEditViewControllerTest, TheSelectionIsSharedAndEnablesTheStrip) {
    writeProject({1, 1}, [](QVProject& p) {
        clip(p, 0, 4, 0);
        clip(p, 0, 4, 1);
    });
    open();
    const QVSourceList all = clips();
    auto* strip = controller->editCenterToolView();
    EXPECT_FALSE(strip->itemWithTag(4)->isEnable());
    controller->editTrackViewDidSelectSources(controller->trackView(), {all[0]});
    EXPECT_EQ(QVSourceMultiSelectManager::sourceMultiSelectManager()->currentSelectSources(), QVSourceList{all[0]});
    EXPECT_EQ(strip->currentSources(), QVSourceList{all[0]});
    EXPECT_TRUE(strip->itemWithTag(4)->isEnable());
    EXPECT_TRUE(strip->itemWithTag(5)->isEnable());
    EXPECT_FALSE(strip->itemWithTag(6)->isEnable());
    controller->editTrackViewDidSelectSources(controller->trackView(), all);
    EXPECT_EQ(QVSourceMultiSelectManager::sourceMultiSelectManager()->currentSelectSources(), all);
    EXPECT_FALSE(strip->itemWithTag(4)->isEnable());
    EXPECT_TRUE(strip->itemWithTag(6)->isEnable());
    EXPECT_FALSE(stripButton(4)->isEnabled());
    // Linked, the link button shows it.
    click(6);
    EXPECT_TRUE(strip->itemWithTag(6)->isSelect());
    EXPECT_TRUE(stripButton(6)->button()->isSelected());
    click(6);
    EXPECT_FALSE(stripButton(6)->button()->isSelected());
    controller->editCenterToolView()->resize(900, QVEditViewCenterToolView::kHeight);
    controller->editTrackViewDidSelectSources(controller->trackView(), {all[0]});
    // The picture is only taken here; its result is not checked.
    QVTest::grabWidget(*controller->editCenterToolView(), QStringLiteral("editor"), QStringLiteral("center-strip"));
}

// Linking exactly the clips of a group removes that group. Any other set of two or more forms a
// new group, and a group it overlaps is not kept beside it, so the count stays 1.
TEST_F(QVEditViewControllerTest, LinkTogglesReplaceOrRemoveGroups) {
    writeProject({1, 1, 1}, [](QVProject& p) {
        clip(p, 0, 4, 0);
        clip(p, 0, 4, 1);
        clip(p, 0, 4, 2);
    });
    open();
    const QVSourceList all = clips();
    const auto link = controller->project()->sourceLink();
    controller->addSourceLink({all[0], all[1]});
    ASSERT_EQ(link->linkArray().size(), 1);
    // Three clips of which two were linked: one group of all three replaces it.
    controller->addSourceLink(all);
    ASSERT_EQ(link->linkArray().size(), 1);
    EXPECT_TRUE(link->linkArray().first()->sourceGroupIsSameWithSources(all));
    // Exactly the clips of a group: the group goes.
    controller->addSourceLink(all);
    EXPECT_TRUE(link->linkArray().isEmpty());
    // One clip links nothing.
    controller->addSourceLink({all[2]});
    EXPECT_TRUE(link->linkArray().isEmpty());
}

// The film runs from 2 to 6 on track 1, over music from 0 to 6 on track 0. A cut needs the needle
// strictly between the film's ends.
TEST_F(QVEditViewControllerTest, SplitCutsOnlyStrictlyInsideAndKeepsTheTailLinked) {
    writeProject({2, 1}, [](QVProject& p) {
        clip(p, 2, 4, 1);
        auto music = QVSource::create<QVAudioSource>();
        music->setDuration(6);
        p.addSource(music, 0, 0, SourceHandleTypeNone, {});
    });
    open();
    const auto film = clipsOnTrack(1).first();
    const auto music = clipsOnTrack(0).first();
    controller->addSourceLink({film, music});
    controller->editTrackViewDidSelectSources(controller->trackView(), {film});
    // The needle at either end or outside the clip cuts nothing.
    for (double t : {0.0, 2.0, 6.0, 7.5}) {
        controller->editTrackViewTimeChange(controller->trackView(), t, 3);
        click(QVEditViewController::kTagSplit);
        EXPECT_EQ(clipsOnTrack(1).size(), 1) << t;
        EXPECT_EQ(film->duration(), 4) << t;
    }
    controller->editTrackViewTimeChange(controller->trackView(), 3.5, 3);
    click(QVEditViewController::kTagSplit);
    const QVSourceList pieces = clipsOnTrack(1);
    ASSERT_EQ(pieces.size(), 2);
    // The head is the original object, shortened to 3.5 - 2 = 1.5 seconds. The tail is a new clip
    // from 3.5 to the old end at 6, hence 2.5 seconds.
    EXPECT_EQ(pieces[0], film);
    EXPECT_DOUBLE_EQ(film->duration(), 1.5);
    EXPECT_DOUBLE_EQ(pieces[1]->startTime(), 3.5);
    EXPECT_DOUBLE_EQ(pieces[1]->duration(), 2.5);
    // Both halves are selected after the cut, which is why the next split below finds two current
    // clips.
    EXPECT_EQ(controller->currentSources(), pieces);
    EXPECT_EQ(QVSourceMultiSelectManager::sourceMultiSelectManager()->currentSelectSources(), pieces);
    // The tail joins the head's group, so both halves stay linked to the music.
    const auto groups = controller->project()->sourceLink()->fetchSourceGroupWithSources({pieces[1]});
    ASSERT_EQ(groups.size(), 1);
    EXPECT_TRUE(groups.first()->sourceGroupIsSameWithSources({film, music, pieces[1]}));
    EXPECT_TRUE(pieces[1]->isLink());
    // Two clips current: the split item does nothing.
    controller->editTrackViewTimeChange(controller->trackView(), 4.5, 3);
    click(QVEditViewController::kTagSplit);
    EXPECT_EQ(clipsOnTrack(1).size(), 2);
}

// The clip menu reports a numeric action together with the clip it belongs to. Split cuts that
// clip alone, even though two clips were selected above.
TEST_F(QVEditViewControllerTest, TheClipMenuSplitsAndLinks) {
    writeProject({1, 1}, [](QVProject& p) {
        clip(p, 0, 4, 0);
        clip(p, 0, 4, 1);
    });
    open();
    const auto top = clipsOnTrack(1).first(), bottom = clipsOnTrack(0).first();
    controller->editTrackViewDidSelectSources(controller->trackView(), {top, bottom});
    controller->trackView()->sourceMenuDidChoose(top, 15); // Add Link
    EXPECT_TRUE(top->isLink() && bottom->isLink());
    controller->editTrackViewTimeChange(controller->trackView(), 1.5, 3);
    controller->trackView()->sourceMenuDidChoose(bottom, 5); // Split
    ASSERT_EQ(clipsOnTrack(0).size(), 2);
    EXPECT_DOUBLE_EQ(bottom->duration(), 1.5);
    // As with the strip's split, the tail of a linked clip is linked too.
    EXPECT_TRUE(clipsOnTrack(0).last()->isLink());
    controller->trackView()->sourceMenuDidChoose(top, 2); // Copy: nothing here
    // The untouched top clip and the two halves of the bottom one: Copy has added nothing.
    EXPECT_EQ(clips().size(), 3);
}

// The clip menu's Split reads the needle from the project: the needle's moves (a drag of the needle, the play
// clock) reach it.
TEST_F(QVEditViewControllerTest, TheClipMenusSplitFollowsTheNeedle) {
    const QString media = QDir(QVTest::makeTempDir(QStringLiteral("media"))).filePath(QStringLiteral("clip.mp4"));
    QFile file(media);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x"); // the menu asks only that the clip's file exists
    file.close();
    writeProject({1}, [&](QVProject& p) { clip(p, 1, 4, 0, media); });
    open();
    const auto film = clipsOnTrack(0).first();
    controller->editTrackViewDidSelectSources(controller->trackView(), {film});
    // Asks for the menu's items anew on each call, so it sees the needle as it is now. A menu
    // without a Split item is recorded as a failure instead of passing for a disabled one.
    auto splitEnabled = [&] {
        for (const auto& group : QVProjectEditManager::projectEditManager()->sourceMenuItemsWithSource(film))
            for (const QVariantMap& item : group)
                if (QVMenuItemDict::title(item) == QStringLiteral("Split")) return QVMenuItemDict::isEditEnabled(item);
        ADD_FAILURE() << "no Split item";
        return false;
    };
    struct Case {
        const char* how;
        std::function<void(double)> move;
        double time;
        bool enabled;
    };
    // The clip runs from 1 to 5, so 2.5 and 4.0 lie inside, 1.0 is its very start and 5.5 is past
    // its end. The expected answers alternate, so a needle move that did not reach the project
    // would show up.
    const Case cases[] = {
        {"needle released inside", [&](double t) { controller->trackView()->updateWithTime(t, 3); }, 2.5, true},
        {"needle at the clip's start", [&](double t) { controller->trackView()->updateWithTime(t, 3); }, 1.0, false},
        {"play clock inside", [&](double t) { controller->editPreviewViewPlayAtTime(controller->previewView(), t, false); },
         4.0, true},
        {"play clock past the end", [&](double t) { controller->editPreviewViewPlayAtTime(controller->previewView(), t, false); },
         5.5, false},
    };
    for (const Case& c : cases) {
        c.move(c.time);
        EXPECT_FLOAT_EQ(controller->project()->currentTime(), float(c.time)) << c.how;
        EXPECT_EQ(splitEnabled(), c.enabled) << c.how;
    }
}

// The order of the cases matters: the first three set mute, hidden and lock through the timeline's
// handlers, and the last three undo them through the numeric codes. A case that changed nothing
// would therefore fail.
TEST_F(QVEditViewControllerTest, TrackFlagsPublishASnapshotBeforeThePreviewHears) {
    writeProject({2, 1});
    open();
    const auto project = controller->project();
    const auto track = project->tracks().at(1);
    struct Case {
        const char* name;
        std::function<void()> act;
        std::function<bool(const QVTrackSnapshot&)> holds;
    };
    QVEditTrackView* tv = controller->trackView();
    const Case cases[] = {
        {"mute", [&] { controller->editTrackViewDidChangedTrackMute(tv, track, true); },
         [](const QVTrackSnapshot& t) { return t.mute; }},
        {"hidden", [&] { controller->editTrackViewDidChangedTrackVisible(tv, track, false); },
         [](const QVTrackSnapshot& t) { return !t.visible; }},
        {"lock", [&] { controller->editTrackViewDidChangedTrackLock(tv, track, true); },
         [](const QVTrackSnapshot& t) { return t.lock; }},
        {"code 16 unmutes", [&] { controller->trackItemInfoChange(track, 16, 0); },
         [](const QVTrackSnapshot& t) { return !t.mute; }},
        {"code 8 shows", [&] { controller->trackItemInfoChange(track, 8, 0); },
         [](const QVTrackSnapshot& t) { return t.visible; }},
        {"code 4 unlocks", [&] { controller->trackItemInfoChange(track, 4, 0); },
         [](const QVTrackSnapshot& t) { return !t.lock; }},
    };
    for (const Case& c : cases) {
        c.act();
        // At once, not on a later turn of the main queue.
        const auto snapshot = project->snapshot();
        ASSERT_TRUE(snapshot) << c.name;
        ASSERT_EQ(snapshot->tracks.size(), 2);
        EXPECT_TRUE(c.holds(snapshot->tracks.at(1))) << c.name;
    }
}

// Time passes both ways: a time from the timeline seeks the preview, and a frame step in the
// preview moves the needle and the controller's time.
TEST_F(QVEditViewControllerTest, TheNeedleFollowsThePreviewAndThePreviewTheNeedle) {
    writeProject({1}, [](QVProject& p) { clip(p, 0, 4, 0); });
    open();
    QVEditPreviewView* preview = controller->previewView();
    // A ruler time seeks the preview (the timeline has placed its needle itself).
    controller->trackView()->seekToTime(2.0);
    controller->editTrackViewTimeChange(controller->trackView(), 2.0, 3);
    EXPECT_DOUBLE_EQ(controller->currentTime(), 2.0);
    EXPECT_DOUBLE_EQ(preview->currentTime(), 2.0);
    // One frame on at 25 fps from the preview's strip: 2.04 s, and the needle goes with it.
    const double needleBefore = controller->trackView()->timeCursorViewOriginX();
    QVEditToolView* strip = preview->bottomToolView()->toolView();
    std::shared_ptr<QVEditToolItem> frameOn;
    // Tag 3 is looked up in the preview's own strip, which is a different strip from the
    // controller's, so the stripButton helper does not apply.
    for (const auto& item : strip->items())
        if (item->tag() == 3) frameOn = item;
    ASSERT_TRUE(frameOn);
    auto* button = dynamic_cast<QVEditToolItemButton*>(strip->itemViewForItem(frameOn.get()));
    ASSERT_TRUE(button);
    QVTest::clickLikeUser(button->button());
    EXPECT_NEAR(preview->currentTime(), 2.04, 1e-9);
    EXPECT_NEAR(controller->currentTime(), 2.04, 1e-9);
    // The needle moves by the length of one frame, 1/25 = 0.04 seconds, times the timeline's width
    // for a second.
    EXPECT_NEAR(controller->trackView()->timeCursorViewOriginX() - needleBefore,
                0.04 * controller->trackView()->widthOfSeconds(), 1e-6);
    // A split now cuts where the needle stands.
    controller->editTrackViewDidSelectSources(controller->trackView(), {clips().first()});
    click(QVEditViewController::kTagSplit);
    ASSERT_EQ(clips().size(), 2);
    // The clip starts at 0, so the head's length equals the needle's time, including the frame
    // step.
    EXPECT_NEAR(clipsOnTrack(0).first()->duration(), 2.04, 1e-9);
}

// Separation of a clip's sound, through the engine.
class QVEditViewControllerSeparationTest : public QVEditViewControllerTest {
protected:
    // The video clip as the controller loaded it from disk, set by openWithFilm.
    std::shared_ptr<QVVideoSource> film;

    // The audio tracks come first, so the film's track index equals `audioTracks`. The film covers
    // 1 to 3 seconds.
    void openWithFilm(const QString& path, int audioTracks = 1)
    {
        // No types are passed, because their number is known only at run time; the tracks are
        // added inside the lambda instead.
        writeProject({}, [&](QVProject& p) {
            for (int i = 0; i < audioTracks; ++i) p.addTrackWithType(2);
            p.addTrackWithType(1);
            clip(p, 1, 2, audioTracks, path);
            // Every audio track taken where the clip lies.
            if (audioTracks > 1)
                for (int i = 0; i < audioTracks; ++i) {
                    auto sound = QVSource::create<QVAudioSource>();
                    sound->setDuration(5);
                    p.addSource(sound, 0, i, SourceHandleTypeNone, {});
                }
        });
        open();
        for (const auto& s : clips())
            if (auto v = std::dynamic_pointer_cast<QVVideoSource>(s)) film = v;
        ASSERT_TRUE(film);
        controller->editTrackViewDidSelectSources(controller->trackView(), {film});
    }
    qsizetype audioClips() const
    {
        qsizetype n = 0;
        // The comparison counts as 1 or 0.
        for (const auto& s : clips()) n += s->sourceType() == QVSource::kSourceTypeAudio;
        return n;
    }
};

// The sound has to match the film in start, trim and length, and a clip can be separated only
// once.
TEST_F(QVEditViewControllerSeparationTest, PlacesTheSoundUnderTheClipOnce) {
    QV_REQUIRE_FIXTURE(media, QStringLiteral("export_green.mp4"));
    openWithFilm(media);
    // A trim other than zero shows that it is carried over to the sound clip.
    film->setTrimLocation(0.5);
    click(QVEditViewController::kTagSeparateAudio);
    EXPECT_TRUE(QVEditViewController::isSeparatingAudio());
    // While it runs, a second request is ignored.
    controller->separateVideoSource(film);
    ASSERT_TRUE(QVTest::waitUntil([&] { return !QVEditViewController::isSeparatingAudio(); }, 30000));
    ASSERT_EQ(audioClips(), 1);
    std::shared_ptr<QVSource> sound;
    for (const auto& s : clips())
        if (s->sourceType() == QVSource::kSourceTypeAudio) sound = s;
    EXPECT_TRUE(QFileInfo(sound->filePath()).isFile());
    EXPECT_EQ(sound->startTime(), film->startTime());
    EXPECT_EQ(sound->trimLocation(), 0.5);
    EXPECT_EQ(sound->duration(), film->duration());
    EXPECT_TRUE(film->isSeparateAudio());
    // With its sound separated, the film no longer enables item 5, although it is still selected.
    EXPECT_FALSE(controller->editCenterToolView()->itemWithTag(5)->isEnable());
    // Separated already: nothing more.
    controller->separateVideoSource(film);
    // The refusal happens before anything starts, so the flag is not raised even for a moment.
    EXPECT_FALSE(QVEditViewController::isSeparatingAudio());
    EXPECT_EQ(audioClips(), 1);
}

// A failure must clear the running flag and leave the project as it was. If the flag stayed up,
// every later separation would be refused.
TEST_F(QVEditViewControllerSeparationTest, EveryFailureFreesTheNextSeparation) {
    QV_REQUIRE_FIXTURE(media, QStringLiteral("export_green.mp4"));
    struct Case {
        const char* name;
        QString path;
        int audioTracks;
    };
    // Media that cannot be read gives an empty path; ten full audio tracks refuse the placement.
    for (const Case& c : {Case{"unreadable media", QStringLiteral("/no/such/film.mp4"), 1},
                          Case{"ten audio tracks", media, 10}}) {
        SCOPED_TRACE(c.name);
        // Each case gets its own folder, because releasing the controller saves the project of the
        // case before.
        folder = QDir(QVTest::makeTempDir(QStringLiteral("sep"))).filePath(QStringLiteral("P"));
        openWithFilm(c.path, c.audioTracks);
        const qsizetype tracksBefore = controller->project()->tracks().size();
        // Ten sounds are already there in the second case, so the counts are compared with their
        // starting values and not with zero.
        const qsizetype soundsBefore = audioClips();
        controller->separateVideoSource(film);
        // Even unreadable media counts as running at first; the failure is reported later.
        EXPECT_TRUE(QVEditViewController::isSeparatingAudio());
        ASSERT_TRUE(QVTest::waitUntil([&] { return !QVEditViewController::isSeparatingAudio(); }, 30000));
        EXPECT_EQ(audioClips(), soundsBefore);
        EXPECT_EQ(controller->project()->tracks().size(), tracksBefore);
        // Nothing placed: the clip may be tried again.
        EXPECT_FALSE(film->isSeparateAudio());
        // Closes this case's editor before the next one writes and opens its own project.
        controller.reset();
    }
}

// When the timeout passes, the running flag is cleared so that other clips can be separated, but
// the clip that is still unanswered stays refused until its answer comes in.
TEST_F(QVEditViewControllerSeparationTest, ASeparationThatNeverAnswersStopsHoldingTheOthers) {
    // A pipe with no writer: the engine's open of it waits until the test lets it go.
    const QString stalled = QDir(QVTest::makeTempDir(QStringLiteral("fifo"))).filePath(QStringLiteral("stalled.mp4"));
    // Opening a named pipe for reading blocks until somebody opens it for writing, which gives a
    // separation that does not finish by itself.
    ASSERT_EQ(::mkfifo(QFile::encodeName(stalled).constData(), 0600), 0);
    // Must be set before the separation starts. TearDown restores the longer value.
    QVEditViewController::setSeparateAudioTimeoutMs(200);
    openWithFilm(stalled);
    controller->separateVideoSource(film);
    EXPECT_TRUE(QVEditViewController::isSeparatingAudio());
    // No answer has come from the engine at this point, so it is the 200 ms timeout that clears
    // the flag.
    ASSERT_TRUE(QVTest::waitUntil([&] { return !QVEditViewController::isSeparatingAudio(); }, 10000));
    // The same clip stays refused while its separation is still out.
    controller->separateVideoSource(film);
    // A request that had been accepted would have raised the flag again at once.
    EXPECT_FALSE(QVEditViewController::isSeparatingAudio());
    // Let each stalled open of the pipe end (end of file): the late answer is an empty path and adds nothing.
    // Once it is in, the clip may be tried again (and this try fails at once on a missing file).
    film->setFilePath(QStringLiteral("/no/such/film.mp4"));
    const QByteArray pipe = QFile::encodeName(stalled);
    ASSERT_TRUE(QVTest::waitUntil([&] {
        // O_NONBLOCK makes this open fail at once when nobody is reading, instead of blocking the
        // test. When there is a reader, opening and closing gives it an end of file. It is
        // repeated because the pipe may be opened more than once.
        if (const int writer = ::open(pipe.constData(), O_WRONLY | O_NONBLOCK); writer >= 0) ::close(writer);
        // Tried on each pass: the request is refused while the old separation is out, so the first
        // one accepted shows that the late answer has arrived.
        controller->separateVideoSource(film);
        return QVEditViewController::isSeparatingAudio();
    }, 20000));
    // The accepted retry runs on the missing file and has to end as well before the sounds are
    // counted.
    ASSERT_TRUE(QVTest::waitUntil([&] { return !QVEditViewController::isSeparatingAudio(); }, 20000));
    EXPECT_EQ(audioClips(), 0);
}

} // namespace
