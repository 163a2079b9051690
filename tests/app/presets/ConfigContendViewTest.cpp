/*
 * Opens the preset pop-over over a host window and works it with clicks and hover events, checking
 * its pages, its rows and the setting handed back on closing. Each test starts with the saved
 * presets cleared and with a queue whose editing flag is up while the pop-over is open. A choice
 * hands the store's own object to the close handler, an outside click hands over null, and the
 * closed widget is hidden at once but deleted later. The preset editors are shared windows that
 * outlive a test, so they are reset after each one.
 */
#include "UserInput.h"
#include "presets/ConfigContendView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "QVTestSupport.h"
#include "WidgetGrab.h"
#include "controls/theme/DarkTheme.h"
#include "foundation/Paths.h"
#include "foundation/UserDefaults.h"
#include "presets/AudioConfigView.h"
#include "presets/ConfigRowList.h"
#include "presets/ConfigRowModel.h"
#include "presets/CreateAudioConvertWindow.h"
#include "presets/CreateConvertWindow.h"
#include "presets/CreateDeviceWindow.h"
#include "presets/DeviceConfigView.h"
#include "presets/OtherConfigView.h"
#include "presets/RecentConfigView.h"
#include "presets/VideoConfigView.h"
#include "presets/VideoParamsManager.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/VideoParams.h"

namespace {

using Type = ConfigContendController;

std::array<PresetEditorWindow*, 3> editors()
{
    return {CreateConvertWindow::window(), CreateAudioConvertWindow::window(), CreateDeviceWindow::window()};
}

// The events are sent straight to the widget, so the real cursor's place does not matter, and they
// have been handled by the time sendEvent returns.
void hover(QWidget* w, bool enter)
{
    if (enter) {
        QEnterEvent event(QPointF(4, 4), w->mapToGlobal(QPointF(4, 4)), w->mapToGlobal(QPointF(4, 4)));
        QApplication::sendEvent(w, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }
}

// The colour a row shows at its left edge: its state's colour over the list's ground.
QColor shown(QWidget* row)
{
    return row->grab().toImage().pixelColor(3, 3);
}

// The painter does the source-over mix, as it does for a painted row. With #0DD4C3 at alpha 102,
// or 40 %, over #3F3D47 red becomes 13 x 0.4 + 63 x 0.6 = 43, and green and blue about 121.
QColor over(const QColor& ground, const QColor& top)
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 1, 1), top);
    p.end();
    return image.pixelColor(0, 0);
}

bool near(const QColor& a, const QColor& b)
{
    // Two steps per channel absorb the rounding of blending and of the grab; alpha is not
    // compared.
    return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2 && std::abs(a.blue() - b.blue()) <= 2;
}

class ConfigContendViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { DarkTheme::install(*qApp); }

    void SetUp() override
    {
        // The saved presets go first, as a VideoParamsManager reads them when it is built. Left in
        // place, rows added by an earlier test would change row counts and the number in names
        // such as MP4-custom-1.
        QDir(Paths::productFolder() + QStringLiteral("/paramsInfo")).removeRecursively();
        UserDefaults::standardUserDefaults().removeObjectForKey(QLatin1String(kNewVideoParamsSaveKey));
        store_ = std::make_unique<VideoParamsManager>();
        queue_ = std::make_unique<ConvertDataManager>();
        host_ = std::make_unique<QWidget>();
        host_->resize(860, 560);
        host_->setAutoFillBackground(true);
        // A child only counts as visible when its window is shown too, and many checks here ask
        // isVisible().
        host_->show();
    }

    void TearDown() override
    {
        if (pop_) delete pop_.data();
        for (PresetEditorWindow* w : editors()) {
            w->hide();
            // The editors live on after the test, so callbacks set by a page that is now gone must
            // not stay in them.
            w->setSavehandle({});
            w->setDisapperHandle({});
        }
        host_.reset();
    }

    // Opens the pop-over as the Convert tab does.
    ConfigContendView* open(const std::shared_ptr<VideoParams>& setting, quint64 type)
    {
        // The former pop-over is not deleted here, only forgotten, so a test that opens a second
        // one first deletes the old one or sees it gone.
        pop_ = new ConfigContendView(*store_, *queue_, host_.get());
        pop_->setGeometry(host_->rect());
        pop_->selectVideoParams(setting);
        pop_->setSettingConfigType(type);
        // A close without a choice calls this with null, so the count is needed to tell it from no
        // close at all.
        pop_->setDisapperHandle([this](const std::shared_ptr<VideoParams>& p) {
            ++closes_;
            handed_ = p;
        });
        pop_->show();
        return pop_;
    }
    ConfigContendView* open(const std::shared_ptr<VideoParams>& setting)
    {
        return open(setting, ConfigContendController::settingConfigTypeForParams(setting.get(), *store_));
    }

    // Gives null for an unknown name. The tests use the result unchecked, so the name has to exist
    // in the list.
    std::shared_ptr<VideoTypeInfo> group(VideoParamsManager::GroupList& groups, const QString& name)
    {
        for (const auto& g : groups)
            if (g->name == name) return g;
        return nullptr;
    }

    void clickOutside() { QVTest::clickLikeUser(pop_, QPoint(4, 4)); }
    // Closed: hidden at once, deleted after the event that closed it.
    bool gone()
    {
        if (pop_ && pop_->isVisible()) return false;
        // A deferred deletion only takes effect when its event is handled. Sending the pending
        // ones by hand does this without a running event loop, after which the QPointer turns
        // null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return pop_.isNull();
    }

    // Store and queue are declared before host_ and so are destroyed after it; the pop-over inside
    // the host works on both by reference.
    std::unique_ptr<VideoParamsManager> store_;
    std::unique_ptr<ConvertDataManager> queue_;
    std::unique_ptr<QWidget> host_;
    QPointer<ConfigContendView> pop_;
    int closes_ = 0;
    std::shared_ptr<VideoParams> handed_;
};

} // namespace

TEST_F(ConfigContendViewTest, OpensOnThePageOfTheSettingWithItsPresetMarked)
{
    const auto preset = group(store_->formatTypes(), "MP4")->items[2];
    // A copy is opened and row 2 is still marked, so the mark does not depend on being given the
    // store's own object.
    open(preset->copy());
    EXPECT_TRUE(queue_->parmasAreEditing);
    ASSERT_TRUE(pop_->videoConfigView());
    VideoConfigView& video = *pop_->videoConfigView();
    EXPECT_EQ(video.controller()->selectType(), QStringLiteral("MP4"));
    EXPECT_TRUE(video.groupRow(0)->isSelected());
    EXPECT_EQ(video.groupRow(16)->videoType(), QStringLiteral("MTS"));
    for (int i = 0; i < video.configTableView()->rowCount(); ++i) {
        EXPECT_EQ(video.presetRow(i)->isSelected(), i == 2);
        EXPECT_EQ(video.presetRow(i)->showCloseBtn(), i != 2);
    }
    delete pop_.data();

    open(group(store_->audioTypes(), "MP3")->items[0]);
    ASSERT_TRUE(pop_->audioConfigView());
    const AudioConfigView& audio = *pop_->audioConfigView();
    EXPECT_EQ(audio.groupRow(audio.typeTableView()->rowCount() - 1)->videoType(), QStringLiteral("MP2"));
    EXPECT_EQ(audio.groupRow(11)->videoType(), QStringLiteral("OGG"));
    delete pop_.data();

    auto device = VideoParams::defaultParams();
    device->formatType = QStringLiteral("TV");
    open(device);
    ASSERT_TRUE(pop_->deviceConfigView());
    EXPECT_EQ(pop_->deviceConfigView()->controller()->selectType(), QStringLiteral("TV"));

    // Video given an audio setting opens on MP4.
    delete pop_.data();
    open(group(store_->audioTypes(), "MP3")->items[0], Type::kVideo);
    EXPECT_EQ(pop_->videoConfigView()->controller()->selectType(), QStringLiteral("MP4"));
}

