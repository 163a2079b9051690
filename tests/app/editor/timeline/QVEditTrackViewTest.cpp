#include "app/editor/timeline/QVEditTrackView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QWheelEvent>
#include <QWindow>

#include "../MenuTestSupport.h"
#include "Core/editor/QVMenuItemDict.h"
#include "Core/editor/timeline/QVTimeRulerRules.h"
#include "EditManagerTestSupport.h"
#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/editor/menus/QVFileRightMenuView.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "app/editor/timeline/QVSourceCellBottomView.h"
#include "app/editor/timeline/QVEditorTimeLineView.h"
#include "app/editor/timeline/QVTimeCursorLineView.h"
#include "app/editor/timeline/QVTrackIndexViewCell.h"
#include "app/editor/timeline/QVTrackTableView.h"
#include "app/editor/timeline/QVTrackTableViewSourceCell.h"
#include "app/editor/timeline/QVTrackVideoSourceCell.h"
#include "app/editor/timeline/QVThumbView.h"
#include "controls/rules/YUpGeometry.h"
#include "model/QVAudioSource.h"
#include "model/QVFilterSource.h"
#include "model/QVImageSource.h"
#include "model/QVSourceInfo.h"
#include "model/QVTextSource.h"

namespace {

// Every report of the panel, in order.
struct Recorder : QVEditTrackViewDelegate {
    QList<std::pair<double, qint64>> times;
    QList<qint64> moveStates;
    double moveStart = -1;
    qint64 moveFrom = -1, moveTo = -1;
    QList<std::tuple<double, double, double, qint64>> trims;
    QList<std::pair<qint64, qint64>> trackMoves;
    QList<std::pair<QString, bool>> flags;
    QVSourceList deleted;
    bool applyTrims = false; // as the editor does: the ended trim goes through the edit manager

    void editTrackViewTimeChange(QVEditTrackView*, double t, qint64 s) override { times.append({t, s}); }
    void editTrackViewSourceMove(QVEditTrackView*, const std::shared_ptr<QVSource>&, const QVSourceList&, double start,
                                 qint64 from, qint64 to, qint64 state) override
    {
        moveStates.append(state);
        moveStart = start;
        moveFrom = from;
        moveTo = to;
    }
    void editTrackViewSourceTrim(QVEditTrackView*, const std::shared_ptr<QVSource>& source, double start, double trim,
                                 double duration, qint64 state) override
    {
        trims.append({start, trim, duration, state});
        if (applyTrims && state == 3)
            QVProjectEditManager::projectEditManager()->trimSource(source, start, trim, duration, false, {});
    }
    void editTrackViewMoveTrackIndex(QVEditTrackView*, qint64 from, qint64 to) override { trackMoves.append({from, to}); }
    void editTrackViewDidChangedTrackVisible(QVEditTrackView*, const std::shared_ptr<QVTrackItem>&, bool v) override
    {
        flags.append({"visible", v});
    }
    void editTrackViewDidChangedTrackMute(QVEditTrackView*, const std::shared_ptr<QVTrackItem>&, bool v) override
    {
        flags.append({"mute", v});
    }
    void editTrackViewDidChangedTrackLock(QVEditTrackView*, const std::shared_ptr<QVTrackItem>&, bool v) override
    {
        flags.append({"lock", v});
    }
    void editTrackViewDeleteSources(QVEditTrackView*, const QVSourceList& s) override { deleted = s; }
};

// The user's pointer: events sent to the widget's top-level window at a point of the widget, so that the
// window's hit-testing picks the receiver (and a view lying over it takes what it takes).
void pointer(QWidget& widget, QEvent::Type type, QPointF local, Qt::MouseButton button = Qt::LeftButton)
{
    QWidget* top = widget.window();
    QWindow* window = top->windowHandle();
    ASSERT_TRUE(window);
    const QPoint at = widget.mapTo(top, local.toPoint());
    if (type == QEvent::MouseButtonPress)
        QTest::mousePress(window, button, {}, at);
    else if (type == QEvent::MouseMove)
        QTest::mouseMove(window, at);
    else
        QTest::mouseRelease(window, button, {}, at);
}

// A cell's point in its own widget coordinates from a point of its table's y-up document space.
QPointF inCell(const QVTrackTableViewCell& cell, QPointF yUp)
{
    const QRectF f = cell.frame();
    return {yUp.x() - f.x(), f.height() - (yUp.y() - f.y())};
}

// A drag by the pointer from a document point of a cell: past the 5-point threshold (where the drag begins),
// then by `offset` from there. The points are the window's, fixed at the press (the cell moves as it is dragged).
void dragCell(QVTrackTableViewCell& cell, QPointF yUp, QPointF offset)
{
    QWidget* top = cell.window();
    const QPointF press = QPointF(cell.mapTo(top, inCell(cell, yUp).toPoint()));
    const QPointF begin = press + QPointF(offset.x() >= 0 ? 8 : -8, 0);
    pointer(*top, QEvent::MouseButtonPress, press);
    pointer(*top, QEvent::MouseMove, begin);
    pointer(*top, QEvent::MouseMove, begin + offset);
    pointer(*top, QEvent::MouseButtonRelease, begin + offset);
}

// Sends a mouse event to a cell at a point of its table's y-up document space.
void sendToCell(QVTrackTableViewCell& cell, QEvent::Type type, QPointF yUp, Qt::MouseButton button = Qt::LeftButton)
{
    const QRectF f = cell.frame();
    const QPointF local(yUp.x() - f.x(), f.height() - (yUp.y() - f.y()));
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : button;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, local, cell.mapToGlobal(local), b, held, Qt::NoModifier);
    QApplication::sendEvent(&cell, &e);
}

