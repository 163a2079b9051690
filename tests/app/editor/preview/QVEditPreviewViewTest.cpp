// The editor preview: the values of its strip's titles, frame steps, the clip refit of an aspect change, and the
// preview on a real player host (offscreen, SDL's dummy sound driver): zoom, aspect, steps, speed, tool modes,
// volume, the delayed zoom, the forwarded reports and its look with a frame shown.
#include "app/editor/preview/QVEditPreviewView.h"

#include <cmath>
#include <memory>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

#include "Core/player/QVPlayerRenderController.h"
#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/editor/pop/QVBasePopView.h"
#include "app/editor/pop/QVPopMenu.h"
#include "app/editor/preview/QVPreviewPlayerToolView.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "app/editor/timeline/QVProgressView.h"
#include "app/editor/timeline/QVVolumeButton.h"
#include "app/editor/toolbar/QVEditToolItemButton.h"
#include "app/editor/toolbar/QVEditToolItemPopButton.h"
#include "app/editor/toolbar/QVEditToolItemVolume.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/BasePopMenuCell.h"
#include "model/QVAspectRatio.h"
#include "model/QVImageSource.h"
#include "model/QVProject.h"
#include "model/QVProjectBackground.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVTrackItem.h"
#include "model/QVVideoSource.h"
#include "render/QVProjectRender.h"