TEST_F(ConfigContendViewTest, TitlesSwitchPagesAndTheShownOneRebuildsNothing)
{
    open(group(store_->formatTypes(), "MP4")->items[0]);
    // A rebuilt page would clear this pointer, even if a new page came to lie at the same address.
    QPointer<VideoConfigView> video = pop_->videoConfigView();
    QVTest::clickLikeUser(pop_->titleField(Type::kVideo));
    QVTest::pumpFor(20);
    EXPECT_EQ(pop_->videoConfigView(), video.data());
    EXPECT_TRUE(video);

    QVTest::clickLikeUser(pop_->titleField(Type::kRecent));
    // Changing the page deletes the old one by the time the click has been handled.
    EXPECT_TRUE(video.isNull());
    EXPECT_TRUE(pop_->recentConfigView());
    EXPECT_EQ(pop_->settingConfigType(), Type::kRecent);
    QVTest::clickLikeUser(pop_->titleField(Type::kOther));
    EXPECT_TRUE(pop_->otherConfigView());
    EXPECT_FALSE(pop_->recentConfigView());
}

TEST_F(ConfigContendViewTest, AClickInsideThePanelKeepsItAndOutsideHandsBackNothing)
{
    open(group(store_->formatTypes(), "MP4")->items[0]);
    QVTest::clickLikeUser(pop_->editInfoView(), QPoint(pop_->editInfoView()->width() - 10, 10));
    QVTest::clickLikeUser(pop_->typeInfoView(), QPoint(pop_->typeInfoView()->width() - 10, 10));
    QVTest::pumpFor(20);
    ASSERT_TRUE(pop_);
    EXPECT_EQ(closes_, 0);
    EXPECT_TRUE(queue_->parmasAreEditing);

    // The overlay follows the window it covers.
    host_->resize(700, 500);
    EXPECT_EQ(pop_->geometry(), host_->rect());
    clickOutside();
    EXPECT_EQ(closes_, 1);
    EXPECT_EQ(handed_, nullptr);
    EXPECT_FALSE(queue_->parmasAreEditing);
    EXPECT_TRUE(gone());
}

TEST_F(ConfigContendViewTest, ChoosingAPresetOrARecentRecordHandsBackTheStoresObject)
{
    open(group(store_->formatTypes(), "MP4")->items[0]);
    QVTest::clickLikeUser(pop_->videoConfigView()->presetRow(1), QPoint(200, 10));
    EXPECT_EQ(closes_, 1);
    // Shared pointers compare by address, so this asks for the store's object itself and not an
    // equal copy.
    EXPECT_EQ(handed_, group(store_->formatTypes(), "MP4")->items[1]);
    EXPECT_FALSE(queue_->parmasAreEditing);
    EXPECT_TRUE(gone());

    auto record = group(store_->formatTypes(), "MOV")->items[0]->copy();
    store_->saveRecentRecord(record);
    open(record, Type::kRecent);
    RecentConfigView* recent = pop_->recentConfigView();
    ASSERT_EQ(recent->tableView()->rowCount(), 1);
    // The row is not marked, although it is the very record the pop-over was opened with.
    EXPECT_FALSE(recent->row(0)->isSelected());
    QVTest::clickLikeUser(recent->row(0), QPoint(100, 10));
    EXPECT_EQ(closes_, 2);
    EXPECT_EQ(handed_, record);
}

