// The row's hover by QTest mouse moves on a clock and timers of the test's own: the preview's late load, the
// shared gate and scrub mark, audio and converting rows, the settings pop-over and the merge freezing it.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include "QVTestSupport.h"
#include "ShellTestSupport.h"
#include "WidgetGrab.h"
#include "app/player/QVPlayerPreviewView.h"
#include "app/player/QVPlayerView.h"
#include "controls/services/TimeMarker.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/LayerBackedView.h"
#include "controls/widgets/PopMenu.h"
#include "foundation/NotificationCenter.h"
#include "shell/ConvertItemCellView.h"
#include "shell/QVWatermarkView.h"
#include "tasks/ConvertDataManager.h"

namespace {

using ShellTest::ManualTime;

// Each test moves the mouse over a real host window while hover delays run on the test's own
// clock, which advance() steps, so a quarter second is checked without waiting for it. The row is
// 1000 wide and starts at y 30 in a host 1100 wide, so the point (1050, 5) is outside it. moveTo()
// takes row coordinates, which infoArea() and thumbnail() supply, and scrubSeeks() reads back what
// the moves caused.
class ConvertItemHoverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DarkTheme::install(*qApp);
        time = ManualTime::install();
        // The marker is shared by the whole process, so it is emptied here; what an earlier test
        // left in it could otherwise affect this test's seeks.
        TimeMarker::shareTimeMarker().setMarkerInfo({});
        ASSERT_TRUE(out.isValid());
        task = ShellTest::videoTask(QDir(out.path()).filePath(QStringLiteral("clip.mp4")), out.path(), 10);
        host.resize(1100, 260);
        row = new ConvertItemCellView(&host);
        row->setGeometry(0, 30, 1000, ConvertItemCellView::kRowHeight);
        row->setConvertTask(task);
        host.show();
        // windowHandle() is null until the widget has a native window, so the host must be shown
        // before the first mouse move is sent through it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        QTest::mouseMove(host.windowHandle(), QPoint(1050, 5)); // start outside the row
    }
    void TearDown() override
    {
        // The editing flag and the merge freeze set by some tests reach beyond the fixture's own
        // row, so both are undone here whether or not this test used them.
        ConvertDataManager::defaultManager().parmasAreEditing = false;
        NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kCellHighLightedUpdateNotificationKey));
        time->advance(5); // the shared gate opens again
        ManualTime::uninstall();
        // Deleting the row takes it out of the host's children, so the host member does not delete
        // it a second time. The pump afterwards lets queued events run while the host still
        // exists.
        delete row;
        QVTest::pumpFor(20);
    }

    // A point of the row in the host's coordinates.
    void moveTo(QPoint rowPoint) { QTest::mouseMove(host.windowHandle(), rowPoint + row->pos()); }
    // Gives a row point at the thumbnail's middle height, the given fraction of its width from the
    // left. The product is cut to a whole pixel: 0.3 of a width of 155 is 46.5 and gives 46.
    QPoint thumbnail(double fraction) const
    {
        const QRect r = row->videoBGView()->geometry();
        return QPoint(r.x() + static_cast<int>(fraction * r.width()), r.center().y());
    }
    QPoint infoArea() const { return QPoint(700, 60); }
    // Counts only the seeks with state 2, those made by moving over the thumbnail. The seek made
    // when the preview loads is recorded with state 3, so it never adds to this number.
    int scrubSeeks() const
    {
        int n = 0;
        for (const auto& s : row->previewSeeks()) n += s.state == 2;
        return n;
    }

    std::shared_ptr<ManualTime> time;
    QTemporaryDir out;
    std::shared_ptr<ConvertTask> task;
    QWidget host;
    ConvertItemCellView* row = nullptr;
};

