/*
 * Drives the preview view and its handle layer with real mouse events and seeks, then checks clip
 * data, delegate reports, placement and pictures. A test builds a project with the helpers: tracks
 * first, then clips, then a track reset that also publishes the snapshot, and only then is the
 * project given to a view. Pointer positions are worked out in y-up points and flipped just before
 * they are sent. Rendering runs asynchronously, so checks on pictures, key frames and teardown
 * first wait, with a time limit, for the work to finish.
 */
#include "app/player/QVPlayerPreviewView.h"

#include <cmath>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "Core/player/QVPlayerRenderController.h"
#include "QVTestSupport.h"
#include "WidgetGrab.h"
#include "app/player/QVAssetHandleView.h"
#include "app/player/QVMosaicHandleView.h"
#include "app/player/QVStickerHandleView.h"
#include "app/player/QVTextHandleView.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/theme/DarkTheme.h"
#include "filters/QVMosaicFilter.h"
#include "model/KeyValuesModel.h"
#include "model/QVAnimation.h"
#include "model/QVAudioSource.h"
#include "model/QVImageSource.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVProject.h"
#include "model/QVProjectBackground.h"
#include "model/QVProjectManager.h"
#include "model/QVTextSource.h"
#include "model/QVTransformParameter.h"
#include "model/QVVideoSource.h"
#include "render/QVProjectRender.h"
#include "render/QVRenderFrame.h"
#include "render/QVRenderThrottle.h"