TEST_F(ConfigContendViewTest, DeletingTheLastRecentRecordShowsTheNoticeAtOnce)
{
    auto kept = group(store_->formatTypes(), "MP4")->items[0]->copy();
    auto last = group(store_->formatTypes(), "MKV")->items[0]->copy();
    store_->saveRecentRecord(kept);
    store_->saveRecentRecord(last);
    open(kept, Type::kRecent);
    RecentConfigView* recent = pop_->recentConfigView();
    ASSERT_EQ(recent->tableView()->rowCount(), 2);
    // The newest record comes first, so row 0 is last. Its remove button is brought up by a hover,
    // hence one before each click.
    hover(recent->row(0), true);
    EXPECT_TRUE(recent->row(0)->removeBtn()->isVisible());
    QVTest::clickLikeUser(recent->row(0)->removeBtn());
    ASSERT_EQ(recent->tableView()->rowCount(), 1);
    EXPECT_EQ(recent->row(0)->videoParams(), kept);
    hover(recent->row(0), true);
    QVTest::clickLikeUser(recent->row(0)->removeBtn());
    EXPECT_TRUE(recent->emptyView()->isVisible());
    EXPECT_FALSE(recent->tableView()->isVisible());
    EXPECT_EQ(recent->emptyLabel()->text(), QStringLiteral("No conversion record yet"));
    EXPECT_EQ(closes_, 0);
    // A fresh manager reads what was saved, so the deletions have reached storage and not just
    // this store.
    EXPECT_TRUE(VideoParamsManager().recentRecords().empty());
}

TEST_F(ConfigContendViewTest, RowColoursFollowHoverAndSelection)
{
    const auto preset = group(store_->formatTypes(), "MP4")->items[1];
    open(preset->copy());
    VideoConfigView& video = *pop_->videoConfigView();
    const QColor groupGround = ConfigRowModel::groupRowColor(false, false);
    const QColor presetGround = ConfigRowModel::presetRowColor(false, false);
    VideoTypeItemView* selectedGroup = video.groupRow(0);
    VideoTypeItemView* otherGroup = video.groupRow(1);
    EXPECT_TRUE(near(shown(selectedGroup), over(groupGround, QColor(0x0D, 0xD4, 0xC3, 102))));
    hover(selectedGroup, true);
    // Selection wins over hover: a selected row keeps its colour under the cursor, while a plain
    // one turns from #3F3D47 to #484652.
    EXPECT_TRUE(near(shown(selectedGroup), over(groupGround, QColor(0x0D, 0xD4, 0xC3, 102))));
    EXPECT_TRUE(near(shown(otherGroup), QColor("#3F3D47")));
    hover(otherGroup, true);
    EXPECT_TRUE(near(shown(otherGroup), QColor("#484652")));
    hover(otherGroup, false);
    EXPECT_TRUE(near(shown(otherGroup), QColor("#3F3D47")));

    VideoConfigItem* marked = video.presetRow(1);
    VideoConfigItem* plain = video.presetRow(0);
    // Alpha 38 of 255 is about 15 %, a fainter mark than the 40 % of a selected group.
    const QColor markedColour = over(presetGround, QColor(0x0D, 0xD4, 0xC3, 38));
    EXPECT_TRUE(near(shown(marked), markedColour));
    hover(marked, true);
    EXPECT_TRUE(near(shown(marked), markedColour));
    EXPECT_FALSE(marked->closeBtn()->isVisible());
    EXPECT_TRUE(near(shown(plain), QColor("#36343D")));
    hover(plain, true);
    EXPECT_TRUE(near(shown(plain), QColor("#484652")));
    EXPECT_TRUE(plain->closeBtn()->isVisible());
    hover(plain, false);
    EXPECT_TRUE(near(shown(plain), QColor("#36343D")));
    EXPECT_FALSE(plain->closeBtn()->isVisible());
}

