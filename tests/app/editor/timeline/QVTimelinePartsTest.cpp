// The timeline panel's small parts on their own: the ruler, the needle, the cover and a header row.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QTest>

#include "UserInput.h"
#include "WidgetGrab.h"
#include "Core/editor/QVFontConfig.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "app/editor/timeline/QVEditorTimeLineView.h"
#include "app/editor/timeline/QVTimeCursorLineView.h"
#include "app/editor/timeline/QVTrackIndexViewCell.h"
#include "app/editor/timeline/QVTrackTransitionView.h"
#include "app/editor/timeline/QVTrackViewCoverView.h"
#include "controls/theme/ControlImages.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVKeyFramesPoint.h"
#include "model/QVTrackItem.h"
#include "model/QVVideoSource.h"

namespace {

// Delivers one mouse event straight to the widget, without hit testing, so the widget gets it even
// where another one covers it or the point lies outside its bounds. The needle test relies on this
// when it moves to x 46 on a widget 13 wide.
void send(QWidget* widget, QEvent::Type type, QPointF local, Qt::MouseButton button = Qt::LeftButton)
{
    // Follows Qt's convention: a release no longer counts its own button among those held, and a
    // move names no button as its cause but still carries the held one, which is how a widget
    // recognises a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, local, widget->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    QApplication::sendEvent(widget, &e);
}

TEST(QVTimelinePartsTest, RulerReportsClicksAsTimesAndLabelsItsVisibleSteps) {
    QWidget host;
    host.resize(600, 50);
    host.setStyleSheet(QStringLiteral("background:#262626"));
    auto* ruler = new QVEditorTimeLineView(&host);
    ruler->setGeometry(0, 0, 600, 50);
    ruler->setFps(30);
    double reportedScale = 0;
    ruler->widthOfSecondChange = [&](double v) { reportedScale = v; };
    ruler->setZoom(0.5);
    EXPECT_NEAR(reportedScale, 3.576, 1e-3);
    EXPECT_EQ(ruler->currentTimeStepType(), 65);
    host.show();
    // At 3.576 pt/s a 30 s step is 107.28 pt wide. Step 5 starts at 536.4 and still fits, step 6
    // would start at 643.7, beyond the 600 pt.
    ruler->refresh();
    // 30 s steps 107 pt apart: big steps 0 to 5 fit 600 pt, each labelled, with 5 small ticks between.
    ASSERT_EQ(ruler->textViews().size(), 6);
    EXPECT_EQ(ruler->textViews()[3].text, QStringLiteral("00:01:30:00"));
    // A label starts 3 pt left of its tick: step 3 is 90 s, its tick is at 321.84 and the text at
    // 318.84.
    EXPECT_NEAR(ruler->textViews()[3].frame.x(), 3 * 30 * reportedScale - 3, 0.01);
    EXPECT_EQ(ruler->smallTicks().size(), 6 * 5);

    QList<std::pair<qint64, double>> clicks;
    ruler->selectHandle = [&](qint64 state, double time) { clicks.append({state, time}); };
    // The press lands exactly on the first big step, so it must report 30 s. State 1 marks the
    // press and state 3 the release, which reports its own position: 150 / 3.576 is about 41.95 s,
    // not the 200 of the move before it.
    send(ruler, QEvent::MouseButtonPress, {107.28, 20});
    send(ruler, QEvent::MouseMove, {200, 20});
    send(ruler, QEvent::MouseButtonRelease, {150, 20});
    ASSERT_EQ(clicks.size(), 2); // dragging reports nothing
    EXPECT_EQ(clicks[0].first, 1);
    EXPECT_NEAR(clicks[0].second, 107.28 / reportedScale, 1e-4);
    EXPECT_EQ(clicks[1].first, 3);
    EXPECT_NEAR(clicks[1].second, 150 / reportedScale, 1e-4);

    // Zoomed out to hours (80 pt a step), the same width shows eight steps, labelled as far as the labels do not
    // overlap (the first one drawn from the edge).
    ruler->setZoom(-1);
    // A zoom below the range is clamped to 0, not refused.
    EXPECT_EQ(ruler->zoom(), 0);
    const auto labels = ruler->textViews();
    ASSERT_GE(labels.size(), 4);
    EXPECT_EQ(labels[0].text, QStringLiteral("00:00:00:00"));
    // Which label comes second depends on the width of the font: if the text at one hour would run
    // into the first, it is dropped and two hours follows.
    EXPECT_TRUE(labels[1].text == QStringLiteral("01:00:00:00") || labels[1].text == QStringLiteral("02:00:00:00"));
    const QFontMetricsF metrics(QVFontConfig::config().subTitle2());
    // Each label must start at least 4 pt after the end of the one before it. The previous x is
    // raised to 0 because the first label would otherwise begin left of the ruler, and its text
    // then reaches further right than its frame suggests.
    for (qsizetype i = 1; i < labels.size(); ++i)
        EXPECT_GE(labels[i].frame.x() - std::max(0.0, labels[i - 1].frame.x()),
                  metrics.horizontalAdvance(labels[i - 1].text) + 4)
            << i;
    ruler->setZoom(0.95);
    QVTest::grabWidget(host, QStringLiteral("timeline"), QStringLiteral("ruler-frames"));
    // Near full zoom the steps count frames: the last field of the label is the frame number, so
    // at 30 fps this step lies 5/30 s after the start.
    EXPECT_EQ(ruler->textViews()[1].text, QStringLiteral("00:00:00:05"));
}

TEST(QVTimelinePartsTest, NeedleReportsDragOffsetsFromItsStart) {
    QWidget host;
    host.resize(400, 200);
    auto* needle = new QVTimeCursorLineView(&host);
    needle->setGeometry(100, 0, 13, 200);
    QList<std::pair<qint64, double>> reports;
    // The handler only records and does not move the needle, so it stays at x 100 and the local
    // positions sent below remain comparable throughout the drag.
    needle->draggedHandle = [&](qint64 state, double dx, double) { reports.append({state, dx}); };
    host.show();

    send(needle, QEvent::MouseButtonRelease, {6, 50}); // an up without a down
    EXPECT_TRUE(reports.isEmpty());
    send(needle, QEvent::MouseButtonPress, {6, 50});
    send(needle, QEvent::MouseMove, {46, 60});
    send(needle, QEvent::MouseButtonRelease, {46, 60});
    ASSERT_EQ(reports.size(), 3);
    EXPECT_EQ(reports[0], std::make_pair(qint64(1), 0.0));
    // The sign is the reverse of the movement: pressed at 6 and moved to 46 gives 6 - 46 = -40. A
    // handler that places the needle has to subtract this offset from the starting position.
    EXPECT_EQ(reports[1], std::make_pair(qint64(2), -40.0)); // 40 pt to the right: start minus current
    EXPECT_EQ(reports[2], std::make_pair(qint64(3), -40.0));
    EXPECT_FALSE(needle->isDragged());

    // Hiding removes only the picture; the needle remains enabled. Disabling it, further down, is
    // the separate switch that stops the reports.
    needle->setIsHiddenCursor(true);
    EXPECT_TRUE(needle->shownImage().isEmpty());
    EXPECT_TRUE(needle->isNeedleEnabled());
    needle->setIsHiddenCursor(false);
    EXPECT_EQ(needle->shownImage(), QStringLiteral("pic_axis_timeneedle_nor"));

    reports.clear();
    needle->setIsNeedleEnabled(false);
    send(needle, QEvent::MouseButtonPress, {6, 50});
    send(needle, QEvent::MouseButtonRelease, {6, 50});
    EXPECT_TRUE(reports.isEmpty());
}

// Every picture a transition button can show is drawn by the image step at 1x and 2x, each type its own.
TEST(QVTimelinePartsTest, EveryTransitionPictureIsDrawnAtBothScales) {
    QStringList names{QStringLiteral("ic_sidebar_transitions_mid"), QStringLiteral("ic_sidebar_transitions_small")};
    for (qint32 type = 0; type <= 12; ++type)
        names << QVTrackTransitionView::imageNamedWithType(type) << QVTrackTransitionView::selectedImageNamedWithType(type);
    names.removeDuplicates();
    // The list starts with 2 fixed names and gains 26 from the 13 types, 28 in all. Three repeats
    // are removed, so 25 remain; a new type or a newly shared picture changes this sum.
    ASSERT_EQ(names.size(), 2 + 22 + 1);
    QSet<QByteArray> looks;
    for (const QString& name : names) {
        const QImage at1 = ControlImages::image(name, 1), at2 = ControlImages::image(name, 2);
        ASSERT_FALSE(at1.isNull()) << name.toStdString();
        ASSERT_FALSE(at2.isNull()) << name.toStdString();
        EXPECT_EQ(at2.size(), at1.size() * 2) << name.toStdString();
        // The raw pixels serve as the key, so two names drawn alike collapse into one entry and
        // the size check below fails. QByteArray copies the bytes here, so the key outlives the
        // image.
        looks.insert(QByteArray(reinterpret_cast<const char*>(at1.constBits()), at1.sizeInBytes()));
    }
    EXPECT_EQ(looks.size(), names.size()); // no two pictures alike

    // A type-11 button at full size shows its own picture, 24 points wide.
    QVTrackTransitionView button;
    QVTrackTransition record;
    record.transitionType = 11;
    button.setTransition(record);
    button.resize(24, 24);
    EXPECT_EQ(button.iconImageButton()->shownImage(), QStringLiteral("transition_clockwipe01_nor"));
    QVTest::grabWidget(button, QStringLiteral("timeline"), QStringLiteral("transition_button"));
}

TEST(QVTimelinePartsTest, CoverLaysOutItsPanelAndSwallowsClicksWhileItMayNotEdit) {
    QWidget host;
    host.resize(100, 50);
    auto* below = new QPushButton(&host);
    below->setGeometry(0, 0, 100, 50);
    int clicked = 0;
    QObject::connect(below, &QPushButton::clicked, [&] { ++clicked; });
    // Created after the button under the same parent, the cover is stacked above it, so it is the
    // first to meet a click on the shared area.
    auto* cover = new QVTrackViewCoverView(&host);
    cover->setGeometry(0, 0, 100, 50);
    cover->setInsets(QMarginsF(4, 2, 8, 6)); // left 4, top 2, right 8, bottom 6
    cover->setBackgroundColor(QColor(0, 0, 0, 140));
    // Both rectangles describe the same 88 by 42 panel (100 - 4 - 8 and 50 - 2 - 6), but
    // contentFrame counts y from the bottom edge, giving 6, while the widget's geometry counts
    // from the top, giving 2.
    EXPECT_EQ(cover->contentFrame(), QRectF(4, 6, 88, 42));
    EXPECT_EQ(cover->contentView()->geometry(), QRect(4, 2, 88, 42));
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    // The click is aimed at a point of the host rather than at the button, so the cover's state
    // decides whether the button receives it.
    auto click = [&](Qt::MouseButton button) { QVTest::clickLikeUser(&host, QPoint(50, 25), button); };
    click(Qt::LeftButton);
    click(Qt::RightButton);
    EXPECT_EQ(host.childAt(50, 25), cover);
    EXPECT_EQ(clicked, 0);
    cover->setIsCanEdit(true);
    click(Qt::LeftButton);
    EXPECT_EQ(clicked, 1);
}

// Builds a track with a single clip starting at 2 s. Key-frame times count from the clip's start,
// so the points at 0.5 and 3 lie at 2.5 s and 5 s on the timeline.
std::shared_ptr<QVTrackItem> trackWithClip(qint64 type, bool keyFrames)
{
    auto track = QVTrackItem::create();
    track->setTrackType(type);
    auto clip = QVSource::create<QVVideoSource>();
    clip->setStartTime(2);
    if (keyFrames) {
        auto early = std::make_shared<QVKeyFramesPoint>();
        early->setTime(0.5);
        auto late = std::make_shared<QVKeyFramesPoint>();
        late->setTime(3);
        clip->keyFramesParameter()->setKeyframePoints({early, late});
    }
    track->setSources({clip});
    return track;
}

TEST(QVTimelinePartsTest, HeaderRowShowsTheButtonsOfItsTrack) {
    struct Case {
        qint64 type;
        bool keyFrames;
        QList<qint64> tags;
    };
    // Type 1 has one button more than type 2, tag 18, and the first tag differs with the type. Key
    // frames in the track add tag 42 at the end, leaving the others in place.
    const Case cases[] = {
        {2, false, {12, 26, 14}},
        {2, true, {12, 26, 14, 42}},
        {1, false, {11, 26, 14, 18}},
        {1, true, {11, 26, 14, 18, 42}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tags.size());
        QWidget host;
        host.resize(195, 76);
        auto* cell = new QVTrackIndexViewCell(trackWithClip(c.type, c.keyFrames), &host);
        cell->setFrame(QRectF(0, 0, 195, 76));
        QList<qint64> tags;
        for (qsizetype k = 0; k < cell->buttonsArray().size(); ++k) {
            QVBaseButton* b = cell->buttonsArray()[k];
            tags << b->property("tag").toLongLong();
            // Buttons are 20 pt squares, 35 pt apart from x 15, and centred in the height: (76 -
            // 20) / 2 = 28. With five buttons the last ends at 175, inside the 195 pt row.
            EXPECT_EQ(b->geometry(), QRect(static_cast<int>(15 + 35 * k), 28, 20, 20));
        }
        EXPECT_EQ(tags, c.tags);
    }
}

TEST(QVTimelinePartsTest, HeaderRowButtonsReportWishesAndFollowTheTrack) {
    QWidget host;
    host.resize(195, 76);
    auto track = trackWithClip(1, true);
    auto* cell = new QVTrackIndexViewCell(track, &host);
    cell->setFrame(QRectF(0, 0, 195, 76));
    QList<std::pair<qint64, bool>> wishes;
    // The type passed here is the button's tag less 10, so tag 18 arrives as 8 and tag 26 as 16.
    // The flag is the button's new selected state.
    cell->trackItemHandle = [&](QVTrackIndexViewCell&, const std::shared_ptr<QVTrackItem>& t, bool v, qint64 type) {
        EXPECT_EQ(t, track);
        wishes.append({type, v});
    };
    std::shared_ptr<QVKeyFramesPoint> jumped;
    cell->keyframeChange = [&](QVTrackIndexViewCell&, const std::shared_ptr<QVTrackItem>&,
                               const std::shared_ptr<QVSource>& clip, const std::shared_ptr<QVKeyFramesPoint>& point) {
        EXPECT_EQ(clip, track->sources().first());
        jumped = point;
    };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    auto click = [&](qint64 tag) { QVTest::clickLikeUser(cell->buttonWithTag(tag)); };

    click(18); // show/hide of a visible track: selected, the wish is "hidden" (reported as selected)
    click(26);
    click(14);
    click(11); // the type icon flips too; the column drops that report
    ASSERT_EQ(wishes.size(), 4);
    EXPECT_EQ(wishes[0], std::make_pair(qint64(8), true));
    EXPECT_EQ(wishes[1], std::make_pair(qint64(16), true));
    EXPECT_EQ(wishes[2], std::make_pair(qint64(4), true));
    EXPECT_EQ(wishes[3], std::make_pair(qint64(1), true));
    // The click alone has already changed the button and its tooltip; the handler here only
    // records the wish and sets nothing on the track.
    EXPECT_EQ(cell->buttonWithTag(26)->toolTip(), QStringLiteral("Unmute"));
    QVTest::grabWidget(host, QStringLiteral("timeline"), QStringLiteral("header-row-pressed"));

    // The owner's answer comes back through the flags.
    cell->setLock(false);
    EXPECT_FALSE(cell->buttonWithTag(14)->isSelected());
    EXPECT_EQ(cell->buttonWithTag(14)->toolTip(), QStringLiteral("Lock Track"));
    cell->setCellVisible(false);
    EXPECT_EQ(cell->buttonWithTag(18)->toolTip(), QStringLiteral("Show Track"));

    // The key-frame button jumps to the first key frame after the current time (clip start 2 s + 3 s), else the
    // first one.
    cell->setCurrentTime(4);
    // At 4 s the point at 2.5 s has passed and the one at 5 s is next, so the jump goes to the
    // point whose own time is 3.
    click(42);
    ASSERT_TRUE(jumped);
    EXPECT_EQ(jumped->time(), 3);
    // At 9 s both points have passed, so the search wraps round to the first.
    cell->setCurrentTime(9);
    click(42);
    EXPECT_EQ(jumped->time(), 0.5);
    // Neither the flag setters nor the key-frame jumps may add a wish, otherwise the owner's
    // answer would come back to it as a new request.
    EXPECT_EQ(wishes.size(), 4);
}

}  // namespace
