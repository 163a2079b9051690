/*
 * Checks the context menus of clips and tracks, and what a chosen entry reports back. Menus are
 * turned into one line of text, so a single comparison covers titles, order, grouping and enabled
 * state. The fixture adds a temporary folder to the shared project set-up, because a media clip's
 * menu depends on its file being on disk. Choosing an entry is tested apart from building the
 * menu: a title is mapped to a numeric code, and for tracks to a record that a separate call then
 * applies.
 */
#include <gtest/gtest.h>

#include <QFile>

#include "Core/editor/QVMenuItemDict.h"
#include "EditManagerTestSupport.h"
#include "QVTestSupport.h"
#include "model/QVAnimation.h"
#include "model/QVAudioSource.h"
#include "model/QVImageSource.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVKeyFramesPoint.h"
#include "model/QVSourceInfo.h"
#include "model/QVTextSource.h"
#include "model/QVTransition.h"
#include "model/QVTransitionParameter.h"

using QVTest::EditManagerTest;

namespace {

// Groups written as "A, B | C": titles joined by ", ", groups by " | "; a disabled item ends with "-".
QString describe(const QVProjectEditManager::MenuGroups& groups)
{
    QStringList parts;
    for (const auto& group : groups) {
        QStringList titles;
        for (const auto& item : group) {
            // Each item must also carry action type 5, so every menu that passes through here is
            // checked for it.
            EXPECT_EQ(item.value(QVMenuItemDict::kItemActionTypeKey).toULongLong(), 5u);
            titles << QVMenuItemDict::title(item) + (QVMenuItemDict::isEditEnabled(item) ? "" : "-");
        }
        parts << titles.join(", ");
    }
    return parts.join(" | ");
}

// Runs the base set-up first, which makes the project current and fetches the manager, and then
// creates the folder that the media files are written to.
class QVProjectEditManagerMenusTest : public EditManagerTest {
protected:
    void SetUp() override
    {
        EditManagerTest::SetUp();
        folder = QVTest::makeTempDir();
    }

    QString mediaFile(const QString& name)
    {
        const QString path = folder + "/" + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // One byte is enough, since the menus tested here need the file to exist but not to be
        // playable.
        f.write("x");
        return path;
    }

    // The example clip: a video with sound, needle inside, not linked, visible, a tail transition.
    std::shared_ptr<QVVideoSource> exampleVideo(const QString& name = QStringLiteral("clip.mp4"))
    {
        // The layout call drops earlier tracks and clips, so the helper can be called repeatedly
        // in one test. Index 0 becomes an audio track (type 2) and index 1 a video track (type 1).
        layout({2, 1});
        auto video = clip(2, 4, 1);
        video->setFilePath(mediaFile(name));
        video->info()->setIsContainAudio(true);
        auto tail = QVTransition::create();
        tail->setTransitionType(3);
        video->transitionParameter()->setTailTransition(tail);
        // The clip runs from 2 to 6 s, so a needle at 3 s lies inside it and Split is enabled.
        project->setCurrentTime(3);
        return video;
    }

    QString folder;
};

} // namespace

TEST_F(QVProjectEditManagerMenusTest, ClipMenusOfTheExampleClips)
{
    auto video = exampleVideo();
    // The second argument is the number of selected clips; passing it makes the menu independent
    // of the shared selection.
    EXPECT_EQ(describe(manager->sourceMenuItemsWithSource(video, 1)),
              "Split | Edit Clip- | Copy, Cut, Paste- | Mark In & Out-, Separate Video and Audio, Add Link-, Hide Clip | "
              "Remove Transition | Delete Clip, Clip Info");
    // From the shared selection: nothing selected takes the one-clip branch without Split and Edit Clip.
    EXPECT_EQ(describe(manager->sourceMenuItemsWithSource(video)),
              "Copy, Cut, Paste- | Mark In & Out-, Separate Video and Audio, Add Link-, Hide Clip | Remove Transition | "
              "Delete Clip, Clip Info");
    QVSourceMultiSelectManager::sourceMultiSelectManager()->setCurrentSelectSources({video});
    // With exactly this clip selected, the call without a count must build the same menu as an
    // explicit count of 1.
    EXPECT_EQ(manager->sourceMenuItemsWithSource(video), manager->sourceMenuItemsWithSource(video, 1));

    // For several clips the entries that concern a single one drop out (Split, Edit Clip, Mark In
    // & Out, Separate, Remove Transition, Clip Info), while Add Link becomes available.
    const QString three = "Copy, Cut, Paste- | Add Link, Hide Clip | Delete Clip";
    EXPECT_EQ(describe(manager->sourceMenuItemsWithSource(video, 3)), three);
    // The link and visibility entries follow the state of the clip passed in, so both titles flip
    // here.
    video->setIsLink(true);
    video->setHidden(true);
    EXPECT_EQ(describe(manager->sourceMenuItemsWithSource(video, 2)), "Copy, Cut, Paste- | Remove Link, Show Clip | Delete Clip");
}

