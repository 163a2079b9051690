#include "render/QVProjectRender.h"

#include <mutex>
#include <thread>
#include <tuple>

#include <QDir>
#include <QImage>
#include <gtest/gtest.h>

#include "../decode/DecodeTestSupport.h"
#include "CompositorTestSupport.h"
#include "Core/audio/QVAudioRenderInput.h"
#include "QVTestSupport.h"
#include "gpu/Texture.h"
#include "metal/QVMetalImageTrackMixFilter.h"
#include "model/QVCropFilter.h"
#include "model/QVProject.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVRenderParameter.h"
#include "model/QVSource.h"
#include "model/QVTrackItem.h"
#include "model/QVTransformParameter.h"
#include "render/QVLayerRender.h"
#include "render/QVRenderThrottle.h"
#include "render/QVSourceRender.h"
#include "render/QVVideoSourceReader.h"
#include "render/QVWaterMark.h"

using namespace CompositorTest;

namespace {

const QSizeF kProjectCanvas(320, 180);
const QRectF kProjectFull(0, 0, 320, 180);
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
    auto p = project(kProjectCanvas, kYellow);
    addTrack(*p, 1, {videoClip(video, 0, 2, kProjectFull)});
    addTrack(*p, 1, {imageClip(halfRedImage(), 0, 3, kProjectFull)});
    addTrack(*p, 3, {textClip(1, 2, kProjectFull, QColor(255, 255, 255, 128))});
    auto render = QVProjectRender::renderForProject(p, nullptr, kProjectCanvas);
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

// One track of recoloured blue video over a yellow background: the whole frame (0..1 s, 2..3 s; the background
// hidden), then the left half (1..2 s; the background on the right). Each change relinks the background and the
// clip, for the display and for the export's planes alike. (These clips get a canvas node, so they are blended;
// the colours are what the unblended road must give too.)
TEST(QVProjectRender, OpaqueWholeFrameClipHidesTheBackgroundAndAPlacedOneShowsIt)
{
    QV_REQUIRE_FIXTURE(video, "solid_blue.mp4");
    auto p = project(kProjectCanvas, kYellow);
    QList<std::shared_ptr<QVSource>> clips{videoClip(video, 0, 1, kProjectFull),
                                           videoClip(video, 1, 1, QRectF(0, 0, 160, 180)),
                                           videoClip(video, 2, 1, kProjectFull)};
    for (const auto& c : clips) c->renderParameter()->setSaturation(36);
    addTrack(*p, 1, clips);
    auto render = QVProjectRender::renderForProject(p, nullptr, kProjectCanvas);
    render->setThrottle(std::make_shared<QVRenderThrottle>());
    const QColor blue(0, 0, 255);
    struct Case {
        double time;
        QColor right;
    };
    // Twice through: the second round meets nodes linked for the other case.
    for (const Case& c : {Case{0.5, blue}, Case{1.5, kYellow}, Case{2.5, blue}, Case{1.6, kYellow}, Case{2.6, blue}}) {
        SCOPED_TRACE(c.time);
        Result shown;
        render->renderForTime(c.time, shown.complention());
        ASSERT_TRUE(shown.wait());
        ASSERT_EQ(shown.outcome, QVRenderOutcome::Picture);
        ASSERT_EQ(shown.image.size(), QSize(320, 180));
        EXPECT_TRUE(near(at(shown.image, 0.25, 0.5), blue, 20)) << at(shown.image, 0.25, 0.5).name().toStdString();
        EXPECT_TRUE(near(at(shown.image, 0.75, 0.5), c.right, 20)) << at(shown.image, 0.75, 0.5).name().toStdString();
        render->setThrottle(std::make_shared<QVRenderThrottle>());

        Result exported;
        render->encoderForTime(c.time, nullptr, true, exported.complention());
        ASSERT_TRUE(exported.wait());
        ASSERT_EQ(exported.outcome, QVRenderOutcome::Picture);
        ASSERT_EQ(exported.yPlane.size(), 320 * 180);
        // Luma of blue and of yellow in video range: about 41 and 210.
        const auto luma = [&](int x) { return int(uint8_t(exported.yPlane[90 * 320 + x])); };
        EXPECT_NEAR(luma(80), 41, 12);
        EXPECT_NEAR(luma(240), c.right == blue ? 41 : 210, 12);
    }
}

// The same stack with the image placed at (100, 50, 80, 40) and turned by 90 degrees about its centre: in
// picture rows the turned image covers x 120..160, y 70..150; beside it (inside the unturned rectangle) the
// video shows, and the text field lies over both.
TEST(QVProjectRender, ThreeTracksWithAPlacedTurnedImage)
{
    QV_REQUIRE_FIXTURE(video, "solid_blue.mp4");
    QImage red(40, 20, QImage::Format_RGBA8888);
    red.fill(QColor(255, 0, 0));
    const QString path = QDir(QVTest::makeTempDir()).filePath(QStringLiteral("red.png"));
    ASSERT_TRUE(red.save(path));
    auto p = project(kProjectCanvas, kYellow);
    addTrack(*p, 1, {videoClip(video, 0, 2, kProjectFull)});
    auto image = imageClip(path, 0, 3, QRectF(100, 50, 80, 40));
    image->transformParameter()->setRotate(90);
    image->transformParameter()->setAnchorPoint(QPointF(0.5, 0.5));
    addTrack(*p, 1, {image});
    addTrack(*p, 3, {textClip(1, 2, kProjectFull, QColor(255, 255, 255, 128))});
    auto render = QVProjectRender::renderForProject(p, nullptr, kProjectCanvas);

    struct Case {
        double time;
        QColor turned, beside, corner;
    };
    const Case cases[] = {
        {0.5, QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 0, 255)},
        {1.5, QColor(255, 128, 128), QColor(128, 128, 255), QColor(128, 128, 255)},
        {2.5, QColor(255, 128, 128), QColor(255, 255, 128), QColor(255, 255, 128)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        render->setThrottle(std::make_shared<QVRenderThrottle>());
        Result r;
        render->renderForTime(c.time, r.complention());
        ASSERT_TRUE(r.wait());
        ASSERT_EQ(r.outcome, QVRenderOutcome::Picture);
        for (const QPoint& q : {QPoint(140, 80), QPoint(140, 140)})
            EXPECT_TRUE(near(r.image.pixelColor(q), c.turned, 20)) << q.x() << "," << q.y();
        EXPECT_TRUE(near(r.image.pixelColor(105, 110), c.beside, 20));
        EXPECT_TRUE(near(r.image.pixelColor(10, 10), c.corner, 20));
    }
}

// The refresh limit as a table, on an injected clock: gaps after an admitted request and the outcome of
// the next one.
TEST(QVProjectRender, ThrottleTable)
{
    struct Case {
        const char* name;
        qint64 playState;
        const char* model;
        double gap;
        QVRenderOutcome second;
    };
    const Case cases[] = {
        {"0.02 s apart", 0, "", 0.02, QVRenderOutcome::Throttled},
        {"0.06 s apart", 0, "", 0.06, QVRenderOutcome::Picture},
        {"playing, slow refresh, 0.06 s", 1, "MacBookPro14,3", 0.06, QVRenderOutcome::Throttled},
        {"playing, slow refresh, 0.1 s", 1, "MacBookPro14,3", 0.1, QVRenderOutcome::Picture},
        {"playing, normal refresh, 0.06 s", 1, "MacBookPro16,1", 0.06, QVRenderOutcome::Picture},
    };
    auto render = QVProjectRender::renderForProject(project(kProjectCanvas, kYellow), nullptr, kProjectCanvas);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        render->setThrottle(std::make_shared<QVRenderThrottle>(clock.clock()));
        render->setPlayState(c.playState);
        render->setUseNormalRefreshRate(QVRenderThrottle::canUseNormalRefreshRate(QString::fromLatin1(c.model)));
        EXPECT_EQ(display(*render, 0), QVRenderOutcome::Picture);
        *clock.now += c.gap;
        EXPECT_EQ(display(*render, 0), c.second);
        // A refused request does not mark: 0.06 s after the first admitted one the next goes through.
        if (c.second == QVRenderOutcome::Throttled && c.playState == 0) {
            *clock.now += 0.04;
            EXPECT_EQ(display(*render, 0), QVRenderOutcome::Picture);
        }
    }
    // Preview requests count against the same mark; the export's entry is never throttled.
    ManualClock clock;
    render->setThrottle(std::make_shared<QVRenderThrottle>(clock.clock()));
    render->setPlayState(0);
    EXPECT_EQ(display(*render, 0), QVRenderOutcome::Picture);
    Result preview;
    render->previewForTime(0, preview.complention());
    ASSERT_TRUE(preview.wait());
    EXPECT_EQ(preview.outcome, QVRenderOutcome::Throttled);
    for (int i = 0; i < 3; ++i) {
        Result r;
        render->encoderForTime(i / 30.0, nullptr, false, r.complention());
        ASSERT_TRUE(r.wait());
        EXPECT_EQ(r.outcome, QVRenderOutcome::Picture);
    }
}