namespace {

// The explicit empty lists matter: addTrack numbers a track by the count already there, so the
// first track added gets index 0 and clips can name their track by a plain number.
std::shared_ptr<QVProject> previewProject(QSizeF size, double duration = 6)
{
    auto p = QVProject::create();
    p->setVideoSize(size);
    auto bg = QVProjectBackground::create();
    bg->setBackgroundType(0);
    bg->setColor(QColor(0x20, 0x30, 0x40));
    p->setProjectBackground(bg);
    p->setTracks({});
    p->setAssetClips({});
    p->setDuration(duration);
    return p;
}

// The index is the list size before the append, so it matches the track's position. The list is
// edited as a local copy, and the project sees the new track only through setTracks.
std::shared_ptr<QVTrackItem> addTrack(QVProject& p, qint64 type = QVTrackItem::kTrackTypeVideo, bool visible = true)
{
    auto track = QVTrackItem::create();
    track->setTrackIndex(p.tracks().size());
    track->setTrackType(type);
    track->setVisible(visible);
    track->setProject(p.shared_from_this());
    auto tracks = p.tracks();
    tracks.append(track);
    p.setTracks(tracks);
    return track;
}

// Places a clip on a track without the overlap rules (so two clips of one track may overlap).
template <class T>
std::shared_ptr<T> addClip(QVProject& p, qint64 track, double start, double duration, QRectF frame,
                           qint32 subType = 0)
{
    auto clip = QVSource::create<T>();
    clip->setProject(p.shared_from_this());
    clip->setTrackIndex(track);
    clip->setStartTime(start);
    clip->setDuration(duration);
    clip->setSubType(subType);
    clip->setBaseFrame(frame);
    // Most of these clips have no media behind them. The flag has to be set by hand, because a
    // clip whose file is marked as absent gets no handle view.
    clip->setIsFileExist(true);
    // Filters are sorted out first, so isClipSource decides only between the clip list and the
    // annotations.
    if (clip->sourceType() == QVSource::kSourceTypeFilter) {
        auto list = p.filterSources();
        // This branch is compiled for every T, also for those that are not filters, so the pointer
        // goes up to QVSource and down again by a dynamic cast instead of being converted
        // directly.
        list.append(std::dynamic_pointer_cast<QVFilterSource>(std::shared_ptr<QVSource>(clip)));
        p.setFilterSources(list);
    } else if (clip->isClipSource()) {
        auto list = p.assetClips();
        list.append(clip);
        p.setAssetClips(list);
    } else {
        auto list = p.annotations();
        list.append(clip);
        p.setAnnotations(list);
    }
    return clip;
}

// Call this after the last clip is in place: addClip changes only the project's lists. The
// snapshot is published last, so it follows the refreshed tracks.
void resetTracks(QVProject& p)
{
    for (const auto& t : p.tracks()) t->resetSources();
    p.publishSnapshot();
}

// Gives the mean absolute difference per colour channel, from 0 for equal pictures to 255. Both
// are first reduced to 32 x 24, which makes different sizes comparable and evens out fine
// resampling noise. The sum runs over 32 * 24 * 3 = 2304 values, so pictures that differ by 12 in
// every channel give 12.
double previewDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.scaled(32, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    const QImage y = b.scaled(32, 24, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int j = 0; j < 24; ++j)
        for (int i = 0; i < 32; ++i) {
            const QRgb p = x.pixel(i, j), q = y.pixel(i, j);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (32 * 24 * 3);
}

// The compositor's own picture of the project at a time.
QImage previewPicture(const std::shared_ptr<QVProject>& project, QSizeF size, double time)
{
    auto render = QVProjectRender::renderForProject(project, nullptr);
    auto seconds = std::make_shared<std::atomic<double>>(0);
    // The throttle reads a made-up clock that moves on a whole second at each reading (1.0, 2.0,
    // 3.0), so attempts made in quick succession look at least a second apart.
    render->setThrottle(std::make_shared<QVRenderThrottle>([seconds] { return seconds->fetch_add(1.0) + 1.0; }));
    render->setRenderSize(size);
    // The picture and the flag are shared with the callback by value, so a callback that arrives
    // after a wait has timed out still writes to live storage.
    auto image = std::make_shared<QImage>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // A frame may arrive without a picture, which ends the attempt but not the loop. After 20
    // fruitless attempts the result is a null image, which the caller has to check.
    for (int attempt = 0; attempt < 20 && image->isNull(); ++attempt) {
        done->store(false);
        render->renderForTime(time, [image, done](const QVRenderFrame& frame) {
            // The picture is stored before the flag is raised, because the waiting side reads the
            // picture as soon as it sees the flag.
            if (frame.hasPicture() && frame.node && frame.texture) *image = frame.node->imageWithTexture(frame.texture);
            done->store(true);
        });
        EXPECT_TRUE(QVTest::waitUntil([&] { return done->load(); }, 10000));
    }
    return *image;
}

// The reports a host relays.
struct Recorder : QVPlayerPreviewViewDelegate {
    struct Entry {
        char kind; // s select, m move, c scale, r rotate, x crop
        qint64 state;
        // Only a selection report can come without a list; the other kinds always record true.
        bool hasList;
    };
    std::vector<Entry> entries;
    int ticks = 0;

    void playerPreviewViewPlayAtTime(QVPlayerPreviewView*, double, bool) override { ++ticks; }
    void playerPreviewViewDidSelectSources(QVPlayerPreviewView*, const QVSourceList* l, qint64 s) override
    {
        // Only the presence of the list is recorded, so no entry holds a pointer that could
        // outlive the call.
        entries.push_back({'s', s, l != nullptr});
    }
    void playerPreviewViewMoveSource(QVPlayerPreviewView*, const std::shared_ptr<QVSource>&, const QVSourceList&,
                                     const std::shared_ptr<QVSource>&, qint64 s) override
    {
        entries.push_back({'m', s, true});
    }
    void playerPreviewViewScaleSource(QVPlayerPreviewView*, const std::shared_ptr<QVSource>&,
                                      const std::shared_ptr<QVSource>&, qint64 s) override
    {
        entries.push_back({'c', s, true});
    }
    void playerPreviewViewRotateSource(QVPlayerPreviewView*, const std::shared_ptr<QVSource>&,
                                       const std::shared_ptr<QVSource>&, qint64 s) override
    {
        entries.push_back({'r', s, true});
    }
    // Keeps the order of arrival, so front() is the state that opened a gesture and back() the one
    // that closed it: 1 and 3 in the tests here.
    std::vector<qint64> states(char kind) const
    {
        std::vector<qint64> out;
        for (const auto& e : entries)
            if (e.kind == kind) out.push_back(e.state);
        return out;
    }
};

// A top-level host of a size; closing it frees the surface's controller.
struct Host {
    QVPlayerPreviewView* view;
    explicit Host(QSize size, QVPlayerRenderController::Options options = {})
        : view(new QVPlayerPreviewView(nullptr, std::move(options)))
    {
        view->setFrame(QRectF(0, 0, size.width(), size.height()));
    }
    ~Host()
    {
        // The weak pointer has to be taken while the view still exists. Jobs in flight may hold
        // the controller a little longer than the view, so its end is awaited rather than expected
        // at once.
        std::weak_ptr<QVPlayerRenderController> weak = view->playerView()->controller();
        delete view;
        EXPECT_TRUE(QVTest::waitUntil([&] { return weak.expired(); }, 20000));
    }
    void show()
    {
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view));
    }
    QVPlayerHandleView& layer() { return *view->handleView(); }
    // A widget has a window handle only once its native window exists, so show() must come before
    // click() or drag().
    QWindow* window() { return view->windowHandle(); }
    // Mouse events count y from the top, the handles from the bottom. Rounding to whole pixels can
    // shift a point by half a pixel, which is one project unit at scale 0.5; the tolerances of the
    // drag checks allow for it.
    QPoint qt(const QPointF& yUp) { return YUpGeometry::flipPoint(yUp, view->height()).toPoint(); }
    // The centre of a handle's body between its centre and its lower-left corner, in the host's y-up points.
    QPointF body(QVSourceView& v)
    {
        // The content frame is in the view's own coordinates, so the point must pass through
        // mapToLayer before it can be used for the mouse.
        const QRectF c = v.model().contentFrame();
        return v.model().mapToLayer(QPointF(c.x() + c.width() * 0.25, c.y() + c.height() * 0.25));
    }
    void click(const QPointF& at)
    {
        QTest::mousePress(window(), Qt::LeftButton, {}, qt(at));
        QTest::mouseRelease(window(), Qt::LeftButton, {}, qt(at));
    }
    // A drag in steps; with `paced`, each step waits until the compositor has run the previous step's update.
    void drag(const QPointF& from, const QPointF& by, int steps, bool paced = false)
    {
        QTest::mousePress(window(), Qt::LeftButton, {}, qt(from));
        // Counting from 1 avoids a first move of zero length, and the last step lands on the
        // release point. A drag by (60, 0) in 6 steps moves to 10, 20 and so on up to 60.
        for (int i = 1; i <= steps; ++i) {
            QTest::mouseEvent(QTest::MouseMove, window(), Qt::NoButton, {}, qt(from + by * (double(i) / steps)));
            if (paced) idle();
        }
        QTest::mouseRelease(window(), Qt::LeftButton, {}, qt(from + by));
    }
    void idle()
    {
        // The local pointer keeps the compositor alive during the wait. A controller without one
        // counts as idle.
        const auto render = view->playerView()->controller()->projectRender();
        EXPECT_TRUE(QVTest::waitUntil([&] { return !render || !render->isProcessing(); }, 20000));
    }
    // No frame job runs and the compositor is idle. (A request refused as busy waits in the surface's pending
    // slot for the next displayed frame, which an update does not bring, so the slot is not waited for.)
    void settle()
    {
        // The frame job is waited for first, so that whatever it hands to the compositor is still
        // covered by idle().
        auto& c = *view->playerView()->controller();
        EXPECT_TRUE(QVTest::waitUntil([&] { return !c.tickJobRunning(); }, 20000));
        idle();
    }
};