// A clip of a locked track offers Copy, the links and its facts; every edit is disabled. A clipboard enables
// Paste beside Copy and Cut.
TEST_F(QVProjectEditManagerMenusTest, LockedClipsAndTheClipboard)
{
    auto video = exampleVideo();
    manager->setClipboardSources({video->copy()});
    // Compared with the same clip and an empty clipboard, Paste is the one entry that changes.
    EXPECT_EQ(describe(manager->sourceMenuItemsWithSource(video, 1)),
              "Split | Edit Clip- | Copy, Cut, Paste | Mark In & Out-, Separate Video and Audio, Add Link-, Hide Clip | "
              "Remove Transition | Delete Clip, Clip Info");
    EXPECT_FALSE(manager->isSourceLocked(*video));
    // The lock is set on the track, not on the clip; the clip counts as locked through the track
    // it lies on.
    project->tracks().at(video->trackIndex())->setLock(true);
    EXPECT_TRUE(manager->isSourceLocked(*video));
    // The clipboard is still filled here, yet Paste is disabled: the lock outweighs it.
    EXPECT_EQ(describe(manager->sourceMenuItemsWithSource(video, 1)),
              "Split- | Edit Clip- | Copy, Cut-, Paste- | Mark In & Out-, Separate Video and Audio-, Add Link-, "
              "Hide Clip- | Remove Transition- | Delete Clip-, Clip Info");
    EXPECT_EQ(describe(manager->sourceMenuItemsWithSource(video, 2)),
              "Copy, Cut-, Paste- | Add Link, Hide Clip- | Delete Clip-");
    // The fixture's tear-down resets the current project and the selection but not the clipboard,
    // so the test empties it itself.
    manager->setClipboardSources({});
}

