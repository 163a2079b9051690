// The straight road of a one-clip project: which projects take it, and that it writes the pictures and the
// sound the compositor's road writes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <optional>

#include <QFileInfo>
#include <QRegularExpression>

#include "QVTestSupport.h"
#include "TechVideoExportTestSupport.h"
#include "av/PixelBuffer.h"
#include "export/TechExportClipSource.h"
#include "export/TechExportProjectSource.h"
#include "model/QVAnimation.h"
#include "model/QVCropFilter.h"
#include "model/QVFilterSource.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVKeyFramesPoint.h"
#include "model/QVProject.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVRenderParameter.h"
#include "model/QVTransformParameter.h"
#include "model/QVTransition.h"
#include "model/QVTransitionParameter.h"
#include "model/QVVideoSource.h"

using namespace exporttest;

namespace {

// A project made as the import makes it: the file as the only clip, the canvas its size.
std::shared_ptr<QVProject> importedProject(const QString& path)
{
    registerBuiltInSourceClasses();
    auto project = QVProject::create();
    auto source = QVSource::create<QVVideoSource>();
    source->setFilePath(path);
    source->fetchSourceBaseInfo();
    source->transformParameter()->setAnchorPoint(QPointF(0.5, 0.5));
    project->setVideoSize(source->originalSize());
    project->addSource(source, 0, 0, 0, [](const auto&, const auto&, const auto&) {});
    project->publishSnapshot();
    return project;
}

// Y-PSNR (dB) of b against a over every frame (or the first `frames`), read from the ffmpeg program, with
// `filter` applied to a's pictures first; NaN when it cannot tell. Both are held to the video range first: the
// compositor's RGB cannot keep the samples past it that the source's encoder overshot to at sharp edges.
double psnr(const QString& a, const QString& b, const QString& filter = QStringLiteral("null"), int frames = 0)
{
    QByteArray err;
    const QString range = QStringLiteral("lutyuv=y='clip(val,16,235)'");
    const QString first = frames > 0 ? QStringLiteral("trim=end_frame=%1,").arg(frames) : QString();
    runProgram(QStringLiteral("ffmpeg"),
               {"-nostdin", "-i", b, "-i", a, "-lavfi",
                QStringLiteral("[0:v]%1%2[b];[1:v]%1%3,format=yuv420p,%2[a];[b][a]psnr").arg(first, range, filter), "-f",
                "null", "-"},
               &err);
    const auto m = QRegularExpression(QStringLiteral("PSNR y:([0-9.]+|inf)")).match(QString::fromUtf8(err));
    if (!m.hasMatch()) return std::nan("");
    return m.captured(1) == QLatin1String("inf") ? INFINITY : m.captured(1).toDouble();
}

// The file's sound as 48 kHz stereo 16-bit samples.
std::vector<int16_t> decodedSound(const QString& path)
{
    const QByteArray raw = runProgram(QStringLiteral("ffmpeg"), {"-v", "error", "-nostdin", "-i", path, "-vn", "-f",
                                                                 "s16le", "-ac", "2", "-ar", "48000", "-"});
    std::vector<int16_t> samples(size_t(raw.size()) / 2);
    std::memcpy(samples.data(), raw.constData(), samples.size() * 2);
    return samples;
}

} // namespace