void sendTo(QWidget* widget, QEvent::Type type, QPointF local)
{
    const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent e(type, local, widget->mapToGlobal(local), b, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &e);
}

QVFileRightMenuView* rowIn(QMenu* menu, const QString& title)
{
    for (QWidget* child : menu->findChildren<QWidget*>()) {
        auto* row = dynamic_cast<QVFileRightMenuView*>(child);
        if (row && QVMenuItemDict::title(row->dict()) == title) return row;
    }
    return nullptr;
}

// A five-track project (audio 0 and 1, video 2 to 4) with clips of every kind, in a panel 1000 x 480 at a zoom
// of 35 pt/s.
class QVEditTrackViewTest : public QVTest::EditManagerTest {
protected:
    void SetUp() override
    {
        EditManagerTest::SetUp();
        layout({2, 2, 1, 1, 1});
        project->setFps(30);
        music = clip<QVAudioSource>(1, 9, 0);
        music->info()->setAssetName(QStringLiteral("Theme.mp3"));
        voice = clip<QVAudioSource>(4, 5, 1);
        voice->info()->setAssetName(QStringLiteral("Voice over.m4a"));
        film = clip<QVVideoSource>(2, 4, 2);
        film->setTrimLocation(0.5);
        film->info()->setAssetName(QStringLiteral("Beach.mp4"));
        auto picture = QVSource::create<QVImageSource>();
        picture->setSubType(1);
        picture->setDuration(3);
        picture->info()->setAssetName(QStringLiteral("Sunset.jpg"));
        project->addSource(picture, 7, 2, SourceHandleTypeNone, {});
        auto sticker = QVSource::create<QVImageSource>();
        sticker->setSubType(2);
        sticker->setDuration(3);
        project->addSource(sticker, 1, 3, SourceHandleTypeNone, {});
        auto text = QVSource::create<QVTextSource>();
        text->setText(QStringLiteral("Hello"));
        text->setDuration(4);
        project->addSource(text, 5, 3, SourceHandleTypeNone, {});
        auto effect = QVSource::create<QVFilterSource>();
        effect->setDuration(3);
        project->addSource(effect, 0.5, 4, SourceHandleTypeNone, {});
        auto mosaic = QVSource::create<QVFilterSource>();
        mosaic->setSubType(8);
        mosaic->setDuration(3);
        project->addSource(mosaic, 6, 4, SourceHandleTypeNone, {});
        for (const auto& t : project->tracks()) t->resetSources();

        view = std::make_unique<QVEditTrackView>();
        view->setDelegate(&recorder);
        view->resize(1000, 480);
        view->setProject(project);
        view->updateTrackWithZoom(0.7, 3, false);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        // The centring scroll that follows the panel's first zoom comes now, not in the middle of a test's scroll
        // or drag.
        QVTest::pumpFor(3 * QVEditTrackView::kScrollDelayMs);
    }
    void TearDown() override
    {
        view.reset();
        EditManagerTest::TearDown();
    }

    QVTrackTableView& tracks() { return *view->trackView()->tableView(); }
    QVTrackIndexViewCell* header(qint64 index) { return view->trackIndexView()->cellForTrackItem(track(index)); }

    Recorder recorder;
    std::unique_ptr<QVEditTrackView> view;
    std::shared_ptr<QVAudioSource> music, voice;
    std::shared_ptr<QVVideoSource> film;
};

