// The asset-writer encoder: which exports it takes, the files it writes through its queues, temporary files,
// failures and cancel.
#include "export/TechAssetEncoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "EncoderTestSupport.h"
#include "export/AudioStreamBaseDescriptionTool.h"
#include "export/detail/BoundedQueue.h"
#include "foundation/Paths.h"

namespace {

using encodertest::ClipRequest;

// The extension is matched without regard to case, so MOV passes, while codec names must match a
// whole offered entry: "Apple ProRes" alone is refused where "Apple ProRes 422" is taken. An empty
// video codec is refused too, and mkv fails with the very codecs that mp4 accepts.
TEST(TechAssetEncoderSupport, ExtensionAndCodecRules)
{
    struct Case {
        const char* ext;
        const char* video;
        const char* audio;
        bool expect;
    };
    const Case cases[] = {
        {"mp4", "H264", "AAC", true},          {"MOV", "H265", "Linear PCM", true},
        {"m4v", "H264", "AAC", true},          {"mkv", "H264", "AAC", false},
        {"mp4", "MP3", "AAC", false},          {"mp4", "H264", "MP3", false},
        {"mov", "Apple ProRes", "AAC", false}, {"mov", "Apple ProRes 422", "Linear PCM", true},
        {"mov", "Apple ProRes 4444", "AAC", true}, {"mp4", "", "AAC", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TechAssetEncoder::isSupportWithFormat(QString::fromLatin1(c.ext), QString::fromLatin1(c.video),
                                                        QString::fromLatin1(c.audio)),
                  c.expect)
            << c.ext << " " << c.video << " " << c.audio;
    // The file type follows the exact extension; an upper-case MOV is written as MP4.
    EXPECT_EQ(TechAssetEncoder::fetchFileTypeWithVideoCodec(QStringLiteral("H264"), QStringLiteral("/a/b.mov")), QStringLiteral("mov"));
    EXPECT_EQ(TechAssetEncoder::fetchFileTypeWithVideoCodec(QStringLiteral("H264"), QStringLiteral("/a/b.MOV")), QStringLiteral("mp4"));
    // "ipod" is FFmpeg's name for the MP4 variant it writes for .m4v files, so the value returned
    // is a muxer name and not simply the extension.
    EXPECT_EQ(TechAssetEncoder::fetchFileTypeWithVideoCodec(QStringLiteral("H264"), QStringLiteral("/a/b.m4v")), QStringLiteral("ipod"));
}

TEST(TechAssetEncoderSupport, StreamDescriptions)
{
    // Flags 12 are Core Audio's signed integer (4) and packed (8). The channels are interleaved
    // here, so a frame holds both of them: 2 channels x 2 bytes = 4.
    const AudioStreamBasicDescription i = AudioStreamBaseDescriptionTool::intFormatWithNumberOfChannels(2, 44100, true);
    EXPECT_EQ(i.mFormatFlags, 12u);
    EXPECT_EQ(i.mBytesPerFrame, 4u);
    EXPECT_EQ(i.mBitsPerChannel, 16u);
    // Flags 33 are float (1) and non-interleaved (32). Each channel has its own buffer, so a frame
    // stays one 4-byte float however many channels there are: 4 bytes for these 6, not 24.
    const AudioStreamBasicDescription f = AudioStreamBaseDescriptionTool::floatFormatWithNumberOfChannels(6, 48000, false);
    EXPECT_EQ(f.mFormatFlags, 33u);
    EXPECT_EQ(f.mBytesPerFrame, 4u);
    EXPECT_EQ(f.mChannelsPerFrame, 6u);
    EXPECT_EQ(f.mFormatID, kAudioFormatLinearPCM);
    // Two encoders with different rates each describe their own sound.
    auto a = TechAssetEncoder::create();
    auto b = TechAssetEncoder::create();
    a->exportWithPath(QStringLiteral("/x/a.mp4"), QSizeF(320, 240), 25, QStringLiteral("H264"), 1000, QStringLiteral("AAC"), 128000, 32000, 1);
    b->exportWithPath(QStringLiteral("/x/b.mp4"), QSizeF(320, 240), 25, QStringLiteral("H264"), 1000, QStringLiteral("AAC"), 128000, 96000, 6);
    // The formats are ready after exportWithPath, before any session starts. Reading a's only
    // after b was set up means that a rate shared between encoders would show here as 96000.
    EXPECT_EQ(a->getFloatABSDFormat().mSampleRate, 32000);
    EXPECT_EQ(b->getAudioFormat().mSampleRate, 96000);
    EXPECT_EQ(b->getAudioFormat().mChannelsPerFrame, 6u);
}

// Follows one queue of two places through its states: full, waiting, closed and drained. The
// popped values 1, 2, 3 prove both the order and that no item was lost or kept twice.
TEST(BoundedQueue, ProducerWaitsForRoomAndCloseKeepsTheTail)
{
    export_detail::BoundedQueue<std::unique_ptr<int>> q(2);
    using Push = export_detail::BoundedQueue<std::unique_ptr<int>>::Push;
    ASSERT_EQ(q.push(std::make_unique<int>(1), std::chrono::milliseconds(10)), Push::Queued);
    ASSERT_EQ(q.push(std::make_unique<int>(2), std::chrono::milliseconds(10)), Push::Queued);
    // A push that times out must not leave its item behind. Otherwise the 3 pushed again below
    // would come out twice, and the last pop would not be empty.
    EXPECT_EQ(q.push(std::make_unique<int>(3), std::chrono::milliseconds(10)), Push::TimedOut);
    std::atomic<bool> pushed{false};
    std::thread producer([&] {
        // The 60 seconds are only a ceiling; the pop below makes the room that lets this push
        // return.
        EXPECT_EQ(q.push(std::make_unique<int>(3), std::chrono::seconds(60)), Push::Queued);
        pushed = true;
    });
    EXPECT_FALSE(pushed.load()); // still full
    // pop gives an optional holding a unique_ptr, hence the two dereferences.
    EXPECT_EQ(**q.pop(std::chrono::seconds(5)), 1);
    // Joining first makes the flag's value final before it is read.
    producer.join();
    EXPECT_TRUE(pushed.load());
    // Closed with false, the queue refuses new items but hands out those it already holds: 4 is
    // turned away, then 2 and 3 still arrive.
    q.close(false);
    EXPECT_EQ(q.push(std::make_unique<int>(4), std::chrono::milliseconds(10)), Push::Closed);
    EXPECT_EQ(**q.pop(std::chrono::seconds(5)), 2);
    EXPECT_EQ(**q.pop(std::chrono::seconds(5)), 3);
    EXPECT_FALSE(q.pop(std::chrono::milliseconds(10)).has_value());
    EXPECT_TRUE(q.closedAndEmpty());
}

// Gives each test a fresh folder for its output. The encoder's intermediate files go elsewhere,
// into the ExportTempFile folder, which is why the fixture lists that one separately.
class TechAssetEncoderTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = QVTest::makeTempDir(QStringLiteral("assetencoder")); }
    QString path(const QString& name) const { return QDir(dir_).filePath(name); }
    // Lists the whole folder and not one encoder's files, so a check for emptiness holds only
    // while no other encoder has files there.
    static QStringList temporaries()
    {
        return QDir(Paths::temporarySubfolder(QStringLiteral("ExportTempFile"))).entryList(QDir::Files);
    }
    QString dir_;
};