TEST_F(QVProjectEditManagerMenusTest, ClipMenuEnabledStates)
{
    // Each row changes one condition of the first row, and a trailing "-" in the expected titles
    // means disabled. The clip covers 2 to 6 s, and both edges count as outside for Split, since a
    // cut there would leave an empty piece. The upper-case suffix in "b.MKV" must be recognised
    // too.
    struct Case {
        const char* name;
        const char* file;
        float needle;
        bool separated;
        bool withSound;
        const char* split;
        const char* separate;
    } cases[] = {
        {"inside", "a.mp4", 3, false, true, "Split", "Separate Video and Audio"},
        {"mkv file", "b.MKV", 3, false, true, "Split", "Separate Video and Audio-"},
        {"needle at the start", "c.mp4", 2, false, true, "Split-", "Separate Video and Audio"},
        {"needle at the end", "d.mp4", 6, false, true, "Split-", "Separate Video and Audio"},
        {"already separated", "e.mp4", 3, true, true, "Split", "Separate Video and Audio-"},
        {"no sound", "f.mp4", 3, false, false, "Split", "Separate Video and Audio-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh clip is built for each row, so the flags set below do not carry over to the
        // next.
        auto video = exampleVideo(QString::fromLatin1(c.file));
        project->setCurrentTime(c.needle);
        video->setIsSeparateAudio(c.separated);
        video->info()->setIsContainAudio(c.withSound);
        const QString menu = describe(manager->sourceMenuItemsWithSource(video, 1));
        // The separator after the title makes the match strict: "Split |" does not match the start
        // of "Split- | Edit Clip-".
        EXPECT_TRUE(menu.startsWith(QString::fromLatin1(c.split) + " |")) << qPrintable(menu);
        // The comma does the same job here: "Separate Video and Audio," is not found in "Separate
        // Video and Audio-,".
        EXPECT_TRUE(menu.contains(QString::fromLatin1(c.separate) + ",")) << qPrintable(menu);
    }
}

TEST_F(QVProjectEditManagerMenusTest, ClipMenusByKindAndEffects)
{
    layout({2, 1});
    // A text clip has no media file and still gets a menu: Edit Clip, no Mark In & Out, no Clip Info.
    auto text = QVSource::create<QVTextSource>();
    // The text clip is not added to the project, so the menu has to cope with a clip that lies on
    // no track of it.
    EXPECT_TRUE(manager->isCanShowSourceMenuWithSource(text));
    EXPECT_EQ(describe(manager->sourceMenuItemsWithSource(text, 1)),
              "Split- | Edit Clip- | Copy, Cut, Paste- | Add Link-, Hide Clip | Delete Clip");

    // An audio clip with an animation, a filter-less render and key frames.
    auto audio = clip<QVAudioSource>(0, 2, 0);
    audio->setFilePath(mediaFile("song.mp3"));
    audio->animation()->setAnimationType(QVAnimation::kKindCycle);
    audio->keyFramesParameter()->setKeyframePoints({QVKeyFramesPoint::create()});
    // The animation yields no Remove Animation entry for this audio clip, whereas a single key
    // frame is enough for Delete Key Frame. A count of 0 leaves out Split and Edit Clip.
    EXPECT_EQ(describe(manager->sourceMenuItemsWithSource(audio, 0)),
              "Copy, Cut, Paste- | Mark In & Out-, Add Link-, Hide Clip | Delete Key Frame | Delete Clip, Clip Info");

    // A picture of sub-type 1 is a clip source: effects group and Clip Info; sub-type 2 has neither.
    auto picture = clip<QVImageSource>(0, 2, 1);
    picture->setFilePath(mediaFile("p.png"));
    picture->setSubType(1);
    auto head = QVTransition::create();
    head->setTransitionType(2);
    picture->transitionParameter()->setHeadTransition(head);
    EXPECT_EQ(describe(manager->sourceMenuItemsWithSource(picture, 0)),
              "Copy, Cut, Paste- | Add Link-, Hide Clip | Remove Transition | Delete Clip, Clip Info");
    // The head transition is still set, so it is the sub-type alone that takes Remove Transition
    // and Clip Info away.
    picture->setSubType(2);
    EXPECT_EQ(describe(manager->sourceMenuItemsWithSource(picture, 0)),
              "Copy, Cut, Paste- | Add Link-, Hide Clip | Delete Clip");

    // Media clips whose file is gone get the missing-media menu: they can be pointed at a file or deleted.
    QFile::remove(audio->filePath());
    EXPECT_TRUE(manager->isCanShowSourceMenuWithSource(audio));
    EXPECT_TRUE(QVProjectEditManager::isMediaMissing(*audio));
    EXPECT_FALSE(QVProjectEditManager::isMediaMissing(*picture));
    EXPECT_EQ(describe(manager->sourceMenuItemsWithSource(audio, 1)), "Media Missing- | Locate File... | Delete Clip");
    // A null clip is accepted and answered with false.
    EXPECT_FALSE(manager->isCanShowSourceMenuWithSource(nullptr));
    EXPECT_TRUE(manager->isCanShowSourceMenuWithSource(picture));
}

TEST_F(QVProjectEditManagerMenusTest, ClipActionCodes)
{
    // Titles that toggle one state share a code: Hide and Show Clip are both 11, Add and Remove
    // Link both 15. A title from the track menu, or an empty one, gives 0.
    const std::pair<const char*, qint64> codes[] = {
        {"Delete Clip", 1}, {"Copy", 2}, {"Cut", 3}, {"Paste", 4}, {"Split", 5}, {"Remove Animation", 6},
        {"Remove Transition", 7}, {"Remove Filter", 8}, {"Separate Video and Audio", 9}, {"Delete Key Frame", 10},
        {"Hide Clip", 11}, {"Show Clip", 11}, {"Clip Info", 12}, {"Edit Clip", 13}, {"Mark In & Out", 14},
        {"Remove Link", 15}, {"Add Link", 15}, {"Delete Track", 0}, {"", 0},
    };
    for (const auto& [title, code] : codes) {
        SCOPED_TRACE(title);
        EXPECT_EQ(QVProjectEditManager::sourceActionCodeWithTitle(QString::fromUtf8(title)), code);
    }
    // A click is matched by its translated title only.
    const auto german = [](const QString& t) { return t == "Copy" ? QStringLiteral("Kopieren") : t; };
    EXPECT_EQ(QVProjectEditManager::sourceActionCodeWithTitle("Kopieren", german), 2);
    EXPECT_EQ(QVProjectEditManager::sourceActionCodeWithTitle("Copy", german), 0);

    auto video = exampleVideo();
    std::vector<qint64> received;
    const auto record = [&](bool ok, const std::shared_ptr<QVSource>& s, qint64 code, const auto&) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(s, video);
        received.push_back(code);
    };
    manager->sourceViewRightMouseDown(QVMenuItemDict::itemWithTitle("Cut", true, 5), video, nullptr, record);
    // A click without an item still completes with success, but with code 0, so the receiver has
    // to treat 0 as nothing to do.
    manager->sourceViewRightMouseDown(std::nullopt, video, nullptr, record);
    EXPECT_EQ(received, (std::vector<qint64>{3, 0}));
}

