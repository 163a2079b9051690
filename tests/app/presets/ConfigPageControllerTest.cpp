/*
 * Plays the user against the preset pages, the recent list, the row texts and the pop-over
 * controller, with no real editor window involved. A fake editor records what a page asks of it in
 * a log that the test shares, and the test answers by running the save and dismiss handlers kept
 * there. The page tests work on one preset store, rebuilt from cleared storage before each test,
 * so IDs, names and counts start from the same state. Where a change has to survive a restart, a
 * second store is constructed and reads it back from storage. Pages hold a reference to the store,
 * so they have to be gone before the fixture is.
 */
#include "presets/ConfigPageController.h"

#include <gtest/gtest.h>

#include <QDir>

#include "export/QVConvertManager.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"
#include "presets/ConfigContendController.h"
#include "presets/ConfigEditorPort.h"
#include "presets/ConfigRowModel.h"
#include "presets/RecentConfigController.h"
#include "presets/VideoParamsManager.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/VideoParams.h"

namespace {

// What a page asked of its editor; the test plays the user through the handlers.
struct EditorLog {
    int opens = 0;
    bool createMode = false;
    int height = 0;
    std::shared_ptr<VideoParams> loaded; // the editor's working copy
    // Set by the fake's open and cleared by confirm or close. Since close does nothing while it is
    // false, an opening that was confirmed is not dismissed a second time.
    bool open = false;
    int raises = 0;
    int centerRaises = 0;
    int closes = 0;
    // Both handlers live in the log and not in the fake editor, so a test can still confirm after
    // the page and its editor are destroyed.
    PresetEditorModel::SaveHandle save;
    PresetEditorModel::DisapperHandle dismiss;

    // Confirm: the copy to the save handler, then the dismiss handler, as the editor does.
    void confirm()
    {
        // Cleared before the handlers run, so a handler that makes the page call close() finds the
        // editor already shut and dismiss is not entered again.
        open = false;
        if (save) save(loaded);
        if (dismiss) dismiss();
    }
};

// Stands in for the editor window: it stores the handlers and counts calls, and runs dismiss by
// itself only in close(). Saving has to come from the test through EditorLog::confirm().
class FakeEditor : public ConfigEditorPort {
public:
    // The page owns the fake through a unique_ptr, so the test can't read it directly; sharing the
    // log keeps the record readable whatever happens to the page.
    explicit FakeEditor(std::shared_ptr<EditorLog> log) : log_(std::move(log)) {}
    void open(const std::shared_ptr<VideoParams>& params, bool createMode, int height) override
    {
        ++log_->opens;
        log_->createMode = createMode;
        log_->height = height;
        // A copy, so what a test types into loaded leaves the stored preset alone until the save
        // handler receives it.
        log_->loaded = params->copy();
        log_->open = true;
    }
    void setHandlers(PresetEditorModel::SaveHandle save, PresetEditorModel::DisapperHandle dismiss) override
    {
        log_->save = std::move(save);
        log_->dismiss = std::move(dismiss);
    }
    void centerAndRaise() override { ++log_->centerRaises; }
    void raise() override { ++log_->raises; }
    void close() override
    {
        if (!log_->open) return;
        log_->open = false;
        ++log_->closes;
        // Closing runs dismiss without save, which makes it the cancel path: the working copy is
        // dropped but the page still learns that editing has ended.
        if (log_->dismiss) log_->dismiss();
    }

private:
    std::shared_ptr<EditorLog> log_;
};

// Fixture for tests that need a store on disk. The helpers build pages and settings around the
// shared log, and editing_ collects what pages report about editing.
class ConfigPageControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both the folder and the saved defaults entry have to go before the store is constructed,
        // or presets and recent records from an earlier test would shift the counts and the
        // "-custom-N" numbers.
        QDir(Paths::productFolder() + QStringLiteral("/paramsInfo")).removeRecursively();
        UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(kNewVideoParamsSaveKey));
        store_ = std::make_unique<VideoParamsManager>();
    }

    std::shared_ptr<ConfigPageController> page(ConfigPageKind kind)
    {
        // Pages made in one test write to the same log, and the handlers set last replace the
        // earlier ones, so confirm() reaches the page that set them most recently.
        auto c = ConfigPageController::make(kind, *store_, std::make_unique<FakeEditor>(log_));
        // The handler captures the fixture, so a page must not outlive it; the pages here are
        // locals of the test bodies.
        c->setEditingHandle([this](bool editing) { editing_.push_back(editing); });
        return c;
    }

    // Gives the first group with the name, or null when there is none. Most callers dereference
    // the result at once, so a misspelled name crashes the test instead of failing an expectation.
    static std::shared_ptr<VideoTypeInfo> group(VideoParamsManager::GroupList& groups, const QString& name)
    {
        for (const auto& g : groups)
            if (g->name == name) return g;
        return nullptr;
    }

    // A setting as the pop-over would pass it in: default values with the format and ID replaced.
    // The ID is 0 unless the test needs to tell records apart.
    static std::shared_ptr<VideoParams> setting(const QString& format, quint64 id = 0)
    {
        auto p = VideoParams::defaultParams();
        p->formatType = format;
        p->ID = id;
        return p;
    }

    static QStringList names(const ConfigPageController::ParamsList& list)
    {
        QStringList out;
        // An unset name gets a visible marker, so it can't be confused with an empty one and the
        // list keeps one entry per preset.
        for (const auto& p : list) out.append(p->name.value_or(QStringLiteral("<unset>")));
        return out;
    }

    std::unique_ptr<VideoParamsManager> store_;
    std::shared_ptr<EditorLog> log_ = std::make_shared<EditorLog>();
    // One entry per report, in order. A finished edit leaves {true, false}; a missing or doubled
    // end would change the length.
    std::vector<bool> editing_;
};

} // namespace

