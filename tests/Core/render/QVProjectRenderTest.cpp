#include "render/QVProjectRender.h"

#include <thread>

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "CompositorTestSupport.h"
#include "QVTestSupport.h"
#include "metal/QVMetalImageTrackMixFilter.h"
#include "model/QVProject.h"
#include "model/QVSource.h"
#include "model/QVTrackItem.h"
#include "render/QVLayerRender.h"
#include "render/QVRenderThrottle.h"
#include "render/QVWaterMark.h"

using namespace CompositorTest;

namespace {

const QSizeF kCanvas(320, 180);
const QRectF kFull(0, 0, 320, 180);
const QColor kYellow(255, 255, 0);

// A PNG of the canvas's aspect: left half opaque red, right half transparent.
QString halfRedImage()
{
    QImage image(64, 36, QImage::Format_RGBA8888);
    image.fill(Qt::transparent);
    for (int y = 0; y < 36; ++y)
        for (int x = 0; x < 32; ++x) image.setPixelColor(x, y, QColor(255, 0, 0));
    const QString path = QDir(QVTest::makeTempDir()).filePath(QStringLiteral("half.png"));
    image.save(path);
    return path;
}

// A manual clock for the throttle.
struct ManualClock {
    std::shared_ptr<double> now = std::make_shared<double>(1000.0);
    QVRenderThrottle::Clock clock() const
    {
        auto n = now;
        return [n] { return *n; };
    }
};

QVRenderOutcome display(QVProjectRender& render, double time)
{
    Result r;
    render.renderForTime(time, r.complention());
    EXPECT_TRUE(r.wait());
    return r.outcome;
}

} // namespace

// Background, a blue video (track 0), a half-transparent red image (track 1) and a half-transparent white
// text field (track 2): each region shows the colours of the layers in track order.
TEST(QVProjectRender, ThreeTracksComposeInTrackOrder)
{
    QV_REQUIRE_FIXTURE(video, "solid_blue.mp4");
    auto p = project(kCanvas, kYellow);
    addTrack(*p, 1, {videoClip(video, 0, 2, kFull)});
    addTrack(*p, 1, {imageClip(halfRedImage(), 0, 3, kFull)});
    addTrack(*p, 3, {textClip(1, 2, kFull, QColor(255, 255, 255, 128))});
    auto render = QVProjectRender::renderForProject(p, nullptr, kCanvas);
    ASSERT_EQ(render->layerRenders().size(), 3u);

    struct Case {
        double time;
        QColor left, right;
    };
    const Case cases[] = {
        {0.5, QColor(255, 0, 0), QColor(0, 0, 255)},       // image over video
        {1.5, QColor(255, 128, 128), QColor(128, 128, 255)}, // text field over both
        {2.5, QColor(255, 128, 128), QColor(255, 255, 128)}, // video ended: background on the right
        {3.5, kYellow, kYellow},                             // nothing: background
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        Result r;
        render->renderForTime(c.time, r.complention());
        ASSERT_TRUE(r.wait());
        ASSERT_EQ(r.outcome, QVRenderOutcome::Picture);
        ASSERT_EQ(r.image.size(), QSize(320, 180));
        EXPECT_TRUE(near(at(r.image, 0.25, 0.5), c.left, 20)) << at(r.image, 0.25, 0.5).name(QColor::HexArgb).toStdString();
        EXPECT_TRUE(near(at(r.image, 0.75, 0.5), c.right, 20)) << at(r.image, 0.75, 0.5).name(QColor::HexArgb).toStdString();
        // The next request must not be throttled.
        render->setThrottle(std::make_shared<QVRenderThrottle>());
    }
}