template <class T>
int countOf(const QList<QVSourceView*>& views)
{
    int n = 0;
    for (QVSourceView* v : views) n += dynamic_cast<T*>(v) != nullptr;
    return n;
}

} // namespace

TEST(QVPlayerPreviewView, InitPlacementAndTheFittedPicture)
{
    auto project = previewProject(QSizeF(1280, 720));
    Host host(QSize(320, 240));
    EXPECT_DOUBLE_EQ(host.view->scale(), 0.5);
    EXPECT_EQ(host.view->postionType(), 0);
    host.view->setProject(project);
    host.view->setFrame(QRectF(0, 0, 320, 240));
    // Type 0: half scale, centred (larger than the host).
    EXPECT_EQ(host.layer().previewRect(), QRectF(-160, -60, 640, 360));
    // The fit takes the smaller ratio: min(320 / 1280, 240 / 720) = 0.25. That makes the picture
    // 320 x 180 and leaves (240 - 180) / 2 = 30 points below and above. The layer keeps the whole
    // host, since handles may reach outside the picture.
    EXPECT_DOUBLE_EQ(host.view->updatePreviewWithPositionType(2), 0.25);
    EXPECT_EQ(host.view->playerView()->geometry(), QRect(0, 30, 320, 180));
    EXPECT_EQ(host.layer().previewRect(), QRectF(0, 30, 320, 180));
    EXPECT_EQ(host.layer().geometry(), QRect(0, 0, 320, 240));
    EXPECT_DOUBLE_EQ(host.layer().scale(), 0.25);
    // A new frame keeps the picture fitted.
    host.view->setFrame(QRectF(0, 0, 640, 240));
    // Now the height limits the fit: 240 / 720 = 1/3 gives a width of 426.67 and a left edge of
    // (640 - 426.67) / 2 = 106.67, rounded to 427 and 107.
    EXPECT_EQ(host.view->playerView()->geometry(), QRect(107, 0, 427, 240));
    EXPECT_EQ(host.layer().geometry(), QRect(0, 0, 640, 240));
    // Type 7 shrinks the surface to nothing, so type 2 is set again before a picture is asked for.
    host.view->updatePreviewWithPositionType(7);
    EXPECT_EQ(host.view->playerView()->geometry().size(), QSize(0, 0));
    // The first picture comes within a bounded wait.
    host.view->updatePreviewWithPositionType(2);
    host.show();
    host.view->seekToTime(0.2, 3);
    EXPECT_TRUE(QVTest::waitUntil([&] { return !host.view->screenImage().isNull(); }, 20000));
    host.settle();
}

