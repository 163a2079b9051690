// The export job over the project compositor: a generated project written through both encoders and read
// back with ffprobe and the ffmpeg program.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "../render/CompositorTestSupport.h"
#include "QVTestSupport.h"
#include "TechVideoExportTestSupport.h"
#include "export/TechExportProjectSource.h"
#include "model/QVProject.h"
#include "model/QVSourceClasses.h"
#include "render/QVLayerRender.h"
#include "render/QVProjectRender.h"
#include "render/QVSourceRender.h"
#include "render/QVVideoSourceReader.h"

using namespace exporttest;

namespace {

constexpr int kW = 320, kH = 180;
constexpr double kSeconds = 2.0;
constexpr int kTolerance = 40;
const Rgb kBackground{0, 0, 255}, kClip{0, 255, 0}, kImage{255, 0, 0};

QString solidImage(const QString& name, QColor colour, QSize size)
{
    QImage image(size, QImage::Format_RGBA8888);
    image.fill(colour);
    const QString path = QDir(QVTest::makeTempDir()).filePath(name);
    image.save(path);
    return path;
}

// Blue canvas; the green clip (with sound) in the bottom-left quarter, the red picture in the top-right one.
std::shared_ptr<QVProject> makeExportProject(const QString& video)
{
    registerBuiltInSourceClasses();
    auto p = CompositorTest::project(QSizeF(kW, kH), QColor(kBackground.r, kBackground.g, kBackground.b));
    CompositorTest::addTrack(*p, 1, {CompositorTest::videoClip(video, 0, kSeconds, QRectF(0, 0, kW / 2, kH / 2))});
    CompositorTest::addTrack(*p, 1, {CompositorTest::imageClip(solidImage("red.png", QColor(255, 0, 0), QSize(64, 36)),
                                                               0, kSeconds, QRectF(kW / 2, kH / 2, kW / 2, kH / 2))});
    p->setFps(30);
    p->setDuration(kSeconds);
    p->publishSnapshot();
    return p;
}

} // namespace

// The clip's decode stalls past its bound: the compositor reports the picture as not decoded in time, the
// export asks again and then fails with a clear error, and no file is left with an older picture in it.
TEST(TechVideoExportProjectTest, StalledDecodeFailsTheExport)
{
    QV_REQUIRE_FIXTURE(video, "export_green.mp4");
    auto gate = std::make_shared<QVTest::Gate>();
    auto stalled = std::make_shared<std::shared_ptr<QVVideoSourceReader>>();
    auto job = TechVideoExport::initWithProject(makeExportProject(video), [gate, stalled](
                                                    const std::shared_ptr<QVProject>& project, QSizeF size,
                                                    float fps) -> std::shared_ptr<TechExportFrameSource> {
        auto source = TechExportProjectSource::make(project, size, fps);
        std::vector<std::shared_ptr<QVLayerRender>> layers;
        if (source) layers = source->render()->layerRenders();
        if (!layers.empty() && layers[0]->currentRender())
            *stalled = std::dynamic_pointer_cast<QVVideoSourceReader>(layers[0]->currentRender()->sourceReader());
        if (*stalled) {
            (*stalled)->setRequestTimeout(0.2);
            (*stalled)->asyncRunDecodeVideoQueue([gate] { gate->wait(); });
        }
        return source;
    });
    Reports reports;
    const QString out = QVTest::makeTempDir() + "/stalled.mkv";
    job->exportWithPath(out, QSizeF(kW, kH), 30, "H264", 2000, "AAC", 128, 48000, QStringLiteral("Stereo"),
                        reports.progressBlock(), reports.completedBlock());
    ASSERT_TRUE(reports.waitDone(120000));
    ASSERT_TRUE(*stalled);
    EXPECT_FALSE(reports.success);
    EXPECT_TRUE(reports.message().contains(QStringLiteral("could not be decoded in time"))) << qPrintable(reports.message());
    EXPECT_TRUE(QVTest::waitUntil([&] { return !QFile::exists(out); }));
    gate->open();
    // The ended export lets its render go on a worker once the held decode returns: wait for it, so that the
    // process never exits under a render being torn down.
    job.reset();
    EXPECT_TRUE(QVTest::waitUntil([&] { return stalled->use_count() == 1; }));
}