// Sizes are asserted before the tails are compared, because the offsets depend on them: mid(14) of
// 17 names leaves indexes 14 to 16, and mid(10) of 13 leaves 10 to 12. In the last check ZZ stays
// ahead of AA, which an alphabetical tie-break would swap.
TEST(ConfigPageOrder, FixedListsFirstAndUnlistedNamesLastInTheirOrder)
{
    const QStringList video = ConfigPageController::sortedVideoFormats(QVConvertManager::deafultManager().videoFormat());
    ASSERT_EQ(video.size(), 17);
    EXPECT_EQ(video.mid(0, 4), (QStringList{"MP4", "MOV", "MKV", "M4V"}));
    EXPECT_EQ(video.mid(14), (QStringList{"SWF", "TS", "MTS"}));
    const QStringList audio = ConfigPageController::sortedAudioFormats(QVConvertManager::deafultManager().audioFormat());
    ASSERT_EQ(audio.size(), 13);
    EXPECT_EQ(audio.mid(10), (QStringList{"AIFF", "OGG", "MP2"}));
    // Several unlisted names keep their own order (a stable sort).
    EXPECT_EQ(ConfigPageController::sortedAudioFormats({"ZZ", "AIFF", "AA", "MP3"}),
              (QStringList{"MP3", "AIFF", "ZZ", "AA"}));
}