// Checks which clips get a handle view at a given time, and of which class, then how views are
// reused and how insets, mode and time reach them.
TEST(QVPlayerPreviewView, HandleClassesFollowClipTypesTracksAndTime)
{
    auto p = previewProject(QSizeF(1280, 720), 10);
    const QRectF frame(100, 100, 400, 200);
    addTrack(*p);
    addTrack(*p);
    addTrack(*p, QVTrackItem::kTrackTypeVideo, false);
    addTrack(*p, QVTrackItem::kTrackTypeAudio);
    // The two videos overlap on track 0: this one covers 2 to 5 seconds, the next 4 to 6. The
    // third spans the whole time but is marked as having no file, so it must never show.
    auto video = addClip<QVVideoSource>(*p, 0, 2, 3, frame);
    auto overlap = addClip<QVVideoSource>(*p, 0, 4, 2, frame);
    auto missing = addClip<QVVideoSource>(*p, 0, 0, 10, frame);
    missing->setIsFileExist(false);
    addClip<QVAudioSource>(*p, 0, 0, 10, frame);
    // Three images differ only in sub type. At 1.0 no video with a file is on screen, so the
    // single asset handle and the single sticker handle counted there come from these.
    addClip<QVImageSource>(*p, 1, 0, 10, frame, 1);
    addClip<QVImageSource>(*p, 1, 0, 10, frame, 2);
    addClip<QVImageSource>(*p, 1, 0, 10, frame, 3);
    auto text = addClip<QVTextSource>(*p, 1, 0, 10, QRectF(100, 100, 400, 100));
    auto turning = addClip<QVTextSource>(*p, 1, 0, 10, QRectF(100, 100, 400, 100));
    turning->animation()->setAnimationType(2);
    turning->animation()->setAnimationTypeCycleType(2);
    auto mosaic = addClip<QVMosaicFilter>(*p, 1, 0, 10, frame, 8);
    addClip<QVVideoSource>(*p, 2, 0, 10, frame); // hidden track
    addClip<QVVideoSource>(*p, 3, 0, 10, frame); // audio track
    resetTracks(*p);

    Host host(QSize(640, 360));
    host.view->setProject(p);
    host.view->updatePreviewWithPositionType(2);
    QVPlayerHandleView& layer = host.layer();
    // A clip is shown from its start up to, but not including, its end. At 2.0 the first video
    // joins the image (2 assets), at 4.5 both videos are there (3), at 5.0 the first is gone (2),
    // and at 6.0 only the image is left (1).
    struct Case {
        double time;
        int assets, stickers, texts, mosaics;
    } cases[] = {{1.0, 1, 1, 2, 1}, {2.0, 2, 1, 2, 1}, {4.5, 3, 1, 2, 1}, {4.99, 3, 1, 2, 1}, {5.0, 2, 1, 2, 1},
                 {6.0, 1, 1, 2, 1}};
    for (const auto& c : cases) {
        layer.seekToTime(c.time, 2);
        const auto& shown = layer.visibleSourceViewArray();
        EXPECT_EQ(countOf<QVAssetHandleView>(shown), c.assets) << c.time;
        EXPECT_EQ(countOf<QVStickerHandleView>(shown), c.stickers) << c.time;
        EXPECT_EQ(countOf<QVTextHandleView>(shown), c.texts) << c.time;
        EXPECT_EQ(countOf<QVMosaicHandleView>(shown), c.mosaics) << c.time;
        // The four counts must add up to the whole list, which catches a view of some other class
        // as well as one that counts under two classes.
        EXPECT_EQ(shown.size(), c.assets + c.stickers + c.texts + c.mosaics);
        EXPECT_EQ(layer.visibleViewForSource(video.get()) != nullptr, c.time >= 2.0 && c.time < 5.0) << c.time;
        EXPECT_EQ(layer.visibleViewForSource(overlap.get()) != nullptr, c.time >= 4.0 && c.time < 6.0) << c.time;
        EXPECT_EQ(layer.visibleViewForSource(missing.get()), nullptr);
    }
    // A clip that comes back takes its cached view again; views off screen do not watch the mouse.
    const qsizetype cached = layer.cacheSourceViewArray().size();
    layer.seekToTime(3.0, 2);
    EXPECT_EQ(layer.cacheSourceViewArray().size(), cached);
    for (QVSourceView* v : layer.cacheSourceViewArray())
        EXPECT_EQ(v->hasMonitor(), layer.visibleSourceViewArray().contains(v));
    // The turning text's frame grows to a square around it: the insets come from the scale in force when
    // its clip was set (1 before the layer hands its own), (400 - 100) / 2 above and below; the plain text
    // keeps its insets.
    QVSourceView* turningView = layer.visibleViewForSource(turning.get());
    EXPECT_EQ(turningView->model().contentEdgeInsets(), (QVEdgeInsets{150, 10, 150, 10}));
    turningView->updateSource(); // again at the layer's scale 0.5: 200 x 50 points
    // (200 - 50) / 2 = 75 on the long sides; the 10 at the other two does not scale.
    EXPECT_EQ(turningView->model().contentEdgeInsets(), (QVEdgeInsets{75, 10, 75, 10}));
    EXPECT_EQ(layer.visibleViewForSource(text.get())->model().contentEdgeInsets(), (QVEdgeInsets{20, 10, 10, 10}));
    // A mode reaches views off screen too.
    layer.setEditHandleModelState(2);
    for (QVSourceView* v : layer.cacheSourceViewArray()) EXPECT_EQ(v->handleModelState(), 2);
    // The mosaic handle offers no rotation and stays where it is while time moves.
    QVSourceView* m = layer.visibleViewForSource(mosaic.get());
    EXPECT_EQ(m->model().availableOperateType(), QVSourceViewModel::kNoRotateMask);
    const double mosaicTime = m->currentTime();
    layer.seekToTime(4.0, 2);
    // Compared exactly, because the mosaic view's time must not be written at all, while the text
    // view's time follows the seek.
    EXPECT_EQ(m->currentTime(), mosaicTime);
    EXPECT_EQ(layer.visibleViewForSource(text.get())->currentTime(), 4.0);
}