namespace {

using Preview = QVEditPreviewView;
using Tool = QVPreviewPlayerToolView;

void expectRect(const QRectF& got, const QRectF& want, const char* what)
{
    EXPECT_NEAR(got.x(), want.x(), 1e-9) << what;
    EXPECT_NEAR(got.y(), want.y(), 1e-9) << what;
    EXPECT_NEAR(got.width(), want.width(), 1e-9) << what;
    EXPECT_NEAR(got.height(), want.height(), 1e-9) << what;
}

// A project on a 16:9 canvas at base 1080 (1920 x 1080), one video track, `fps` frames a second.
std::shared_ptr<QVProject> project(double duration = 6, double fps = 25)
{
    auto p = QVProject::create();
    auto ratio = QVAspectRatio::create();
    ratio->setAspectRatioType(2);
    ratio->setIsCustomVideoSize(false);
    p->setAspectRatio(ratio);
    auto bg = QVProjectBackground::create();
    bg->setBackgroundType(0);
    bg->setColor(QColor(0x20, 0x30, 0x40));
    p->setProjectBackground(bg);
    p->setFps(fps);
    p->setDuration(duration);
    p->setScale(1.0f);
    p->setAssetClips({});
    p->setAnnotations({});
    return p;
}

std::shared_ptr<QVSource> placeClip(const std::shared_ptr<QVProject>& p, std::shared_ptr<QVSource> clip, QRectF frame,
                                    bool overlay = false)
{
    clip->setProject(p);
    clip->setTrackIndex(0);
    clip->setStartTime(0);
    clip->setDuration(p->duration());
    clip->setBaseFrame(frame);
    clip->setIsFileExist(true);
    auto list = overlay ? p->annotations() : p->assetClips();
    list.append(clip);
    overlay ? p->setAnnotations(list) : p->setAssetClips(list);
    for (const auto& t : p->tracks()) t->resetSources();
    p->publishSnapshot();
    return clip;
}

struct PreviewRecorder : QVEditPreviewViewDelegate {
    struct Entry {
        char kind; // s select, m move, c scale, r rotate, x crop, t time, i screenshot
        Preview* from;
        qint64 state;
        double time;
        bool flag; // isEnd, a list given, a picture given
    };
    std::vector<Entry> entries;
    void editPreviewViewDidSelectSources(Preview* v, const QVSourceList* l, qint64 s) override
    {
        entries.push_back({'s', v, s, 0, l != nullptr});
    }
    void editPreviewViewMoveSource(Preview* v, const std::shared_ptr<QVSource>&, const QVSourceList& l,
                                   const std::shared_ptr<QVSource>&, qint64 s) override
    {
        entries.push_back({'m', v, s, 0, !l.isEmpty()});
    }
    void editPreviewViewScaleSource(Preview* v, const std::shared_ptr<QVSource>&, const std::shared_ptr<QVSource>&,
                                    qint64 s) override
    {
        entries.push_back({'c', v, s, 0, true});
    }
    void editPreviewViewRotateSource(Preview* v, const std::shared_ptr<QVSource>&, const std::shared_ptr<QVSource>&,
                                     qint64 s) override
    {
        entries.push_back({'r', v, s, 0, true});
    }
    void editPreviewViewCropRectChange(Preview* v, const std::shared_ptr<QVSource>&,
                                       const std::shared_ptr<QVCropFilter>&, const std::shared_ptr<QVCropFilter>&,
                                       qint64 s) override
    {
        entries.push_back({'x', v, s, 0, true});
    }
    void editPreviewViewPlayAtTime(Preview* v, double t, bool isEnd) override { entries.push_back({'t', v, 0, t, isEnd}); }
    void editPreviewViewDidSreenShot(Preview* v, const QImage& image) override
    {
        entries.push_back({'i', v, 0, 0, !image.isNull()});
    }
    std::string kinds() const
    {
        std::string out;
        for (const auto& e : entries) out += e.kind;
        return out;
    }
};

// A top-level preview 640 x 400 (the picture area 640 x 360 above the 40-point strip); deleting it frees the
// surface's controller within a bounded wait.
struct Host {
    QWidget* window;
    Preview* view;
    Host() : window(new QWidget()), view(new Preview(window))
    {
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, DarkTheme::kWindowBackground.color());
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        window->resize(640, 400);
        view->setFrame(QRectF(0, 0, 640, 400));
    }
    ~Host()
    {
        std::weak_ptr<QVPlayerRenderController> weak = view->playerPreviewView()->playerView()->controller();
        delete window;
        EXPECT_TRUE(QVTest::waitUntil([&] { return weak.expired(); }, 20000));
    }
    void show()
    {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    QVEditToolItemView* item(qint64 tag) const
    {
        for (QVEditToolItemView* v : view->bottomToolView()->toolView()->itemViews())
            if (v->item()->tag() == tag) return v;
        return nullptr;
    }
    QVBasePopView* field(qint64 tag) const { return dynamic_cast<QVEditToolItemPopButton*>(item(tag))->popButton(); }
    // Picks a title of a pop-up item through its menu.
    void pick(qint64 tag, const QString& title)
    {
        QVBasePopView* f = field(tag);
        const qsizetype index = f->items().indexOf(title);
        ASSERT_GE(index, 0) << qPrintable(title);
        f->itemAction();
        ASSERT_TRUE(f->popMenu() && f->popMenu()->isVisible());
        QVTest::clickLikeUser(f->popMenu()->itemRow(int(index)), QPoint(5, 5));
    }
    void click(qint64 tag)
    {
        QVTest::clickLikeUser(dynamic_cast<QVEditToolItemButton*>(item(tag))->button());
    }
    void settle()
    {
        auto& c = *view->playerPreviewView()->playerView()->controller();
        EXPECT_TRUE(QVTest::waitUntil([&] { return !c.tickJobRunning(); }, 20000));
        const auto render = c.projectRender();
        EXPECT_TRUE(QVTest::waitUntil([&] { return !render || !render->isProcessing(); }, 20000));
    }
};

} // namespace

