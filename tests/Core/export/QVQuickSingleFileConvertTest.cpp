// The quick single-file convert: the decision table, the bit-exact remux, the re-encode through the quick-path
// writer, failures and cancel.

#include "export/QVQuickSingleFileConvert.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSizeF>

#include "ConvertRequestSupport.h"
#include "QVTestSupport.h"
#include "av/FFmpegSupport.h"
#include "export/QVAssetWrite.h"
#include "export/QVConvert.h"
#include "foundation/Paths.h"

namespace {

using Way = QVQuickSingleFileConvert::Way;

// The source the decision rows are measured against: H264, 1920x1080, 30 fps, bit rate 5000 and no
// rotation. The bit rate is in the same unit as the kbps argument of decide(), so a row's distance
// is a plain subtraction, such as 5050 - 5000 = 50.
QVariantMap hdInfo()
{
    return QVariantMap{{kEncodeInfoVideoCodec, QStringLiteral("H264")},
                       {kEncodeInfoVideoSize, QSizeF(1920, 1080)},
                       {kEncodeInfoFrameRate, 30.0f},
                       {kEncodeInfoVideoBitRate, qint64(5000)},
                       {kEncodeInfoVideoAngle, 0}};
}

TEST(QVQuickSingleFileConvertTest, DecisionTable)
{
    struct Row {
        const char* what;
        QVariantMap info;
        const char* output;
        const char* videoCodec;
        QSizeF size;
        float fps;
        int kbps;
        const char* audioCodec;
        Way way;
        QSizeF fitted;
    };
    // The rotated row asks for exactly what the source has, so the angle of 90 is the one thing
    // that can turn its remux into a decline.
    QVariantMap rotated = hdInfo();
    rotated[kEncodeInfoVideoAngle] = 90;
    // Just the codec key goes; size, frame rate and bit rate stay. The row therefore shows that a
    // missing video codec is enough to decline.
    QVariantMap audioOnly = hdInfo();
    audioOnly.remove(kEncodeInfoVideoCodec);
    const QSizeF hd(1920, 1080);
    // The limits are exclusive. A bit rate 50 away still remuxes, while 100 away on either side
    // re-encodes; 30.9 fps remuxes and 31 does not. For the size, 1911x1076 is 9 and 4 pixels off
    // and remuxes, but 1910 is 10 off and re-encodes. The container and sound checks matter only
    // once a remux is ruled out: mkv passes at 5000 kbps and is declined at 8000.
    const Row rows[] = {
        {"bit rate within 100", hdInfo(), "/o/out.mp4", "H264", hd, 30, 5050, "AAC", Way::Remux, hd},
        {"bit rate 100 apart", hdInfo(), "/o/out.mp4", "H264", hd, 30, 5100, "AAC", Way::ReEncode, hd},
        {"bit rate 100 below", hdInfo(), "/o/out.mp4", "H264", hd, 30, 4900, "AAC", Way::ReEncode, hd},
        {"frame rate within 1", hdInfo(), "/o/out.mov", "H264", hd, 30.9f, 5000, "AAC", Way::Remux, hd},
        {"frame rate 1 apart", hdInfo(), "/o/out.mov", "H264", hd, 31, 5000, "AAC", Way::ReEncode, hd},
        {"other codec", hdInfo(), "/o/out.mp4", "H265", hd, 30, 5000, "AAC", Way::ReEncode, hd},
        {"other shape fits inside", hdInfo(), "/o/out.mp4", "H264", QSizeF(1280, 1024), 30, 5000, "AAC", Way::ReEncode,
         QSizeF(1280, 720)},
        {"same shape smaller", hdInfo(), "/o/out.mp4", "H264", QSizeF(1280, 720), 30, 5000, "AAC", Way::ReEncode,
         QSizeF(1280, 720)},
        {"near shape within 10", hdInfo(), "/o/out.mp4", "H264", QSizeF(1911, 1076), 30, 5000, "AAC", Way::Remux,
         QSizeF(1911, 1076)},
        {"width exactly 10 apart", hdInfo(), "/o/out.mp4", "H264", QSizeF(1910, 1076), 30, 5000, "AAC", Way::ReEncode,
         QSizeF(1910, 1076)},
        {"size 10 apart", hdInfo(), "/o/out.mp4", "H264", QSizeF(1910, 1070), 30, 5000, "AAC", Way::ReEncode,
         QSizeF(1910, 1070)},
        {"remux into any container", hdInfo(), "/o/out.mkv", "H264", hd, 30, 5000, "AAC", Way::Remux, hd},
        {"mkv without remux", hdInfo(), "/o/out.mkv", "H264", hd, 30, 8000, "AAC", Way::Decline, hd},
        {"codec the writer lacks", hdInfo(), "/o/out.mp4", "MPEG-4", hd, 30, 5000, "AAC", Way::Decline, hd},
        {"sound the writer lacks", hdInfo(), "/o/out.mp4", "H264", hd, 30, 8000, "MP3", Way::Decline, hd},
        {"ProRes into mov", hdInfo(), "/o/out.MOV", "Apple ProRes 422 HQ", hd, 30, 5000, "Linear PCM", Way::ReEncode, hd},
        {"rotated", rotated, "/o/out.mp4", "H264", hd, 30, 5000, "AAC", Way::Decline, hd},
        {"sound only", audioOnly, "/o/out.mp4", "H264", hd, 30, 5000, "AAC", Way::Decline, hd},
    };
    for (const Row& r : rows) {
        const auto d = QVQuickSingleFileConvert::decide(r.info, QString::fromLatin1(r.output),
                                                        QString::fromLatin1(r.videoCodec), r.size, r.fps, r.kbps,
                                                        QString::fromLatin1(r.audioCodec));
        EXPECT_EQ(d.way, r.way) << r.what;
        // A declined row is judged by its way alone, so the fitted size written in those rows has
        // no effect.
        if (r.way != Way::Decline) {
            EXPECT_EQ(d.outputSize, r.fitted) << r.what;
        }
    }
}

TEST(QVQuickSingleFileConvertTest, FittingRoundsHalvesToEvenAndKeepsTheHeightEven)
{
    struct Row {
        QSizeF input, requested, fitted;
    };
    // The source shape is fitted inside the requested box. For 1920x1080 in 1000x1000 the width
    // limits, and 1000 * 1080 / 1920 = 562.5 goes to the even 562. For 1080x1920 in 1280x720 the
    // height limits, and 720 * 1080 / 1920 = 405, so a width may be odd. In the last row 642/481
    // is about 1.335 against 1.333, close enough for the request to come back untouched, odd
    // height included.
    const Row rows[] = {
        {QSizeF(1920, 1080), QSizeF(1280, 1024), QSizeF(1280, 720)},
        {QSizeF(1920, 1080), QSizeF(1000, 1000), QSizeF(1000, 562)}, // 562.5 -> 562
        {QSizeF(1080, 1920), QSizeF(1280, 720), QSizeF(405, 720)},
        {QSizeF(640, 480), QSizeF(1920, 1080), QSizeF(1440, 1080)},
        {QSizeF(640, 480), QSizeF(642, 481), QSizeF(642, 481)}, // shapes within 0.01
    };
    for (const Row& r : rows) EXPECT_EQ(QVQuickSingleFileConvert::fitOutputSize(r.input, r.requested), r.fitted) << r.requested.width();
}

TEST(QVQuickSingleFileConvertTest, AveragingTruncatesTowardZeroAndPadsShortRecords)
{
    // Both lengths are chosen around the 1024 sample minimum: the longer record has 1200 samples,
    // so the expected size of 1200 can come only from that record and not from the minimum.
    std::vector<int16_t> a(1200, 0), b(600, 0);
    a[0] = 3, b[0] = 0;          // 3 / 2 -> 1
    a[1] = -3, b[1] = 0;         // -3 / 2 -> -1 (toward zero)
    // The sum is 65534, which does not fit in 16 bits, so the mean comes out right only if the
    // adding is done in a wider type.
    a[2] = 32767, b[2] = 32767;  // no overflow
    a[3] = -32768, b[3] = -32768;
    a[1000] = 7;                 // past b's end b adds nothing: 7 / 2 -> 3
    AVFrameData records[2];
    records[0].data = a.data();
    // dataSize counts 16-bit samples here, not bytes. The record points into the vector, which
    // must stay alive and unresized until the merge is done.
    records[0].dataSize = int(a.size());
    records[1].data = b.data();
    records[1].dataSize = int(b.size());
    const std::vector<int16_t> out = QVQuickSingleFileConvert::mergeAudioData(records, 2, 44100);
    ASSERT_EQ(out.size(), 1200u) << "the longest record's length";
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], -1);
    EXPECT_EQ(out[2], 32767);
    EXPECT_EQ(out[3], -32768);
    EXPECT_EQ(out[1000], 3);

    // Just 10 of b's 600 samples are offered, so the 1024 expected below must come from padding.
    AVFrameData shortOne;
    shortOne.data = b.data();
    shortOne.dataSize = 10;
    EXPECT_EQ(QVQuickSingleFileConvert::mergeAudioData(&shortOne, 1, 44100).size(), 1024u) << "at least 1024 samples";
}