// A setting whose format is not a group of the page selects the page's first group: MP3 on Video
// shows MP4, and MP4 on Device shows Mobile. A format that is a group selects that group, as MKV
// does.
TEST_F(ConfigPageControllerTest, EachPageFallsBackToItsFirstGroupAndMarksTheSettingsID)
{
    struct Case {
        ConfigPageKind kind;
        const char* format;
        const char* shown;
    } cases[] = {
        {ConfigPageKind::Video, "MP3", "MP4"},   {ConfigPageKind::Video, "MKV", "MKV"},
        {ConfigPageKind::Audio, "MP4", "MP3"},   {ConfigPageKind::Audio, "FLAC", "FLAC"},
        {ConfigPageKind::Device, "MP4", "Mobile"}, {ConfigPageKind::Device, "TV", "TV"},
    };
    for (const Case& c : cases) {
        auto p = page(c.kind);
        p->setVideoParams(setting(QString::fromLatin1(c.format)));
        p->reloadData();
        EXPECT_EQ(p->selectType(), QString::fromLatin1(c.shown)) << c.format;
        EXPECT_FALSE(p->presets().empty()) << c.shown;
    }

    auto video = page(ConfigPageKind::Video);
    // The third preset is used so that a page which simply marked its first row would fail.
    const auto marked = group(store_->formatTypes(), "MP4")->items[2];
    // The copy is a different object with the same ID, so the mark has to be found by ID and not
    // by pointer.
    auto current = marked->copy(); // the pop-over holds a copy with the preset's ID
    video->setVideoParams(current);
    video->reloadData();
    for (const auto& preset : video->presets()) {
        // The right side compares pointers, which also requires presets() to hand out the store's
        // own objects. The marked row is the one that offers no close button on the Video page.
        EXPECT_EQ(video->isMarked(*preset), preset == marked);
        EXPECT_EQ(video->showsCloseBtn(*preset), preset != marked);
    }
    // Device rows never offer removal, marked or not.
    auto device = page(ConfigPageKind::Device);
    // No setting was given to this page, so reloading must cope without one.
    device->reloadData();
    for (const auto& preset : device->presets()) EXPECT_FALSE(device->showsCloseBtn(*preset));
}

// Each catalogue gets a second group named like its first, holding one preset called "twin".
// Selecting that name shows the twin on Video and Device, where same-name groups are joined, but
// not on Audio.
TEST_F(ConfigPageControllerTest, SameNameGroupsMergeOnVideoAndDeviceButNotOnAudio)
{
    for (auto* groups : {&store_->formatTypes(), &store_->audioTypes(), &store_->deviceTypes()}) {
        auto twin = std::make_shared<VideoTypeInfo>();
        twin->name = groups->front()->name;
        twin->items.push_back(setting(twin->name, 99));
        twin->items.back()->name = QStringLiteral("twin");
        groups->push_back(twin);
    }
    for (ConfigPageKind kind : {ConfigPageKind::Video, ConfigPageKind::Audio, ConfigPageKind::Device}) {
        auto p = page(kind);
        // A null setting is allowed; the group is then picked by name.
        p->setVideoParams(nullptr);
        p->selectGroup(kind == ConfigPageKind::Video   ? store_->formatTypes().front()->name
                       : kind == ConfigPageKind::Audio ? store_->audioTypes().front()->name
                                                       : store_->deviceTypes().front()->name);
        EXPECT_EQ(names(p->presets()).contains("twin"), kind != ConfigPageKind::Audio) << static_cast<int>(kind);
        // Joined groups must also appear as one entry in the group list, not once per stored
        // group.
        if (kind == ConfigPageKind::Device) EXPECT_EQ(p->supportTypes().count(p->selectType()), 1);
    }
}

// Comparing shared pointers checks identity: the select handler must receive the stored preset
// itself, and an equal copy would fail.
TEST_F(ConfigPageControllerTest, ChoosingHandsTheStoresOwnObject)
{
    auto p = page(ConfigPageKind::Video);
    std::shared_ptr<VideoParams> chosen;
    p->setSelectHandle([&](const std::shared_ptr<VideoParams>& params) { chosen = params; });
    p->setVideoParams(setting("MP4"));
    p->reloadData();
    p->choose(p->presets()[1]);
    EXPECT_EQ(chosen, group(store_->formatTypes(), "MP4")->items[1]);
}