TEST(QVEditPreviewViewTest, TitleValuesAndFrameSteps)
{
    // Speeds are the titles' leading numbers in single precision.
    const QStringList speeds = Tool::speedTitles();
    const float rates[] = {0.1f, 0.25f, 0.5f, 0.75f, 1, 2, 4, 8, 16};
    ASSERT_EQ(speeds.size(), 9);
    for (qsizetype i = 0; i < speeds.size(); ++i) {
        EXPECT_EQ(Preview::rateForTitle(speeds[i]), double(rates[i])) << qPrintable(speeds[i]);
        EXPECT_EQ(speeds[i].at(speeds[i].size() - 2), QLatin1Char(' '));
    }
    EXPECT_NE(Preview::rateForTitle(QStringLiteral("0.1 倍")), 0.1);
    const QStringList zooms = Tool::zoomTitles();
    const double scales[] = {0.25, 0.5, 0.75, 1.0, 1.5, 2.0};
    ASSERT_EQ(zooms.size(), 6);
    for (qsizetype i = 0; i < zooms.size(); ++i) EXPECT_EQ(Preview::scaleForTitle(zooms[i]), scales[i]);
    struct Aspect {
        const char* title;
        qint64 type;
    } aspects[] = {{"1:1", 1}, {"16:9", 2}, {"9:16", 3}, {"4:3", 4}, {"3:4", 5}, {"2:1", 2}, {"", 2}};
    for (const auto& a : aspects) EXPECT_EQ(Preview::aspectForTitle(QString::fromUtf8(a.title)), a.type) << a.title;
    EXPECT_EQ(Preview::handleModeForTitle(QStringLiteral("移动")), 2);
    EXPECT_EQ(Preview::handleModeForTitle(QStringLiteral("裁剪")), 3);
    EXPECT_EQ(Preview::handleModeForTitle(QStringLiteral("Move")), 0);

    struct Step {
        double time, fps, duration;
        bool forward;
        double want;
    } steps[] = {
        {2.0, 25, 6, true, 2.04},      {2.0, 25, 6, false, 1.96},          {1.0, 0, 6, true, 1.0 + 1.0 / 30},
        {1.0, -5, 6, false, 1.0 - 1.0 / 30}, {0.01, 25, 6, false, 0},     {5.99, 25, 6, true, 6},
        {3.0, 25, 0, true, 0},         {2.0, std::nan(""), 6, true, 2.0 + 1.0 / 30},
    };
    for (const auto& s : steps)
        EXPECT_NEAR(Preview::frameStepTime(s.time, s.fps, s.duration, s.forward), s.want, 1e-12)
            << s.time << " fps " << s.fps << " duration " << s.duration;
}

TEST(QVEditPreviewViewTest, AspectRefitOfClipFrames)
{
    const QSizeF wide(1920, 1080), tall(1080, 1920);
    struct Case {
        const char* what;
        QRectF frame;
        QSizeF to, from;
        QRectF want;
    } cases[] = {
        {"filled the old canvas", QRectF(0, 0, 1920, 1080), tall, wide, QRectF(0, 656.25, 1080, 607.5)},
        // Centre 100 right of the old centre: 56.25 (100 t) right of the new one.
        {"off centre", QRectF(100, 0, 1920, 1080), tall, wide, QRectF(56.25, 656.25, 1080, 607.5)},
        {"small overlay, same canvas", QRectF(490, 910, 100, 100), tall, tall, QRectF(0, 420, 1080, 1080)},
        {"already fills one way", QRectF(0, 420, 1080, 1080), tall, tall, QRectF(0, 420, 1080, 1080)},
        {"zero width", QRectF(10, 20, 0, 300), tall, wide, QRectF(10, 20, 0, 300)},
        {"zero height", QRectF(10, 20, 300, 0), tall, wide, QRectF(10, 20, 300, 0)},
        {"no canvas", QRectF(10, 20, 300, 200), QSizeF(0, 0), wide, QRectF(10, 20, 300, 200)},
    };
    for (const auto& c : cases) {
        const QRectF got = Preview::refitFrame(c.frame, c.to, c.from);
        expectRect(got, c.want, c.what);
        EXPECT_FALSE(std::isnan(got.x()) || std::isnan(got.width())) << c.what;
    }
    // From the clip's own size: a picture still at 1 x 1, 500 right of the old centre, gets its own shape at the
    // new canvas's size, 500 x 0.5625 right of the new centre (not 500 x 1080 away).
    expectRect(Preview::refitFrame(QRectF(1459.5, 539.5, 1, 1), tall, wide, QSizeF(320, 240)),
               QRectF(540 + 281.25 - 540, 960 - 405, 1080, 810), "a 1 x 1 picture of 320 x 240");
    // A 4:3 clip drawn squashed into a 16:9 frame takes its own shape back.
    expectRect(Preview::refitFrame(QRectF(0, 0, 1920, 1080), wide, wide, QSizeF(320, 240)),
               QRectF(240, 0, 1440, 1080), "a squashed 4:3 clip");

    // Over a project: clips first, then overlays, each from its own size.
    auto p = project();
    auto clip = placeClip(p, QVSource::create<QVVideoSource>(), QRectF(0, 0, 1920, 1080));
    auto sticker = placeClip(p, QVSource::create<QVImageSource>(), QRectF(910, 490, 100, 100), true);
    Preview::updateProjectAspect(*p, tall, wide);
    expectRect(clip->baseFrame(), QRectF(0, 656.25, 1080, 607.5), "clip");
    // 100 x 100 centred on the old canvas; t = 10.8.
    expectRect(sticker->baseFrame(), QRectF(0, 420, 1080, 1080), "overlay");
}