TEST_F(QVEditTrackViewTest, ShowsEveryTrackAndClipAndGrabs) {
    EXPECT_NEAR(view->widthOfSeconds(), 35.09, 0.01);
    EXPECT_EQ(view->trackView()->widthOfSeconds(), view->widthOfSeconds());
    ASSERT_EQ(view->trackView()->dataArray().size(), 2);
    EXPECT_EQ(view->trackView()->dataArray()[0].size(), 2);
    EXPECT_EQ(view->trackView()->dataArray()[1].size(), 3);
    EXPECT_EQ(view->trackIndexView()->dataArray()[1][1], track(3));
    auto* filmCell = tracks().cellForSourceRowAtSource(film);
    ASSERT_TRUE(filmCell);
    EXPECT_NEAR(filmCell->frame().x(), 2 * view->widthOfSeconds() - 5, 1e-9);
    EXPECT_EQ(tracks().cachedSourceCells().size(), 8);
    // Each header row stands beside its track's row.
    for (qint64 i = 0; i < 5; ++i) {
        auto* row = tracks().cellForTrackRowAtTrackItem(track(i));
        ASSERT_TRUE(row && header(i));
        EXPECT_EQ(header(i)->mapToGlobal(QPoint()).y(), row->mapToGlobal(QPoint()).y()) << i;
    }
    view->seekToTime(3.5);
    QVTest::grabWidget(*view, QStringLiteral("timeline"), QStringLiteral("panel"));
}

TEST_F(QVEditTrackViewTest, RulerClickAndNeedleDragReportTimes) {
    QVEditorTimeLineView* ruler = view->editorTimeLineView();
    sendTo(ruler, QEvent::MouseButtonPress, {140.4, 20});
    sendTo(ruler, QEvent::MouseButtonRelease, {140.4, 20});
    const double clicked = QVTimeRulerRules::clickTime(140.4, view->widthOfSeconds());
    ASSERT_EQ(recorder.times.size(), 1);
    EXPECT_EQ(recorder.times[0], std::make_pair(clicked, qint64(3)));
    EXPECT_NEAR(view->timeCursorViewOriginX(), 195 + 140.4, 0.01);

    recorder.times.clear();
    view->seekToTime(1.234);
    EXPECT_TRUE(recorder.times.isEmpty()); // a seek reports nothing
    QVTimeCursorLineView* needle = view->timeCursorView();
    // The pointer's place in the panel; the needle follows it, so its own point is worked out at each event.
    const QPointF grip = needle->mapTo(view.get(), QPointF(needle->width() / 2.0, 30));
    auto at = [&](QPointF inPanel) { return needle->mapFrom(view.get(), inPanel); };
    sendTo(needle, QEvent::MouseButtonPress, at(grip));
    sendTo(needle, QEvent::MouseMove, at(grip + QPointF(40, 0)));
    sendTo(needle, QEvent::MouseButtonRelease, at(grip + QPointF(40, 0)));
    const double start = 37.0 / 30;
    const double moved = QVTimeRulerRules::roundToFrame(start + 40 / view->widthOfSeconds(), 30);
    ASSERT_EQ(recorder.times.size(), 3);
    EXPECT_DOUBLE_EQ(recorder.times[0].first, start);
    EXPECT_EQ(recorder.times[0].second, 1);
    EXPECT_DOUBLE_EQ(recorder.times[1].first, moved);
    EXPECT_EQ(recorder.times[1].second, 2);
    EXPECT_DOUBLE_EQ(recorder.times[2].first, moved);
    EXPECT_EQ(recorder.times[2].second, 3);
}

TEST_F(QVEditTrackViewTest, ClipDragReportsMoveStatesWithItsStart) {
    auto* cell = tracks().cellForSourceRowAtSource(voice);
    ASSERT_TRUE(cell);
    const QPointF press = cell->frame().center();
    sendToCell(*cell, QEvent::MouseButtonPress, press);
    sendToCell(*cell, QEvent::MouseMove, press + QPointF(8, 0));
    sendToCell(*cell, QEvent::MouseMove, press + QPointF(40, 0));
    sendToCell(*cell, QEvent::MouseButtonRelease, press + QPointF(40, 0));
    ASSERT_GE(recorder.moveStates.size(), 3);
    EXPECT_EQ(recorder.moveStates.first(), 1);
    EXPECT_EQ(recorder.moveStates.last(), 3);
    for (qsizetype i = 1; i + 1 < recorder.moveStates.size(); ++i) EXPECT_EQ(recorder.moveStates[i], 2);
    EXPECT_EQ(recorder.moveFrom, 1);
    EXPECT_EQ(recorder.moveTo, 1);
    // The reported start is the dropped cell's (the table may have snapped it), later than before.
    EXPECT_GT(recorder.moveStart, 4);
    EXPECT_LT(recorder.moveStart, 4 + 41 / view->widthOfSeconds());
}

