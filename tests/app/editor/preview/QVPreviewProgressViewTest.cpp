// The clip preview's progress bar: values and clamping, drags of the play point and the trim marks in
// seconds, the disabled bar, and the volume pop-up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QMouseEvent>
#include <QTest>

#include "QVTestSupport.h"
#include "WidgetGrab.h"
#include "app/editor/pop/QVBasePopWindow.h"
#include "app/editor/preview/QVPreviewProgressSliderView.h"
#include "app/editor/preview/QVPreviewProgressView.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "controls/rules/YUpGeometry.h"

namespace {

using Slider = QVPreviewProgressSliderView;

// One handler call, put in a form that both handlers share: the in/out handler fills a and b with
// the in and out values, the slider handler puts its time in a and leaves b at 0. The defaulted
// comparison is exact on the doubles, so an expected value must match to the last bit.
struct Report {
    qint64 type;
    qint64 state;
    double a;
    double b;
    bool operator==(const Report&) const = default;
};

// A left-button press, moves with the button held and a release, at y-down points of the widget.
void drag(QWidget* w, const QList<QPointF>& points)
{
    // For a move, button() must be NoButton while buttons() still holds the left one; on the
    // release the held set is already empty. sendEvent delivers at once, so all handlers have run
    // by the time drag returns.
    auto send = [w](QEvent::Type type, const QPointF& p, Qt::MouseButtons buttons) {
        QMouseEvent e(type, p, w->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
        QApplication::sendEvent(w, &e);
    };
    send(QEvent::MouseButtonPress, points.first(), Qt::LeftButton);
    // The list must not be empty. With a single point this loop sends nothing, which leaves a
    // press and a release at the same place.
    for (qsizetype i = 1; i < points.size(); ++i) send(QEvent::MouseMove, points.at(i), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, points.last(), Qt::NoButton);
}

// A point over the track at value v (the track is 200 wide from x 8 in a 216-wide bar).
QPointF onTrack(const Slider& s, double v)
{
    // Half the bar's height reads the same in y-up and y-down coordinates, so this point needs no
    // flip. Value 0.5 gives x = 8 + 0.5 * 200 = 108.
    return {s.trackFrame().x() + v * s.trackFrame().width(), s.height() / 2.0};
}

TEST(QVPreviewProgressSliderViewTest, ValuesClampAndPlaceThePoint)
{
    Slider s;
    s.resize(216, 24);
    s.show();
    EXPECT_EQ(s.trackFrame(), QRectF(8, 10, 200, 4));
    s.setCurrentValue(1.5f);
    EXPECT_EQ(s.currentValue(), 1.0f);
    s.setCurrentValue(-0.2f);
    EXPECT_EQ(s.currentValue(), 0.0f);
    s.setCurrentValue(0.25f);
    EXPECT_EQ(s.tintFrame(), QRectF(8, 10, 50, 4));
    // The 12 x 12 point is centred on the end of the filled part, x 58, and on the track's middle,
    // y 12. In a bar 24 high that is also y 6 in widget coordinates, as the geometry below shows.
    EXPECT_EQ(s.pointFrame(), QRectF(8 + 50 - 6, 10 + 2 - 6, 12, 12));
    EXPECT_TRUE(s.sliderPointView()->isVisibleTo(&s));
    EXPECT_EQ(s.sliderPointView()->geometry(), QRect(52, 6, 12, 12));
    // In and out values are stored as they come.
    s.setInValue(-1.0f);
    EXPECT_EQ(s.inValue(), -1.0f);
}

TEST(QVPreviewProgressSliderViewTest, TheInMarkStopsAtTheOutMark)
{
    Slider s;
    s.resize(216, 24);
    s.show();
    std::vector<Report> reports;
    s.setInOutHandle([&](qint64 type, qint64 state, double in, double out) { reports.push_back({type, state, in, out}); });
    s.setIsShowIn(true);
    s.setIsShowOut(true);
    EXPECT_TRUE(s.isShowInOut());
    s.setOutValue(0.4f);
    EXPECT_TRUE(s.inView()->isVisibleTo(&s));
    // The marks stand on the track's top edge.
    EXPECT_EQ(s.inFrame().y(), 14);

    // The frames are y-up and mouse events y-down. The mark is not centred in the bar's height, so
    // without the flip the press would land on the wrong side of the track.
    const QPointF inMark = YUpGeometry::flipPoint(s.inFrame().center(), s.height());
    // Both targets lie beyond the out mark at 0.4, so the in value has to stop there and not
    // follow the mouse to 0.7.
    drag(&s, {inMark, onTrack(s, 0.55), onTrack(s, 0.7)});
    ASSERT_GE(reports.size(), 3u);
    // The out value is held in single precision and widened for the handler, hence double(0.4f); a
    // plain 0.4 would fail the exact comparison.
    EXPECT_EQ(reports.front(), (Report{2, 1, 0.0, double(0.4f)}));
    EXPECT_EQ(reports.back().state, 3);
    EXPECT_FLOAT_EQ(float(reports.back().a), 0.4f);
    EXPECT_FLOAT_EQ(s.inValue(), 0.4f);
    EXPECT_EQ(s.type(), Slider::kDragNone);
    EXPECT_LE(s.inFrame().x(), s.outFrame().x());
    // The filled part spans the marks.
    EXPECT_DOUBLE_EQ(s.tintFrame().width(), 0);

    // Hiding the in mark resets it and leaves trim mode on; a press where it was starts nothing.
    s.setIsShowIn(false);
    EXPECT_EQ(s.inValue(), 0.0f);
    EXPECT_TRUE(s.isShowInOut());
    EXPECT_FALSE(s.inView()->isVisibleTo(&s));
    reports.clear();
    // The frame is read after the reset to 0. The list is filled by the in/out handler alone, so
    // an empty one means that no trim report was sent.
    drag(&s, {YUpGeometry::flipPoint(s.inFrame().center(), s.height()), onTrack(s, 0.3)});
    EXPECT_TRUE(reports.empty());
}

TEST(QVPreviewProgressSliderViewTest, ADisabledBarIgnoresTheMouse)
{
    Slider s;
    s.resize(216, 24);
    s.show();
    int reports = 0;
    s.setSliderHandle([&](qint64, qint64, double) { ++reports; });
    s.setSliderEnabled(false);
    EXPECT_EQ(s.alphaValue(), 0.5);
    drag(&s, {onTrack(s, 0.1), onTrack(s, 0.9)});
    EXPECT_EQ(reports, 0);
    EXPECT_EQ(s.currentValue(), 0.0f);
    EXPECT_EQ(s.type(), Slider::kDragNone);
    s.setSliderEnabled(true);
    drag(&s, {onTrack(s, 0.1)});
    // One point gives a press and a release without a move, so two reports; the handler set before
    // the bar was disabled is still in use.
    EXPECT_EQ(reports, 2);
}

TEST(QVPreviewProgressViewTest, ADragToTheMiddleOfTenSecondsReportsFiveSeconds)
{
    QVPreviewProgressView view;
    view.resize(480, 32);
    view.show();
    view.setDuration(10);
    std::vector<Report> reports;
    view.setSliderHandle([&](qint64 type, qint64 state, double t) { reports.push_back({type, state, t, 0}); });
    Slider* s = view.progressView();
    drag(s, {onTrack(*s, 0.0), onTrack(*s, 0.3), onTrack(*s, 0.5)});
    // The press, two moves and the release each report once. Times are value * 10 s, and 0.0 and
    // 0.5 are exact in binary, so those reports can be compared whole.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports.front(), (Report{1, 1, 0.0, 0}));
    EXPECT_EQ(reports[1].state, 2);
    EXPECT_EQ(reports[2], (Report{1, 2, 5.0, 0}));
    EXPECT_EQ(reports.back(), (Report{1, 3, 5.0, 0}));
    EXPECT_EQ(view.currentTime(), 5.0);
    EXPECT_FLOAT_EQ(s->currentValue(), 0.5f);

    // A press alone reports and then the progress view moves the point.
    reports.clear();
    QMouseEvent press(QEvent::MouseButtonPress, onTrack(*s, 0.8), s->mapToGlobal(onTrack(*s, 0.8)), Qt::LeftButton,
                      Qt::LeftButton, {});
    QApplication::sendEvent(s, &press);
    ASSERT_EQ(reports.size(), 1u);
    // The tolerance is that of a double, so the time cannot have gone through the slider's float:
    // 0.8f * 10 would be about 8.0000001.
    EXPECT_DOUBLE_EQ(reports[0].a, 8.0);
    EXPECT_FLOAT_EQ(s->currentValue(), 0.8f);
}

TEST(QVPreviewProgressViewTest, TimesClampAndADurationOfZeroResets)
{
    QVPreviewProgressView view;
    view.setDuration(10);
    view.setCurrentTime(12);
    EXPECT_EQ(view.currentTime(), 10);
    view.setCurrentTime(-1);
    EXPECT_EQ(view.currentTime(), 0);
    view.setCurrentTime(6);
    view.setDuration(4); // a shorter duration does not clamp the time
    EXPECT_EQ(view.currentTime(), 6);
    view.setInTime(1);
    // The trim value is the time over the present duration, 1 / 4, not over the earlier 10.
    EXPECT_FLOAT_EQ(view.progressView()->inValue(), 0.25f);
    view.setDuration(0);
    EXPECT_EQ(view.currentTime(), 0);
    EXPECT_EQ(view.progressView()->currentValue(), 0.0f);
    view.setOutTime(3);
    // With no duration there is nothing to divide by, so the marks go to the ends whatever time is
    // given: out to 1, in to 0.
    EXPECT_EQ(view.progressView()->outValue(), 1.0f);
    view.setInTime(3);
    EXPECT_EQ(view.progressView()->inValue(), 0.0f);

    view.setEditModelType(2);
    EXPECT_TRUE(view.progressView()->isShowInOut());
    view.setEditModelType(1);
    EXPECT_FALSE(view.progressView()->isShowInOut());
    // After edit model 1 has switched trim mode off, a single mark can still be shown by itself.
    view.setIsShowOut(true);
    EXPECT_TRUE(view.progressView()->isShowOut());
}

TEST(QVPreviewProgressViewTest, TheVolumePopUpOpensAboveItsButtonAndASecondClickHidesIt)
{
    QWidget window;
    window.setStyleSheet(QStringLiteral("background: #171717;"));
    // Starting 200 below the top of the usable screen leaves room for the 95-high pop-up above the
    // button.
    window.setGeometry(QRect(QGuiApplication::primaryScreen()->availableGeometry().topLeft() + QPoint(50, 200), QSize(480, 60)));
    auto* view = new QVPreviewProgressView(&window);
    view->setGeometry(0, 20, 480, 32);
    view->setDuration(10);
    view->setCurrentTime(3.5);
    window.show();
    QVBaseButton* button = view->volumeButton();
    view->volumeClicked(button);
    QVBasePopWindow* pop = view->volumePopWindow();
    ASSERT_NE(pop, nullptr);
    EXPECT_TRUE(pop->isVisible());
    const QPoint b = button->mapToGlobal(QPoint(0, 0));
    // The pop-up's bottom edge meets the button's top (b.y - 95 + 95), and its left edge is 5 to
    // the left of the button's.
    EXPECT_EQ(pop->geometry(), QRect(b.x() - 5, b.y() - 95, 30, 95));
    const QVTest::WidgetGrab grab = QVTest::grabWidget(*pop, QStringLiteral("editor"), QStringLiteral("preview_volume_pop"));
    EXPECT_TRUE(grab.ok());
    view->volumeClicked(button);
    EXPECT_FALSE(pop->isVisible());
    view->volumeClicked(button);
    EXPECT_EQ(view->volumePopWindow(), pop); // made once
    // Setting the volume also closes the pop-up, which the third click had opened again.
    view->updateVolume(0.3);
    EXPECT_FALSE(pop->isVisible());
    EXPECT_EQ(view->volume(), 0.3);
}

TEST(QVPreviewProgressViewTest, Screenshot)
{
    QWidget host;
    host.setStyleSheet(QStringLiteral("background: #171717;"));
    host.resize(480, 32);
    auto* view = new QVPreviewProgressView(&host);
    view->resize(480, 32);
    view->setDuration(10);
    view->setCurrentTime(3.5);
    // The label texts are set after the duration and time, so the picture shows these whatever
    // those calls wrote.
    view->currentTimeLabel()->setText(QStringLiteral("00:03"));
    view->durationTimeLabel()->setText(QStringLiteral("00:10"));
    host.show();
    EXPECT_TRUE(QVTest::grabWidget(host, QStringLiteral("editor"), QStringLiteral("preview_progress")).ok());
    view->setEditModelType(2);
    // The marks are shown before their times are set, since hiding the in mark resets its value.
    // In the second picture they stand at 0.2 and 0.7, with the play point between them at 0.35.
    view->setIsShowIn(true);
    view->setIsShowOut(true);
    view->setInTime(2);
    view->setOutTime(7);
    EXPECT_TRUE(QVTest::grabWidget(host, QStringLiteral("editor"), QStringLiteral("preview_progress_trim")).ok());
}

} // namespace