TEST_F(ConfigContendViewTest, DeviceRowsNeverOfferRemovalEvenOnHover)
{
    auto device = VideoParams::defaultParams();
    device->formatType = QStringLiteral("Mobile");
    open(device);
    DeviceConfigView& page = *pop_->deviceConfigView();
    ASSERT_GT(page.configTableView()->rowCount(), 0);
    for (int i = 0; i < page.configTableView()->rowCount(); ++i) {
        hover(page.presetRow(i), true);
        // The edit button does come up, which shows that the hover took effect; the missing remove
        // button is then no accident of a lost event.
        EXPECT_FALSE(page.presetRow(i)->closeBtn()->isVisible());
        EXPECT_TRUE(page.presetRow(i)->editBtn()->isVisible());
    }
}

TEST_F(ConfigContendViewTest, AnOpenVideoOrDeviceEditorHoldsThePopoverAndLeavingThePageClosesIt)
{
    struct Case {
        quint64 type;
        const char* format;
        PresetEditorWindow* editor;
    } cases[] = {{Type::kVideo, "MP4", CreateConvertWindow::window()},
                 {Type::kDevice, "TV", CreateDeviceWindow::window()}};
    for (const Case& c : cases) {
        auto setting = VideoParams::defaultParams();
        setting->formatType = QString::fromLatin1(c.format);
        open(setting, c.type);
        ConfigPresetPageView* page = pop_->videoConfigView();
        if (c.type == Type::kDevice) page = pop_->deviceConfigView();
        QVTest::clickLikeUser(page->createBGView());
        ASSERT_TRUE(c.editor->isVisible()) << c.format;
        EXPECT_TRUE(c.editor->isCreateMode());
        // With this editor open an outside click is ignored: no close is reported and the editor
        // stays.
        clickOutside();
        QVTest::pumpFor(20);
        ASSERT_TRUE(pop_) << c.format;
        EXPECT_EQ(closes_, 0);
        EXPECT_TRUE(c.editor->isVisible());

        // Leaving the page closes its editor; outside clicks close the pop-over again.
        QVTest::clickLikeUser(pop_->titleField(Type::kOther));
        EXPECT_FALSE(c.editor->isVisible()) << c.format;
        // The rule is asked of the class, not of one pop-over, so a hold left behind would also
        // reach the next one opened.
        EXPECT_TRUE(ConfigContendController::outsideClickCloses());
        clickOutside();
        EXPECT_EQ(closes_, 1);
        EXPECT_TRUE(gone());
        closes_ = 0;
    }
}

TEST_F(ConfigContendViewTest, WithTheAudioEditorOpenAnOutsideClickStillCloses)
{
    open(group(store_->audioTypes(), "MP3")->items[0]);
    QVTest::clickLikeUser(pop_->audioConfigView()->createBGView());
    ASSERT_TRUE(CreateAudioConvertWindow::window()->isVisible());
    // Unlike the video and device editors, the audio one puts no hold on the pop-over, so this
    // click closes it while the editor is still open.
    clickOutside();
    EXPECT_EQ(closes_, 1);
    EXPECT_TRUE(gone());
    EXPECT_FALSE(queue_->parmasAreEditing);
}

TEST_F(ConfigContendViewTest, AVideoCreateSavedInTheEditorJoinsTheStoreAndShows)
{
    open(group(store_->formatTypes(), "MP4")->items[0]);
    VideoConfigView& video = *pop_->videoConfigView();
    const int rows = video.configTableView()->rowCount();
    QVTest::clickLikeUser(video.createBGView());
    PresetEditorWindow* editor = CreateConvertWindow::window();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("MP4-custom-1"));
    QVTest::clickLikeUser(editor->createView());
    EXPECT_FALSE(editor->isVisible());
    // The new preset is appended, so its index is the old row count: with 5 rows before, it is row
    // 5 of 6.
    ASSERT_EQ(video.configTableView()->rowCount(), rows + 1);
    EXPECT_EQ(video.presetRow(rows)->typeField()->text(), QStringLiteral("MP4-custom-1"));
    EXPECT_TRUE(ConfigContendController::outsideClickCloses());
    VideoParamsManager reread;
    // Read back by a new manager, so the preset has been saved and is not merely held by the open
    // store.
    EXPECT_EQ(group(reread.formatTypes(), "MP4")->items.back()->name, QStringLiteral("MP4-custom-1"));
}