// The project lasts 10 seconds, so a position on the thumbnail maps straight to a time: half the
// width is 5.0 and three quarters is 7.5. The load's own seek goes to 0.2 instead, wherever the
// pointer is.
TEST_F(ConvertItemHoverTest, TheMiddleOfATenSecondProjectSeeksFiveSecondsAndMovesInsideATenthSeekOnce)
{
    moveTo(infoArea());
    EXPECT_EQ(row->backgroundColor(), ConvertItemCellRules::hoverColor());
    EXPECT_FALSE(row->closeConvertBtn()->isHidden());
    moveTo(thumbnail(0.3));
    EXPECT_TRUE(row->thumbImgBtn()->isHidden());
    EXPECT_EQ(row->editProjectView(), nullptr);
    time->advance(0.24);
    EXPECT_EQ(row->editProjectView(), nullptr) << "made a quarter second after the pointer arrived";
    // 0.24 and 0.02 make 0.26, so the two checks stand on either side of the quarter second.
    time->advance(0.02);
    ASSERT_NE(row->editProjectView(), nullptr);
    EXPECT_EQ(row->editProjectView()->project(), task->project);
    // The preview is five pixels wider than the thumbnail on each side, hence x at -5 and 10 more
    // in width.
    EXPECT_EQ(row->editProjectView()->geometry(), QRect(-5, 0, row->videoBGView()->width() + 10, row->videoBGView()->height()));
    EXPECT_EQ(row->editProjectView()->editHandleModelState(), 0);
    EXPECT_EQ(row->editProjectView()->postionType(), 2);
    ASSERT_EQ(row->previewSeeks().size(), 1);
    EXPECT_DOUBLE_EQ(row->previewSeeks()[0].time, 0.2);
    EXPECT_EQ(row->previewSeeks()[0].state, 3);

    moveTo(thumbnail(0.5));
    ASSERT_EQ(scrubSeeks(), 1);
    EXPECT_NEAR(row->previewSeeks().last().time, 5.0, 1e-9);
    // The mark is placed in the thumbnail's own coordinates while thumbnail() answers in the
    // row's, so the thumbnail's x is taken off before the centres are compared.
    EXPECT_EQ(row->videoPreMarkView()->x() + row->videoPreMarkView()->width() / 2, thumbnail(0.5).x() - row->videoBGView()->x());
    time->advance(0.05);
    moveTo(thumbnail(0.7));
    EXPECT_EQ(scrubSeeks(), 1) << "0.05 s after the last seek";
    // Now 0.11 s have passed since the counted seek but only 0.06 s since the refused move, so
    // this also proves that a refused move does not restart the wait.
    time->advance(0.06);
    moveTo(thumbnail(0.75));
    EXPECT_EQ(scrubSeeks(), 2);
    EXPECT_NEAR(row->previewSeeks().last().time, 7.5, 1e-9);
    QVTest::grabWidget(*row, QStringLiteral("ConvertItemCellView"), QStringLiteral("preview"));

    // Off the thumbnail the preview goes; leaving the row restores the plain look.
    moveTo(infoArea());
    EXPECT_EQ(row->editProjectView(), nullptr);
    EXPECT_FALSE(row->thumbImgBtn()->isHidden());
    QTest::mouseMove(host.windowHandle(), QPoint(1050, 5));
    EXPECT_EQ(row->backgroundColor(), ConvertItemCellRules::rowColor(0));
    EXPECT_TRUE(row->closeConvertBtn()->isHidden());
}

TEST_F(ConvertItemHoverTest, APreviewOfARealClipShowsItsPicture)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    task->project = QVPlayerView::projectWithFilePath(path);
    ASSERT_TRUE(task->project);
    // The row is given the task again because its project was replaced after SetUp() had already
    // handed it over.
    row->setConvertTask(task);
    moveTo(thumbnail(0.3));
    time->advance(0.3);
    ASSERT_NE(row->editProjectView(), nullptr);
    // Decoding takes real time, which the test's clock does not drive, so the picture is awaited
    // with a real timeout and only the hover delay is stepped by hand.
    ASSERT_TRUE(QVTest::waitUntil([&] { return !row->editProjectView()->screenImage().isNull(); }, 20000));
    time->advance(0.2);
    moveTo(thumbnail(0.5));
    ASSERT_EQ(scrubSeeks(), 1);
    EXPECT_NEAR(row->previewSeeks().last().time, task->project->duration() / 2, 0.02);
    const double target = row->previewSeeks().last().time;
    // The recorded seek is only the request; this waits until the player itself has come within a
    // tenth of a second of it.
    EXPECT_TRUE(QVTest::waitUntil([&] { return std::abs(row->editProjectView()->currentTime() - target) < 0.1; }, 20000));
    QVTest::grabWidget(*row, QStringLiteral("ConvertItemCellView"), QStringLiteral("preview-clip"));
}

TEST_F(ConvertItemHoverTest, InAndOutWithinAQuarterSecondLeavesNoPreview)
{
    moveTo(thumbnail(0.4));
    time->advance(0.1);
    moveTo(infoArea());
    // 1.5 s is far beyond the quarter second, so a load that was still scheduled would have made
    // its preview by now.
    time->advance(1.5);
    EXPECT_EQ(row->editProjectView(), nullptr);
    EXPECT_FALSE(row->hasPendingPreviewLoad());

    // Also when the pointer leaves the whole row.
    moveTo(thumbnail(0.4));
    time->advance(0.1);
    QTest::mouseMove(host.windowHandle(), QPoint(1050, 5));
    time->advance(1.5);
    EXPECT_EQ(row->editProjectView(), nullptr);

    // A row drag drops the preview.
    moveTo(thumbnail(0.4));
    time->advance(0.3);
    ASSERT_NE(row->editProjectView(), nullptr);
    row->removePreView();
    EXPECT_EQ(row->editProjectView(), nullptr);
}

