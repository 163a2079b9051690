/*
 * Exercises the player view inside a real host window: surface placement, seeking, playback with
 * sound, rate, rewinding, project changes and closing while playing. The project under test is a
 * bare coloured canvas or is built from a media file. Rendering and sound run as deferred work, so
 * the tests wait for a condition with a time limit and let the surface settle before they read a
 * picture or a counter. Pictures are compared by mean colour difference, with an earlier one of
 * the same surface or with one drawn by a separate compositor.
 */
#include "app/player/QVPlayerView.h"

#include <cmath>
#include <memory>

#include <QFile>
#include <QPalette>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "Core/audio/QVAudioProjectRender.h"
#include "Core/player/QVPlayerRenderController.h"
#include "QVTestSupport.h"
#include "WidgetGrab.h"
#include "model/QVProject.h"
#include "model/QVProjectBackground.h"
#include "render/QVProjectRender.h"
#include "render/QVRenderFrame.h"
#include "render/QVRenderThrottle.h"

namespace {

// With no tracks and no clips the background colour is the whole picture, so placement and seek
// tests need no media file.
std::shared_ptr<QVProject> canvasProject(QSizeF size)
{
    auto p = QVProject::create();
    p->setVideoSize(size);
    auto bg = QVProjectBackground::create();
    bg->setBackgroundType(0);
    bg->setColor(Qt::darkCyan);
    p->setProjectBackground(bg);
    p->setTracks({});
    p->setAssetClips({});
    p->setDuration(5);
    return p;
}

// Mean absolute difference per channel of two pictures scaled to 32 x 24.
double difference(const QImage& a, const QImage& b)
{
    // A common small size lets pictures of different sizes be compared, and the smooth scaling
    // averages out fine detail.
    const QImage x = a.scaled(32, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const QImage y = b.scaled(32, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int j = 0; j < 24; ++j)
        for (int i = 0; i < 32; ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    // 768 pixels of 3 channels give 2304 terms, so the result runs from 0 to 255. If only red
    // differs, by 30 at each pixel, the sum is 23040 and the result 10.
    return sum / (32 * 24 * 3);
}

// The compositor's own picture of the project at a time (a compositor of its own, not throttled).
QImage compositorPicture(const std::shared_ptr<QVProject>& project, QSizeF size, double time)
{
    auto render = QVProjectRender::renderForProject(project, nullptr);
    // The throttle reads a made-up clock that moves on by a full second at each reading: 1, 2, 3
    // and so on. Its requests therefore look far apart however fast the loop runs.
    auto seconds = std::make_shared<std::atomic<double>>(0);
    render->setThrottle(std::make_shared<QVRenderThrottle>([seconds] { return seconds->fetch_add(1.0) + 1.0; }));
    render->setRenderSize(size);
    // Shared and captured by value, so a callback that arrives after its wait has timed out still
    // writes to live memory.
    auto image = std::make_shared<QImage>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // A request may finish without a picture, so it is repeated up to 20 times. If none brings
    // one, the null image is returned and the caller has to check for it.
    for (int attempt = 0; attempt < 20 && image->isNull(); ++attempt) {
        done->store(false);
        render->renderForTime(time, [image, done](const QVRenderFrame& frame) {
            if (frame.hasPicture() && frame.node && frame.texture) *image = frame.node->imageWithTexture(frame.texture);
            done->store(true);
        });
        EXPECT_TRUE(QVTest::waitUntil([&] { return done->load(); }, 10000));
    }
    return *image;
}

// A host window in the player window's place: black around the view.
struct Window {
    QWidget host;
    QVPlayerView* view = nullptr;
    explicit Window(QVPlayerView* v, QSize size = QSize(640, 360)) : view(v)
    {
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, Qt::black);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        host.resize(size);
        view->setParent(&host);
        view->setFrame(QRectF(0, 0, size.width(), size.height()));
        host.show();
    }
    // Closing frees the surface's controller once its deferred blocks and jobs have run.
    ~Window()
    {
        // Taken while the view still exists, as the controller is reached through it. A weak
        // pointer does not prolong the controller's life, so it expires when the last owner lets
        // go.
        std::weak_ptr<QVPlayerRenderController> weak = view->playerRenderView()->controller();
        delete view;
        EXPECT_TRUE(QVTest::waitUntil([&] { return weak.expired(); }, 20000));
    }
    QVPlayerRenderController& controller() { return *view->playerRenderView()->controller(); }
    QImage picture() { return view->playerRenderView()->screenImage(); }
    // The picture once no frame job and no pending request are left.
    void settle()
    {
        // A surface with no job running may still hold a request that will start one, so both have
        // to be clear. Playback can keep bringing new work, so the tests pause first.
        EXPECT_TRUE(QVTest::waitUntil([&] { return !controller().tickJobRunning() && !controller().hasNextRender(); },
                                      20000));
    }
};

QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QVTest::makeTempDir() + QLatin1Char('/') + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    // The file is closed, and with that flushed, when f goes out of scope on return, so the caller
    // can open it straight away.
    return path;
}

} // namespace