TEST(QVProjectRender, RefreshRateRuleOnModelTexts)
{
    const std::pair<const char*, bool> cases[] = {
        {"MacBookPro15,1", true}, {"MacBookPro16,1", true}, {"macbookpro18,3", true}, {"MacBookPro14,3", false},
        {"MacBookAir10,1", false}, {"iMac20,1", false}, {"", false}, {"Standard PC (Q35 + ICH9, 2009)", false},
    };
    for (const auto& [model, normal] : cases)
        EXPECT_EQ(QVRenderThrottle::canUseNormalRefreshRate(QString::fromLatin1(model)), normal) << model;
    EXPECT_DOUBLE_EQ(QVRenderThrottle::limitFor(1, false), 1.0 / 11.0);
    EXPECT_DOUBLE_EQ(QVRenderThrottle::limitFor(1, true), 1.0 / 40.0);
    EXPECT_DOUBLE_EQ(QVRenderThrottle::limitFor(2, true), 0.05);
    EXPECT_DOUBLE_EQ(QVRenderThrottle::limitFor(2, false), 0.05);
}

// While an update holds the compositor, a display request is refused at once with Busy; an export request
// waits and then gets its picture; the update itself is never refused.
TEST(QVProjectRender, BusyRuleRefusesDisplayAndHoldsExport)
{
    auto render = QVProjectRender::renderForProject(project(kProjectCanvas, kYellow), nullptr, kProjectCanvas);
    render->setThrottle(std::make_shared<QVRenderThrottle>(ManualClock().clock()));
    QVTest::Gate gate, holding;
    std::thread queueHolder([&] {
        render->syncRunRenderVideoQueue([&] {
            holding.open();
            gate.wait();
        });
    });
    ASSERT_TRUE(holding.wait());
    Result updated, exported;
    std::thread updater([&] { render->updateWithComplention(updated.complention()); });
    ASSERT_TRUE(QVTest::waitUntil([&] { return render->isProcessing(); }));

    Result refused;
    render->renderForTime(1, refused.complention());
    ASSERT_TRUE(refused.done.load()); // at once, on this thread
    EXPECT_EQ(refused.outcome, QVRenderOutcome::Busy);

    std::thread exporter([&] { render->encoderForTime(1, nullptr, false, exported.complention()); });
    gate.open();
    queueHolder.join();
    updater.join();
    exporter.join();
    ASSERT_TRUE(updated.wait());
    ASSERT_TRUE(exported.wait());
    EXPECT_EQ(updated.outcome, QVRenderOutcome::Picture);
    EXPECT_EQ(exported.outcome, QVRenderOutcome::Picture);
    EXPECT_FALSE(render->isProcessing());
}