TEST_F(TechAssetEncoderTest, WritesEveryOfferedKindWithItsWholeTail)
{
    struct Row {
        const char* ext;
        const char* video;
        const char* audio;
        int width, height;
        float fps;
        int rate;
        const char* channel;
    };
    // More pictures than the queue holds, so finishing must write what still waits.
    const Row rows[] = {
        {"mp4", "H264", "AAC", 320, 240, 30, 44100, "Stereo"},
        {"mov", "H265", "AAC", 320, 240, 24, 48000, "Mono"},
        {"m4v", "H264", "AAC", 480, 320, 29.97f, 44100, "Stereo"},
        {"mov", "Apple ProRes 422 HQ", "Linear PCM", 320, 240, 25, 48000, "Stereo"},
    };
    for (const Row& row : rows) {
        ClipRequest r;
        r.extension = QString::fromLatin1(row.ext);
        r.videoCodec = QString::fromLatin1(row.video);
        r.audioCodec = QString::fromLatin1(row.audio);
        r.width = row.width;
        r.height = row.height;
        r.fps = row.fps;
        r.sampleRate = row.rate;
        r.channel = QString::fromLatin1(row.channel);
        // Stops the test if the clip is too short: with no more pictures than the queue's
        // capacity, the row could pass without showing that waiting pictures get written.
        ASSERT_GT(encodertest::expectedFrames(r), int64_t(TechAssetEncoder::kVideoQueueCapacity));
        // Spaces in the codec name become underscores, as in out_Apple_ProRes_422_HQ.mov. The two
        // H264 rows stay apart by their extensions.
        const QString out = path(QStringLiteral("out_%1.%2").arg(QString::fromLatin1(row.video).replace(QLatin1Char(' '), QLatin1Char('_')), row.ext));
        const QString error = encodertest::encodeWithAssetEncoder(r, out);
        ASSERT_TRUE(error.isEmpty()) << row.video << ": " << qPrintable(error);
        const QString problems = encodertest::checkWritten(r, out, row.width, row.height);
        EXPECT_TRUE(problems.isEmpty()) << row.video << ": " << qPrintable(problems);
        // A successful export must clean up as well: once the output is written, neither
        // intermediate file may remain.
        EXPECT_TRUE(temporaries().isEmpty()) << qPrintable(temporaries().join(QLatin1Char(' ')));
    }
}