TEST_F(ConfigPageControllerTest, CreateNamesUniquelyFollowsTheEditorsFormatAndSurvivesARestart)
{
    auto p = page(ConfigPageKind::Video);
    p->setVideoParams(setting("MP4"));
    p->reloadData();
    p->create();
    ASSERT_EQ(log_->opens, 1);
    EXPECT_TRUE(log_->createMode);
    EXPECT_EQ(log_->height, 677);
    EXPECT_EQ(log_->loaded->name, QStringLiteral("MP4-custom-1"));
    // New presets draw their IDs from 20210000 upwards.
    EXPECT_GE(log_->loaded->ID, 20210000u);
    log_->confirm();
    EXPECT_EQ(editing_, (std::vector<bool>{true, false}));
    EXPECT_EQ(names(p->presets()).last(), QStringLiteral("MP4-custom-1"));

    // MP4-custom-1 is now stored, so the next free number is 2.
    p->create();
    EXPECT_EQ(log_->loaded->name, QStringLiteral("MP4-custom-2"));
    // Changed in the working copy before saving. The page files a new preset by the format it has
    // at save time, not the one it was opened with, and moves its selection to that group.
    log_->loaded->formatType = QStringLiteral("MKV"); // the user picked another format in the editor
    const quint64 mkvID = log_->loaded->ID;
    log_->confirm();
    EXPECT_EQ(p->selectType(), QStringLiteral("MKV"));
    EXPECT_EQ(p->presets().back()->ID, mkvID);

    // A new store shares no objects with store_, so finding the presets here shows that each
    // confirm wrote them out.
    VideoParamsManager reread;
    EXPECT_EQ(names(group(reread.formatTypes(), "MP4")->items).last(), QStringLiteral("MP4-custom-1"));
    EXPECT_EQ(group(reread.formatTypes(), "MKV")->items.back()->ID, mkvID);
}

TEST_F(ConfigPageControllerTest, EditAndRemoveAreWrittenAtOnce)
{
    for (ConfigPageKind kind : {ConfigPageKind::Video, ConfigPageKind::Audio}) {
        const bool video = kind == ConfigPageKind::Video;
        // A reference to the store's list, so the later check looks at the live group and not at a
        // copy taken before the edit.
        auto& groups = video ? store_->formatTypes() : store_->audioTypes();
        auto p = page(kind);
        p->setVideoParams(setting(video ? "MP4" : "MP3"));
        p->reloadData();
        const auto edited = p->presets()[0];
        // Holds its own reference, so the ID can still be read after the preset has left the
        // store.
        const auto removed = p->presets()[1];
        // Set on the stored preset before opening, since the height is chosen from what edit() is
        // given: 641 with audio, 481 without.
        edited->supportAudio = video; // an audio-less edit opens lower
        p->edit(edited);
        EXPECT_FALSE(log_->createMode);
        EXPECT_EQ(log_->height, video ? 641 : 481);
        log_->loaded->name = QStringLiteral("Renamed");
        log_->loaded->audio_bitrates = QStringLiteral("256");
        log_->confirm();
        // The store's object itself took the values.
        EXPECT_EQ(groups.front()->items[0], edited);
        EXPECT_EQ(edited->name, QStringLiteral("Renamed"));
        p->remove(removed);
        EXPECT_EQ(std::count(p->presets().begin(), p->presets().end(), removed), 0);

        VideoParamsManager reread;
        auto& rereadGroups = video ? reread.formatTypes() : reread.audioTypes();
        const auto items = group(rereadGroups, video ? "MP4" : "MP3")->items;
        EXPECT_EQ(items[0]->name, QStringLiteral("Renamed"));
        EXPECT_EQ(items[0]->audio_bitrates, QStringLiteral("256"));
        // Compared by ID because the reread store built its own objects, which would differ by
        // pointer even if the removal had failed.
        for (const auto& item : items) EXPECT_NE(item->ID, removed->ID);
    }
}

