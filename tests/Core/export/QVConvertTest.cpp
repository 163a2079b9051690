/*
 * Checks the convert facade from opening an input to finishing a job. Media fixtures are opened
 * and probed for their encode information, while hand-built clips, projects and a fake clock
 * exercise merging, re-layout and progress reporting without any media. Results mostly come back
 * through handlers, so the tests pump or wait on the event loop before they compare, except where
 * an error is expected to arrive during the call itself. Several tests drop the facade right after
 * starting work, which requires running work to keep alive whatever it still needs.
 */
#include "export/QVConvert.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "../FFmpegCodec/Command/CommandTestSupport.h"
#include "QVTestSupport.h"
#include "model/QVProject.h"
#include "model/QVTextSource.h"
#include "model/QVTransformParameter.h"
#include "model/QVVideoSource.h"

namespace {

// Turns the asynchronous query into a blocking one: it starts the fetch, waits up to 30 seconds
// for the handler and returns the map it delivered. The opening error is not checked here, so a
// caller sees a failure only through the values in the map.
QVariantMap encodeInfo(const QString& path)
{
    QVError error;
    std::shared_ptr<QVConvert> convert = QVConvert::initWithInputPath(path, &error);
    QVariantMap info;
    bool done = false;
    // The handler writes to locals by reference, so the function has to wait for done before it
    // returns. The thread check inside also lets those locals go without a lock.
    convert->fetchInputSourceEncodeInfo([&](const QVariantMap& i) {
        EXPECT_TRUE(DispatchQueue::isMainThread());
        info = i;
        done = true;
    });
    convert.reset();  // kept alive until the handler ran
    EXPECT_TRUE(QVTest::waitUntil([&] { return done; }, 30000));
    return info;
}

TEST(QVConvertTest, EncodeInformationOfTheFixtures)
{
    // One expected probe result per fixture. The optional codec separates a key that must be
    // missing from a key that holds some text, a difference toString() alone would hide.
    struct Row {
        const char* fixture;
        QSizeF size;
        std::optional<const char*> videoCodec;  // none: absent
        float frameRate;
        int angle;
        int channels;
        int sampleRate;
        double duration;
    };
    // The values are what the facade reports, not what a fixture's name suggests: fps120.mp4 is
    // expected at 60 and mono.wav with 2 channels. The rotated clip keeps its 320x240 size
    // unswapped, and the turn shows only in the angle.
    const Row rows[] = {
        {"pattern.mp4", {320, 240}, "H264", 25, 0, 2, 48000, 4},
        {"rotated90.mp4", {320, 240}, "H264", 25, 90, 2, 48000, 4},
        {"fps120.mp4", {320, 240}, "H264", 60, 0, 2, 0, 2},
        {"mono.wav", {0, 0}, std::nullopt, 0, 0, 2, 44100, 2},
        {"surround51.wav", {0, 0}, std::nullopt, 0, 0, 6, 48000, 2},
        {"tone.m4a", {0, 0}, std::nullopt, 0, 0, 2, 44100, 3},
        {"tone.mp3", {0, 0}, std::nullopt, 0, 0, 2, 44100, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fixture);
        QV_REQUIRE_FIXTURE(path, row.fixture);
        const QVariantMap info = encodeInfo(path);
        // A missing key would read back as Qt's invalid size of -1 by -1, so the sound files pass
        // only if the size is present and stored as 0 by 0.
        EXPECT_EQ(info.value(kEncodeInfoVideoSize).toSizeF(), row.size);
        EXPECT_EQ(info.contains(kEncodeInfoVideoCodec), row.videoCodec.has_value());
        if (row.videoCodec) {
            EXPECT_EQ(info.value(kEncodeInfoVideoCodec).toString(), QString::fromLatin1(*row.videoCodec));
        }
        // An absent key also converts to 0 here, so for the sound files this accepts both a
        // missing frame rate and a stored zero.
        EXPECT_FLOAT_EQ(info.value(kEncodeInfoFrameRate).toFloat(), row.frameRate);
        EXPECT_EQ(info.value(kEncodeInfoVideoAngle).toInt(), row.angle);
        EXPECT_EQ(info.value(kEncodeInfoNumberChannels).toInt(), row.channels);
        EXPECT_EQ(info.value(kEncodeInfoSample).toInt(), row.sampleRate);
        EXPECT_NEAR(info.value(kEncodeInfoDuration).toDouble(), row.duration, 0.05);
        EXPECT_EQ(info.value(kEncodeInfoFileExtension).toString(), QFileInfo(path).suffix());
        // The channel count is published only under kEncodeInfoNumberChannels; this other spelling
        // must not show up as a second key.
        EXPECT_FALSE(info.contains(QStringLiteral("EncodeInfoChannels")));
    }
    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    const QVariantMap info = encodeInfo(mp4);
    EXPECT_EQ(info.value(kEncodeInfoAudioCodec).toString(), QStringLiteral("AAC"));
    // The tolerance accepts 120 to 136, since the rate of an encoded sound stream need not hit its
    // nominal value exactly.
    EXPECT_NEAR(info.value(kEncodeInfoAudioBitRate).toLongLong(), 128, 8);
    EXPECT_GT(info.value(kEncodeInfoVideoBitRate).toLongLong(), 0);
    EXPECT_FLOAT_EQ(info.value(kEncodeInfoKeyFrameInterval).toFloat(), 25);
    // An MP3 file opens without error: no picture, a sound bit rate.
    QV_REQUIRE_FIXTURE(mp3, "tone.mp3");
    QVError mp3Error;
    auto mp3Convert = QVConvert::initWithInputPath(mp3, &mp3Error);
    EXPECT_TRUE(mp3Convert->source());
    EXPECT_TRUE(mp3Error.domain.isEmpty()) << qPrintable(mp3Error.localizedDescription());
    const QVariantMap mp3Info = encodeInfo(mp3);
    EXPECT_EQ(mp3Info.value(kEncodeInfoVideoBitRate).toLongLong(), 0);
    EXPECT_EQ(mp3Info.value(kEncodeInfoAudioBitRate).toLongLong(), 64);
    EXPECT_EQ(mp3Info.value(kEncodeInfoAudioCodec).toString(), QStringLiteral("MP3"));
    // A stream that states no bit rate (Matroska keeps none per stream) is measured from its packets, not
    // given a made-up rate.
    QV_REQUIRE_FIXTURE(mkv, "odd161x91.mkv");
    EXPECT_NEAR(encodeInfo(mkv).value(kEncodeInfoVideoBitRate).toDouble(), 156, 16);
}

TEST(QVConvertTest, OpeningErrors)
{
    QVError error;
    // The factory returns an object even when opening fails, so callers must test source() and the
    // error rather than the returned pointer.
    auto missing = QVConvert::initWithInputPath(QVTest::makeTempDir() + "/nothing.mp4", &error);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->source());
    EXPECT_EQ(error.domain, QStringLiteral("dodovede"));
    EXPECT_EQ(error.userInfo.value(QStringLiteral("info")).toString(), QStringLiteral("input file no exist"));