// Runs the layer without a host or a mouse: in mode 2, giving it project, scale and picture
// rectangle is enough to write the mosaic's own rectangle.
TEST(QVPlayerPreviewView, MosaicHandleWritesTheMosaicRectangle)
{
    auto p = previewProject(QSizeF(1920, 1080));
    addTrack(*p);
    // At the anchor (0.5, 0.5) the clip's frame is (480, 270, 960, 540).
    auto mosaic = addClip<QVMosaicFilter>(*p, 0, 0, 6, QRectF(480.5, 270.5, 960, 540), 8);
    mosaic->transformParameter()->setAnchorPoint(QPointF(0.5, 0.5));
    resetTracks(*p);
    QVPlayerHandleView layer;
    layer.setFrame(QRectF(0, 0, 960, 540));
    layer.setProject(p);
    layer.setEditHandleModelState(2);
    layer.setScale(0.5);
    layer.setPreviewRect(QRectF(0, 0, 960, 540));
    // The mosaic stores fractions of the video size: 480 / 1920 = 0.25, 270 / 1080 = 0.25, 960 /
    // 1920 = 0.5 and 540 / 1080 = 0.5.
    EXPECT_FLOAT_EQ(mosaic->startX(), 0.25f);
    EXPECT_FLOAT_EQ(mosaic->startY(), 0.25f);
    EXPECT_FLOAT_EQ(mosaic->width(), 0.5f);
    EXPECT_FLOAT_EQ(mosaic->height(), 0.5f);
}

// Moves, scales and turns one clip in sequence. The save counter runs on through the whole test,
// so each later count includes the earlier gestures, and the clip is put back between stages.
TEST(QVPlayerPreviewView, EditModeDragsWriteTheClipAndTheSurfaceShowsIt)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto p = previewProject(QSizeF(1280, 720), 4);
    addTrack(*p);
    auto clip = std::dynamic_pointer_cast<QVVideoSource>(QVSource::sourceWithFilePath(path));
    ASSERT_TRUE(clip);
    clip->setProject(p);
    clip->setTrackIndex(0);
    clip->setStartTime(0);
    clip->setDuration(4);
    clip->setBaseFrame(QRectF(320, 180, 640, 360));
    p->setAssetClips({clip});
    resetTracks(*p);

    Recorder recorder;
    Host host(QSize(640, 360));
    host.view->setDelegate(&recorder);
    host.view->setProject(p);
    host.view->setEditHandleModelState(2);
    host.view->updatePreviewWithPositionType(2); // scale 0.5
    host.show();
    host.view->seekToTime(1.0, 3);
    ASSERT_TRUE(QVTest::waitUntil([&] { return !host.view->screenImage().isNull(); }, 20000));
    host.settle();
    // The view is looked up once and used to the end. The clip covers 0 to 4 seconds, so it stays
    // on screen through the seeks to 1.0 and 2.0.
    QVSourceView* v = host.layer().visibleViewForSource(clip.get());
    ASSERT_TRUE(v);
    int saves = 0;
    // The saver belongs to this view's model, so it can be replaced only after the view exists. It
    // counts saves without writing the project.
    v->model().setProjectSaver([&](QVProject&) { ++saves; });

    host.click(host.body(*v));
    EXPECT_TRUE(v->selected());
    ASSERT_EQ(host.layer().multiSelectSourceArray().size(), 1);
    EXPECT_EQ(recorder.states('s'), (std::vector<qint64>{1, 3}));

    const QImage before = host.view->screenImage();
    // Paced: a compositor update that overtakes an earlier one still in flight can leave the earlier picture
    // on screen, which is the compositor's affair, not the handles'.
    host.drag(host.body(*v), QPointF(60, 0), 6, true); // 120 project units
    // 60 points at scale 0.5 are 120 project units, so x goes from 320 to 440. A clip without
    // position key frames takes the move in its base frame, and the move must not create any.
    EXPECT_NEAR(clip->baseFrame().x(), 440, 1.0);
    EXPECT_NEAR(clip->baseFrame().y(), 180, 1.0);
    EXPECT_TRUE(clip->keyFramesParameter()->positionArray().isEmpty());
    const auto moves = recorder.states('m');
    // At least one report has to come between the opening and the closing one.
    ASSERT_GE(moves.size(), 3u);
    EXPECT_EQ(moves.front(), 1);
    EXPECT_EQ(moves.back(), 3);
    // The whole drag saves once, not once per step.
    EXPECT_EQ(saves, 1);
    // After the release the surface shows the clip in its new place. (Under AddressSanitizer on a loaded machine
    // a picture may outlast its decode bound, and the display then keeps the older picture by design: there the
    // placement is checked through the clip alone.)
    const QImage expected = previewPicture(p, QSizeF(1280, 720), 1.0);
    ASSERT_FALSE(expected.isNull());
    // This comes before the wait below for a reason: the old picture must be further than 6 from
    // the expected one, or the wait could be met by a surface that never changed.
    EXPECT_GT(previewDifference(before, expected), 6.0);
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_TRUE(QVTest::waitUntil([&] {
        host.settle();
        return previewDifference(host.view->screenImage(), expected) < 6.0;
    }, 20000)) << previewDifference(host.view->screenImage(), expected);