TEST(QVEditPreviewViewTest, StripItemsAndToolModes)
{
    const QVEditToolItemList items = Tool::fetchItems();
    ASSERT_EQ(items.size(), 9);
    const double xs[] = {8, 96, 124, 152, 180, 268, 356, 444, 472};
    for (qsizetype i = 0; i < items.size(); ++i) {
        EXPECT_EQ(items[i]->tag(), i);
        EXPECT_EQ(items[i]->frame().x(), xs[i]);
        EXPECT_EQ(items[i]->frame().y(), 10);
    }
    Host host;
    Tool* strip = host.view->bottomToolView();
    EXPECT_EQ(strip->toolView()->delegate(), host.view);
    EXPECT_EQ(strip->toolView()->itemViews().size(), 9);
    EXPECT_TRUE(strip->itemViews().isEmpty());
    EXPECT_EQ(strip->geometry(), QRect(0, 360, 640, 40));
    EXPECT_EQ(strip->toolView()->geometry(), QRect(0, 0, 640, 40));
    EXPECT_EQ(host.view->playerPreviewView()->geometry(), QRect(0, 0, 640, 360));
    // The fields show the initial choices.
    EXPECT_EQ(host.field(Tool::kTagToolMode)->title(), QStringLiteral("移动"));
    EXPECT_EQ(host.field(Tool::kTagSpeed)->title(), QStringLiteral("1 倍"));
    EXPECT_EQ(host.field(Tool::kTagZoom)->title(), QStringLiteral("100%"));
    EXPECT_EQ(host.field(Tool::kTagAspect)->title(), QStringLiteral("16:9"));

    // Mode 2 is stored but not handed on until the user picks a mode.
    auto p = project();
    host.view->setProject(p);
    host.show();
    QVPlayerPreviewView* player = host.view->playerPreviewView();
    EXPECT_EQ(host.view->editHandleModelState(), 2);
    EXPECT_EQ(player->editHandleModelState(), 1);
    host.pick(Tool::kTagToolMode, QStringLiteral("裁剪"));
    EXPECT_EQ(host.view->editHandleModelState(), 3);
    EXPECT_EQ(player->handleView()->editHandleModelState(), 3);
    host.pick(Tool::kTagToolMode, QStringLiteral("移动"));
    EXPECT_EQ(player->editHandleModelState(), 2);

    // Speed: "0.1 倍" hands the single-precision 0.1 on.
    host.pick(Tool::kTagSpeed, QStringLiteral("0.1 倍"));
    EXPECT_EQ(player->rate(), double(0.1f));
    EXPECT_EQ(host.view->rate(), double(0.1f));
    host.pick(Tool::kTagSpeed, QStringLiteral("16 倍"));
    EXPECT_EQ(player->rate(), 16.0);

    // The volume control leaves the project's sound alone.
    p->setVolume(0.7f);
    auto* volume = dynamic_cast<QVEditToolItemVolume*>(host.item(Tool::kTagVolume));
    ASSERT_TRUE(volume);
    EXPECT_FLOAT_EQ(volume->button()->volume(), 1.0f);
    // The button pops its slider; a click low on the slider turns the sound down.
    QVTest::clickLikeUser(volume->button());
    ASSERT_TRUE(volume->button()->isExpend());
    QVProgressView* bar = volume->button()->sliderView();
    QVTest::clickLikeUser(bar, QPoint(15, 80));
    EXPECT_LT(volume->button()->volume(), 0.5f);
    EXPECT_FLOAT_EQ(p->volume(), 0.7f);
    host.settle();
}