TEST(QVQuickSingleFileConvertTest, WriterTakesOnlyItsContainersAndCodecs)
{
    struct Row {
        const char* ext;
        const char* video;
        const char* audio;
        bool yes;
    };
    // The extension is matched without regard to case, as "MP4" shows, but a codec needs its full
    // name: "Apple ProRes 422 HQ" is taken and "Apple ProRes" is not. An empty video codec is
    // refused, so the writer cannot be asked for sound alone.
    const Row rows[] = {
        {"MP4", "H264", "AAC", true},          {"mp4", "MPEG-4", "AAC", false},
        {"mov", "Apple ProRes 422 HQ", "Linear PCM", true}, {"mov", "Apple ProRes", "Linear PCM", false},
        {"mkv", "H264", "AAC", false},         {"m4v", "H265", "AAC", true},
        {"mp4", "", "AAC", false},             {"mp4", "H264", "MP3", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(QVAssetWrite::isSupportWithFormat(QString::fromLatin1(r.ext), QString::fromLatin1(r.video),
                                                    QString::fromLatin1(r.audio)),
                  r.yes)
            << r.ext << " " << r.video << " " << r.audio;
}

// ---- files ----

struct Packets {
    std::vector<QByteArray> video; // MD5 of each packet's data, in file order
    std::vector<QByteArray> audio;
    int width = 0, height = 0, sampleRate = 0;
    AVCodecID audioCodec = AV_CODEC_ID_NONE;
    double videoSeconds = 0, audioSeconds = 0; // end of the last packet minus the first's start
};

// Reads a file without decoding it, so two files can be compared packet by packet. When the file
// cannot be opened or probed the result has empty lists and zero lengths, with no error raised; a
// test must therefore check a packet count before it trusts that two results are equal.
Packets readPackets(const QString& path)
{
    Packets p;
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return p;
    // The wrapper takes the context only after a successful open, because avformat_open_input
    // frees the context itself when it fails. From here on, the early return below needs no
    // cleanup of its own.
    ff::InputContextPtr ic(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) return p;
    // Slot 0 is video and slot 1 is audio. The start values lie far outside any real time, so the
    // first packet replaces both; a stream without packets never has them subtracted, thanks to
    // the empty checks after the loop.
    double first[2] = {1e9, 1e9}, last[2] = {-1e9, -1e9};
    ff::PacketPtr pkt = ff::makePacket();
    while (av_read_frame(raw, pkt.get()) >= 0) {
        const AVStream* st = raw->streams[pkt->stream_index];
        const bool isVideo = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        if (isVideo || st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            // fromRawData wraps the packet's bytes without copying them, so the hash has to be
            // taken before the packet is unreferenced at the end of the round.
            const QByteArray hash = QCryptographicHash::hash(
                QByteArray::fromRawData(reinterpret_cast<const char*>(pkt->data), pkt->size), QCryptographicHash::Md5);
            (isVideo ? p.video : p.audio).push_back(hash);
            const int k = isVideo ? 0 : 1;
            const double t = pkt->pts * av_q2d(st->time_base);
            // Packets arrive in decoding order, which can differ from display order, so the
            // smallest start and the largest end are searched for instead of taking the first and
            // last packet. Adding the duration counts the last picture in full: one at 1.48 s
            // lasting 0.04 s ends at 1.52 s.
            first[k] = std::min(first[k], t);
            last[k] = std::max(last[k], t + pkt->duration * av_q2d(st->time_base));
            if (isVideo) {
                p.width = st->codecpar->width;
                p.height = st->codecpar->height;
            } else {
                p.sampleRate = st->codecpar->sample_rate;
                p.audioCodec = st->codecpar->codec_id;
            }
        }
        // av_read_frame hands out a new reference each round, so it is released for packets of
        // other stream types as well as for those that were hashed.
        av_packet_unref(pkt.get());
    }
    if (!p.video.empty()) p.videoSeconds = last[0] - first[0];
    if (!p.audio.empty()) p.audioSeconds = last[1] - first[1];
    return p;
}

using converttest::Request;

// One convert, run to its end.
struct ConvertRun {
    std::shared_ptr<QVQuickSingleFileConvert> convert;
    // Has three states: true, false, and unset when the support callback was not called. Tests
    // compare it with an optional so that no answer is not mistaken for a refusal.
    std::optional<bool> supported;
    std::atomic<bool> done{false};
    // Counted, not just flagged, so that a completion delivered twice shows up.
    std::atomic<int> completions{0};
    // Also serves as the marker for the first report: as long as it is 0, the progress callback
    // still waits at the gate.
    std::atomic<float> lastProgress{0};
    // When set, the first progress report waits for it (bounded) to open.
    QVTest::Gate* holdAtFirstProgress = nullptr;
    std::mutex mutex;
    bool success = false;
    std::optional<QVError> error;

    // The callbacks write into this object, so it must stay in place until the convert has
    // completed. Tests read supported straight after this call without waiting, which means the
    // support answer has to be given before convertFileWithOutputPath returns. holdAtFirstProgress
    // must be set before the call.
    void start(const QString& input, const QString& output, const Request& r, const CMTimeRange& range = {})
    {
        convert = QVQuickSingleFileConvert::initWithInputPath(input);
        convert->setTimeRange(range);
        convert->convertFileWithOutputPath(
            output, r.videoCodec, r.size, r.fps, r.videoKbps, r.audioCodec, r.sampleRate, r.channel, r.audioKbps,
            [this](float p) {
                // The wait comes before lastProgress is stored, so the convert stands still inside
                // its own callback while the test acts. The bound lets a test that never opens the
                // gate end in a failure instead of hanging.
                if (holdAtFirstProgress && lastProgress == 0) holdAtFirstProgress->wait(60000 * QVTest::timeScale());
                lastProgress = p;
            },
            [this](bool ok, const std::optional<QVError>& e) {
                {
                    // success and error are stored before done is set. A test that has seen done
                    // through finish() can therefore read them, and the completion count, without
                    // taking the lock.
                    std::scoped_lock lock(mutex);
                    success = ok;
                    error = e;
                }
                ++completions;
                done = true;
            },
            [this](bool yes) { supported = yes; });
    }
    // False means that the completion did not arrive within the time limit; the other results are
    // then not meaningful, so tests assert on this first.
    bool finish() { return QVTest::waitUntil([this] { return done.load(); }, 60000); }
};

// The request that matches the input, so that it remuxes.
Request matching(const QString& input)
{
    return converttest::matching(QVConvert::initWithInputPath(input, nullptr)->inputEncodeInfo());
}

// The output is mov while the input is mp4, so the files differ in their container and equal
// hashes prove that the packets themselves were carried over unchanged.
TEST(QVQuickSingleFileConvertTest, RemuxKeepsEveryPacketBitForBit)
{
    QV_REQUIRE_FIXTURE(input, "numbered.mp4");
    const QString output = QDir(QVTest::makeTempDir()).filePath(QStringLiteral("copy.mov"));
    ConvertRun run;
    run.start(input, output, matching(input));
    ASSERT_EQ(run.supported, std::optional<bool>(true));
    ASSERT_TRUE(run.finish());
    EXPECT_TRUE(run.success) << (run.error ? qPrintable(run.error->localizedDescription()) : "");
    EXPECT_FLOAT_EQ(run.lastProgress, 1.0f);
    const Packets in = readPackets(input);
    const Packets out = readPackets(output);
    // Guards the comparisons below: two files that both failed to open would give two empty, equal
    // lists. The 100 pictures at 25 fps also give the 4.0 s expected further down.
    ASSERT_EQ(in.video.size(), 100u);
    EXPECT_EQ(out.video, in.video);
    EXPECT_EQ(out.audio, in.audio);
    EXPECT_NEAR(out.videoSeconds, 4.0, 0.001);
    EXPECT_NEAR(out.audioSeconds, in.audioSeconds, 0.001);
}

TEST(QVQuickSingleFileConvertTest, RemuxOfARangeStartsAtItsKeyFrame)
{
    QV_REQUIRE_FIXTURE(input, "numbered.mp4"); // a key frame every second
    const QString output = QDir(QVTest::makeTempDir()).filePath(QStringLiteral("range.mp4"));
    ConvertRun run;
    // The times are a value over a timescale, so the range starts at 1.0 s and lasts 1.5 s. At 25
    // fps its start is frame 25, a key frame, from which copied packets can be decoded without
    // earlier ones.
    run.start(input, output, matching(input), CMTimeRange::make(CMTime::make(1000, 1000), CMTime::make(1500, 1000)));
    ASSERT_EQ(run.supported, std::optional<bool>(true));
    ASSERT_TRUE(run.finish());
    ASSERT_TRUE(run.success) << (run.error ? qPrintable(run.error->localizedDescription()) : "");
    const Packets in = readPackets(input);
    const Packets out = readPackets(output);
    // Frames 25 .. 62 (1.00 s up to 2.50 s), unchanged.
    ASSERT_EQ(out.video.size(), 38u);
    // The offset of 25 is the 1 s start at 25 fps. The size check above also keeps this comparison
    // within the input's list, since 25 + 38 = 63 of 100 packets.
    EXPECT_TRUE(std::equal(out.video.begin(), out.video.end(), in.video.begin() + 25));
    // Slightly more than the range: frame 62 starts at 2.48 s, inside the range, and keeps its
    // whole 0.04 s, so 38 * 0.04 = 1.52. Sound is cut at packet borders too, hence its wider
    // tolerance.
    EXPECT_NEAR(out.videoSeconds, 1.52, 0.001);
    EXPECT_NEAR(out.audioSeconds, 1.5, 0.03);
}

// A matching request is accepted as a remux whatever the output container is, so the support
// answer is true here and the failure comes later, when the muxer is asked to write the header.
// Callers must look at the completion as well as at the support answer.
TEST(QVQuickSingleFileConvertTest, RemuxTheContainerRefusesFailsAndLeavesNothing)
{
    QV_REQUIRE_FIXTURE(input, "quick_pcm.mov");
    const QString output = QDir(QVTest::makeTempDir()).filePath(QStringLiteral("pcm.mp4"));
    ConvertRun run;
    run.start(input, output, matching(input));
    ASSERT_EQ(run.supported, std::optional<bool>(true));
    ASSERT_TRUE(run.finish());
    EXPECT_FALSE(run.success);
    ASSERT_TRUE(run.error);
    EXPECT_TRUE(run.error->localizedDescription().contains(QLatin1String("header"))) << qPrintable(run.error->localizedDescription());
    EXPECT_FALSE(QFileInfo::exists(output));
}

TEST(QVQuickSingleFileConvertTest, RealFilesRotatedOrWithoutPictureAreDeclined)
{
    QV_REQUIRE_FIXTURE(rotated, "rotated90.mp4");
    QV_REQUIRE_FIXTURE(sound, "tone.m4a");
    const QString folder = QVTest::makeTempDir();
    for (const QString& input : {rotated, sound}) {
        ConvertRun run;
        const QString output = QDir(folder).filePath(QStringLiteral("out.mp4"));
        // The request matches the input, so neither codec, size nor bit rate can be the reason for
        // the refusal. The run is not waited for, because the answer is already there when start
        // returns.
        run.start(input, output, matching(input));
        EXPECT_EQ(run.supported, std::optional<bool>(false)) << qPrintable(input);
        EXPECT_FALSE(QFileInfo::exists(output));
    }
}

TEST(QVQuickSingleFileConvertTest, AnInputTheDecoderCannotOpenGetsNoAnswer)
{
    QV_REQUIRE_FIXTURE(input, "numbered.ts");
    const QString output = QDir(QVTest::makeTempDir()).filePath(QStringLiteral("out.mp4"));
    ConvertRun run;
    Request r = matching(input);
    // 1000 is well past the limit of 100 within which a bit rate counts as equal, which forces the
    // way that needs the decoder.
    r.videoKbps += 1000; // not a remux
    run.start(input, output, r);
    // Unset is different from false: when the decoder cannot open the input, the support callback
    // is not called at all by the time start returns, so a caller must not depend on getting an
    // answer.
    EXPECT_FALSE(run.supported.has_value());
    EXPECT_FALSE(QFileInfo::exists(output));
}

// Files left in the private temporary folder.
int temporaryFiles()
{
    // Counts files only, not subfolders. Tests compare the count before and after a run, since the
    // folder need not be empty to begin with.
    return int(QDir(Paths::temporaryFolder()).entryList(QDir::Files).size());
}

TEST(QVQuickSingleFileConvertTest, ReEncodeAtEachSoundRate)
{
    QV_REQUIRE_FIXTURE(input, "numbered.mp4"); // 4 s, 25 fps, sound to the end
    const QString folder = QVTest::makeTempDir();
    struct Row {
        const char* name;
        const char* audioCodec;
        int rate;
        AVCodecID codec;
    };
    // The rates select different paths through the writer. At 44100 Hz it writes straight into the
    // output; at other rates it makes separate picture and sound files and muxes them at the end.
    // The last row takes the second path with PCM.
    const Row rows[] = {{"direct.mp4", "AAC", 44100, AV_CODEC_ID_AAC},
                        {"muxed.mp4", "AAC", 48000, AV_CODEC_ID_AAC},
                        {"pcm.mov", "Linear PCM", 22050, AV_CODEC_ID_PCM_S16LE}};
    for (const Row& row : rows) {
        const int before = temporaryFiles();
        const QString output = QDir(folder).filePath(QString::fromLatin1(row.name));
        Request r;
        r.size = QSizeF(160, 120);
        r.audioCodec = QString::fromLatin1(row.audioCodec);
        r.sampleRate = row.rate;
        ConvertRun run;
        run.start(input, output, r);
        ASSERT_EQ(run.supported, std::optional<bool>(true)) << row.name;
        ASSERT_TRUE(run.finish()) << row.name;
        ASSERT_TRUE(run.success) << row.name << (run.error ? qPrintable(run.error->localizedDescription()) : "");
        EXPECT_EQ(run.completions, 1);
        const Packets out = readPackets(output);
        EXPECT_EQ(out.width, 160) << row.name;
        EXPECT_EQ(out.height, 120) << row.name;
        EXPECT_NEAR(double(out.video.size()), 100, 1) << row.name;
        EXPECT_EQ(out.audioCodec, row.codec) << row.name;
        EXPECT_EQ(out.sampleRate, row.rate) << row.name;
        // Sound decoded at 44.1 kHz keeps its length whatever rate it is written at.
        EXPECT_NEAR(out.audioSeconds, 4.0, 0.1) << row.name;
        // Holds for both paths: the sound encoder's temporary file exists at 44100 Hz too and has
        // to be removed like the pair used for muxing.
        EXPECT_EQ(temporaryFiles(), before) << row.name << ": temporary files left";
    }
}

// New packets cannot be compared by hash as in the remux of the same range, so the test checks
// count and length. Pictures spaced 0.04 s from 0 to 1.48 s make 38, with one picture of leeway.
TEST(QVQuickSingleFileConvertTest, ReEncodeOfARangeLastsAsLongAsTheRange)
{
    QV_REQUIRE_FIXTURE(input, "numbered.mp4");
    const QString output = QDir(QVTest::makeTempDir()).filePath(QStringLiteral("range.mp4"));
    Request r;
    r.size = QSizeF(160, 120);
    ConvertRun run;
    run.start(input, output, r, CMTimeRange::make(CMTime::make(1000, 1000), CMTime::make(1500, 1000)));
    ASSERT_EQ(run.supported, std::optional<bool>(true));
    ASSERT_TRUE(run.finish());
    ASSERT_TRUE(run.success) << (run.error ? qPrintable(run.error->localizedDescription()) : "");
    const Packets out = readPackets(output);
    // Pictures at 0, 0.04 ... 1.48 s of play time; the sound ends with the range, not 1 s later.
    EXPECT_NEAR(double(out.video.size()), 38, 1);
    EXPECT_NEAR(out.audioSeconds, 1.5, 0.05);
}

TEST(QVQuickSingleFileConvertTest, ReEncodeOfSilentInputWritesSilence)
{
    QV_REQUIRE_FIXTURE(input, "quick_silent.mp4");
    const QString output = QDir(QVTest::makeTempDir()).filePath(QStringLiteral("silent.mov"));
    Request r;
    r.size = QSizeF(160, 120);
    r.audioCodec = QStringLiteral("Linear PCM");
    r.channel = QStringLiteral("Mono");
    ConvertRun run;
    run.start(input, output, r);
    ASSERT_EQ(run.supported, std::optional<bool>(true));
    ASSERT_TRUE(run.finish());
    ASSERT_TRUE(run.success);
    // Every PCM packet is zero bytes only.
    AVFormatContext* raw = nullptr;
    ASSERT_GE(avformat_open_input(&raw, QFile::encodeName(output).constData(), nullptr, nullptr), 0);
    ff::InputContextPtr ic(raw);
    ASSERT_GE(avformat_find_stream_info(raw, nullptr), 0);
    ff::PacketPtr pkt = ff::makePacket();
    int64_t samples = 0;
    bool silent = true;
    while (av_read_frame(raw, pkt.get()) >= 0) {
        if (raw->streams[pkt->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            // Two bytes make one sample, as the sound is 16-bit mono; 4 s at 44100 Hz should come
            // to about 176400 samples.
            samples += pkt->size / 2;
            for (int i = 0; i < pkt->size; ++i) silent = silent && pkt->data[i] == 0;
        }
        av_packet_unref(pkt.get());
    }
    EXPECT_TRUE(silent);
    // Needed beside the check for zeros, which would also hold for a file without any sound
    // packets, because silent starts out true.
    EXPECT_NEAR(double(samples) / 44100, 4.0, 0.05);
}

TEST(QVQuickSingleFileConvertTest, SixteenBitPcmMuxedIntoMp4IsAFailure)
{
    QV_REQUIRE_FIXTURE(input, "numbered.mp4");
    const QString folder = QVTest::makeTempDir();
    // At 22050 Hz the mux command refuses it; at 44100 Hz the writer's own muxer does.
    for (int rate : {22050, 44100}) {
        const int before = temporaryFiles();
        const QString output = QDir(folder).filePath(QStringLiteral("pcm%1.mp4").arg(rate));
        Request r;
        r.size = QSizeF(160, 120);
        r.audioCodec = QStringLiteral("Linear PCM");
        r.sampleRate = rate;
        ConvertRun run;
        run.start(input, output, r);
        // The answer is true even though the run must fail: the check made beforehand accepts
        // Linear PCM with mp4, and the refusal comes only during muxing.
        ASSERT_EQ(run.supported, std::optional<bool>(true)) << rate;
        ASSERT_TRUE(run.finish()) << rate;
        EXPECT_FALSE(run.success) << rate;
        EXPECT_TRUE(run.error) << rate;
        EXPECT_FALSE(QFileInfo::exists(output)) << rate;
        EXPECT_EQ(temporaryFiles(), before) << rate;
    }
}

TEST(QVQuickSingleFileConvertTest, CancelEndsTheReEncodeWithItsError)
{
    QV_REQUIRE_FIXTURE(input, "numbered.mp4");
    const QString folder = QVTest::makeTempDir();
    // Both rates are run because the writer ends differently for each: directly into the output at
    // 44100 Hz, through a mux of two files at 48000 Hz. A cancel has to give the same error in
    // both.
    for (int rate : {44100, 48000}) {
        const QString output = QDir(folder).filePath(QStringLiteral("cancel%1.mp4").arg(rate));
        Request r;
        r.sampleRate = rate;
        ConvertRun run;
        QVTest::Gate gate;
        run.holdAtFirstProgress = &gate;
        run.start(input, output, r);
        ASSERT_EQ(run.supported, std::optional<bool>(true));
        // The loop is held at its first picture until the cancel is in.
        run.convert->cancelConvert();
        gate.open();
        ASSERT_TRUE(run.finish());
        EXPECT_FALSE(run.success);
        ASSERT_TRUE(run.error);
        EXPECT_EQ(run.error->domain, QLatin1String(kQuickConvertErrorDomain));
        EXPECT_EQ(run.error->code, 0);
        // The text is compared letter for letter, so its spelling must stay in step with the one
        // the convert puts into userInfo.
        EXPECT_EQ(run.error->userInfo.value(QStringLiteral("message")).toString(), QLatin1String("canle converted."));
        // Leaves a little time for a second completion to arrive, so that the count below can
        // catch it.
        QVTest::pumpFor(50);
        EXPECT_EQ(run.completions, 1);
        EXPECT_FALSE(QFileInfo::exists(output));
    }
}

TEST(QVQuickSingleFileConvertTest, CancelStopsARemux)
{
    QV_REQUIRE_FIXTURE(input, "numbered.mp4");
    const QString output = QDir(QVTest::makeTempDir()).filePath(QStringLiteral("copy.mp4"));
    ConvertRun run;
    run.start(input, output, matching(input));
    ASSERT_EQ(run.supported, std::optional<bool>(true));
    run.convert->cancelConvert();
    ASSERT_TRUE(run.finish());
    // The copy may have ended before the cancel arrived; a cancelled one leaves nothing.
    if (!run.success) {
        ASSERT_TRUE(run.error);
        EXPECT_EQ(run.error->domain, QLatin1String(kQuickConvertErrorDomain));
        EXPECT_FALSE(QFileInfo::exists(output));
    } else {
        // A run that reports success must hold the full copy; a cut-off file with fewer than 100
        // pictures may not be passed off as finished.
        EXPECT_EQ(readPackets(output).video.size(), 100u);
    }
}

// ---- the writer on its own ----

TEST(QVQuickSingleFileConvertTest, WriterDropsPicturesOfTenPixelsOrLess)
{
    const QString folder = QVTest::makeTempDir();
    const QString output = QDir(folder).filePath(QStringLiteral("small.mov"));
    QVAssetWrite writer;
    ASSERT_TRUE(writer.exportWithPath(output, QSizeF(64, 48), 25, QStringLiteral("H264"), 500, QStringLiteral("AAC"),
                                      128, 44100, QStringLiteral("Mono")));
    ASSERT_FALSE(writer.startError());
    EXPECT_TRUE(QFileInfo::exists(writer.tempAudioPath())) << "the sound encoder's file exists at 44100 Hz too";
    // Empty because pictures go directly into the output at this rate; only the sound has a
    // temporary file.
    EXPECT_TRUE(writer.tempVideoPath().isEmpty());
    // Four pictures go in and one is kept. 10x10 is at the limit and dropped, 64x10 shows that one
    // short side is enough, 11x11 passes although it is smaller than the 64x48 output, and a null
    // picture is ignored.
    writer.addVideoFrame(PixelBuffer::create(kPixelFormat32BGRA, 10, 10), 0);
    writer.addVideoFrame(PixelBuffer::create(kPixelFormat32BGRA, 64, 10), 0.04f);
    writer.addVideoFrame(PixelBuffer::create(kPixelFormat32BGRA, 11, 11), 0.08f);
    writer.addVideoFrame(nullptr, 0.12f);
    // One block of the size the writer itself reports, which is asked for after exportWithPath has
    // set up the sound encoder.
    std::vector<int16_t> block(size_t(writer.audioFrameSize()), 100);
    writer.addAuioData(block.data(), int(block.size()), 0);
    // The outer optional tells whether the handler ran, the inner one whether it brought an error.
    // One level could not tell success from a handler that was never called.
    std::optional<std::optional<QVError>> result;
    writer.finishedWithCompletionHandler([&](const std::optional<QVError>& e) { result = e; });
    ASSERT_TRUE(result.has_value()) << "at 44100 Hz the handler runs on the finishing thread";
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(writer.videoFramesWritten(), 1);
    EXPECT_FALSE(QFileInfo::exists(writer.tempAudioPath()));
    const Packets out = readPackets(output);
    EXPECT_EQ(out.video.size(), 1u);
    EXPECT_EQ(out.sampleRate, 44100);
}

TEST(QVQuickSingleFileConvertTest, WriterAtOtherRatesMuxesTwoTemporaryFiles)
{
    const QString output = QDir(QVTest::makeTempDir()).filePath(QStringLiteral("two.m4v"));
    QVAssetWrite writer;
    ASSERT_TRUE(writer.exportWithPath(output, QSizeF(64, 48), 25, QStringLiteral("H264"), 500, QStringLiteral("AAC"),
                                      128, 48000, QStringLiteral("Stereo")));
    ASSERT_FALSE(writer.startError());
    // The picture file takes the output's extension, while the sound file is named after its
    // codec.
    EXPECT_TRUE(writer.tempVideoPath().endsWith(QLatin1String(".m4v")));
    EXPECT_TRUE(writer.tempAudioPath().endsWith(QLatin1String(".aac")));
    auto picture = PixelBuffer::create(kPixelFormat32BGRA, 64, 48);
    std::vector<int16_t> block(1024, 1000);
    for (int k = 0; k < 25; ++k) writer.addVideoFrame(picture, k / 25.0f);
    // Each block advances the time by 1024 / 48000, about 21.3 ms, so 47 blocks reach about 1.003
    // s and cover the 25 pictures of 40 ms.
    for (int k = 0; k < 47; ++k) writer.addAuioData(block.data(), 1024, k * 1024 / 48000.0f);
    EXPECT_FALSE(QFileInfo::exists(output)) << "the output exists only after the mux";
    // Unlike at 44100 Hz, the handler may run after the finishing call has returned and on another
    // thread. The flag is therefore atomic, is set after error, and is waited for.
    std::atomic<bool> done{false};
    std::optional<QVError> error;
    writer.finishedWithCompletionHandler([&](const std::optional<QVError>& e) {
        error = e;
        done = true;
    });
    ASSERT_TRUE(QVTest::waitUntil([&] { return done.load(); }, 30000));
    EXPECT_FALSE(error) << (error ? qPrintable(error->localizedDescription()) : "");
    EXPECT_FALSE(QFileInfo::exists(writer.tempVideoPath()));
    EXPECT_FALSE(QFileInfo::exists(writer.tempAudioPath()));
    const Packets out = readPackets(output);
    EXPECT_EQ(out.video.size(), 25u);
    EXPECT_EQ(out.sampleRate, 48000);
}

TEST(QVQuickSingleFileConvertTest, WriterRefusesASizeAndLeavesNothing)
{
    const QString output = QDir(QVTest::makeTempDir()).filePath(QStringLiteral("none.mp4"));
    // Taken before the writer is made, so that any file a refused start created and left would be
    // counted.
    const int before = temporaryFiles();
    QVAssetWrite writer;
    EXPECT_FALSE(writer.exportWithPath(output, QSizeF(0, 0), 25, QStringLiteral("H264"), 500, QStringLiteral("AAC"), 128,
                                       44100, QStringLiteral("Mono")));
    EXPECT_FALSE(QFileInfo::exists(output));
    EXPECT_EQ(temporaryFiles(), before);
}

} // namespace