TEST_F(QVProjectEditManagerMenusTest, TrackMenus)
{
    // Indices 0 and 1 are audio and 2 and 3 are video, with index 3 at the top. A track moves only
    // among its own type, so track 2 can go up but not down onto audio track 1.
    layout({2, 2, 1, 1});
    // Delete Track is disabled because there are just two video tracks; below, audio track 0 can
    // be deleted although there are also two of its type.
    EXPECT_EQ(describe(manager->trackCellMenuItemsWithTrackItem(track(2), false, {})),
              "Add Above The Current Track, Add Below The Current Track | Move Up, Move Down- | "
              "Delete Track-, Delete Empty Track");
    // Passing true as the second argument puts a Paste group in front; it is disabled here because
    // the list of clips to paste is empty.
    EXPECT_EQ(describe(manager->trackCellMenuItemsWithTrackItem(track(3), true, {})),
              "Paste- | Add Above The Current Track, Add Below The Current Track | Move Up-, Move Down | "
              "Delete Track-, Delete Empty Track");
    EXPECT_EQ(describe(manager->trackCellMenuItemsWithTrackItem(track(0), false, {})),
              "Add Above The Current Track, Add Below The Current Track | Move Up, Move Down- | "
              "Delete Track, Delete Empty Track");

    // Paste: one clip only onto a track of its own track's type; two or more anywhere.
    auto onVideo = clip(0, 1, 3);
    auto onAudio = clip<QVAudioSource>(0, 1, 0);
    const auto paste = [&](int t, const QVSourceList& p) {
        // Paste is the sole item of the first group when the flag is true, so first().first()
        // picks it.
        return manager->trackCellMenuItemsWithTrackItem(track(t), true, p).first().first();
    };
    EXPECT_TRUE(QVMenuItemDict::isEditEnabled(paste(2, {onVideo})));
    EXPECT_FALSE(QVMenuItemDict::isEditEnabled(paste(1, {onVideo})));
    EXPECT_TRUE(QVMenuItemDict::isEditEnabled(paste(1, {onVideo, onAudio})));
    auto stray = QVSource::create<QVVideoSource>();
    // No track has index 9, so there is no type to compare with and Paste stays disabled.
    stray->setTrackIndex(9);
    EXPECT_FALSE(QVMenuItemDict::isEditEnabled(paste(2, {stray})));

    // The add-track menu follows the limits.
    EXPECT_EQ(describe(manager->trackMenuItems()), "Add Video Track, Add Audio Track");
    // Two video tracks plus three reach the limit of five, which disables adding video while audio
    // stays possible.
    for (int i = 0; i < 3; ++i) project->addTrackWithType(1);
    EXPECT_EQ(describe(manager->trackMenuItems()), "Add Video Track-, Add Audio Track");
    // The same limit applies to adding next to a video track, so the first group of that menu is
    // compared alone.
    EXPECT_EQ(describe({manager->trackCellMenuItemsWithTrackItem(track(3), false, {}).first()}),
              "Add Above The Current Track-, Add Below The Current Track-");
}