TEST(TechVideoExportProjectTest, ComposedProjectExportsThroughEitherEncoder)
{
    QV_REQUIRE_FIXTURE(video, "export_green.mp4");
    struct Case {
        const char* extension;
        const char* videoCodec;
        const char* audioCodec;
        bool systemWriter;
    };
    const Case cases[] = {
        {"mp4", "H264", "AAC", true},
        {"mkv", "H264", "AAC", false},
        {"avi", "MPEG-4", "MPEG Audio", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        auto job = TechVideoExport::initWithProject(makeExportProject(video), TechExportProjectSource::factory());
        QVWaterMark mark;
        mark.setImage(QImage(solidImage("mark.png", Qt::white, QSize(32, 18))));
        mark.setWaterSizeType(0);
        mark.setLocation(2);
        job->setWaterMark(mark);
        Reports reports;
        const QString out = QVTest::makeTempDir() + "/project." + c.extension;
        job->exportWithPath(out, QSizeF(kW, kH), 30, c.videoCodec, 2000, c.audioCodec, 128, 48000,
                            QStringLiteral("Stereo"), reports.progressBlock(), reports.completedBlock());
        ASSERT_TRUE(reports.waitDone(120000));
        ASSERT_TRUE(reports.success) << qPrintable(reports.message());
        EXPECT_EQ(job->isSystemSupport(), c.systemWriter);

        const Probed p = probe(out);
        EXPECT_EQ(p.width, job->exportSize().width());
        EXPECT_EQ(p.height, job->exportSize().height());
        EXPECT_EQ(p.frameRate, QStringLiteral("30/1"));
        EXPECT_NEAR(p.duration, kSeconds, 1.0 / 30 + 0.03);
        EXPECT_NEAR(p.audioDuration > 0 ? p.audioDuration : p.duration, kSeconds, 1.0 / 30 + 0.03);
        EXPECT_EQ(p.channels, 2);
        EXPECT_GT(meanVolume(out), -40.0); // the clip's tone, not silence

        const int w = p.width, h = p.height;
        for (double t : {0.5, 1.5}) {
            const QByteArray rgb = decodedPicture(out, t, w, h);
            ASSERT_FALSE(rgb.isEmpty()) << t;
            // Canvas y points up: the clip at the bottom left, the picture at the top right.
            const Rgb bottomLeft = pixelAt(rgb, w, w / 4, h * 3 / 4), topRight = pixelAt(rgb, w, w * 3 / 4, h / 4);
            const Rgb topLeft = pixelAt(rgb, w, w / 4, h / 4), bottomRight = pixelAt(rgb, w, w * 3 / 4, h * 3 / 4);
            EXPECT_TRUE(near(bottomLeft, kClip, kTolerance)) << t << " " << bottomLeft.r << "," << bottomLeft.g << "," << bottomLeft.b;
            EXPECT_TRUE(near(topRight, kImage, kTolerance)) << t << " " << topRight.r << "," << topRight.g << "," << topRight.b;
            EXPECT_TRUE(near(topLeft, kBackground, kTolerance)) << t << " " << topLeft.r << "," << topLeft.g << "," << topLeft.b;
            EXPECT_TRUE(near(bottomRight, kBackground, kTolerance)) << t;
        }
    }
}

// HD pictures are written and tagged BT.709 by both encoders; the media-library encoder takes the
// compositor's planes, which must then be written in that matrix too (BT.601 planes tagged BT.709 turn
// pure green into about 0, 216, 0).
TEST(TechVideoExportProjectTest, HdColoursSurviveEitherEncoder)
{
    constexpr int kHdW = 1280, kHdH = 720;
    const Rgb green{0, 255, 0};
    for (const char* extension : {"mkv", "mp4"}) {
        SCOPED_TRACE(extension);
        registerBuiltInSourceClasses();
        auto project = CompositorTest::project(QSizeF(kHdW, kHdH), QColor(green.r, green.g, green.b));
        project->setFps(30);
        project->setDuration(0.5);
        project->publishSnapshot();
        auto job = TechVideoExport::initWithProject(project, TechExportProjectSource::factory());
        Reports reports;
        const QString out = QVTest::makeTempDir() + "/hd." + extension;
        job->exportWithPath(out, QSizeF(kHdW, kHdH), 30, QStringLiteral("H264"), 4000, QStringLiteral("AAC"), 128,
                            48000, QStringLiteral("Stereo"), reports.progressBlock(), reports.completedBlock());
        ASSERT_TRUE(reports.waitDone(120000));
        ASSERT_TRUE(reports.success) << qPrintable(reports.message());
        const QByteArray rgb = decodedPicture(out, 0.2, kHdW, kHdH);
        ASSERT_FALSE(rgb.isEmpty());
        const Rgb centre = pixelAt(rgb, kHdW, kHdW / 2, kHdH / 2);
        EXPECT_TRUE(near(centre, green, 8)) << centre.r << "," << centre.g << "," << centre.b;
    }
}