TEST(QVPlayerView, PlacesTheSurfaceFittedOrAtItsScale)
{
    struct Case {
        int64_t type;
        double scale;
        QRectF frame;
    };
    // The surface is centred in 800 x 600. Type 2 ignores the given scale and fits the width: the
    // height is 1080 x 800 / 1920 = 450 and y is (600 - 450) / 2 = 75. Type 1 at 0.5 is 960 wide,
    // so x is (800 - 960) / 2 = -80 and the surface overhangs both sides. Types 3 and -1 are
    // unknown and give an empty frame.
    const Case cases[] = {{2, 0, QRectF(0, 75, 800, 450)},
                          {1, 0.5, QRectF(-80, 30, 960, 540)},
                          {0, 0.25, QRectF(160, 165, 480, 270)},
                          {3, 0.5, QRectF(0, 0, 0, 0)},
                          {-1, 0.5, QRectF(0, 0, 0, 0)}};
    for (const Case& c : cases)
        EXPECT_EQ(QVPlayerView::surfaceFrame(QSizeF(1920, 1080), QSizeF(800, 600), c.scale, c.type), c.frame) << c.type;

    QVPlayerView* view = QVPlayerView::initWithProject(canvasProject(QSizeF(1920, 1080)));
    Window window(view, QSize(800, 600));
    EXPECT_EQ(view->postionType(), 2);
    EXPECT_NEAR(view->scale(), 800.0 / 1920.0, 1e-12);
    EXPECT_EQ(view->surfaceFrame(), QRectF(0, 75, 800, 450));
    EXPECT_EQ(view->playerRenderView()->geometry(), QRect(0, 75, 800, 450));
    EXPECT_NEAR(window.controller().scale(), 800.0 / 1920.0, 1e-12);
    view->setScale(0.5);
    EXPECT_DOUBLE_EQ(view->updatePreviewWithPositionType(1), 0.5);
    EXPECT_EQ(view->playerRenderView()->geometry(), QRect(-80, 30, 960, 540));
    view->updatePreviewWithPositionType(9);
    EXPECT_EQ(view->playerRenderView()->geometry().size(), QSize(0, 0));
    // A frame change returns to the fit.
    view->setFrame(QRectF(0, 0, 400, 400));
    EXPECT_EQ(view->postionType(), 2);
    // At 400 wide the fitted height is 225 and y is (400 - 225) / 2 = 87.5, which the whole-pixel
    // widget geometry rounds to 88.
    EXPECT_EQ(view->playerRenderView()->geometry(), QRect(0, 88, 400, 225));
    // A frame with a NaN in it is refused whole: the valid 10 x 10 size is not taken either.
    view->setFrame(QRectF(0, std::nan(""), 10, 10));
    EXPECT_EQ(view->size(), QSize(400, 400));
}

TEST(QVPlayerView, SeekToZeroStoresZeroInTheViewAndAMillisecondInTheSurface)
{
    QVPlayerView* view = QVPlayerView::initWithProject(canvasProject(QSizeF(320, 180)));
    Window window(view);
    EXPECT_EQ(view->currentTime(), 0);
    view->seekToTime(0, 3);
    EXPECT_EQ(view->currentTime(), 0);
    // The surface gets 0.001 in place of 0 while the view goes on reporting the 0 that was asked
    // for, so the two times are not equal here.
    EXPECT_DOUBLE_EQ(view->playerRenderView()->currentTime(), 0.001);
    window.settle();
}

TEST(QVPlayerView, UnreadableFilesHaveNoDuration)
{
    // Fixed noise: some random bytes probe as a raw H.263 stream with a length of its own.
    QByteArray noise(64 * 1024, '\0');
    QRandomGenerator generator(20261216);
    for (char& b : noise) b = static_cast<char>(generator.generate());
    const QString paths[] = {writeFile(QStringLiteral("noise.mp4"), noise), writeFile(QStringLiteral("empty.mp4"), {}),
                             QVTest::makeTempDir() + QStringLiteral("/missing.mp4")};
    for (const QString& path : paths) {
        SCOPED_TRACE(qPrintable(path));
        QVPlayerView* view = QVPlayerView::initWithFilePath(path);
        Window window(view);
        EXPECT_TRUE(QVTest::waitUntil([&] { return view->duration() < 0.01; }, 5000));
        // Playing it ends at once.
        view->play();
        // State 2 is the one pause() also leads to; 1 is playing.
        EXPECT_TRUE(QVTest::waitUntil([&] { return view->playState() == 2; }, 5000));
        window.settle();
    }
}