TEST_F(ConvertItemHoverTest, AnAudioTaskOrATaskWithoutProjectNeverPreviews)
{
    // The row is not given the task again, so the format has to be looked at when the pointer
    // arrives, not when the task was set.
    task->inputParams->formatType = QStringLiteral("MP3");
    moveTo(thumbnail(0.4));
    moveTo(thumbnail(0.6));
    time->advance(1.5);
    EXPECT_EQ(row->editProjectView(), nullptr);
    EXPECT_FALSE(row->thumbImgBtn()->isHidden());

    task->inputParams->formatType = QStringLiteral("MP4");
    task->project = nullptr; // still being prepared
    row->setConvertTask(task);
    moveTo(thumbnail(0.5));
    time->advance(1.5);
    moveTo(thumbnail(0.55));
    EXPECT_EQ(row->editProjectView(), nullptr);
    EXPECT_TRUE(row->previewSeeks().isEmpty());
}

TEST_F(ConvertItemHoverTest, AConvertingRowHasNoRemoveButton)
{
    task->status = ConvertTask::kConverting;
    row->refreshView();
    moveTo(infoArea());
    // The first move enters the row and the second stays inside it, so neither entering nor moving
    // may bring the button back.
    moveTo(infoArea() + QPoint(20, 0));
    EXPECT_TRUE(row->closeConvertBtn()->isHidden());
    EXPECT_EQ(row->backgroundColor(), ConvertItemCellRules::hoverColor());
}

TEST_F(ConvertItemHoverTest, NothingChangesWhileTheSettingsPopOverEdits)
{
    moveTo(thumbnail(0.4)); // enters and schedules a load
    ASSERT_TRUE(row->hasPendingPreviewLoad());
    ConvertDataManager::defaultManager().parmasAreEditing = true;
    moveTo(thumbnail(0.5));
    EXPECT_FALSE(row->hasPendingPreviewLoad()) << "the next move cancels the pending load";
    time->advance(1.5);
    EXPECT_EQ(row->editProjectView(), nullptr);
    // The row was entered before the flag was set, so it holds the hover colour. The flag freezes
    // that state in both directions: leaving does not clear it and coming back does not set it
    // again.
    const QColor hovered = row->backgroundColor();
    QTest::mouseMove(host.windowHandle(), QPoint(1050, 5));
    EXPECT_EQ(row->backgroundColor(), hovered) << "leaving changes nothing either";
    moveTo(infoArea());
    EXPECT_EQ(row->backgroundColor(), hovered);
}

TEST_F(ConvertItemHoverTest, DuringAMergeThePreviewLoadsButDoesNotScrub)
{
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kCellHighLightedNoUpdateNotificationKey));
    moveTo(infoArea());
    EXPECT_EQ(row->backgroundColor(), ConvertItemCellRules::rowColor(0)) << "entering changes nothing";
    moveTo(thumbnail(0.3));
    time->advance(0.3);
    ASSERT_NE(row->editProjectView(), nullptr);
    EXPECT_FALSE(row->videoPreMarkView()->isHidden());
    time->advance(0.2);
    moveTo(thumbnail(0.5));
    // Half a second has passed since the pointer reached the thumbnail, so it is the merge and not
    // the tenth-of-a-second gate that holds the seek back.
    EXPECT_EQ(scrubSeeks(), 0);
    EXPECT_TRUE(row->closeConvertBtn()->isHidden());
}

TEST_F(ConvertItemHoverTest, LeavingTheRowDropsAWatermarkOverlayInTheThumbnail)
{
    auto* overlay = new QVWatermarkView(row->videoBGView());
    row->setWatermarkView(overlay);
    // The row forgets the overlay at once, but the object itself may be destroyed later from the
    // event loop, so its end is watched through a guarded pointer and waited for.
    QPointer<QVWatermarkView> watch(overlay);
    moveTo(infoArea());
    QTest::mouseMove(host.windowHandle(), QPoint(1050, 5));
    EXPECT_EQ(row->watermarkView(), nullptr);
    ASSERT_TRUE(QVTest::waitUntil([&] { return watch.isNull(); }));
}

} // namespace