TEST(QVProjectRender, ReportRunsOnceAndEndsWithoutPicture)
{
    std::atomic<int> calls{0};
    std::atomic<int> outcome{-1};
    auto report = QVRenderFrameReport::make(
        [&](const QVRenderFrame& f) {
            outcome = int(f.outcome);
            ++calls;
        },
        2.0);
    report->finishAfterDevice();
    ASSERT_TRUE(QVTest::waitUntil([&] { return calls.load() == 1; }));
    EXPECT_EQ(outcome.load(), int(QVRenderOutcome::NoPicture));
    report->refuse(QVRenderOutcome::Busy);
    report->deliver(nullptr, nullptr);
    QVTest::pumpFor(20);
    EXPECT_EQ(calls.load(), 1);
}

// The export's first YUV request makes the mix node; every later encoder request goes through it, with
// its YUV output, even without asking for YUV.
TEST(QVProjectRender, YuvExportGoesThroughTheMixFromTheFirstRequestOn)
{
    auto render = QVProjectRender::renderForProject(project(kProjectCanvas, kYellow), nullptr, kProjectCanvas);
    Result first, later;
    render->encoderForTime(0, nullptr, true, first.complention());
    ASSERT_TRUE(first.wait());
    ASSERT_EQ(first.outcome, QVRenderOutcome::Picture);
    ASSERT_TRUE(render->waterMarkBlendFilter());
    EXPECT_EQ(first.node, std::static_pointer_cast<QVMetalImageOutputProtocal>(render->waterMarkBlendFilter()));
    ASSERT_EQ(first.yPlane.size(), 320 * 180);
    // Yellow in limited-range BT.601 luma: 16 + 219 * (0.299 + 0.587) = 210.
    EXPECT_NEAR(uint8_t(first.yPlane.at(320 * 90 + 160)), 210, 3);
    render->encoderForTime(1 / 30.0, nullptr, false, later.complention());
    ASSERT_TRUE(later.wait());
    EXPECT_EQ(later.node, first.node);
    EXPECT_EQ(later.yPlane.size(), 320 * 180);
}