TEST_F(QVProjectEditManagerMenusTest, TrackActionCodesAndRecords)
{
    layout({2, 2, 1, 1});
    // The type and index columns describe the record handed to the completion, not the track
    // clicked. Rows that do not complete hold zeros there, which are never compared.
    struct Case {
        const char* title;
        int track; // -1: no track
        bool completes;
        qint64 code, type, index;
        bool handsTheTrack;
    } cases[] = {
        {"Add Video Track", -1, true, 1, 1, 4, false},
        {"Add Audio Track", -1, true, 2, 2, 0, false},
        {"Add Above The Current Track", 3, true, 3, 1, 4, false},
        {"Add Below The Current Track", 3, true, 4, 1, 3, false},
        {"Move Up", 2, true, 5, 0, 2, false},
        {"Move Up", 3, false, 0, 0, 0, false},  // top track
        {"Move Up", 1, false, 0, 0, 0, false},  // a video track above
        {"Move Down", 1, true, 6, 0, 1, false},
        {"Move Down", 0, false, 0, 0, 0, false},
        {"Move Down", 2, false, 0, 0, 0, false}, // an audio track below
        {"Delete Track", 0, true, 7, 2, 0, true},
        {"Delete Track", 2, false, 0, 0, 0, false}, // only two video tracks
        {"Delete Empty Track", 2, true, 8, 0, 0, false},
        {"Paste", 3, true, 10, 0, 3, false},
        {"Copy", 3, false, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.title << " on " << c.track);
        const auto given = c.track >= 0 ? track(c.track) : nullptr;
        int calls = 0;
        std::shared_ptr<QVTrackItem> record;
        qint64 code = -1;
        manager->trackHandleWithType(QString::fromUtf8(c.title), given, nullptr,
                                     [&](bool ok, const std::shared_ptr<QVTrackItem>& r, qint64 k, const auto&) {
                                         // Adding the bool counts successful completions only, so
                                         // a row that must not complete passes both when the
                                         // callback is skipped and when it receives false.
                                         calls += ok;
                                         record = r;
                                         code = k;
                                     });
        ASSERT_EQ(calls, c.completes ? 1 : 0);
        if (!c.completes) continue;
        EXPECT_EQ(code, c.code);
        ASSERT_TRUE(record);
        // Delete Track hands over the clicked track itself. The other actions hand over a new
        // record that only carries the request, for example index 4 for adding above track 3, and
        // index 3 for adding below it.
        EXPECT_EQ(record == given, c.handsTheTrack);
        EXPECT_EQ(record->trackType(), c.type);
        EXPECT_EQ(record->trackIndex(), c.index);
        EXPECT_FALSE(project->tracks().contains(record) && !c.handsTheTrack); // records are not added
    }
    // Choosing an entry only reports what to do; after all rows the project still has its four
    // tracks.
    EXPECT_EQ(project->tracks().size(), 4);

    // Inserting the record of "Add Below" on track 3 pushes track 3 up.
    std::shared_ptr<QVTrackItem> below;
    manager->trackHandleWithType("Add Below The Current Track", track(3), nullptr,
                                 [&](bool, const std::shared_ptr<QVTrackItem>& r, qint64, const auto&) { below = r; });
    const auto old3 = track(3);
    // This call performs the insertion. The record asks for index 3, so it takes that place and
    // the old track 3 is renumbered to 4.
    manager->addTracks({below}, false, {});
    EXPECT_EQ(track(3), below);
    EXPECT_EQ(track(4), old3);
    EXPECT_EQ(old3->trackIndex(), 4);
}
