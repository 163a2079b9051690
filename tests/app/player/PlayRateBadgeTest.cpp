// The rate badge of both player windows shows the rate the pictures keep when it falls short of the asked one.

#include "app/player/PlayRateBadge.h"

#include <atomic>
#include <cmath>

#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "app/player/PlayWindow.h"
#include "app/player/PlayWindow_Pro.h"
#include "app/player/PlayerTimeLine.h"
#include "app/player/QVPlayerRenderView.h"
#include "app/player/QVPlayerView.h"
#include "av/MediaPlayer.h"

namespace play_rate_badge_test {

TEST(PlayRateBadge, TextOfTheKeptRate)
{
    struct Case {
        float asked;
        double kept;
        const char* askedText;
        const char* shown;
    } cases[] = {
        {-4, -3.9, "4x", "4x"},    // within 5 %
        {-4, -2.97, "4x", "3.0x"}, // short
        {-1, -0.18, "", "0.2x"},   // -1x has no badge of its own, a shortfall has
        {-1, -1.0, "", ""},
        {-2, 0.5, "2x", "0.0x"},   // the other way round keeps nothing of the asked rate
        {4, 4.2, "4x", "4x"},
        {2, 1.2, "2x", "1.2x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kept);
        EXPECT_EQ(PlayRateBadge::text(c.asked, c.kept, QString::fromLatin1(c.askedText)), c.shown);
    }
}

// With a picture time that moves at -1x while -4x is asked the badge shows "1.0x" and stays up; once the time
// moves at -4x the asked text returns and the hide timer runs again.
TEST(PlayRateBadge, HoldsTheBadgeWhileTheRateFallsShort)
{
    QLabel label;
    label.show();
    QTimer hide;
    hide.setSingleShot(true);
    std::atomic<double> kept{-1.0};
    double base = 10;
    double since = MediaPlayer::hostTimeNow();
    const auto picture = [&] { return base + kept.load() * (MediaPlayer::hostTimeNow() - since); };
    PlayRateBadge badge(nullptr, picture, [] { return true; });
    label.setText("4x");
    hide.start(60000);
    badge.start(-4, &label, "4x", &hide, 60000);
    ASSERT_TRUE(QVTest::waitUntil([&] { return label.text() == "1.0x"; }, 10000)) << qPrintable(label.text());
    EXPECT_TRUE(badge.holding());
    EXPECT_FALSE(hide.isActive()) << "the badge stays while the rate falls short";
    ASSERT_TRUE(badge.keptRate());
    EXPECT_NEAR(*badge.keptRate(), -1.0, 0.05);

    base = picture();
    since = MediaPlayer::hostTimeNow();
    kept = -4.0;
    ASSERT_TRUE(QVTest::waitUntil([&] { return !badge.holding(); }, 10000));
    EXPECT_EQ(label.text(), "4x");
    EXPECT_TRUE(hide.isActive());
    badge.stop();
    EXPECT_FALSE(badge.keptRate());
}

// A user's reverse at -4x of a file whose group of pictures lasts its whole length (12.5 s at 100 fps): no
// window decodes it backwards at that rate, and the badge says the rate it keeps instead of "4x".
class ReverseBadge : public testing::TestWithParam<bool> {
protected:
    void TearDown() override
    {
        for (PlayWindow* w : QList<PlayWindow*>(PlayWindow::openWindows()))
            w->close();
        if (pro) {
            std::weak_ptr<QVPlayerRenderController> weak;
            if (pro->playView())
                weak = pro->playView()->playerRenderView()->controller();
            pro->close();
            EXPECT_TRUE(QVTest::waitUntil([&] { return pro.isNull() && weak.expired(); }, 20000));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QPointer<PlayWindow_Pro> pro;
};

TEST_P(ReverseBadge, ShowsTheRateKeptAtMinusFour)
{
    QV_REQUIRE_FIXTURE(path, "longgop.mp4");
    QWidget* reverse = nullptr;
    std::function<QString()> badgeText;
    std::function<bool()> applied;
    if (GetParam()) {
        pro = PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(path));
        ASSERT_TRUE(pro);
        pro->show();
        QVPlayerView* view = pro->playView();
        ASSERT_TRUE(view);
        ASSERT_TRUE(QVTest::waitUntil([&] { return view->duration() > 10; }, 20000));
        // A click on the bar near its end, as a user seeks there.
        PlayerTimeLine* line = pro->timeLine();
        const QPoint at(line->mapFrom(pro, QPoint(pro->width() * 97 / 100, 0)).x(), int(line->barFrame().center().y()));
        QVTest::clickLikeUser(line, at);
        ASSERT_TRUE(QVTest::waitUntil([&] { return view->currentTime() > view->duration() / 2; }, 20000));
        reverse = pro->reseveBtn();
        badgeText = [this] { return pro->rateBadgeText(); };
        applied = [this, view] { return view->playState() == 1 && view->isRewind() && view->rate() == std::fabs(pro->rate()); };
    } else {
        PlayWindow* w = PlayWindow::windowWithFile(path);
        ASSERT_TRUE(w);
        w->show();
        ASSERT_TRUE(QVTest::waitUntil([&] { return w->player()->status() == MediaPlayer::Status::ReadyToPlay; }, 20000));
        w->seekTime(w->player()->duration() - 0.2);
        reverse = w->reseveBtn();
        badgeText = [w] { return w->rateBadgeText(); };
        applied = [w] { return w->rate() < 0 && w->player()->rate() == w->rate(); };
    }
    for (int press = 0; press < 3; ++press) {
        ASSERT_TRUE(QVTest::waitUntil([&] { return reverse->isEnabled(); }, 20000)) << press;
        QVTest::clickLikeUser(reverse); // -1x, -2x, -4x: each while the one before plays
        ASSERT_TRUE(QVTest::waitUntil(applied, 20000)) << press;
    }
    EXPECT_EQ(badgeText(), "4x");
    // A number with one decimal below the asked 4 (the asked badge would have gone after 2 s).
    ASSERT_TRUE(QVTest::waitUntil([&] { return badgeText().contains('.'); }, 20000)) << qPrintable(badgeText());
    const double shown = badgeText().chopped(1).toDouble();
    EXPECT_LT(shown, 4 * PlayRateBadge::kShortfall);
}

INSTANTIATE_TEST_SUITE_P(BothWindows, ReverseBadge, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Engine" : "System"; });

} // namespace play_rate_badge_test