#endif

    // With position key frames the move makes a key frame at the clip time.
    KeyValuesModel::setKeyFrameParameterWithValue(QPointF(440, 180), clip.get(), QVKeyFrameType::kPosition, 0, true);
    host.view->seekToTime(2.0, 3);
    host.settle();
    host.drag(host.body(*v), QPointF(-20, 10), 4);
    const auto positions = clip->keyFramesParameter()->positionArray();
    ASSERT_EQ(positions.size(), 2);
    EXPECT_NEAR(positions[1]->time(), 2.0, 1e-9);
    // (-20, 10) points are (-40, 20) project units, added to the first key frame's (440, 180).
    // That first key frame is the other of the two.
    EXPECT_NEAR(positions[1]->valuePoint().x(), 400, 1.0);
    EXPECT_NEAR(positions[1]->valuePoint().y(), 200, 1.0);
    EXPECT_EQ(saves, 2);
    host.settle();
    // Drops both key frames, so that the later stages work on a clip placed without them.
    clip->keyFramesParameter()->clearKeyFrames();
    host.view->seekToTime(1.0, 3);

    // A corner dragged far inwards stops the height at 50 x 0.5 project units; a scale saves twice.
    const QPointF corner = v->model().mapToLayer(v->model().handleFrame(QVSourceHandle::rt).center());
    host.drag(corner, QPointF(-150, -80), 5);
    // The stored value is a factor, so it is multiplied by the base size: 25 / 360 is about 0.069
    // for the height and 40 / 640 = 0.0625 for the width. The factors differ because the limit
    // holds the height alone.
    EXPECT_NEAR(clip->transformParameter()->scalePoint().y() * 360, 25, 1e-6);
    EXPECT_NEAR(clip->transformParameter()->scalePoint().x() * 640, 40, 3);
    EXPECT_EQ(recorder.states('c').back(), 3);
    EXPECT_EQ(saves, 4);
    // Scale and base frame are both restored, so the turn starts from the clip's first placement.
    clip->transformParameter()->setScalePoint(QPointF(1, 1));
    clip->setBaseFrame(QRectF(320, 180, 640, 360));
    host.view->seekToTime(1.0, 3);

    // A turn of 30 degrees counter-clockwise about the clip's centre stores 330.
    const QPointF pivot = v->model().mapToLayer(v->model().handleFrame(QVSourceHandle::rotate).center());
    const QPointF centre = v->model().mapToLayer(
        QPointF(v->model().contentFrame().center().x(), v->model().contentFrame().center().y()));
    QTest::mousePress(host.window(), Qt::LeftButton, {}, host.qt(pivot));
    // The pointer runs along a circle of 120 points around the clip's centre, at 5, 10 and so on
    // up to 30 degrees. With y pointing up, growing angles go counter-clockwise.
    for (int degrees = 5; degrees <= 30; degrees += 5) {
        const double a = degrees * 3.141592653589793 / 180;
        QTest::mouseEvent(QTest::MouseMove, host.window(), Qt::NoButton, {},
                          host.qt(centre + QPointF(120 * std::cos(a), 120 * std::sin(a))));
    }
    const double end = 30 * 3.141592653589793 / 180;
    QTest::mouseRelease(host.window(), Qt::LeftButton, {},
                        host.qt(centre + QPointF(120 * std::cos(end), 120 * std::sin(end))));
    // The stored angle grows clockwise, so 30 degrees the other way becomes 360 - 30 = 330. A
    // rounded pixel at a radius of 120 shifts the angle by about a third of a degree, well within
    // the tolerance.
    EXPECT_NEAR(clip->transformParameter()->rotate(), 330, 1.0);
    EXPECT_EQ(recorder.states('r').front(), 1);
    EXPECT_EQ(recorder.states('r').back(), 3);
    EXPECT_EQ(saves, 5);
    host.settle();
}