TEST_F(ConfigPageControllerTest, DeviceCreateJoinsTheGroupSelectedAtCreateWithItsOwnID)
{
    auto tv = group(store_->deviceTypes(), "TV");
    ASSERT_TRUE(tv);
    // A device group's name is not a format, so the expected format is taken from the group's
    // first preset.
    const QString tvFormat = tv->items.front()->formatType.value();
    auto p = page(ConfigPageKind::Device);
    p->setVideoParams(setting("TV"));
    p->reloadData();
    ASSERT_TRUE(p->canCreate());
    p->create();
    EXPECT_EQ(log_->height, 677);
    EXPECT_EQ(log_->loaded->formatType, tvFormat);
    EXPECT_EQ(log_->loaded->name, QStringLiteral("TV-custom-1"));
    const quint64 id = log_->loaded->ID;
    EXPECT_GE(id, 20210000u);
    // Switching groups while the editor is open does not move the new preset.
    p->selectGroup(QStringLiteral("Mobile"));
    // The selection really moves while the editor is open, yet the save still lands in TV. Device
    // keeps the group chosen at create, whereas Video goes by the saved format.
    EXPECT_EQ(p->selectType(), QStringLiteral("Mobile"));
    log_->confirm();
    EXPECT_EQ(tv->items.back()->ID, id);

    VideoParamsManager reread;
    EXPECT_EQ(group(reread.deviceTypes(), "TV")->items.back()->ID, id);
    // A second create gets another ID.
    p->create();
    // The selected group is Mobile by now, and the ID must still differ from the one given out in
    // TV.
    EXPECT_NE(log_->loaded->ID, id);
}

TEST_F(ConfigPageControllerTest, DeviceCreateIsOffWithoutGroupsAndAnEmptyGroupStartsFromMP4)
{
    auto empty = std::make_shared<VideoTypeInfo>();
    empty->name = QStringLiteral("Watch");
    // Replaces the whole device list with one group that has no presets, so there is no first
    // preset to take a format from.
    store_->setDeviceTypes({empty});
    auto p = page(ConfigPageKind::Device);
    p->setVideoParams(setting("MP4"));
    p->reloadData();
    p->create();
    EXPECT_EQ(log_->loaded->formatType, QStringLiteral("MP4"));

    store_->setDeviceTypes({});
    auto none = page(ConfigPageKind::Device);
    none->setVideoParams(setting("MP4"));
    none->reloadData();
    EXPECT_TRUE(none->supportTypes().isEmpty());
    EXPECT_TRUE(none->presets().empty());
    EXPECT_FALSE(none->canCreate());
    // The counter already includes the opening from the empty group, so the check is that it
    // doesn't grow, not that it is zero.
    const int opens = log_->opens;
    none->create();
    EXPECT_EQ(log_->opens, opens);
}

// On Video and Audio a group click during editing leaves the selection alone and brings the editor
// forward; on Device the selection follows the click.
TEST_F(ConfigPageControllerTest, WhileTheEditorIsOpenAGroupClickOnlyRaisesItExceptOnDevice)
{
    for (ConfigPageKind kind : {ConfigPageKind::Video, ConfigPageKind::Audio, ConfigPageKind::Device}) {
        auto p = page(kind);
        p->setVideoParams(setting("MP4"));
        p->reloadData();
        const QString before = p->selectType();
        p->edit(p->presets().front());
        // The log is shared by the three pages in the loop, so the count is compared with its
        // value just before the click.
        const int raises = log_->centerRaises;
        // Each page starts on its first group here (MP4, MP3 and Mobile), so index 1 is a
        // different one and a selection that moved would show.
        p->selectGroup(p->supportTypes()[1]);
        if (kind == ConfigPageKind::Device) {
            EXPECT_EQ(p->selectType(), p->supportTypes()[1]);
        } else {
            EXPECT_EQ(p->selectType(), before);
            EXPECT_EQ(log_->centerRaises, raises + 1);
        }
        p->showEditingWindow();
        EXPECT_GT(log_->raises, 0);
        // Ends this edit before the page goes out of scope and the next kind opens its own editor.
        log_->confirm();
    }
}

// removeSubViews() has to go through the editor's close(), whose dismiss handler reports the end
// of editing. Without that report, editing_ would stop at {true}.
TEST_F(ConfigPageControllerTest, TakingThePageDownClosesItsEditorAndEndsTheEditing)
{
    for (ConfigPageKind kind : {ConfigPageKind::Video, ConfigPageKind::Device}) {
        // The list collects across the loop, so the second page needs it empty to compare with
        // exactly {true, false}.
        editing_.clear();
        auto p = page(kind);
        p->setVideoParams(setting("MP4"));
        p->reloadData();
        p->create();
        ASSERT_TRUE(p->isEditorOpen());
        p->removeSubViews();
        EXPECT_FALSE(log_->open);
        EXPECT_FALSE(p->isEditorOpen());
        EXPECT_EQ(editing_, (std::vector<bool>{true, false}));
    }
}