// Each edit that changes the picture sends the project through the compositor; sound beside the clip and
// a render size of the canvas's shape keep the straight road.
TEST(TechExportClipSourceTest, OnlyAnUntouchedClipTakesTheStraightRoad)
{
    const QSizeF canvas(320, 240);
    using Edit = std::function<void(QVProjectSnapshot&, QVClipSnapshot&, QSizeF&)>;
    struct Case {
        const char* name;
        Edit edit;
        bool plain;
    };
    auto settings = [](QVClipSnapshot& c, const std::function<void(QVRenderParameter&)>& f) {
        auto p = QVRenderParameter::create();
        f(*p);
        c.renderParameter = p;
    };
    auto transform = [](QVClipSnapshot& c, const std::function<void(QVTransformParameter&)>& f) {
        auto t = QVTransformParameter::create();
        t->setAnchorPoint(QPointF(0.5, 0.5));
        f(*t);
        c.transformParameter = t;
    };
    const Case cases[] = {
        {"untouched", [](auto&, auto&, auto&) {}, true},
        {"half the size", [](auto&, auto&, QSizeF& size) { size = QSizeF(160, 120); }, true},
        {"a sound clip beside it",
         [](QVProjectSnapshot& p, auto&, auto&) {
             auto sound = std::make_shared<QVClipSnapshot>();
             sound->sourceType = QVSource::kSourceTypeAudio;
             sound->duration = 1;
             p.clips.append(sound);
         },
         true},
        {"another shape", [](auto&, auto&, QSizeF& size) { size = QSizeF(320, 180); }, false},
        {"a second picture clip",
         [](QVProjectSnapshot& p, auto&, auto&) {
             auto image = std::make_shared<QVClipSnapshot>();
             image->sourceType = QVSource::kSourceTypeImage;
             image->duration = 1;
             p.clips.append(image);
         },
         false},
        {"starts late", [](auto&, QVClipSnapshot& c, auto&) { c.startTime = 0.5; }, false},
        {"ends early", [](auto&, QVClipSnapshot& c, auto&) { c.duration = 1; }, false},
        {"placed smaller", [](auto&, QVClipSnapshot& c, auto&) { c.baseFrame = QRectF(0, 0, 160, 120); }, false},
        {"hidden", [](auto&, QVClipSnapshot& c, auto&) { c.hidden = true; }, false},
        {"speed", [](auto&, QVClipSnapshot& c, auto&) { c.speed = 2; }, false},
        {"a speed curve at 1", [](auto&, QVClipSnapshot& c, auto&) { c.speedPoints = {QPointF(0, 1)}; }, true},
        {"a speed curve", [](auto&, QVClipSnapshot& c, auto&) { c.speedPoints = {QPointF(0, 1), QPointF(1, 2)}; }, false},
        {"reversed", [](auto&, QVClipSnapshot& c, auto&) { c.isReverse = true; }, false},
        {"filter",
         [&](auto&, QVClipSnapshot& c, auto&) {
             settings(c, [](QVRenderParameter& p) { p.setFilters({QVFilterSource::create()}); });
         },
         false},
        {"crop",
         [&](auto&, QVClipSnapshot& c, auto&) { settings(c, [](QVRenderParameter& p) { p.cropFilter()->setCropType(1); }); },
         false},
        {"mirror",
         [&](auto&, QVClipSnapshot& c, auto&) { settings(c, [](QVRenderParameter& p) { p.setIsHorizontalMirror(true); }); },
         false},
        {"hue", [&](auto&, QVClipSnapshot& c, auto&) { settings(c, [](QVRenderParameter& p) { p.setHue(30); }); }, false},
        {"sharpen",
         [&](auto&, QVClipSnapshot& c, auto&) { settings(c, [](QVRenderParameter& p) { p.setIsSupportSharpen(true); }); },
         false},
        {"opacity", [&](auto&, QVClipSnapshot& c, auto&) { transform(c, [](QVTransformParameter& t) { t.setOpacity(0.5f); }); }, false},
        {"scaled",
         [&](auto&, QVClipSnapshot& c, auto&) { transform(c, [](QVTransformParameter& t) { t.setScalePoint(QPointF(2, 2)); }); },
         false},
        {"turned", [&](auto&, QVClipSnapshot& c, auto&) { transform(c, [](QVTransformParameter& t) { t.setRotate(10); }); }, false},
        {"key frame",
         [](auto&, QVClipSnapshot& c, auto&) {
             auto k = QVKeyFramesParameter::create();
             k->setOpacityArray({QVKeyFramesPoint::create()});
             c.keyFrames = k;
         },
         false},
        {"transition",
         [](auto&, QVClipSnapshot& c, auto&) {
             auto t = QVTransitionParameter::create();
             auto head = QVTransition::create();
             head->setTransitionType(3);
             head->setDuration(0.5);
             t->setHeadTransition(head);
             c.transitionParameter = t;
         },
         false},
        {"a transition of no type",
         [](auto&, QVClipSnapshot& c, auto&) {
             auto t = QVTransitionParameter::create();
             t->setTailTransition(QVTransition::create());
             c.transitionParameter = t;
         },
         true},
        {"animation",
         [](auto&, QVClipSnapshot& c, auto&) {
             auto a = QVAnimation::create();
             a->setAnimationType(QVAnimation::kKindInOut);
             c.animation = a;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QVProjectSnapshot project;
        project.videoSize = canvas;
        project.duration = 2;
        auto clip = std::make_shared<QVClipSnapshot>();
        clip->sourceType = QVSource::kSourceTypeVideo;
        clip->isFileExist = true;
        clip->duration = 2;
        clip->originalSize = canvas;
        clip->baseFrame = QRectF(QPointF(0, 0), canvas);
        project.clips = {clip};
        QSizeF size = canvas;
        c.edit(project, *clip, size);
        EXPECT_EQ(TechExportClipSource::isPlainClip(project, size), c.plain);
    }
}

// The project the import makes of a file takes the straight road; a rotated file goes through the compositor.
TEST(TechExportClipSourceTest, TheImportsProjectTakesTheStraightRoad)
{
    QV_REQUIRE_FIXTURE(video, "pattern.mp4");
    QV_REQUIRE_FIXTURE(rotated, "rotated90.mp4");
    const auto project = importedProject(video);
    ASSERT_TRUE(project->snapshot());
    EXPECT_TRUE(TechExportClipSource::isPlainClip(*project->snapshot(), project->videoSize()));
    EXPECT_TRUE(TechExportClipSource::make(project, project->videoSize(), nullptr));
    const auto turned = importedProject(rotated);
    EXPECT_FALSE(TechExportClipSource::make(turned, turned->videoSize(), nullptr));
}

// A 10-bit 4:2:2 full-range BT.2020 file written at half its size: one pass to 8-bit 4:2:0 at the output's
// size that keeps the samples' range and matrix and tags the picture with them (a range squeezed to video
// range would read 230 for the luma of 1000).
TEST(TechExportClipSourceTest, ConvertedPicturesKeepTheirRangeAndMatrix)
{
    const QString path = QVTest::makeTempDir() + "/full422p10.mkv";
    QByteArray err;
    runProgram(QStringLiteral("ffmpeg"),
               {"-nostdin", "-f", "lavfi", "-i", "nullsrc=s=64x48:r=25:d=0.2,format=yuv422p10le,geq=lum=1000:cb=700:cr=512",
                "-color_range", "pc", "-colorspace", "bt2020nc", "-c:v", "ffv1", path},
               &err);
    ASSERT_TRUE(QFileInfo::exists(path)) << err.constData();
    const auto project = importedProject(path);
    const auto source = TechExportClipSource::make(project, QSizeF(32, 24), nullptr);
    ASSERT_TRUE(source);
    std::optional<QVResult<TechExportFrame>> got;
    source->encoderForTime(0.1, std::nullopt, true, [&](const QVResult<TechExportFrame>& frame) { got = frame; });
    ASSERT_TRUE(got && got->ok()) << (got ? qPrintable(got->error().localizedDescription()) : "no answer");
    const TechExportFrame& frame = got->value();
    ASSERT_TRUE(frame.picture);
    const PixelBuffer& picture = *frame.picture;
    EXPECT_EQ(picture.pixelFormat(), kPixelFormat420YpCbCr8PlanarFullRange);
    EXPECT_EQ(picture.width(), 32);
    EXPECT_EQ(picture.height(), 24);
    EXPECT_TRUE(frame.fullRange);
    EXPECT_EQ(frame.matrix, ColorMatrix::BT2020);
    EXPECT_EQ(picture.colorMatrix(), ColorMatrix::BT2020);
    for (const auto& [plane, expected] : {std::pair{0, 250}, std::pair{1, 175}, std::pair{2, 128}})
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{picture.widthOfPlane(plane) - 1, picture.heightOfPlane(plane) - 1}}) {
            const int sample = picture.baseAddressOfPlane(plane)[y * picture.bytesPerRowOfPlane(plane) + x];
            EXPECT_NEAR(sample, expected, 1) << "plane " << plane << " at " << x << "," << y;
        }
}