    // A playlist would make the library read other files: not opened, not probed.
    const QString dir = QVTest::makeTempDir();
    const QString playlist = dir + "/list.m3u8";
    QFile f(playlist);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The list is complete and names a media segment, so the refusal cannot be put down to an
    // empty or malformed playlist.
    f.write("#EXTM3U\n#EXTINF:4.0,\n" + QVTest::fixture("pattern.ts").toUtf8() + "\n#EXT-X-ENDLIST\n");
    // QFile buffers its writes, so the text must be flushed by closing before the facade looks at
    // the file.
    f.close();
    QVError refused;
    auto convert = QVConvert::initWithInputPath(playlist, &refused);
    EXPECT_FALSE(convert->source());
    EXPECT_EQ(refused.userInfo.value(QStringLiteral("info")).toString(), QStringLiteral("can not decode input file"));
    // Asking a refused input for its information still works and yields a real zero size, not a
    // missing entry.
    EXPECT_EQ(convert->inputSourceInfo().value(kEncodeInfoVideoSize).toSizeF(), QSizeF(0, 0));

    QV_REQUIRE_FIXTURE(mp4, "pattern.mp4");
    QVError none;
    auto opened = QVConvert::initWithInputPath(mp4, &none);
    ASSERT_TRUE(opened->source());
    EXPECT_TRUE(none.domain.isEmpty());
    EXPECT_EQ(opened->inputPath(), mp4);
    EXPECT_EQ(opened->allItems().size(), 1);
}