TEST(QVEditPreviewViewTest, ZoomLaysThePictureOutAndTheOneSecondReset)
{
    Host host;
    auto p = project();
    p->setScale(1.5f);
    host.view->setProject(p);
    QVPlayerPreviewView* player = host.view->playerPreviewView();
    EXPECT_EQ(host.view->scale(), 1.5);
    EXPECT_EQ(player->scale(), 1.5);
    EXPECT_EQ(host.field(Tool::kTagZoom)->title(), QStringLiteral("150%"));

    // One second after the project the zoom is 0.5, saved in the project, and the field says so.
    ASSERT_TRUE(QVTest::waitUntil([&] { return host.view->scale() == 0.5; }, 5000));
    EXPECT_EQ(p->scale(), 0.5f);
    EXPECT_EQ(player->scale(), 0.5);
    EXPECT_EQ(host.field(Tool::kTagZoom)->title(), QStringLiteral("50%"));
    EXPECT_EQ(host.field(Tool::kTagZoom)->indexOfSelected(), 1u);

    // "200%": the project keeps 2.0 and the picture is twice the canvas, centred in the picture area.
    host.pick(Tool::kTagZoom, QStringLiteral("200%"));
    EXPECT_EQ(p->scale(), 2.0f);
    EXPECT_EQ(player->scale(), 2.0);
    EXPECT_EQ(player->playerView()->geometry(), QRect(-1600, -900, 3840, 2160));
    EXPECT_EQ(player->handleView()->previewRect(), QRectF(-1600, -900, 3840, 2160));
    EXPECT_EQ(host.field(Tool::kTagZoom)->title(), QStringLiteral("200%"));
    host.pick(Tool::kTagZoom, QStringLiteral("25%"));
    EXPECT_EQ(player->playerView()->geometry(), QRect(80, 45, 480, 270));
    host.settle();

    // A preview gone before its second passes leaves the reset undone (no access to it).
    auto other = project();
    other->setScale(1.0f);
    {
        Host brief;
        brief.view->setProject(other);
    }
    QVTest::pumpFor(Preview::kZoomResetDelayMs + 300);
    EXPECT_EQ(other->scale(), 1.0f);
}

TEST(QVEditPreviewViewTest, NineBySixteenRefitsTheClipsAndFitsTheZoom)
{
    Host host;
    auto p = project();
    auto clip = placeClip(p, QVSource::create<QVVideoSource>(), QRectF(0, 0, 1920, 1080));
    auto sticker = placeClip(p, QVSource::create<QVImageSource>(), QRectF(910, 490, 100, 100), true);
    auto flat = placeClip(p, QVSource::create<QVImageSource>(), QRectF(300, 200, 400, 1), true);
    host.view->setProject(p);
    host.show();
    ASSERT_TRUE(QVTest::waitUntil([&] { return host.view->scale() == 0.5; }, 5000)); // after the reset
    const quint64 revision = p->snapshot() ? p->snapshot()->revision : 0;

    host.pick(Tool::kTagAspect, QStringLiteral("9:16"));
    EXPECT_EQ(host.view->aspect(), 3);
    EXPECT_EQ(p->aspectRatio()->aspectRatioType(), 3);
    EXPECT_FALSE(p->aspectRatio()->isCustomVideoSize());
    EXPECT_EQ(p->videoSize(), QSizeF(1080, 1920));
    expectRect(clip->baseFrame(), QRectF(0, 656.25, 1080, 607.5), "clip");
    expectRect(sticker->baseFrame(), QRectF(0, 420, 1080, 1080), "overlay");
    const QRectF flatFrame = flat->baseFrame();
    EXPECT_FALSE(std::isnan(flatFrame.x()) || std::isnan(flatFrame.y()) || std::isnan(flatFrame.width()));
    // The render threads got the new canvas before the host rendered again.
    ASSERT_TRUE(p->snapshot());
    EXPECT_GT(p->snapshot()->revision, revision);
    // The zoom fits 1080 x 1920 into 640 x 360: 202.5 / 1080.
    EXPECT_DOUBLE_EQ(host.view->scale(), 360.0 / 1920);
    EXPECT_FLOAT_EQ(p->scale(), float(360.0 / 1920));
    EXPECT_EQ(host.view->playerPreviewView()->aspect(), 3);
    EXPECT_EQ(host.field(Tool::kTagZoom)->title(), QStringLiteral("19%"));
    const QRect picture = host.view->playerPreviewView()->playerView()->geometry();
    EXPECT_NEAR(picture.height(), 360, 1);
    EXPECT_NEAR(picture.center().x(), 320, 1);

    // The same title again refits once more: frames that fill the canvas one way stay.
    host.pick(Tool::kTagAspect, QStringLiteral("9:16"));
    expectRect(clip->baseFrame(), QRectF(0, 656.25, 1080, 607.5), "clip again");
    expectRect(sticker->baseFrame(), QRectF(0, 420, 1080, 1080), "overlay again");
    host.settle();
}