// The same project through both roads and both encoders, at its own size and scaled down, from 8-bit H.264
// and from 10-bit HEVC at 25 fps (written at 30: pictures repeated by time): the same pictures within the
// rounding of the compositor's conversions, and the same sound. The straight road's first picture is the
// source's as the ffmpeg program scales it, within the rounding of the encoder.
TEST(TechExportClipSourceTest, BothRoadsWriteTheSamePicturesAndSound)
{
    QV_REQUIRE_FIXTURE(pattern, "pattern.mp4");
    QV_REQUIRE_FIXTURE(tenBit, "step_hevc_25.mp4");
    // The compositor's road goes through RGB and back; the numbered pictures' thin figures lose more there
    // (about 43 dB against the straight road, which holds over 60 dB against the source).
    struct Case {
        const QString* video;
        bool sound;
        const char* extension;
        QSizeF size;
        double roadsDb;
    };
    for (const Case& c : {Case{&pattern, true, "mp4", QSizeF(320, 240), 45}, Case{&pattern, true, "mkv", QSizeF(160, 120), 45},
                          Case{&tenBit, false, "mp4", QSizeF(320, 240), 40}, Case{&tenBit, false, "mkv", QSizeF(240, 180), 40}}) {
        SCOPED_TRACE(QStringLiteral("%1 to %2 at %3x%4").arg(*c.video, c.extension).arg(c.size.width()).arg(c.size.height()).toStdString());
        const QString& video = *c.video;
        QString outputs[2];
        for (int road = 0; road < 2; ++road) {
            const bool straight = road == 0;
            bool tookRoad = false;
            auto job = TechVideoExport::initWithProject(importedProject(video), [straight, &tookRoad](
                                                            const std::shared_ptr<QVProject>& project, QSizeF size,
                                                            float fps) -> std::shared_ptr<TechExportFrameSource> {
                if (!straight) return TechExportProjectSource::make(project, size, fps);
                // No fallback: every picture must come the straight way.
                auto clip = TechExportClipSource::make(project, size, nullptr);
                tookRoad = clip != nullptr;
                return clip;
            });
            Reports reports;
            outputs[road] = QVTest::makeTempDir() + (straight ? "/straight." : "/composed.") + c.extension;
            job->exportWithPath(outputs[road], c.size, 30, "H264", 20000, "AAC", 128, 48000, QStringLiteral("Stereo"),
                                reports.progressBlock(), reports.completedBlock());
            ASSERT_TRUE(reports.waitDone(180000));
            ASSERT_TRUE(reports.success) << qPrintable(reports.message());
            if (straight) {
                EXPECT_TRUE(tookRoad);
            }
            const Probed p = probe(outputs[road]);
            EXPECT_EQ(p.width, int(c.size.width()));
            EXPECT_EQ(p.height, int(c.size.height()));
        }
        const Probed straight = probe(outputs[0]), composed = probe(outputs[1]);
        EXPECT_EQ(straight.frameRate, composed.frameRate);
        // The compositor's road skips a picture whose sources delivered none in time, as a slow machine's first
        // one under the thread checker: one picture either way.
        EXPECT_NEAR(straight.frames, composed.frames, 1);
        const double db = psnr(outputs[1], outputs[0]);
        EXPECT_GT(db, c.roadsDb) << "Y-PSNR between the roads " << db;
        const QString scale =
            QStringLiteral("scale=%1:%2:flags=area+accurate_rnd").arg(c.size.width()).arg(c.size.height());
        const double faithful = psnr(video, outputs[0], scale, 1);
        EXPECT_GT(faithful, 52.0) << "Y-PSNR of the straight road's first picture against the source's " << faithful;

        if (!c.sound) continue;
        // From 0.1 s on: now and then the job's sound starts a couple of milliseconds late (either road, about one
        // run in four), and the AAC encoder, started from other samples, then rounds the rest a little apart (up to
        // about 90 LSB seen). A road with other sound (silence, another channel, a shift) differs by thousands.
        const auto a = decodedSound(outputs[0]), b = decodedSound(outputs[1]);
        ASSERT_GT(a.size(), 48000u);
        ASSERT_EQ(a.size(), b.size());
        int worst = 0;
        for (size_t i = 4800 * 2; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
        EXPECT_LE(worst, 256) << "largest sample difference";
    }
}