TEST_F(ConfigPageControllerTest, ACreateSaveAfterThePageIsGoneStillFilesAndSaves)
{
    auto p = page(ConfigPageKind::Video);
    p->setVideoParams(setting("MOV"));
    p->reloadData();
    p->create();
    const quint64 id = log_->loaded->ID;
    // Drops the test's page while the log keeps the handlers and the working copy. The save
    // handler therefore can't rely on this reference to keep the page alive, but the store must
    // still exist.
    p.reset();
    log_->confirm();
    EXPECT_EQ(group(store_->formatTypes(), "MOV")->items.back()->ID, id);
    VideoParamsManager reread;
    EXPECT_EQ(group(reread.formatTypes(), "MOV")->items.back()->ID, id);
}

// Two records with equal values and IDs 7 and 8 must stay separate entries. The newest comes
// first, so a, saved before b, is found at index 1, and removing a must leave b.
TEST_F(ConfigPageControllerTest, RecentDeleteForgetsThatVeryRecordAndTheNoticeFollows)
{
    auto a = setting("MP4", 7);
    auto b = setting("MP4", 8); // the same values, another record
    store_->saveRecentRecord(a);
    store_->saveRecentRecord(b);
    RecentConfigController recent(*store_);
    std::shared_ptr<VideoParams> chosen;
    recent.setSelectHandle([&](const std::shared_ptr<VideoParams>& r) { chosen = r; });
    recent.reloadData();
    ASSERT_EQ(recent.recentArrM().size(), 2u);
    recent.choose(recent.recentArrM()[1]);
    EXPECT_EQ(chosen, a);
    recent.remove(a);
    ASSERT_EQ(recent.recentArrM().size(), 1u);
    EXPECT_EQ(recent.recentArrM()[0], b);
    // A temporary store reads the records back, so the removal has to be written at once and not
    // only taken out of the list.
    EXPECT_EQ(VideoParamsManager().recentRecords().size(), 1u);
    recent.remove(b);
    EXPECT_TRUE(recent.showsEmptyNotice());
    EXPECT_TRUE(VideoParamsManager().recentRecords().empty());
}