// numbered.mp4: 4 s of 320 x 240 frame-numbered pictures at 25 fps with a 1 kHz tone.
TEST(QVPlayerView, PlaysAFileWithPictureAndSound)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    QVPlayerView* view = QVPlayerView::initWithFilePath(path);
    Window window(view, QSize(640, 480));
    auto& c = window.controller();
    ASSERT_NEAR(view->duration(), 4.0, 0.1);
    ASSERT_TRUE(QVTest::waitUntil([&] { return !window.picture().isNull(); }, 20000));
    window.settle();
    const QImage first = window.picture();

    // Playing changes the picture and pulls sound; pausing holds both.
    view->play();
    EXPECT_EQ(view->playState(), 1);
    EXPECT_TRUE(QVTest::waitUntil([&] { return difference(window.picture(), first) > 1.0; }, 20000));
    ASSERT_TRUE(c.audioOutput());
    EXPECT_TRUE(QVTest::waitUntil([&] { return c.audioOutput()->framesPulled() > 0; }, 10000));
    view->pause();
    EXPECT_EQ(view->playState(), 2);
    window.settle();
    // Work already under way at the pause may still land, so it is let through before the
    // reference values are taken.
    QVTest::pumpFor(100);
    const QImage held = window.picture();
    const int64_t pulled = c.audioOutput()->framesPulled();
    const int64_t filled = c.framesFilled();
    QVTest::pumpFor(300);
    // Held means the same pixels, so no tolerance is given here, unlike the comparison with the
    // compositor below.
    EXPECT_EQ(difference(window.picture(), held), 0.0);
    EXPECT_EQ(c.audioOutput()->framesPulled(), pulled);
    EXPECT_EQ(c.framesFilled(), filled);

    // A release seek shows the compositor's picture of that time.
    view->seekToTime(2.0, 3);
    window.settle();
    const QImage at2 = compositorPicture(view->project(), QSizeF(320, 240), 2.0);
    const QImage at05 = compositorPicture(view->project(), QSizeF(320, 240), 0.5);
    ASSERT_FALSE(at2.isNull());
    EXPECT_TRUE(QVTest::waitUntil([&] { return difference(window.picture(), at2) < 6.0; }, 10000))
        << difference(window.picture(), at2);
    // The limit of 6.0 alone could be met by a wrong frame that looks much alike, so the shown
    // picture must also be nearer to 2.0 s than to 0.5 s.
    EXPECT_LT(difference(window.picture(), at2), difference(window.picture(), at05));

    // The sound follows the rate: the mix moves rate x the length of the frames pulled.
    auto mix = c.audioProjectRender();
    ASSERT_TRUE(mix);
    const int r = mix->sampleRate();
    for (const double rate : {1.0, 2.0}) {
        SCOPED_TRACE(rate);
        view->setRate(rate);
        view->seekToTime(1.0, 3);
        // The seek has to be finished before the starting values are read, or its jump would count
        // as movement of the mix.
        window.settle();
        const double t0 = mix->currentTime().seconds();
        const int64_t f0 = c.framesFilled();
        EXPECT_NEAR(t0, 1.0, 1e-3);
        view->play();
        EXPECT_TRUE(QVTest::waitUntil([&] { return c.framesFilled() > f0 + 8192; }, 10000));
        view->pause();
        const double moved = mix->currentTime().seconds() - t0;
        // At a sample rate of 48000, for example, 9600 frames last 0.2 s: the mix has to move 0.2
        // s at rate 1 and 0.4 s at rate 2. Both values are read after the pause, when neither
        // moves any more.
        EXPECT_NEAR(moved, rate * double(c.framesFilled() - f0) / r, 1e-4);
    }
    view->setRate(1.0);

    // Rewinding moves the time and the picture back.
    view->seekToTime(3.0, 3);
    window.settle();
    const QImage before = window.picture();
    view->setIsRewind(true);
    std::vector<double> times;
    // The recorder is declared after the window and so is destroyed first. The delegate has to be
    // cleared before that, or the view would keep a dangling pointer.
    struct Recorder : QVPlayerViewDelegate {
        std::vector<double>* times;
        void playerView(QVPlayerView*, double t, bool) override { times->push_back(t); }
    } recorder;
    recorder.times = &times;
    view->setDelegate(&recorder);
    view->play();
    EXPECT_TRUE(QVTest::waitUntil([&] { return view->currentTime() < 2.5; }, 20000));
    view->pause();
    view->setDelegate(nullptr);
    window.settle();
    // With fewer than two reports the loop below would compare nothing and pass.
    ASSERT_GE(times.size(), 2u);
    for (size_t i = 1; i < times.size(); ++i) EXPECT_LT(times[i], times[i - 1]);
    EXPECT_TRUE(QVTest::waitUntil([&] { return difference(window.picture(), before) > 1.0; }, 10000));
}