TEST_F(QVEditTrackViewTest, TrimsReportBoundedTimes) {
    // Film: 2 s to 6 s, 0.5 s into its media. Its left edge dragged 3 s to the left stops where the media begins.
    auto* cell = tracks().cellForSourceRowAtSource(film);
    ASSERT_TRUE(cell);
    const double wos = view->widthOfSeconds();
    const QPointF edge(cell->frame().x() + 3, cell->frame().center().y());
    sendToCell(*cell, QEvent::MouseButtonPress, edge);
    sendToCell(*cell, QEvent::MouseMove, edge - QPointF(8, 0));
    sendToCell(*cell, QEvent::MouseMove, edge - QPointF(3 * wos, 0));
    sendToCell(*cell, QEvent::MouseButtonRelease, edge - QPointF(3 * wos, 0));
    ASSERT_FALSE(recorder.trims.isEmpty());
    const auto [start, trim, duration, state] = recorder.trims.last();
    EXPECT_EQ(state, 3);
    EXPECT_NEAR(start, 1.5, 1e-9);
    EXPECT_NEAR(trim, 0, 1e-9);
    EXPECT_NEAR(duration, 4.5, 1e-9);
    for (const auto& t : recorder.trims) {
        EXPECT_GE(std::get<0>(t), 1.5 - 1e-9);
        EXPECT_GE(std::get<1>(t), 0);
    }
}

TEST_F(QVEditTrackViewTest, HeaderDragReordersBothColumnsAndReportsAtTheEnd) {
    QVTrackIndexViewCell* row3 = header(3);
    ASSERT_TRUE(row3);
    const QPointF p = row3->frame().center();
    sendToCell(*row3, QEvent::MouseButtonPress, p);
    sendToCell(*row3, QEvent::MouseMove, p + QPointF(0, 8));
    sendToCell(*row3, QEvent::MouseMove, p + QPointF(0, 76 + 8)); // over track 4
    // Live: the clip table's row of track 3 moved up with the header.
    auto* mirrored = tracks().cellForTrackRowAtTrackItem(track(3));
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(tracks().indexPathForCell(mirrored), QVTrackIndexPath::trackPath(1, 2));
    EXPECT_TRUE(recorder.trackMoves.isEmpty());
    sendToCell(*row3, QEvent::MouseButtonRelease, p + QPointF(0, 76 + 8));
    EXPECT_EQ(recorder.trackMoves, (QList<std::pair<qint64, qint64>>{{3, 4}}));
    EXPECT_EQ(view->trackIndexView()->dataArray()[1][2], track(3));
    EXPECT_EQ(view->trackView()->dataArray()[1][2].trackItem, track(3));
}

TEST_F(QVEditTrackViewTest, HeaderButtonsReportTheirFlags) {
    QVTrackIndexViewCell* video = header(2);
    QVTrackIndexViewCell* audio = header(0);
    ASSERT_TRUE(video && audio);
    auto click = [&](QVTrackIndexViewCell* row, qint64 tag) {
        QVBaseButton* button = row->buttonWithTag(tag);
        ASSERT_TRUE(button);
        QVTest::clickLikeUser(button);
    };
    click(video, 26);
    click(video, 14);
    click(video, 18);
    click(video, 18);
    click(audio, 12); // the type icon reports nothing
    EXPECT_EQ(recorder.flags, (QList<std::pair<QString, bool>>{
                                  {"mute", true}, {"lock", true}, {"visible", false}, {"visible", true}}));
    EXPECT_EQ(audio->buttonWithTag(18), nullptr); // audio tracks have no show/hide button
}

TEST_F(QVEditTrackViewTest, TrackMenuMoveUpReportsTheMove) {
    auto* row = tracks().cellForTrackRowAtTrackItem(track(3));
    ASSERT_TRUE(row);
    bool shown = false;
    QVTest::whilePopupShown(
        [&] { sendToCell(*row, QEvent::MouseButtonPress, row->frame().center() + QPointF(200, 0), Qt::RightButton); },
        [&](QMenu* menu) {
            QVFileRightMenuView* up = rowIn(menu, QStringLiteral("Move Up"));
            ASSERT_TRUE(up);
            shown = true;
            QVTest::clickLikeUser(up, QPoint(20, 11));
        });
    EXPECT_TRUE(shown);
    EXPECT_EQ(recorder.trackMoves, (QList<std::pair<qint64, qint64>>{{3, 4}}));
}