TEST(QVConvertTest, StatusRoutineDeliversEarlyAndThenPerHundredth)
{
    auto convert = QVConvert::create();
    double now = 0;
    // The clock reads now by reference, so the test moves time by assigning to it and the
    // estimates do not depend on how fast the machine runs.
    convert->setClock([&] { return now; });
    std::vector<float> delivered;
    std::vector<float> remaining;
    convert->setProgressHandler([&](float p, float r) {
        delivered.push_back(p);
        remaining.push_back(r);
    });
    for (int k = 1; k <= 15; ++k) {
        now += 1;
        convert->showConvertStatusWithProgress(static_cast<float>(k) / 1000.0f, false, false, std::nullopt);
    }
    QVTest::pumpFor(20);
    // The sixth call reports although its step is small; the next report is the first above 0.01.
    EXPECT_EQ(delivered, (std::vector<float>{0.006f, 0.011f}));

    // A new convert: 30 s of status calls at progress 0.25 leave 90 s.
    bool finished = false;
    bool success = true;
    convert->setCompletionHandler([&](bool ok, const std::optional<QVError>&) {
        finished = true;
        success = ok;
    });
    // Ends the first convert so that the next status call starts a new time measurement. Without
    // it the 30 seconds below would be counted from the earlier run.
    convert->showConvertStatusWithProgress(1.0f, true, false, std::nullopt);
    delivered.clear();
    remaining.clear();
    now = 100;
    convert->showConvertStatusWithProgress(0.1f, false, false, std::nullopt);
    now = 130;
    convert->showConvertStatusWithProgress(0.25f, false, false, std::nullopt);
    convert->showConvertStatusWithProgress(1.0f, true, true, FFMpegCommand::commandError(QStringLiteral("x")));
    // The earlier ending call can already have set finished, so the wait also asks for the failure
    // that only the last call carries.
    ASSERT_TRUE(QVTest::waitUntil([&] { return finished && !success; }));
    ASSERT_EQ(remaining.size(), 2u);
    // At progress 0.25 after 130 - 100 = 30 seconds the whole job is estimated at 30 / 0.25 = 120
    // seconds, which leaves 90.
    EXPECT_FLOAT_EQ(remaining[1], 90.0f);
}

// Builds a clip from numbers alone, with no media file behind it, which is enough for placement
// and layout.
std::shared_ptr<QVSource> clipOf(double duration)
{
    auto clip = QVSource::create<QVVideoSource>();
    clip->setDuration(duration);
    clip->setOriginalSize(QSizeF(1920, 1080));
    return clip;
}

TEST(QVConvertTest, MergeOfTwoProjectsPlacesTheirFirstClipsInTurn)
{
    auto first = QVProject::create();
    auto second = QVProject::create();
    const auto a = clipOf(10);
    const auto b = clipOf(15);
    // The 7 second clip is there to be left out: only the first clip of a project takes part in
    // the merge.
    first->setAssetClips({a, clipOf(7)});
    second->setAssetClips({b});
    auto convert = QVConvert::create();
    convert->mergeItems({first, second});
    const std::shared_ptr<QVProject> project = convert->buildProjectWithFrameRate(30, QSizeF(1280, 720));
    ASSERT_EQ(project, convert->project());
    EXPECT_DOUBLE_EQ(project->fps(), 30);
    EXPECT_EQ(project->videoSize(), QSizeF(1280, 720));
    const QVSourceList clips = project->assetClips();
    ASSERT_EQ(clips.size(), 2);
    // The pointers are compared, so the merged project holds the same clip objects and not copies.
    // The start times are therefore written to the clips the source projects also refer to.
    EXPECT_EQ(clips[0], a);
    EXPECT_EQ(clips[1], b);
    EXPECT_DOUBLE_EQ(a->startTime(), 0);
    // The second clip starts where the first one ends, at its duration of 10 seconds.
    EXPECT_DOUBLE_EQ(b->startTime(), 10);
    EXPECT_EQ(a->trackIndex(), 1);
    EXPECT_EQ(b->trackIndex(), 1);
    EXPECT_TRUE(project->annotations().isEmpty());
}