// Two surfaces at once, a new project while one plays, and one closed mid-play.
TEST(QVPlayerView, TwoSurfacesProjectChangesAndClosingWhilePlaying)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto a = std::make_unique<Window>(QVPlayerView::initWithFilePath(path), QSize(320, 240));
    auto b = std::make_unique<Window>(QVPlayerView::initWithFilePath(path), QSize(320, 240));
    ASSERT_TRUE(QVTest::waitUntil([&] { return !a->picture().isNull() && !b->picture().isNull(); }, 20000));
    a->view->play();
    b->view->play();
    const double startA = a->view->currentTime();
    EXPECT_TRUE(QVTest::waitUntil([&] { return a->view->currentTime() > startA + 0.3; }, 20000));
    a->view->setProject(QVPlayerView::projectWithFilePath(path));
    EXPECT_EQ(a->view->playState(), 1);
    b.reset(); // closed while playing
    // Read after the project change and after the other surface has closed, so the progress that
    // follows belongs to the new project and shows that closing b did not stop a.
    const double now = a->view->currentTime();
    EXPECT_TRUE(QVTest::waitUntil([&] { return a->view->currentTime() > now + 0.2; }, 20000));
    a->view->play(); // toggles to pause
    EXPECT_EQ(a->view->playState(), 2);
    a->settle();
    a.reset();
}

TEST(QVPlayerView, PlayingViewIsFittedWithBlackBars)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    QVPlayerView* view = QVPlayerView::initWithFilePath(path);
    Window window(view, QSize(480, 240));
    ASSERT_TRUE(QVTest::waitUntil([&] { return !window.picture().isNull(); }, 20000));
    view->play();
    const double start = view->currentTime();
    ASSERT_TRUE(QVTest::waitUntil([&] { return view->currentTime() > start + 0.5; }, 20000));
    const QVTest::WidgetGrab grab = QVTest::grabWidget(window.host, QStringLiteral("player"), QStringLiteral("playing"));
    view->pause();
    window.settle();
    ASSERT_TRUE(grab.ok());
    // 4:3 in 2:1: the picture is 320 x 240 in the middle, black bars of 80 on each side.
    EXPECT_EQ(view->playerRenderView()->geometry(), QRect(80, 0, 320, 240));
    for (const QImage* shot : {&grab.at1x, &grab.at2x}) {
        // k turns points of the 480 wide host into pixels of the shot: 1 at 480 wide, 2 at 960. In
        // points, x = 20 lies in the left bar (0 to 79), 460 in the right one (400 to 479) and 240
        // in the picture.
        const int k = shot->width() / 480;
        EXPECT_EQ(QColor(shot->pixel(20 * k, 120 * k)), QColor(Qt::black));
        EXPECT_EQ(QColor(shot->pixel(460 * k, 120 * k)), QColor(Qt::black));
        EXPECT_NE(QColor(shot->pixel(240 * k, 60 * k)), QColor(Qt::black));
    }
}

// A still picture's one-clip project has the picture's size, and the clip fills it: the picture is drawn at its
// own size and aspect (not into one pixel of a square canvas). A PNG, a JPEG turned by its EXIF orientation.
TEST(QVPlayerView, PicturesShowAtTheirOwnSizeAndAspect)
{
    QV_REQUIRE_FIXTURE(png, "picture.png"); // 320 x 240
    const QString dir = QVTest::makeTempDir();
    QImage tall(180, 300, QImage::Format_RGB32);
    // A solid colour comes through the lossy JPEG nearly unchanged, and its channels sum to 300,
    // far above the 60 asked for below.
    tall.fill(QColor(220, 40, 40));
    const QString jpeg = dir + QStringLiteral("/tall.jpg");
    ASSERT_TRUE(tall.save(jpeg, "JPEG", 95));
    struct Case {
        QString path;
        QSizeF size;
    };
    for (const Case& c : {Case{png, QSizeF(320, 240)}, Case{jpeg, QSizeF(180, 300)}}) {
        SCOPED_TRACE(qPrintable(c.path));
        auto project = QVPlayerView::projectWithFilePath(c.path);
        ASSERT_TRUE(project);
        EXPECT_EQ(project->videoSize(), c.size);
        ASSERT_EQ(project->assetClips().size(), 1);
        EXPECT_EQ(project->assetClips().first()->baseFrame(), QRectF(QPointF(0, 0), c.size));
        // The compositor draws the picture over the whole canvas: its middle is the picture's, not black.
        const QImage picture = compositorPicture(project, c.size, 0.5);
        ASSERT_FALSE(picture.isNull());
        const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 2);
        EXPECT_GT(middle.red() + middle.green() + middle.blue(), 60);
    }
}