// Video texts join size and bitrate, as in "HD 720P,3600kbps", and their encode text begins with a
// comma; the audio encode text has none. The strings are compared exactly, so separators and
// spelling are part of what is checked.
TEST(ConfigRowModel, LabelsFollowTheKindOfThePreset)
{
    auto video = VideoParams::defaultParams();
    video->name = QStringLiteral("HD 720P");
    video->resolutions = QStringLiteral("HD 720P");
    video->video_bitrates = QStringLiteral("3600");
    const ConfigRowModel::PresetTexts v = ConfigRowModel::presetTexts(*video);
    EXPECT_EQ(v.image, QStringLiteral("convert_ic_video"));
    EXPECT_EQ(v.sizeText, QStringLiteral("HD 720P,3600kbps"));
    EXPECT_EQ(v.encodeText, QStringLiteral(",MP4,Stereo"));

    // A format the catalogue lacks is audio without video, video with it.
    auto other = VideoParams::defaultParams();
    // Not a format in the catalogue, so supportVideo decides the kind: the same record gives audio
    // texts while it is false and counts as video once it is true.
    other->formatType = QStringLiteral("XYZ");
    other->supportVideo = false;
    other->name.reset();
    const ConfigRowModel::PresetTexts a = ConfigRowModel::presetTexts(*other);
    EXPECT_EQ(a.image, QStringLiteral("convert_ic_format_audio"));
    EXPECT_EQ(a.sizeText, QStringLiteral("128kbps"));
    EXPECT_EQ(a.encodeText, QStringLiteral("XYZ,Stereo"));
    EXPECT_EQ(a.typeText, QString());
    other->supportVideo = true;
    EXPECT_TRUE(ConfigRowModel::presetTexts(*other).isVideo);

    auto record = VideoParams::defaultParams();
    record->name = QStringLiteral("Original");
    record->resolutions = QStringLiteral("Original");
    record->video_bitrates = QStringLiteral("0");
    const ConfigRowModel::RecentTexts r = ConfigRowModel::recentTexts(*record);
    EXPECT_EQ(r.name, QStringLiteral("MP4"));
    // Resolution "Original" together with bitrate "0" gives this text, and the zero bitrate reads
    // "Original" instead of "0kbps".
    EXPECT_EQ(r.quality, QStringLiteral("Same As Origion"));
    EXPECT_EQ(r.kbps, QStringLiteral("Original"));
    EXPECT_EQ(r.stereo, QStringLiteral("MP4,Stereo"));
    // Only the resolution and bitrate change, the name stays "Original". The quality text then
    // reads "Original" and not "HD 720P", and the bitrate gets its unit: 5000 becomes "5000kbps".
    record->resolutions = QStringLiteral("HD 720P");
    record->video_bitrates = QStringLiteral("5000");
    EXPECT_EQ(ConfigRowModel::recentTexts(*record).quality, QStringLiteral("Original"));
    EXPECT_EQ(ConfigRowModel::recentTexts(*record).kbps, QStringLiteral("5000kbps"));
}

// The editing state is static and shared by all pop-overs, while the parmasAreEditing mark belongs
// to the queue and follows the controller's life: set on construction, cleared by the first close
// or by destruction.
TEST(ConfigContendController, OutsideClicksCloseOnlyWhileNoEditorIsOpen)
{
    ConvertDataManager queue;
    // Keeps null entries as well, so a close without a choice is counted and can be told from no
    // call at all.
    std::vector<std::shared_ptr<VideoParams>> handed;
    {
        ConfigContendController c(queue);
        c.setDisapperHandle([&](const std::shared_ptr<VideoParams>& p) { handed.push_back(p); });
        EXPECT_TRUE(queue.parmasAreEditing);
        // True is a click inside the pop-over, which asks for nothing.
        EXPECT_EQ(c.mouseDown(true), ConfigContendController::ClickAction::None);
        ConfigContendController::setEditing(true);
        EXPECT_EQ(c.mouseDown(false), ConfigContendController::ClickAction::ShowEditingWindow);
        ConfigContendController::setEditing(false);
        EXPECT_TRUE(handed.empty());
        EXPECT_EQ(c.mouseDown(false), ConfigContendController::ClickAction::Close);
        ASSERT_EQ(handed.size(), 1u);
        // Closing by an outside click hands over null, meaning no preset was chosen.
        EXPECT_EQ(handed[0], nullptr);
        EXPECT_FALSE(queue.parmasAreEditing);
        c.close(VideoParams::defaultParams()); // only the first close counts
        EXPECT_EQ(handed.size(), 1u);
    }
    // A new pop-over opens with outside clicks closing again, and one taken away unclosed ends the mark.
    ConfigContendController::setEditing(true);
    {
        // Construction resets the static editing state, which was just left at true; otherwise a
        // leftover from an earlier pop-over would keep outside clicks from closing this one.
        ConfigContendController c(queue);
        EXPECT_TRUE(ConfigContendController::outsideClickCloses());
        EXPECT_TRUE(queue.parmasAreEditing);
    }
    EXPECT_FALSE(queue.parmasAreEditing);
}