TEST(QVConvertTest, ReLayoutFitsCentredVideoAndKeepsTextSize)
{
    auto project = QVProject::create();
    auto video = clipOf(5);
    video->setBaseFrame(QRectF(0, 0, 1920, 1080));
    auto text = QVSource::create<QVTextSource>();
    text->setBaseFrame(QRectF(100, 100, 200, 50));
    project->setAssetClips({video});
    project->setAnnotations({text});
    // The new canvas size comes before the old one; swapping them would enlarge the layout instead
    // of shrinking it.
    QVConvert::updateProject(*project, QSizeF(1280, 720), QSizeF(1920, 1080));
    EXPECT_EQ(video->baseFrame(), QRectF(0, 0, 1280, 720));
    const QRectF t = text->baseFrame();
    EXPECT_DOUBLE_EQ(t.width(), 200);
    EXPECT_DOUBLE_EQ(t.height(), 50);
    // Its centre keeps its place relative to the canvas: (200, 125) of 1920 x 1080 goes to 2/3 of its offset.
    EXPECT_NEAR(t.center().x(), 640 + (200 - 960) * 2.0 / 3.0, 1e-9);
    EXPECT_NEAR(t.center().y(), 360 + (125 - 540) * 2.0 / 3.0, 1e-9);
    // The same size changes nothing.
    QVConvert::updateProject(*project, QSizeF(1280, 720), QSizeF(1280, 720));
    EXPECT_EQ(video->baseFrame(), QRectF(0, 0, 1280, 720));
}

TEST(QVConvertTest, CommandJobsReportSuccessAndTheirErrors)
{
    // The manager is reached through a shared accessor, so a driver set elsewhere could still be
    // in place; it is cleared before a real job runs.
    FFMpegCommandManager::defaultManager().setDriver(nullptr);
    QV_REQUIRE_FIXTURE(video, "numberedB.mp4");
    QV_REQUIRE_FIXTURE(audio, "tone.m4a");
    const QString dir = QVTest::makeTempDir();
    // Stays empty until the completion handler runs, which lets the wait tell an unfinished job
    // from a failed one.
    std::optional<bool> ok;
    std::vector<float> progress;
    auto convert = QVConvert::create();
    convert->mergeVideoWithVideoPath(video, audio, dir + "/muxed.mp4", [&](float p) { progress.push_back(p); },
                                     [&](bool success, const std::optional<QVError>&) { ok = success; });
    convert.reset();  // the download tool drops its facade at once
    ASSERT_TRUE(QVTest::waitUntil([&] { return ok.has_value(); }, 60000));
    EXPECT_TRUE(*ok);
    EXPECT_FALSE(progress.empty());
    EXPECT_EQ(commandtest::probedStreams(commandtest::probe(dir + "/muxed.mp4")),
              (QStringList{"video:h264", "audio:aac"}));

    // An early error arrives at once, on the calling thread.
    std::optional<QVError> error;
    bool called = false;
    QVConvert::create()->mergeVideoWithVideosPaths({dir + "/none.ts"}, dir + "/out.ts", {},
                                                   [&](bool success, const std::optional<QVError>& e) {
                                                       called = true;
                                                       EXPECT_FALSE(success);
                                                       error = e;
                                                   });
    EXPECT_TRUE(called);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->userInfo.value("message").toString(), dir + "/none.ts is not exist!");
}

} // namespace