// The frame of a YUV encoder request carries its planes, written from the first request on in the matrix
// and range asked for, with the request's time; an RGB request carries none.
TEST(QVProjectRender, YuvRequestCarriesItsPlanesInTheAskedEncoding)
{
    auto render = QVProjectRender::renderForProject(project(kProjectCanvas, kYellow), nullptr, kProjectCanvas);
    struct Seen {
        std::mutex lock;
        bool planes = false;
        gpu::YCbCrEncoding encoding{gpu::YCbCrMatrix::BT601, false};
        double time = -1;
        QSize luma, chroma;
        uint8_t centre = 0;
        std::atomic<bool> done{false};
    };
    Seen rgb;
    render->encoderForTime(0.25, nullptr, false, [&rgb](const QVRenderFrame& f) {
        {
            std::scoped_lock guard(rgb.lock);
            rgb.planes = f.planes.has_value();
        }
        rgb.done = true;
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { return rgb.done.load(); }));
    EXPECT_FALSE(rgb.planes);

    auto yuvRender = QVProjectRender::renderForProject(project(kProjectCanvas, kYellow), nullptr, kProjectCanvas);
    yuvRender->setPlaneEncoding(gpu::YCbCrEncoding{gpu::YCbCrMatrix::BT709, true});
    Seen yuv;
    yuvRender->encoderForTime(0.5, nullptr, true, [&yuv](const QVRenderFrame& f) {
        {
            std::scoped_lock guard(yuv.lock);
            yuv.planes = f.hasPicture() && f.planes && f.planes->y && f.planes->u && f.planes->v;
            if (yuv.planes) {
                yuv.encoding = f.planes->encoding;
                yuv.time = f.planes->time;
                yuv.luma = QSize(int(f.planes->y->width()), int(f.planes->y->height()));
                yuv.chroma = QSize(int(f.planes->u->width()), int(f.planes->u->height()));
                const auto* y = f.planes->y.get();
                f.planes->y->getBytes(&yuv.centre, 1, gpu::Region::make2D(y->width() / 2, y->height() / 2, 1, 1), 0);
            }
        }
        yuv.done = true;
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { return yuv.done.load(); }));
    std::scoped_lock guard(yuv.lock);
    ASSERT_TRUE(yuv.planes);
    EXPECT_EQ(yuv.encoding.matrix, gpu::YCbCrMatrix::BT709);
    EXPECT_TRUE(yuv.encoding.fullRange);
    EXPECT_EQ(yuv.time, 0.5);
    EXPECT_EQ(yuv.luma, QSize(320, 180));
    EXPECT_EQ(yuv.chroma, QSize(160, 90));
    // Yellow in full-range BT.709 luma: 255 * (0.2126 + 0.7152) = 237 (limited BT.601 would give 210).
    EXPECT_NEAR(int(yuv.centre), 237, 3);
}