TEST(TechAssetEncoderSupport, KeyFramesAtLeastEveryQuarterSecond)
{
    // The interval is fps / 4 rounded to the nearest whole number, halves going to the even one:
    // 30 gives 7.5 and so 8, 10 gives 2.5 and so 2, 29.97 gives 7.49 and so 7. For 2 fps the 0.5
    // would round to 0 and is raised to 1; a rate of 0 yields 6.
    const std::pair<float, int> cases[] = {{30, 8}, {25, 6}, {24, 6}, {29.97f, 7}, {60, 15}, {10, 2}, {2, 1}, {0, 6}};
    for (const auto& [fps, frames] : cases) EXPECT_EQ(TechAssetEncoder::maxKeyFrameIntervalForFps(fps), frames) << fps;
}

// The H.264 stream: the fast preset (x264 names its settings in the first picture: the veryfast preset has no
// trellis and one reference), High profile, and a key frame at least every rint(fps / 4) frames, the first
// one included.
TEST_F(TechAssetEncoderTest, H264IsHighProfileWithCloseKeyFrames)
{
    ClipRequest r;
    r.extension = QStringLiteral("mp4");
    r.videoCodec = QStringLiteral("H264");
    r.audioCodec = QStringLiteral("AAC");
    r.fps = 30;
    const QString out = path(QStringLiteral("gop.mp4"));
    const QString error = encodertest::encodeWithAssetEncoder(r, out);
    ASSERT_TRUE(error.isEmpty()) << qPrintable(error);
    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_open_input(&raw, QFile::encodeName(out).constData(), nullptr, nullptr), 0);
    ff::InputContextPtr ic(raw);
    ASSERT_GE(avformat_find_stream_info(raw, nullptr), 0);
    const int vi = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    ASSERT_GE(vi, 0);
    EXPECT_EQ(raw->streams[vi]->codecpar->profile, FF_PROFILE_H264_HIGH);
    std::vector<int64_t> keys; // packet indexes in decoding order; no B-frames, so also in display order
    int64_t index = 0;
    QByteArray settings;
    ff::PacketPtr pkt = ff::makePacket();
    while (av_read_frame(raw, pkt.get()) >= 0) {
        if (pkt->stream_index == vi) {
            // The bytes are copied because the packet's data is released at the end of this pass.
            if (index == 0) settings = QByteArray(reinterpret_cast<const char*>(pkt->data), pkt->size);
            if (pkt->flags & AV_PKT_FLAG_KEY) keys.push_back(index);
            ++index;
        }
        // Every packet read holds a reference, those of the sound included, so this stands outside
        // the stream check.
        av_packet_unref(pkt.get());
    }
    EXPECT_EQ(index, encodertest::expectedFrames(r));
    // The spaces around each setting keep a longer value from matching: " ref=1 " is not found in
    // " ref=16 ".
    EXPECT_TRUE(settings.contains(" trellis=0 ") && settings.contains(" ref=1 ")) << "x264 settings not the fast preset";
    ASSERT_FALSE(keys.empty());
    EXPECT_EQ(keys.front(), 0);
    // The packet count serves as a closing mark, so the run after the last key frame is measured
    // too. With 60 packets and a last key at 56, the final gap is 4.
    keys.push_back(index);
    for (size_t i = 1; i < keys.size(); ++i) EXPECT_LE(keys[i] - keys[i - 1], 8) << "after packet " << keys[i - 1];
}