// With handle mode 0 the view may seek and take clicks, but neither the clip, the mosaic nor the
// saved document may change. The project comes from the manager because its file on disk is part
// of the check.
TEST(QVPlayerPreviewView, ShowOnlyHoverPreviewLeavesTheTasksProjectUntouched)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    auto p = QVProjectManager::defaultManager()->createProjectWithName(QStringLiteral("hover"));
    ASSERT_TRUE(p);
    p->setVideoSize(QSizeF(640, 480));
    p->addTrack();
    auto clip = QVSource::sourceWithFilePath(path);
    ASSERT_TRUE(clip);
    p->addSource(clip, 0, 0, 3, nullptr);
    clip->setBaseFrame(clip->fetchBaseFrame());
    clip->transformParameter()->setAnchorPoint(QPointF(0, 0));
    auto mosaic = addClip<QVMosaicFilter>(*p, 0, 0, 4, QRectF(100, 100, 200, 100), 8);
    resetTracks(*p);
    // The event loop runs for a moment after the save, so that the document is read once deferred
    // work is done.
    p->save();
    QVTest::pumpFor(50);
    const QString document = p->projectPath() + QLatin1Char('/') + QVProject::kDocumentName;
    // A file that cannot be opened reads as empty, so the first read is checked for content;
    // otherwise two failed reads would compare as equal.
    auto read = [&] {
        QFile f(document);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray before = read();
    ASSERT_FALSE(before.isEmpty());
    // Taken before any handle exists, since in mode 2 merely placing a mosaic handle rewrites this
    // value.
    const float mosaicX = mosaic->startX();

    {
        Recorder recorder;
        auto* host = new QVPlayerPreviewView;
        host->setDelegate(&recorder);
        host->setFrame(QRectF(0, 0, 480, 240)); // the picture at (80, 0, 320, 240)
        host->setProject(p);
        host->setEditHandleModelState(0);
        host->updatePreviewWithPositionType(2);
        host->seekToTime(0.2, 3);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host));
        // The last seek leaves the view at half the duration, where the clip must be on screen for
        // the lookup that follows.
        for (int i = 1; i <= 5; ++i) host->seekToTime(i * 0.1 * p->duration(), 2);
        QVSourceView* v = host->handleView()->visibleViewForSource(clip.get());
        ASSERT_TRUE(v);
        QWindow* w = host->windowHandle();
        const auto qt = [&](const QPointF& yUp) { return YUpGeometry::flipPoint(yUp, host->height()).toPoint(); };
        const QRectF c = v->model().contentFrame();
        const QPointF body = v->model().mapToLayer(c.center() + QPointF(c.width() / 4, c.height() / 4));
        QTest::mousePress(w, Qt::LeftButton, {}, qt(body));
        QTest::mouseEvent(QTest::MouseMove, w, Qt::NoButton, {}, qt(body + QPointF(30, 10)));
        QTest::mouseRelease(w, Qt::LeftButton, {}, qt(body + QPointF(30, 10)));
        // A click on a handle selects and reports nothing.
        EXPECT_TRUE(recorder.entries.empty());
        EXPECT_FALSE(v->selected());
        EXPECT_TRUE(host->handleView()->multiSelectSourceArray().isEmpty());
        // A click on the empty layer reports no list with state 3.
        QTest::mousePress(w, Qt::LeftButton, {}, QPoint(2, 2));
        QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(2, 2));
        // Exactly one entry also confirms that the press, move and release before it added
        // nothing.
        ASSERT_EQ(recorder.entries.size(), 1u);
        EXPECT_EQ(recorder.entries[0].kind, 's');
        EXPECT_EQ(recorder.entries[0].state, 3);
        EXPECT_FALSE(recorder.entries[0].hasList);
        std::weak_ptr<QVPlayerRenderController> weak = host->playerView()->controller();
        delete host;
        EXPECT_TRUE(QVTest::waitUntil([&] { return weak.expired(); }, 20000));
    }
    // Gives a delayed save the chance to run before the document is compared byte for byte.
    QVTest::pumpFor(100);
    EXPECT_EQ(clip->transformParameter()->anchorPoint(), QPointF(0, 0));
    EXPECT_EQ(mosaic->startX(), mosaicX);
    EXPECT_EQ(read(), before);
}