TEST(QVProjectRender, SizeRules)
{
    auto videoOf = [](QSizeF size) { return project(size, kYellow); };
    struct Case {
        const char* name;
        QSizeF video, view;
        QSizeF expected;
    };
    const Case cases[] = {
        {"no view: the video size", QSizeF(1920, 1080), QSizeF(), QSizeF(1920, 1080)},
        {"view fits a landscape video", QSizeF(1920, 1080), QSizeF(1600, 900), QSizeF(1600, 900)},
        {"view fits a portrait video", QSizeF(1080, 1920), QSizeF(1600, 900), QSizeF(506, 900)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto render = std::make_shared<QVProjectRender>();
        render->setOutput(nullptr, c.view);
        render->setProject(videoOf(c.video));
        EXPECT_EQ(render->renderSize(), c.expected);
    }
    // A snapshot without a video size on an output that is no view.
    auto empty = std::make_shared<QVProjectSnapshot>();
    auto unsized = QVProjectRender::renderForInput(QVAudioRenderInput::make(empty), nullptr, QSizeF());
    EXPECT_EQ(unsized->renderSize(), QSizeF(1080, 720));

    auto render = QVProjectRender::renderForProject(videoOf(QSizeF(1920, 1080)));
    render->setRenderSize(QSizeF(1920, 1080)); // the same size still makes it custom
    render->setProject(videoOf(QSizeF(640, 480)));
    EXPECT_EQ(render->renderSize(), QSizeF(1920, 1080));
    render->setFps(0);
    EXPECT_EQ(render->fps(), 1);
    render->setFps(120);
    EXPECT_EQ(render->fps(), 60);
}

// A screenshot of a 1920 x 1080 project shown at 960 x 540 is 1920 x 1080, leaves 960 x 540 behind and
// ends even when no clip delivers a picture (a missing video file).
TEST(QVProjectRender, ScreenShotAtTheProjectSize)
{
    auto p = project(QSizeF(1920, 1080), kYellow);
    addTrack(*p, 1, {videoClip(QStringLiteral("/nonexistent/clip.mp4"), 0, 5, QRectF(0, 0, 1920, 1080))});
    auto render = QVProjectRender::renderForProject(p, nullptr, QSizeF(960, 540));
    render->setCurrentTime(1);
    QImage shot;
    bool called = false;
    render->screenShotWithComplention([&](const QImage& image) {
        shot = image;
        called = true;
    });
    ASSERT_TRUE(called);
    EXPECT_EQ(shot.size(), QSize(1920, 1080));
    EXPECT_TRUE(near(shot.pixelColor(960, 540), kYellow));
    EXPECT_EQ(render->renderSize(), QSizeF(960, 540));
    EXPECT_FALSE(render->isProcessing());
    EXPECT_EQ(display(*render, 1), QVRenderOutcome::Picture);
}

// Updates rebuild from the changed layer up and reuse the layers below; after two tracks swapped places
// the full rebuild reuses both layer renders in the new order.
TEST(QVProjectRender, UpdatesReuseUnchangedLayers)
{
    auto p = project(kProjectCanvas, kYellow);
    addTrack(*p, 3, {textClip(0, 4, kProjectFull, QColor(255, 0, 0))});
    addTrack(*p, 3, {textClip(0, 4, kProjectFull, QColor(0, 255, 0, 128))});
    addTrack(*p, 3, {textClip(0, 4, kProjectFull, QColor(0, 0, 255, 0))});
    auto render = QVProjectRender::renderForProject(p, nullptr, kProjectCanvas);
    render->setThrottle(std::make_shared<QVRenderThrottle>(ManualClock().clock()));
    ASSERT_EQ(display(*render, 1), QVRenderOutcome::Picture);
    const auto before = render->layerRenders();
    const auto layer0Output = before[0]->output();
    const auto layer1Clip = before[1]->currentSource();

    Result r;
    render->updateLayer(1, r.complention());
    ASSERT_TRUE(r.wait());
    EXPECT_EQ(r.outcome, QVRenderOutcome::Picture);
    EXPECT_TRUE(near(at(r.image, 0.5, 0.5), QColor(128, 128, 0), 20)) << at(r.image, 0.5, 0.5).name().toStdString();
    const auto after = render->layerRenders();
    EXPECT_EQ(after[0]->output(), layer0Output);
    EXPECT_NE(after[1]->currentSource(), layer1Clip); // took the new snapshot's clip
    EXPECT_EQ(after[1]->currentRender(), before[1]->currentRender());

    auto tracks = p->tracks();
    std::swap(tracks[0], tracks[1]);
    p->setTracks(tracks);
    Result swapped;
    render->updateWithComplention(swapped.complention());
    ASSERT_TRUE(swapped.wait());
    const auto reordered = render->layerRenders();
    ASSERT_EQ(reordered.size(), 3u);
    EXPECT_EQ(reordered[0], before[1]);
    EXPECT_EQ(reordered[1], before[0]);
    EXPECT_EQ(reordered[2], before[2]);
}

// The first export request with a watermark makes its image clip (placed by the watermark's frame for the
// render size, lasting the project) and the mix node, which reports the picture.
TEST(QVProjectRender, WaterMarkClipJoinsTheExportMix)
{
    auto p = project(QSizeF(1920, 1080), kYellow);
    p->setDuration(8);
    auto render = QVProjectRender::renderForProject(p, nullptr, QSizeF(1920, 1080));
    auto mark = std::make_shared<QVWaterMark>();
    QImage image(200, 100, QImage::Format_RGBA8888);
    image.fill(QColor(255, 0, 0));
    mark->setImage(image);
    mark->setWaterSizeType(0);
    mark->setLocation(3);
    mark->setSpace(10);
    Result r;
    render->encoderForTime(0, mark, false, r.complention());
    ASSERT_TRUE(r.wait());
    EXPECT_EQ(r.outcome, QVRenderOutcome::Picture);
    ASSERT_TRUE(render->waterMarkRender());
    EXPECT_EQ(render->waterMarkRender()->source()->baseFrame, QRectF(1718, 10, 192, 96));
    EXPECT_EQ(render->waterMarkRender()->duration(), p->duration());
    EXPECT_EQ(r.node, std::static_pointer_cast<QVMetalImageOutputProtocal>(render->waterMarkBlendFilter()));
    EXPECT_EQ(r.image.size(), QSize(1920, 1080));
}

// An export walk over a video clip takes each picture from the clip's look-ahead, at its own time; an edit
// of the project drops what was prepared, and the next picture is still the one of its time.
TEST(QVProjectRender, ExportWalkTakesPreparedPicturesAndUpdatesDropThem)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    const QSizeF size(320, 240);
    auto p = project(size, Qt::black);
    addTrack(*p, 1, {videoClip(path, 0, 4, QRectF(QPointF(0, 0), size))});
    auto render = QVProjectRender::renderForProject(p, nullptr, size);
    render->setFps(25);
    auto numberAt = [&](double t) {
        Result r;
        render->encoderForTime(t, nullptr, true, r.complention());
        EXPECT_TRUE(r.wait());
        if (r.yPlane.size() != 320 * 240) return -1;
        return DecodeTest::drawnNumber(reinterpret_cast<const uint8_t*>(r.yPlane.constData()), 320, 320, 240);
    };
    auto reader = [&]() -> std::shared_ptr<QVVideoSourceReader> {
        const auto layers = render->layerRenders();
        if (layers.empty() || !layers[0]->currentRender()) return nullptr;
        return std::dynamic_pointer_cast<QVVideoSourceReader>(layers[0]->currentRender()->sourceReader());
    };
    EXPECT_EQ(numberAt(0.01), 0);
    const auto video = reader();
    ASSERT_TRUE(video);
    const uint64_t seeks = video->seekCount();
    for (int k = 1; k <= 12; ++k) {
        ASSERT_TRUE(QVTest::waitUntil([&] { return video->cacheFrameCount() > 0; }));
        EXPECT_EQ(numberAt(0.01 + 0.04 * k), 4 * k);
    }
    EXPECT_EQ(video->cacheHitCount(), 12u);
    EXPECT_EQ(video->seekCount(), seeks);

    p->setBackgroundColor(QColor(0, 0, 80));
    Result updated;
    render->updateWithComplention(updated.complention());
    ASSERT_TRUE(updated.wait());
    EXPECT_EQ(reader(), video);
    ASSERT_TRUE(QVTest::waitUntil([&] { return video->cacheFrameCount() == 0 && !video->isPreDecoding(); }));
    const uint64_t hits = video->cacheHitCount();
    EXPECT_EQ(numberAt(0.01 + 0.04 * 13), 52);
    EXPECT_EQ(video->cacheHitCount(), hits);
}