TEST_F(QVEditTrackViewTest, ClipMenuDeleteReportsTheClip) {
    view->sourceMenuDidChoose(film, 1);
    EXPECT_EQ(recorder.deleted, QVSourceList{film});
    EXPECT_EQ(tracks().cellForSourceRowAtSource(film), nullptr);
}

TEST_F(QVEditTrackViewTest, ScrollingTheTracksMovesTheHeaderAndTheRuler) {
    view->resize(1000, 260); // shorter than the five rows: the tracks scroll up and down
    QVTest::pumpFor(3 * QVEditTrackView::kScrollDelayMs); // and any scroll the new size brings
    QScrollBar* trackRows = tracks().scrollView()->verticalScrollBar();
    QScrollBar* headerRows = view->trackIndexView()->tableView()->scrollView()->verticalScrollBar();
    QScrollBar* trackTimes = tracks().scrollView()->horizontalScrollBar();
    QScrollBar* rulerTimes = view->timelineScrollView()->horizontalScrollBar();
    ASSERT_GT(trackRows->maximum(), 0);
    QWidget* viewport = tracks().scrollView()->viewport();
    QWheelEvent down(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                     Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // Rows stand side by side: the header row of a track at the height of the track's row.
    auto aligned = [&] {
        for (qint64 i = 0; i < 5; ++i) {
            auto* row = tracks().cellForTrackRowAtTrackItem(track(i));
            if (!row || !header(i) || header(i)->mapToGlobal(QPoint()).y() != row->mapToGlobal(QPoint()).y())
                return false;
        }
        return true;
    };
    EXPECT_TRUE(aligned());
    const int before = trackRows->value();
    QApplication::sendEvent(viewport, &down);
    EXPECT_NE(trackRows->value(), before);
    EXPECT_NE(headerRows->value(), 0);
    EXPECT_TRUE(aligned()) << tracks().documentView()->height() << " " << tracks().scrollView()->viewport()->height()
                           << " " << view->trackIndexView()->tableView()->documentView()->height() << " "
                           << view->trackIndexView()->tableView()->scrollView()->viewport()->height() << " "
                           << trackRows->value() << " " << headerRows->value();
    ASSERT_GT(trackTimes->maximum(), 0);
    trackTimes->triggerAction(QAbstractSlider::SliderPageStepAdd); // as the user drags the bar
    const QPointF across = view->trackView()->contentOffset();
    ASSERT_GT(across.x(), 0);
    EXPECT_EQ(rulerTimes->value(), trackTimes->value());
    EXPECT_EQ(view->trackIndexView()->tableView()->scrollView()->horizontalScrollBar()->value(), 0);
    QVTest::grabWidget(*view, QStringLiteral("timeline"), QStringLiteral("panel-scrolled"));

    // Scrolling the header column moves the tracks up and down only.
    QWidget* column = view->trackIndexView()->tableView()->scrollView()->viewport();
    QWheelEvent up(QPointF(50, 50), column->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(column, &up);
    EXPECT_EQ(trackTimes->value(), std::lround(across.x()));
    EXPECT_EQ(trackRows->value(), before);
    EXPECT_TRUE(aligned());

    // A sideways wheel over the ruler alone takes the tracks along.
    QWidget* ruler = view->timelineScrollView()->viewport();
    QWheelEvent back(QPointF(50, 5), ruler->mapToGlobal(QPointF(50, 5)), QPoint(), QPoint(120, 0), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(ruler, &back);
    EXPECT_LT(trackTimes->value(), std::lround(across.x()));
    EXPECT_EQ(rulerTimes->value(), trackTimes->value());
}

TEST_F(QVEditTrackViewTest, FitAndDetailZoom) {
    EXPECT_EQ(view->trackDetailed(), 1.0);
    EXPECT_EQ(view->widthOfSeconds(), 1080);
    const double fitted = view->trackAutoFit();
    EXPECT_GT(fitted, 0);
    EXPECT_LE(project->duration() * view->widthOfSeconds(), view->editorTimeLineView()->visibleRect().width());
    EXPECT_EQ(QVProjectEditManager::projectEditManager()->zoom(), fitted);
    view->setProject(nullptr);
    EXPECT_EQ(view->fps(), 30);
    EXPECT_EQ(view->trackAutoFit(), 0.5);
}


// Far right of the first screen: a clip A ending at 34 s on one track and B from 36 s on another. Scrolled there by
// a press on the scroll bar's groove, B dragged to start 5 points after A's end snaps onto it.
TEST_F(QVEditTrackViewTest, ScrollingByTheBarStillSnapsToAClipsEnd) {
    const auto a = clip<QVVideoSource>(30, 4, 2);
    const auto b = clip<QVVideoSource>(36, 4, 3);
    for (const auto& t : project->tracks()) t->resetSources();
    view->setProject(project);
    view->updateTrackWithZoom(0.7, 3, false);
    QApplication::processEvents();
    const double wos = view->widthOfSeconds();
    QScrollBar* bar = tracks().scrollView()->horizontalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    ASSERT_GT(bar->maximum(), 0);
    ASSERT_GT(34 * wos, tracks().width()); // A's end is off the first screen
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = Qt::Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = option.sliderValue = bar->value();
    option.pageStep = bar->pageStep();
    const QRect handle = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    const QPointF groove(handle.right() + (bar->width() - handle.right()) / 2.0, bar->height() / 2.0);
    for (int i = 0; i < 5 && bar->value() < 31 * wos - tracks().width() / 2; ++i) {
        pointer(*bar, QEvent::MouseButtonPress, groove);
        pointer(*bar, QEvent::MouseButtonRelease, groove);
    }
    const double shownFrom = bar->value(), shownTo = bar->value() + tracks().scrollView()->viewport()->width();
    ASSERT_GT(34 * wos, shownFrom + 10);
    ASSERT_LT(36 * wos + 40, shownTo);
    EXPECT_EQ(tracks().contentOffset().x(), shownFrom);

    auto* cell = tracks().cellForSourceRowAtSource(b);
    ASSERT_TRUE(cell);
    const double dx = (34 * wos + 5) - 36 * wos;
    dragCell(*cell, QPointF(cell->frame().x() + 30, cell->frame().center().y()), QPointF(dx, 0));
    ASSERT_FALSE(recorder.moveStates.isEmpty());
    EXPECT_EQ(recorder.moveStates.last(), 3);
    EXPECT_TRUE(tracks().isHeadAdsorption());
    EXPECT_NEAR(recorder.moveStart, a->startTime() + a->duration(), 1e-9);
}

// A right click opens its menu where the pointer is, on a clip and on a header row.
TEST_F(QVEditTrackViewTest, MenusOpenAtThePointer) {
    struct Case {
        const char* what;
        std::function<QWidget*()> widget;
    };
    const Case cases[] = {
        // The effect clip on the top track: its short menu opens below the pointer on the test's screen.
        {"clip", [&]() -> QWidget* { return tracks().cellForSourceRowAtSource(track(4)->sources().first()); }},
        {"header", [&]() -> QWidget* { return header(3); }},
        // Between the film and the picture of track 2 (6 s to 7 s): the row itself.
        {"track row", [&]() -> QWidget* { return tracks().cellForTrackRowAtTrackItem(track(2)); }},
    };
    for (const Case& c : cases) {
        QWidget* target = c.widget();
        ASSERT_TRUE(target) << c.what;
        const bool row = std::string(c.what) == "track row";
        const QPointF local(row ? 6.5 * view->widthOfSeconds() : std::min(40.0, target->width() / 2.0), 30);
        const QPoint global = target->mapToGlobal(local.toPoint());
        QRect shownAt;
        QVTest::whilePopupShown([&] { pointer(*target, QEvent::MouseButtonPress, local, Qt::RightButton); },
                                [&](QMenu* menu) { shownAt = menu->geometry(); });
        pointer(*target, QEvent::MouseButtonRelease, local, Qt::RightButton);
        ASSERT_FALSE(shownAt.isNull()) << c.what;
        // At the pointer: its left edge there, and its top there or (flipped to stay on the screen) its bottom.
        EXPECT_EQ(shownAt.left(), global.x()) << c.what;
        EXPECT_TRUE(shownAt.top() == global.y() || shownAt.bottom() + 1 == global.y())
            << c.what << ": menu at " << shownAt.y() << ".." << shownAt.bottom() << ", pointer at " << global.y();
    }
}

// The needle takes presses on its line only within a few points: a clip edge beside the line stays trimmable.
TEST_F(QVEditTrackViewTest, TheNeedleLeavesClipEdgesBesideItsLineTrimmable) {
    view->seekToTime(film->startTime() + film->duration()); // the needle on the film's end
    auto* cell = tracks().cellForSourceRowAtSource(film);
    ASSERT_TRUE(cell);
    QVTimeCursorLineView* needle = view->timeCursorView();
    const double edge = (film->startTime() + film->duration()) * view->widthOfSeconds();
    const QPointF handle(edge + 3, cell->frame().center().y()); // inside the right trim margin, off the line
    ASSERT_TRUE(needle->geometry().contains(cell->mapTo(view.get(), inCell(*cell, handle).toPoint())));
    dragCell(*cell, handle, QPointF(-20, 0));
    EXPECT_FALSE(recorder.trims.isEmpty());
    EXPECT_TRUE(recorder.times.isEmpty());

    recorder.trims.clear();
    const QPointF line(needle->width() / 2.0, needle->height() - 20);
    pointer(*needle, QEvent::MouseButtonPress, line);
    pointer(*needle, QEvent::MouseButtonRelease, line);
    ASSERT_FALSE(recorder.times.isEmpty());
    EXPECT_EQ(recorder.times.first().second, 1);
    EXPECT_TRUE(recorder.trims.isEmpty());
}

// A zoom step moves the cells the table has to their new frames; none is made again.
TEST_F(QVEditTrackViewTest, ZoomReLaysOutTheExistingCells) {
    QHash<QVSource*, QVTrackTableViewSourceCell*> before;
    for (auto* cell : tracks().cachedSourceCells()) before.insert(cell->source().get(), cell);
    view->updateTrackWithZoom(0.6, 2);
    const double wos = view->widthOfSeconds();
    ASSERT_NE(wos, 0);
    EXPECT_EQ(tracks().cachedSourceCells().size(), before.size());
    for (auto* cell : tracks().cachedSourceCells()) {
        EXPECT_EQ(before.value(cell->source().get()), cell);
        EXPECT_NEAR(cell->frame().x(), cell->source()->startTime() * wos - 5, 1e-9);
        EXPECT_NEAR(cell->frame().width(), cell->source()->duration() * wos + 10, 1e-9);
        EXPECT_EQ(cell->widthOfSeconds(), wos);
    }
}

// Clips far beyond the screen hold no laid-out widget: a zoom step gives their cells the new frames but leaves
// their widgets hidden where they were. Scrolled to as the user drags the bar, a far clip shows at its frame, lays
// its pictures' slots out and takes the user's click where it is drawn.
TEST_F(QVEditTrackViewTest, CellsBeyondTheScreenWaitHiddenUntilScrolledTo) {
    QVSourceList row; // 40 clips of 2 s from 20 s on the first video track, most of them far right of the screen
    for (int i = 0; i < 40; ++i) row.append(clip<QVVideoSource>(20 + 2 * i, 2, 2));
    track(2)->resetSources();
    view->setProject(project);
    QVTest::pumpFor(3 * QVEditTrackView::kScrollDelayMs);
    QVTrackTableView& table = tracks();
    auto outside = [&](const QVTrackTableViewSourceCell* cell) {
        const QRectF f = cell->frame();
        const QRect at = YUpGeometry::toQtRect(YUpGeometry::flipRect(f, table.documentView()->height()));
        return !at.intersects(table.shownArea());
    };
    QHash<const QVTrackTableViewSourceCell*, QRect> before;
    for (auto* cell : table.cachedSourceCells()) before.insert(cell, cell->geometry());

    view->updateTrackWithZoom(0.72, 2, false);
    const double wos = view->widthOfSeconds();
    qsizetype parked = 0, shown = 0;
    for (auto* cell : table.cachedSourceCells()) {
        SCOPED_TRACE(cell->source()->startTime());
        EXPECT_NEAR(cell->frame().x(), cell->source()->startTime() * wos - 5, 1e-9);
        if (outside(cell)) {
            ++parked;
            EXPECT_TRUE(table.isParked(cell));
            EXPECT_FALSE(cell->isVisible());
            EXPECT_EQ(cell->geometry(), before.value(cell)); // not laid out
        } else {
            ++shown;
            EXPECT_TRUE(cell->isVisible());
            EXPECT_EQ(cell->geometry(), YUpGeometry::toQtRect(YUpGeometry::flipRect(cell->frame(),
                                                                                   table.documentView()->height())));
        }
    }
    EXPECT_GT(parked, 20);
    EXPECT_GT(shown, 5);

    auto* far = dynamic_cast<QVTrackVideoSourceCell*>(table.cellForSourceRowAtSource(row.last()));
    ASSERT_TRUE(far);
    ASSERT_FALSE(far->isVisible());
    // The bar dragged until the far clip stands in the middle of the tracks.
    const int viewport = table.scrollView()->viewport()->width();
    table.scrollView()->horizontalScrollBar()->setSliderPosition(int(far->frame().center().x()) - viewport / 2);
    ASSERT_TRUE(far->isVisible());
    EXPECT_FALSE(table.isParked(far));
    EXPECT_EQ(far->geometry(),
              YUpGeometry::toQtRect(YUpGeometry::flipRect(far->frame(), table.documentView()->height())));
    EXPECT_FALSE(far->thumbView()->thumbViews().isEmpty());
    QVTest::clickLikeUser(far);
    EXPECT_TRUE(far->isSelected());
    // The first clips of the row went out of reach in their turn.
    EXPECT_FALSE(table.cellForSourceRowAtSource(row.first())->isVisible());
}

// Fitted to a long row of short clips, each cell is too narrow for its decorations: a plain block that still takes
// the user's click. Zoomed in, the cell is wide enough again and its strip lays out its pictures' slots.
TEST_F(QVEditTrackViewTest, NarrowCellsTakeClicksAndGetTheirPicturesWhenZoomedIn) {
    QVSourceList row; // 60 clips of 1 s back to back from 10 s on the first video track
    for (int i = 0; i < 60; ++i) row.append(clip<QVVideoSource>(10 + i, 1, 2));
    track(2)->resetSources();
    view->setProject(project);
    view->trackAutoFit();
    QVTest::pumpFor(3 * QVEditTrackView::kScrollDelayMs);
    QVTrackTableView& table = tracks();
    auto* narrow = dynamic_cast<QVTrackVideoSourceCell*>(table.cellForSourceRowAtSource(row[2]));
    ASSERT_TRUE(narrow);
    auto content = [&] { return narrow->frame().width() - 2 * QVTrackTableViewSourceCell::kContentInset; };
    ASSERT_TRUE(narrow->isVisible());
    ASSERT_LT(content(), QVTrackTableViewSourceCell::kCompactWidth);
    EXPECT_TRUE(narrow->isCompact());
    EXPECT_FALSE(narrow->thumbView()->isVisible());
    QVTest::clickLikeUser(narrow);
    EXPECT_TRUE(narrow->isSelected());

    view->updateTrackWithZoom(0.7, 2, false);
    ASSERT_TRUE(narrow->isVisible());
    ASSERT_GE(content(), QVTrackTableViewSourceCell::kCompactWidth);
    EXPECT_FALSE(narrow->isCompact());
    EXPECT_TRUE(narrow->thumbView()->isVisible());
    EXPECT_FALSE(narrow->thumbView()->thumbViews().isEmpty());
    EXPECT_TRUE(narrow->bottomView()->isVisible());
}

// A trim ends drawn as the project holds it: bounded at the media's end, and the clip it covered cut.
TEST_F(QVEditTrackViewTest, AnEndedTrimRedrawsTheClipAndTheClipsItCut) {
    recorder.applyTrims = true;
    const auto picture = track(2)->sources().last(); // 7 s to 10 s, after the film (2 s to 6 s)
    struct Case {
        double mediaSeconds; // of the film's file
        double dragTo;       // where its right edge is let go
        double end;          // where the project puts its end
    };
    const Case cases[] = {
        {5.0, 9.5, 2 + (5.0 - 0.5)}, // past the media's end: stops there (the film starts 0.5 s into its file)
        {30.0, 8.5, 8.5},            // over the picture's head: the picture now starts at 8.5 s
    };
    for (const Case& c : cases) {
        film->setDuration(4);
        picture->setStartTime(7);
        picture->setDuration(3);
        view->setProject(project);
        film->info()->setOriginalDuration(float(c.mediaSeconds));
        auto* cell = tracks().cellForSourceRowAtSource(film);
        ASSERT_TRUE(cell);
        const double wos = view->widthOfSeconds();
        const QPointF edge(6 * wos + 2.5, cell->frame().center().y());
        dragCell(*cell, edge, QPointF((c.dragTo - 6) * wos, 0));
        ASSERT_FALSE(recorder.trims.isEmpty());
        const double end = film->startTime() + film->duration();
        // Bounded exactly at the media's end; otherwise where the pointer (whole points) let go.
        EXPECT_NEAR(end, c.end, c.end < c.dragTo ? 1e-6 : 1.5 / wos) << c.dragTo;
        auto* drawn = tracks().cellForSourceRowAtSource(film);
        ASSERT_TRUE(drawn);
        EXPECT_NEAR(drawn->frame().right(), end * wos + 5, 1e-6) << c.dragTo;
        EXPECT_NEAR(picture->startTime(), std::max(7.0, end), 1e-6) << c.dragTo;
        auto* next = tracks().cellForSourceRowAtSource(picture);
        ASSERT_TRUE(next);
        EXPECT_NEAR(next->frame().x(), picture->startTime() * wos - 5, 1e-6) << c.dragTo;
        EXPECT_NEAR(next->frame().width(), picture->duration() * wos + 10, 1e-6) << c.dragTo;
    }
}

}  // namespace