TEST_F(ConfigContendViewTest, TheMarkEndsCentredUnderTheShownTitle)
{
    open(group(store_->formatTypes(), "MP4")->items[0]);
    // The pop-over opens on video, so each title in the list is a real change of page and sets the
    // mark moving.
    for (quint64 type : {Type::kDevice, Type::kRecent, Type::kAudio}) {
        QVTest::clickLikeUser(pop_->titleField(type));
        const QRect title = pop_->titleField(type)->geometry();
        ASSERT_TRUE(QVTest::waitUntil([&] { return pop_->markView()->geometry() == pop_->markTargetFrame(type); }))
            << type;
        // QRect::center() works in whole pixels, so two centred widths, one even and one odd, may
        // differ by one.
        EXPECT_LE(std::abs(pop_->markView()->geometry().center().x() - title.center().x()), 1) << type;
    }
}

TEST_F(ConfigContendViewTest, EveryPageGrabbedFullAndEmpty)
{
    auto record = group(store_->formatTypes(), "MP4")->items[1]->copy();
    store_->saveRecentRecord(record);
    auto audioRecord = group(store_->audioTypes(), "MP3")->items[0]->copy();
    store_->saveRecentRecord(audioRecord);
    // Indexed by the type's number, so the order here has to follow the page types from 0 to 4.
    const char* names[] = {"recent", "video", "audio", "device", "other"};
    // The full pass has to come first, as the empty one clears the store for good.
    for (const char* state : {"full", "empty"}) {
        if (QLatin1String(state) == QLatin1String("empty")) {
            store_->setFormatTypes({});
            store_->setAudioTypes({});
            store_->setDeviceTypes({});
            store_->setRecentRecords({});
        }
        for (quint64 type = 0; type < 5; ++type) {
            if (QLatin1String(state) == QLatin1String("empty") && type == Type::kOther) continue;
            open(record, type);
            // The mark at rest for the picture.
            QVTest::waitUntil([&] { return pop_->markView()->geometry() == pop_->markTargetFrame(type); });
            const auto grab = QVTest::grabWidget(*host_, QStringLiteral("ConfigContendView"),
                                                 QStringLiteral("%1-%2").arg(QLatin1String(names[type]), QLatin1String(state)));
            EXPECT_TRUE(grab.ok());
            // Deleted in each round, since open() drops its pointer to the old one and the next
            // grab would still have it in the host.
            delete pop_.data();
        }
    }
}

TEST_F(ConfigContendViewTest, ADeviceCreateSavedInTheEditorJoinsTheSelectedGroup)
{
    auto setting = VideoParams::defaultParams();
    setting->formatType = QStringLiteral("TV");
    open(setting);
    DeviceConfigView& device = *pop_->deviceConfigView();
    const int rows = device.configTableView()->rowCount();
    QVTest::clickLikeUser(device.createBGView());
    PresetEditorWindow* editor = CreateDeviceWindow::window();
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->nameField()->text(), QStringLiteral("TV-custom-1"));
    QVTest::clickLikeUser(editor->createView());
    ASSERT_EQ(device.configTableView()->rowCount(), rows + 1);
    EXPECT_FALSE(device.presetRow(rows)->showCloseBtn());
    VideoParamsManager reread;
    const auto saved = group(reread.deviceTypes(), "TV")->items.back();
    EXPECT_EQ(saved->name, QStringLiteral("TV-custom-1"));
    EXPECT_NE(saved->ID, 0u);
    // The expected format type is taken from the group's own first preset, so the check holds
    // whatever value the store uses there.
    EXPECT_EQ(saved->formatType, group(reread.deviceTypes(), "TV")->items.front()->formatType);
}