// A clip whose decode outlasts its bound: export and display requests end TimedOut, carrying the picture
// composed with the clip's last picture (the display may show it, knowing it is old); once the decoder goes
// on, requests have the picture of their time again.
TEST(QVProjectRender, StalledDecodeEndsTimedOutWithTheLastPicture)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    const QSizeF size(320, 240);
    auto p = project(size, Qt::black);
    addTrack(*p, 1, {videoClip(path, 0, 4, QRectF(QPointF(0, 0), size))});
    auto render = QVProjectRender::renderForProject(p, nullptr, size);
    render->setFps(25);
    ManualClock clock;
    render->setThrottle(std::make_shared<QVRenderThrottle>(clock.clock()));
    auto request = [&](double t, bool display) {
        Result r;
        if (display) {
            *clock.now += 1;
            render->renderForTime(t, r.complention());
        } else {
            render->encoderForTime(t, nullptr, true, r.complention());
        }
        EXPECT_TRUE(r.wait());
        const int number = r.yPlane.size() == 320 * 240
                               ? DecodeTest::drawnNumber(reinterpret_cast<const uint8_t*>(r.yPlane.constData()), 320, 320, 240)
                               : -1;
        return std::make_tuple(r.outcome, number, r.image.isNull());
    };
    EXPECT_EQ(request(0.4, false), std::make_tuple(QVRenderOutcome::Picture, 40, true));
    const auto layers = render->layerRenders();
    ASSERT_FALSE(layers.empty());
    auto reader = std::dynamic_pointer_cast<QVVideoSourceReader>(layers[0]->currentRender()->sourceReader());
    ASSERT_TRUE(reader);
    reader->setRequestTimeout(0.2);
    auto gate = std::make_shared<QVTest::Gate>();
    reader->asyncRunDecodeVideoQueue([gate] { gate->wait(); });

    EXPECT_EQ(request(2.0, false), std::make_tuple(QVRenderOutcome::TimedOut, 40, true));
    EXPECT_TRUE(reader->lastRequestTimedOut());
    // The step of that request still holds the decoder: the next ones answer at once, as old as before.
    EXPECT_EQ(request(3.0, false), std::make_tuple(QVRenderOutcome::TimedOut, 40, true));
    const auto shown = request(2.5, true);
    EXPECT_EQ(std::get<0>(shown), QVRenderOutcome::TimedOut);
    EXPECT_FALSE(std::get<2>(shown)); // the display has a picture to show

    gate->open();
    ASSERT_TRUE(QVTest::waitUntil([&] { return !reader->isUpdating(); }));
    reader->setRequestTimeout(QVVideoSourceReader::kDefaultRequestTimeout);
    EXPECT_EQ(request(3.0, false), std::make_tuple(QVRenderOutcome::Picture, 300, true));
    EXPECT_FALSE(reader->lastRequestTimedOut());
}

