/*
 * Opens the editor's right-click menus for clips and tracks and checks their rows, their position
 * and what they report. A test prepares a clip or a set of tracks, makes a right-press event, and
 * hands both to QVProjectEditMenus with a completion handler. Clicks on the shown rows, or hiding
 * the menu, then reach that handler, which stores the codes for comparison after the menu has
 * closed. The screenshot test passes empty handlers and only saves pictures.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "Core/editor/QVMenuItemDict.h"
#include "EditManagerTestSupport.h"
#include "MenuTestSupport.h"
#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/editor/menus/QVCustomMenu.h"
#include "app/editor/menus/QVFileRightMenuView.h"
#include "app/editor/menus/QVProjectEditMenus.h"
#include "model/QVSourceInfo.h"
#include "model/QVTransition.h"
#include "model/QVTransitionParameter.h"

using QVTest::EditManagerTest;

namespace {

class QVProjectEditMenusTest : public EditManagerTest {
protected:
    void SetUp() override
    {
        EditManagerTest::SetUp();
        view.resize(300, 200);
        view.show();
    }

    // Prepares a clip that has a real file, an audio flag and a tail transition, and makes it the
    // current selection. The file has to exist: once it is removed, the same clip gets the short
    // menu for missing media instead.
    std::shared_ptr<QVVideoSource> exampleVideo()
    {
        layout({2, 1});
        auto video = clip(2, 4, 1);
        const QString path = QVTest::makeTempDir() + "/clip.mp4";
        // One byte is enough, as the tests need the path to exist and not a playable video. The
        // local QFile closes and flushes itself when the helper returns.
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        video->setFilePath(path);
        video->info()->setIsContainAudio(true);
        auto tail = QVTransition::create();
        tail->setTransitionType(3);
        video->transitionParameter()->setTailTransition(tail);
        project->setCurrentTime(3);
        QVSourceMultiSelectManager::sourceMultiSelectManager()->setCurrentSelectSources({video});
        return video;
    }

    // The point is in the view's coordinates and is mapped to global ones as well. The view must
    // therefore be placed and shown first, which SetUp does.
    QMouseEvent rightClick(QPoint at)
    {
        return QMouseEvent(QEvent::MouseButtonPress, at, view.mapToGlobal(at), Qt::RightButton, Qt::RightButton,
                           Qt::NoModifier);
    }

    // The row of a shown menu with that title.
    static QVFileRightMenuView* rowIn(QMenu* menu, const QString& title)
    {
        // The rows carry no meta-object of their own: findChildren would match every widget.
        for (QWidget* child : menu->findChildren<QWidget*>()) {
            // The cast goes by the C++ type and gives null for other widgets, so the title is read
            // from menu rows only. The first match wins, and null means no row has that title.
            auto* row = dynamic_cast<QVFileRightMenuView*>(child);
            if (row && QVMenuItemDict::title(row->dict()) == title) return row;
        }
        return nullptr;
    }

    // Searches the rows of a menu object the test built itself. The static show functions hand
    // back no such object, so their tests search the shown QMenu with rowIn instead.
    static QVFileRightMenuView* rowTitled(const QVCustomMenu& menu, const QString& title)
    {
        for (auto* row : menu.rows())
            if (QVMenuItemDict::title(row->dict()) == title) return row;
        return nullptr;
    }

    QWidget view;
};

} // namespace

TEST_F(QVProjectEditMenusTest, AShownClipMenuCompletesWithTheCodeThenZero)
{
    auto video = exampleVideo();
    const QMouseEvent event = rightClick({40, 30});
    std::vector<qint64> codes;
    bool eventKept = false;
    const auto completed = [&](bool ok, const std::shared_ptr<QVSource>& s, qint64 code,
                               const std::shared_ptr<const QMouseEvent>& e) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(s, video);
        codes.push_back(code);
        // Overwritten on each call, so the value checked at the end belongs to the last one, the
        // close with code 0. The event must still be readable then.
        eventKept = e && e->position() == QPointF(40, 30);
    };
    const auto built = QVProjectEditMenus::buildSourceViewMenuWithSource(video, &event, completed);
    ASSERT_TRUE(built);
    QStringList titles;
    for (const auto& d : built->itemDicts()) titles << QVMenuItemDict::title(d);
    EXPECT_EQ(titles, (QStringList{"Split", "Edit Clip", "Copy", "Cut", "Paste", "Mark In & Out",
                                   "Separate Video and Audio", "Add Link", "Hide Clip", "Remove Transition",
                                   "Delete Clip", "Clip Info"}));
    bool openAfterDisabled = false;
    QPoint shownAt;
    QVTest::whilePopupShown(
        [&] { QVProjectEditMenus::showSourceViewMenuWithSource(video, event, &view, completed); },
        [&](QMenu* shown) {
            shownAt = shown->pos();
            QVFileRightMenuView* link = rowIn(shown, "Add Link");
            QVFileRightMenuView* del = rowIn(shown, "Delete Clip");
            // A failed ASSERT leaves only this lambda. The test goes on, and its later checks fail
            // because the outer variables keep their starting values.
            ASSERT_TRUE(link && del);
            EXPECT_FALSE(link->editEnabled());
            QVTest::clickLikeUser(link, QPoint(20, 11));
            // Gives the menu time to close or report, so that finding it still open with no code
            // stored shows the disabled row ignored the click.
            QVTest::pumpFor(50);
            openAfterDisabled = shown->isVisible() && codes.empty();
            QVTest::clickLikeUser(del, QPoint(20, 11));
        });
    EXPECT_EQ(shownAt, view.mapToGlobal(QPoint(40, 30)));
    EXPECT_TRUE(openAfterDisabled);
    // Code 1 comes from the click on Delete Clip and 0 from the menu closing after it. The click
    // on the disabled row adds nothing.
    EXPECT_EQ(codes, (std::vector<qint64>{1, 0}));
    EXPECT_TRUE(eventKept);
}

TEST_F(QVProjectEditMenusTest, ADismissedMenuCompletesOnceWithZeroAndAMissingFileGetsItsOwnMenu)
{
    auto video = exampleVideo();
    std::vector<qint64> codes;
    const auto completed = [&](bool, const std::shared_ptr<QVSource>&, qint64 code, const auto&) {
        codes.push_back(code);
    };
    const QMouseEvent event = rightClick({10, 10});
    const auto menu = QVProjectEditMenus::buildSourceViewMenuWithSource(video, &event, completed);
    // The menu is hidden without a pick, so the only report is the close.
    QVTest::whileMenuShown(menu->fileRightMenu(), [&] { menu->popUpWithEvent(event, &view); },
                           [&] { menu->fileRightMenu()->hide(); });
    EXPECT_EQ(codes, std::vector<qint64>{0});

    // The menu is built again after the removal, because its rows depend on whether the file is
    // there at that moment.
    QFile::remove(video->filePath());
    const auto missing = QVProjectEditMenus::buildSourceViewMenuWithSource(video, &event, completed);
    ASSERT_TRUE(missing);
    QStringList titles;
    for (const auto& d : missing->itemDicts()) titles << QVMenuItemDict::title(d);
    EXPECT_EQ(titles, (QStringList{"Media Missing", "Locate File...", "Delete Clip"}));
}

TEST_F(QVProjectEditMenusTest, TrackMenusHandOverTheirRecords)
{
    layout({2, 2, 1, 1});
    const QMouseEvent event = rightClick({20, 20});
    std::vector<std::pair<qint64, qint64>> received; // code, record index
    // The handler reads the record without a null check, so it relies on being called only with a
    // real track record.
    const auto completed = [&](bool, const std::shared_ptr<QVTrackItem>& r, qint64 code, const auto&) {
        received.emplace_back(code, r->trackIndex());
    };
    QVTest::whilePopupShown(
        [&] { QVProjectEditMenus::showTrackCellMenuWithTrackItem(track(3), event, true, {}, &view, completed); },
        [&](QMenu* shown) {
            auto* below = rowIn(shown, "Add Below The Current Track");
            ASSERT_TRUE(below);
            EXPECT_FALSE(rowIn(shown, "Paste")->editEnabled());
            EXPECT_FALSE(rowIn(shown, "Move Up")->editEnabled());
            QVTest::clickLikeUser(below, QPoint(20, 11));
        });
    // The close reports no item, which the track menus answer with nothing.
    EXPECT_EQ(received, (std::vector<std::pair<qint64, qint64>>{{4, 3}}));

    // The button covers x 20 to 50 from y 40 in the view, so its top right corner, where the menu
    // is expected, is (50, 40).
    QPushButton sender("+", &view);
    sender.setGeometry(20, 40, 30, 20);
    sender.show();
    QPoint shownAt;
    QVTest::whilePopupShown(
        [&] { QVProjectEditMenus::showTrackMenuWithTrackItem(nullptr, &sender, &view, completed); },
        [&](QMenu* shown) {
            shownAt = shown->pos();
            QVTest::clickLikeUser(rowIn(shown, "Add Audio Track"), QPoint(20, 11));
        });
    EXPECT_EQ(shownAt, view.mapToGlobal(QPoint(50, 40)));
    // No track was passed in, yet the handler receives a record, with index 0, together with code
    // 2 for the audio row.
    EXPECT_EQ(received.back(), (std::pair<qint64, qint64>{2, 0}));
}

TEST_F(QVProjectEditMenusTest, Screenshots)
{
    auto video = exampleVideo();
    const QMouseEvent event = rightClick({10, 10});
    const auto clipMenu = QVProjectEditMenus::buildSourceViewMenuWithSource(video, &event, {});
    QVTest::whileMenuShown(
        clipMenu->fileRightMenu(), [&] { clipMenu->popUpWithEvent(event, &view); },
        [&] {
            // Moves the pointer onto the row and then one pixel on inside it, so the picture is
            // taken with the pointer over Copy.
            QTest::mouseMove(rowTitled(*clipMenu, "Copy"), QPoint(30, 8));
            QTest::mouseMove(rowTitled(*clipMenu, "Copy"), QPoint(31, 9));
            EXPECT_TRUE(QVTest::grabWidget(*clipMenu->fileRightMenu(), "editor_menus", "clip_menu").ok());
        });
    layout({2, 2, 1, 1});
    const auto trackMenu = QVProjectEditMenus::buildTrackCellMenuWithTrackItem(track(2), &event, true, {}, {});
    QVTest::whileMenuShown(
        trackMenu->fileRightMenu(), [&] { trackMenu->popUpWithEvent(event, &view); },
        [&] { EXPECT_TRUE(QVTest::grabWidget(*trackMenu->fileRightMenu(), "editor_menus", "track_menu").ok()); });
}