// Creates and drops 51 hosts and checks that controllers, audio outputs, open files and threads
// all go away with them.
TEST(QVPlayerPreviewView, MakingAndDroppingHostsLeavesNothingBehind)
{
    const auto count = [](const char* dir) { return QDir(QString::fromLatin1(dir)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(); };
    auto p = previewProject(QSizeF(640, 360));
    // Makes and drops a host as a conversion row does; the parts it leaves to finish (deferred blocks, jobs)
    // are waited for by the caller.
    std::vector<std::weak_ptr<QVPlayerRenderController>> controllers;
    // Weak pointers, so that the lists themselves keep nothing alive.
    std::vector<std::weak_ptr<QVAudioOutput>> outputs;
    const auto once = [&] {
        auto* host = new QVPlayerPreviewView;
        host->setFrame(QRectF(0, 0, 160, 90));
        host->setProject(p);
        host->setEditHandleModelState(0);
        host->updatePreviewWithPositionType(2);
        host->seekToTime(0.2, 3);
        host->seekToTime(1.0, 2);
        controllers.push_back(host->playerView()->controller());
        outputs.push_back(host->playerView()->controller()->audioOutput());
        delete host;
    };
    // The lists are never emptied, so each call covers every host made so far, including the
    // first.
    const auto allGone = [&] {
        for (const auto& c : controllers)
            if (!c.expired()) return false;
        for (const auto& o : outputs)
            if (!o.expired()) return false;
        return true;
    };
    // One host is made and dropped before the baseline is taken, so things that are set up once
    // and then stay are already part of it.
    once();
    ASSERT_TRUE(QVTest::waitUntil(allGone, 20000));
    QVTest::pumpFor(200);
    const qsizetype files = count("/proc/self/fd");
    const qsizetype threads = count("/proc/self/task");
    for (int i = 0; i < 50; ++i) once();
    EXPECT_TRUE(QVTest::waitUntil(allGone, 30000));
    // Descriptors and threads may end a little after their owners, so the counts are polled. Fewer
    // than the baseline is fine too, since only growth would mean something was left behind.
    EXPECT_TRUE(QVTest::waitUntil([&] { return count("/proc/self/fd") <= files; }, 20000))
        << count("/proc/self/fd") << " open files, " << files << " before";
    EXPECT_TRUE(QVTest::waitUntil([&] { return count("/proc/self/task") <= threads; }, 20000))
        << count("/proc/self/task") << " threads, " << threads << " before";
}

TEST(QVPlayerPreviewView, SelectedHandleOverAPlayingPictureGrab)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    // The theme is installed on the application itself, not only on this host.
    DarkTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()));
    auto p = previewProject(QSizeF(1280, 720), 4);
    addTrack(*p);
    auto clip = QVSource::sourceWithFilePath(path);
    ASSERT_TRUE(clip);
    clip->setProject(p);
    clip->setTrackIndex(0);
    clip->setDuration(4);
    clip->setBaseFrame(QRectF(240, 120, 640, 480));
    p->setAssetClips({clip});
    resetTracks(*p);

    Host host(QSize(640, 360));
    QPalette palette = host.view->palette();
    // The host fills its own background in the theme's colour, so the area beside the picture is
    // painted in the grab.
    palette.setColor(QPalette::Window, DarkTheme::kWindowBackground.color());
    host.view->setPalette(palette);
    host.view->setAutoFillBackground(true);
    host.view->setProject(p);
    host.view->setEditHandleModelState(2);
    host.view->updatePreviewWithPositionType(2);
    host.show();
    host.view->seekToTime(0.5, 3);
    ASSERT_TRUE(QVTest::waitUntil([&] { return !host.view->screenImage().isNull(); }, 20000));
    host.view->selectSources({clip});
    host.view->play();
    const double start = host.view->currentTime();
    // A clock that has advanced by 0.3 seconds shows that playback really ran.
    ASSERT_TRUE(QVTest::waitUntil([&] { return host.view->currentTime() > start + 0.3; }, 20000));
    // Paused and settled before the grab, so that no new frame changes the view meanwhile.
    host.view->pause();
    host.settle();
    QVSourceView* v = host.layer().visibleViewForSource(clip.get());
    ASSERT_TRUE(v);
    EXPECT_TRUE(v->selected());
    const QVTest::WidgetGrab grab =
        QVTest::grabWidget(*host.view, QStringLiteral("player"), QStringLiteral("preview_selected_handle"));
    ASSERT_TRUE(grab.ok());
    // The frame's nodes are drawn in their purple.
    const QImage img = grab.at1x.convertToFormat(QImage::Format_RGB32);
    int purple = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // The comparison adds 1 or 0. A colour such as (180, 80, 255) counts, while the
            // project's background (32, 48, 64) fails on red and blue.
            purple += c.red() > 150 && c.green() < 110 && c.blue() > 200;
        }
    EXPECT_GT(purple, 20);
}