TEST_F(TechAssetEncoderTest, TemporaryFilesArePrivateAndGoAwayOnCancel)
{
    const QString out = path(QStringLiteral("cancel.mp4"));
    auto enc = TechAssetEncoder::create();
    ASSERT_TRUE(enc->exportWithPath(out, QSizeF(320, 240), 25, QStringLiteral("H264"), 1000, QStringLiteral("AAC"), 128000,
                                    44100, 2));
    enc->startVideoSession();
    // Times count in units of 1/2147483647 second, cut to a whole number: picture 1 at 0.04 s
    // becomes 85899345.
    for (int i = 0; i < 5; ++i)
        enc->encodeFrameWithBuffer(VideoBufferObject::objectForPixbuffer(encodertest::bgraPicture(320, 240, i)),
                                   QVMediaTime::make(int64_t(i / 25.0 * 2147483647.0), 2147483647));
    enc->startAudioSession();
    // Both paths are noted before the cancel, so the files can be looked for afterwards whatever
    // the encoder then does with its own state.
    const QString video = enc->tempVideoPath();
    const QString audio = enc->tempAudioPath();
    const QString folder = Paths::temporarySubfolder(QStringLiteral("ExportTempFile"));
    EXPECT_EQ(QFileInfo(video).absolutePath(), QFileInfo(folder).absoluteFilePath());
    EXPECT_TRUE(QFile::exists(video));
    EXPECT_TRUE(QFile::exists(audio));
    EXPECT_EQ(QFileInfo(video).suffix(), QStringLiteral("mp4"));
    // The mask picks out three permissions, and comparing with an empty set demands that all three
    // are absent.
    EXPECT_EQ(QFile::permissions(video) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), QFile::Permissions());
    bool called = false;
    enc->cancel();
    // Finishing after a cancel must stay silent: the handler is called neither with success nor
    // with an error.
    enc->finishSessionWithHander([&](const QString&, const std::optional<QVError>&) { called = true; }, nullptr);
    // Removal may end after cancel has returned, so the test waits for both files to go.
    EXPECT_TRUE(QVTest::waitUntil([&] { return !QFile::exists(video) && !QFile::exists(audio); }));
    // Runs the event loop a little longer, so that a handler queued for this thread would have its
    // chance to set the flag before it is checked.
    QVTest::pumpFor(100);
    EXPECT_FALSE(called);
    EXPECT_FALSE(QFile::exists(out));
}

TEST_F(TechAssetEncoderTest, FailuresReachTheFinishHandlerAndLeaveNothing)
{
    // The expect field is a piece of the error text, enough to tell which step failed without
    // fixing the whole message.
    struct Row {
        const char* name;
        QString out;
        const char* audio;
        const char* expect;
    };
    const Row rows[] = {
        // The MP4 muxer refuses linear PCM: the join's header says why.
        {"muxer refuses", path(QStringLiteral("pcm.mp4")), "Linear PCM", "pcm_s16le"},
        {"no folder", path(QStringLiteral("missing/folder/out.mp4")), "AAC", "open the output file"},
    };
    for (const Row& row : rows) {
        ClipRequest r;
        r.extension = QStringLiteral("mp4");
        r.videoCodec = QStringLiteral("H264");
        r.audioCodec = QString::fromLatin1(row.audio);
        r.seconds = 0.3;
        const QString error = encodertest::encodeWithAssetEncoder(r, row.out);
        // The helper returns an empty string on success, so an export that wrongly succeeds fails
        // here as well.
        EXPECT_TRUE(error.contains(QLatin1String(row.expect))) << row.name << ": " << qPrintable(error);
        EXPECT_FALSE(QFile::exists(row.out)) << row.name;
        EXPECT_TRUE(temporaries().isEmpty()) << row.name;
    }
}

} // namespace