// Work asked for while a request holds the compositor runs once that request lets go, on its thread; a
// display request made that way from an update's completion is never refused as busy by the update itself,
// whichever of the device's report and the update's end comes first.
TEST(QVProjectRender, WorkAskedWhileBusyRunsWhenTheHolderLetsGo)
{
    auto render = QVProjectRender::renderForProject(project(kProjectCanvas, kYellow), nullptr, kProjectCanvas);
    ManualClock clock;
    render->setThrottle(std::make_shared<QVRenderThrottle>(clock.clock()));
    QVTest::Gate gate, holding;
    std::thread queueHolder([&] {
        render->syncRunRenderVideoQueue([&] {
            holding.open();
            gate.wait();
        });
    });
    ASSERT_TRUE(holding.wait());
    Result updated;
    render->updateWithComplention(updated.complention());
    ASSERT_TRUE(render->isProcessing());
    std::atomic<int> ran{0};
    render->runWhenIdle([&] {
        EXPECT_FALSE(render->isProcessing());
        ++ran;
    });
    QVTest::pumpFor(20);
    EXPECT_EQ(ran.load(), 0);
    gate.open();
    queueHolder.join();
    ASSERT_TRUE(updated.wait());
    ASSERT_TRUE(QVTest::waitUntil([&] { return ran.load() == 1; }));

    // Idle: at once, on this thread.
    render->runWhenIdle([&] { ++ran; });
    EXPECT_EQ(ran.load(), 2);

    for (int i = 0; i < 100; ++i) {
        SCOPED_TRACE(i);
        *clock.now += 1.0;
        auto followUp = std::make_shared<Result>();
        std::weak_ptr<QVProjectRender> weak = render;
        render->updateWithComplention([weak, followUp](const QVRenderFrame&) {
            if (const auto r = weak.lock())
                r->runWhenIdle([weak, followUp] {
                    if (const auto held = weak.lock()) held->renderForTime(1, followUp->complention());
                });
        });
        ASSERT_TRUE(followUp->wait());
        ASSERT_EQ(followUp->outcome, QVRenderOutcome::Picture);
    }
}