TEST(QVEditPreviewViewTest, PlayFrameStepsScreenshotAndForwardedReports)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    DarkTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()));
    Host host;
    auto p = project(4, 25);
    auto clip = QVSource::sourceWithFilePath(path);
    ASSERT_TRUE(clip);
    placeClip(p, clip, QRectF(160, 90, 1600, 900));
    PreviewRecorder recorder;
    host.view->setDelegate(&recorder);
    host.view->setProject(p);
    host.show();
    ASSERT_TRUE(QVTest::waitUntil([&] { return host.view->scale() == 0.5; }, 5000)); // after the reset
    host.view->seekToTime(2.0, 3);
    ASSERT_TRUE(QVTest::waitUntil([&] { return !host.view->playerPreviewView()->screenImage().isNull(); }, 20000));
    host.settle();
    recorder.entries.clear();

    // One frame on from 2.0 s at 25 fps: 2.04 s, reported with isEnd NO; back returns to 2.0 s.
    host.click(Tool::kTagFrameOn);
    EXPECT_NEAR(host.view->currentTime(), 2.04, 1e-9);
    ASSERT_EQ(recorder.kinds(), "t");
    EXPECT_EQ(recorder.entries[0].from, host.view);
    EXPECT_NEAR(recorder.entries[0].time, 2.04, 1e-9);
    EXPECT_FALSE(recorder.entries[0].flag);
    host.click(Tool::kTagFrameBack);
    EXPECT_NEAR(host.view->currentTime(), 2.0, 1e-9);
    EXPECT_NEAR(recorder.entries.back().time, 2.0, 1e-9);
    host.settle();

    // The screenshot hands the picture shown.
    host.click(Tool::kTagScreenshot);
    ASSERT_EQ(recorder.kinds().back(), 'i');
    EXPECT_TRUE(recorder.entries.back().flag);
    host.pick(Tool::kTagZoom, QStringLiteral("25%"));
    host.settle();
    const QVTest::WidgetGrab grab =
        QVTest::grabWidget(*host.window, QStringLiteral("edit-preview"), QStringLiteral("frame_shown"));
    ASSERT_TRUE(grab.ok());

    // Play toggles to playing; the next click pauses. Clock ticks reach the delegate.
    recorder.entries.clear();
    host.click(Tool::kTagPlay);
    EXPECT_EQ(host.view->playState(), 1);
    ASSERT_TRUE(QVTest::waitUntil([&] { return recorder.kinds().find('t') != std::string::npos; }, 20000));
    host.click(Tool::kTagPlay);
    EXPECT_EQ(host.view->playState(), 2);
    host.settle();

    // The host's canvas reports arrive unchanged, with the preview first.
    recorder.entries.clear();
    QVPlayerPreviewView* player = host.view->playerPreviewView();
    QVPlayerHandleView* layer = player->handleView();
    const QVSourceList selection{clip};
    player->playerHandleViewDidSelectSources(layer, &selection, 3);
    player->playerHandleViewDidSelectSources(layer, nullptr, 1);
    player->playerHandleViewMoveSource(layer, clip, selection, clip->copy(), 2);
    player->playerHandleViewScaleSource(layer, clip, clip->copy(), 3);
    player->playerHandleViewRotateSource(layer, clip, clip->copy(), 1);
    player->playerHandleViewCropRectChange(layer, clip, nullptr, nullptr, 3);
    player->playerRenderView(player->playerView(), 1.5, true);
    EXPECT_EQ(recorder.kinds(), "ssmcrxt");
    const qint64 states[] = {3, 1, 2, 3, 1, 3, 0};
    for (size_t i = 0; i < recorder.entries.size(); ++i) {
        EXPECT_EQ(recorder.entries[i].from, host.view) << i;
        EXPECT_EQ(recorder.entries[i].state, states[i]) << i;
    }
    EXPECT_TRUE(recorder.entries[0].flag);
    EXPECT_FALSE(recorder.entries[1].flag);
    EXPECT_EQ(recorder.entries.back().time, 1.5);
    EXPECT_TRUE(recorder.entries.back().flag);

    // Without a delegate the strip still acts.
    host.view->setDelegate(nullptr);
    host.view->seekToTime(1.5, 3);
    host.click(Tool::kTagFrameOn);
    EXPECT_NEAR(host.view->currentTime(), 1.54, 1e-9);
    host.settle();
}