TEST_F(ConfigPageControllerTest, TheOpenerPicksThePageByTheSettingsFormat)
{
    // One object is reused and only its format changes, so the three answers differ by format
    // alone: MP4 gives the video page, MP3 the audio page, and the device group name TV the device
    // page.
    auto p = setting("MP4");
    EXPECT_EQ(ConfigContendController::settingConfigTypeForParams(p.get(), *store_), ConfigContendController::kVideo);
    p->formatType = QStringLiteral("MP3");
    EXPECT_EQ(ConfigContendController::settingConfigTypeForParams(p.get(), *store_), ConfigContendController::kAudio);
    p->formatType = QStringLiteral("TV");
    EXPECT_EQ(ConfigContendController::settingConfigTypeForParams(p.get(), *store_), ConfigContendController::kDevice);
}

namespace {

// The preset file made unwritable for the life of the scope, as a full disk leaves it (a folder in its
// place); its bytes are put back after.
class UnwritablePresetFile {
public:
    // The preset file has to exist already, because its bytes are read before it is removed. A
    // folder at the same path then makes opening it for writing fail, while the parent folder
    // stays usable.
    UnwritablePresetFile() : path_(VideoParamsManager::videoParamsSavePath())
    {
        QFile file(path_);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        bytes_ = file.readAll();
        file.close();
        QFile::remove(path_);
        EXPECT_TRUE(QDir().mkpath(path_));
    }
    ~UnwritablePresetFile()
    {
        // The folder must go first, or the file could not be created at that path. The local QFile
        // flushes and closes when it goes out of scope.
        QDir(path_).removeRecursively();
        QFile file(path_);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes_) == bytes_.size());
    }

private:
    QString path_;
    QByteArray bytes_;
};

} // namespace

// A create, an edit or a remove that cannot be written is undone in memory, so the page shows what is stored
// (and what the next start reads), and the page is told why; Device creates too.
TEST_F(ConfigPageControllerTest, AnEditThatCannotBeSavedIsUndoneAndReported)
{
    struct Case {
        ConfigPageKind kind;
        const char* format; // the setting's format, or the device group
    };
    const Case cases[] = {{ConfigPageKind::Video, "MP4"}, {ConfigPageKind::Audio, "MP3"}, {ConfigPageKind::Device, "TV"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        auto p = page(c.kind);
        QStringList reasons;
        p->setSaveFailedHandle([&reasons](const QString& reason) { reasons.append(reason); });
        auto chosen = setting(QString::fromLatin1(c.format));
        p->setVideoParams(chosen);
        p->reloadData();
        if (c.kind == ConfigPageKind::Device) p->selectGroup(QString::fromLatin1(c.format));
        // The remove step below takes index 1, so two presets are needed.
        ASSERT_GE(p->presets().size(), 2u);
        const QStringList stored = names(p->presets());
        const auto first = p->presets()[0];
        const QString firstName = first->name.value_or(QString());
        // Declared after the page and inside the loop, so the file is put back before the page is
        // destroyed and before the next kind starts.
        UnwritablePresetFile full;

        p->create();
        log_->confirm();
        EXPECT_EQ(names(p->presets()), stored);
        // One report per failed write: the create brings the count to 1, the edit to 2 and the
        // remove, where there is one, to 3.
        ASSERT_EQ(reasons.size(), 1);
        EXPECT_FALSE(reasons[0].isEmpty());

        p->edit(first);
        log_->loaded->name = QStringLiteral("Renamed");
        log_->confirm();
        // Read through the pointer taken before the edit, so the old name has to return to the
        // same object.
        EXPECT_EQ(first->name, firstName);
        EXPECT_EQ(names(p->presets()), stored);
        EXPECT_EQ(reasons.size(), 2);

        if (c.kind != ConfigPageKind::Device) { // the Device page removes nothing
            p->remove(p->presets()[1]);
            EXPECT_EQ(names(p->presets()), stored);
            EXPECT_EQ(reasons.size(), 3);
        }
    }
    // Nothing of it reached the file.
    VideoParamsManager reread;
    for (const char* format : {"MP4", "MP3"}) {
        auto& groups = QString::fromLatin1(format) == QLatin1String("MP4") ? reread.formatTypes() : reread.audioTypes();
        for (const auto& item : group(groups, QString::fromLatin1(format))->items)
            EXPECT_NE(item->name, QStringLiteral("Renamed"));
    }
}