// A recoloured clip whose converter applies the adjustment in its own pass shows the picture of the same clip
// recoloured by the adjustment's own pass (a whole-picture crop given as a rectangle, which keeps the two
// apart): within one code value, and far from the picture without the adjustment.
TEST(QVProjectRender, AdjustmentInTheConvertersPassMatchesItsOwnPass)
{
    QV_REQUIRE_FIXTURE(video, "pattern.mp4");
    const auto picture = [&](bool adjusted, bool ownPass) {
        auto p = project(kProjectCanvas, kYellow);
        auto clip = videoClip(video, 0, 2, kProjectFull);
        if (adjusted) clip->renderParameter()->setSaturation(36);
        if (ownPass) {
            auto crop = QVCropFilter::create();
            crop->setCropType(1);
            crop->setCropRect(QRectF(0, 0, 1, 1));
            clip->renderParameter()->setCropFilter(crop);
        }
        addTrack(*p, 1, {clip});
        auto render = QVProjectRender::renderForProject(p, nullptr, kProjectCanvas);
        render->setThrottle(std::make_shared<QVRenderThrottle>());
        Result r;
        render->renderForTime(0.5, r.complention());
        EXPECT_TRUE(r.wait());
        EXPECT_EQ(r.outcome, QVRenderOutcome::Picture);
        return r.image.convertToFormat(QImage::Format_RGBA8888);
    };
    const QImage folded = picture(true, false), own = picture(true, true), plain = picture(false, false);
    ASSERT_EQ(folded.size(), QSize(320, 180));
    ASSERT_EQ(own.size(), folded.size());
    ASSERT_EQ(plain.size(), folded.size());
    int worst = 0, plainWorst = 0;
    for (int y = 0; y < folded.height(); ++y) {
        const uint8_t* a = folded.constScanLine(y);
        const uint8_t* b = own.constScanLine(y);
        const uint8_t* c = plain.constScanLine(y);
        for (int i = 0; i < folded.width() * 4; ++i) {
            worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
            plainWorst = std::max(plainWorst, std::abs(int(a[i]) - int(c[i])));
        }
    }
    EXPECT_LE(worst, 1);
    EXPECT_GE(plainWorst, 10) << "the adjustment shows";
}
