// The asset writer: frame slots, sound placement and resampling, refused writes after the end.
#include "av/AssetWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include <QDir>
#include <QFile>

#include "av/FFmpegSupport.h"
#include "QVTestSupport.h"

namespace {

struct Counts {
    int64_t videoPackets = 0;
    int64_t audioSamples = 0; // decoded, per channel
    int sampleRate = 0;
    bool rising = true;
};

Counts readBack(const QString& path)
{
    Counts c;
    AVFormatContext* raw = nullptr;
    const QByteArray f = QFile::encodeName(path);
    // avformat_open_input frees the context itself on failure, so ic takes it over only after
    // success. The zero counts returned here make the callers' comparisons fail.
    if (avformat_open_input(&raw, f.constData(), nullptr, nullptr) < 0) return c;
    ff::InputContextPtr ic(raw);
    avformat_find_stream_info(raw, nullptr);
    // Negative when the file has no such stream; packet stream indexes start at 0, so a missing
    // stream matches no packet, and dec stays empty without sound.
    const int vi = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int ai = av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    ff::CodecContextPtr dec;
    if (ai >= 0) {
        const AVCodec* codec = avcodec_find_decoder(raw->streams[ai]->codecpar->codec_id);
        dec.reset(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(dec.get(), raw->streams[ai]->codecpar);
        avcodec_open2(dec.get(), codec, nullptr);
        c.sampleRate = raw->streams[ai]->codecpar->sample_rate;
    }
    ff::PacketPtr pkt = ff::makePacket();
    ff::FramePtr frame = ff::makeFrame();
    // Lower than a real timestamp, so the first packet passes. FFmpeg marks a missing dts with
    // this same value, so such a packet clears rising, as does a repeated or smaller dts.
    int64_t last = INT64_MIN;
    auto drain = [&] {
        // Runs until the decoder has no more to give for now; nb_samples counts per channel, so
        // stereo is not counted twice.
        while (avcodec_receive_frame(dec.get(), frame.get()) >= 0) {
            c.audioSamples += frame->nb_samples;
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(raw, pkt.get()) >= 0) {
        if (pkt->stream_index == vi) {
            ++c.videoPackets;
            if (pkt->dts <= last) c.rising = false;
            last = pkt->dts;
        } else if (pkt->stream_index == ai && avcodec_send_packet(dec.get(), pkt.get()) >= 0) {
            drain();
        }
        av_packet_unref(pkt.get());
    }
    // A null packet tells the decoder that the input is over, and the samples it held back come
    // out; without it the count could run short.
    if (dec && avcodec_send_packet(dec.get(), nullptr) >= 0) drain();
    return c;
}

class AssetWriterTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = QVTest::makeTempDir(QStringLiteral("assetwriter")); }
    QString path(const QString& name) const { return QDir(dir_).filePath(name); }
    QString dir_;
};

TEST_F(AssetWriterTest, RepeatedFrameSlotsAreDroppedAndPixelBuffersConverted)
{
    const QString out = path(QStringLiteral("slots.mkv"));
    auto w = AssetWriter::create(out);
    ASSERT_TRUE(w) << qPrintable(w.error().localizedDescription());
    AssetVideoSettings v;
    v.codecId = AV_CODEC_ID_MPEG4;
    v.width = 64;
    v.height = 48;
    v.fpsNum = 24;
    ASSERT_TRUE(w.value()->addVideoTrack(v));
    ASSERT_TRUE(w.value()->startWriting());
    // Pictures every 1/30 s into a 24 fps track: 30 pictures cover 24 slots.
    auto bgra = PixelBuffer::create(kPixelFormat32BGRA, 100, 60); // scaled to the track
    // The slot is i times 0.8, rounded: 0, 1, 2, 2, 3 for the first five, so two pictures share a
    // slot once in five. The 30 pictures reach slots 0 to 23, which leaves 24 written and 6
    // dropped.
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(w.value()->appendPixelBuffer(*bgra, std::llround(i / 30.0 * 24)));
    EXPECT_EQ(w.value()->videoFramesWritten(), 24);
    EXPECT_EQ(w.value()->videoFramesDropped(), 6);
    ASSERT_TRUE(w.value()->finishWriting());
    const Counts c = readBack(out);
    EXPECT_EQ(c.videoPackets, 24);
    EXPECT_TRUE(c.rising);
}

// The first picture of the file's video, decoded (planar 4:2:0 expected).
ff::FramePtr firstPicture(const QString& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) return nullptr;
    ff::InputContextPtr ic(raw);
    if (avformat_find_stream_info(raw, nullptr) < 0) return nullptr;
    const int vi = av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (vi < 0) return nullptr;
    const AVCodec* codec = avcodec_find_decoder(raw->streams[vi]->codecpar->codec_id);
    ff::CodecContextPtr dec(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(dec.get(), raw->streams[vi]->codecpar);
    if (avcodec_open2(dec.get(), codec, nullptr) < 0) return nullptr;
    ff::PacketPtr pkt = ff::makePacket();
    ff::FramePtr frame = ff::makeFrame();
    while (av_read_frame(raw, pkt.get()) >= 0) {
        // The decoder keeps its own reference to an accepted packet, so the packet can be released
        // before the frame is asked for.
        const bool ours = pkt->stream_index == vi && avcodec_send_packet(dec.get(), pkt.get()) >= 0;
        av_packet_unref(pkt.get());
        if (ours && avcodec_receive_frame(dec.get(), frame.get()) >= 0) return frame;
    }
    // At the end of the file the decoder is flushed; a file with a single picture may deliver it
    // only now.
    avcodec_send_packet(dec.get(), nullptr);
    return avcodec_receive_frame(dec.get(), frame.get()) >= 0 ? std::move(frame) : nullptr;
}

// BGRA pictures are converted with the track's matrix at video range (BT.709 for HD, BT.601 below) and the
// conversion, split over threads, matches a one-thread conversion bit for bit, band edges included. Raw
// pictures keep the written values exactly.
TEST_F(AssetWriterTest, PicturesAreConvertedWithTheTracksMatrixAndRange)
{
    struct Case {
        int srcW, srcH, w, h;
        ColorMatrix matrix;
        int y, cb, cr; // of the flat colour R 200, G 100, B 50
    };
    // For BT.709, luma is 0.2126 * 200 + 0.7152 * 100 + 0.0722 * 50 = 117.65, which video range
    // maps to 16 + 117.65 * 219 / 255 = 117. The BT.601 weights give 124.2 for the same colour,
    // hence 123.
    const Case cases[] = {
        {1280, 720, 1280, 720, ColorMatrix::BT709, 117, 96, 174},
        {640, 480, 640, 480, ColorMatrix::BT601, 123, 91, 175},
        {1300, 742, 1280, 720, ColorMatrix::BT709, 117, 96, 174}, // scaled on the way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.srcW << "x" << c.srcH << " into " << c.w << "x" << c.h);
        const QString out = path(QStringLiteral("colour_%1.nut").arg(c.srcW));
        auto w = AssetWriter::create(out);
        ASSERT_TRUE(w);
        AssetVideoSettings v;
        v.codecId = AV_CODEC_ID_RAWVIDEO;
        v.width = c.w;
        v.height = c.h;
        v.pixelFormat = AV_PIX_FMT_YUV420P;
        v.matrix = c.matrix;
        ASSERT_TRUE(w.value()->addVideoTrack(v));
        ASSERT_TRUE(w.value()->startWriting());
        // The flat colour over the top half, a ramp over the bottom half (every row differs).
        auto bgra = PixelBuffer::create(kPixelFormat32BGRA, c.srcW, c.srcH);
        for (int r = 0; r < c.srcH; ++r) {
            uint8_t* row = bgra->baseAddressOfPlane(0) + size_t(r) * size_t(bgra->bytesPerRowOfPlane(0));
            for (int x = 0; x < c.srcW; ++x) {
                const bool flat = r < c.srcH / 2;
                // Values wrap at 256. Neighbouring rows differ in blue by 3 and in green by 5, so
                // a row taken from the wrong place at a band edge shows up in the comparison.
                row[4 * x + 0] = flat ? 50 : uint8_t((x + 3 * r) & 0xff);
                row[4 * x + 1] = flat ? 100 : uint8_t((5 * r) & 0xff);
                row[4 * x + 2] = flat ? 200 : uint8_t((x * 7) & 0xff);
                row[4 * x + 3] = 255;
            }
        }
        ASSERT_TRUE(w.value()->appendPixelBuffer(*bgra, 0));
        ASSERT_TRUE(w.value()->finishWriting());
        ff::FramePtr f = firstPicture(out);
        ASSERT_TRUE(f);
        ASSERT_EQ(f->format, AV_PIX_FMT_YUV420P);
        // Read at an eighth of the height, well inside the flat half, so scaling mixes nothing of
        // the ramp in. The chroma planes are half as wide and high: row h / 16 and column w / 4
        // name the same spot.
        EXPECT_NEAR(f->data[0][(c.h / 8) * f->linesize[0] + c.w / 2], c.y, 1);
        EXPECT_NEAR(f->data[1][(c.h / 16) * f->linesize[1] + c.w / 4], c.cb, 1);
        EXPECT_NEAR(f->data[2][(c.h / 16) * f->linesize[2] + c.w / 4], c.cr, 1);

        // The same conversion in one piece.
        ff::SwsPtr one(sws_getContext(c.srcW, c.srcH, AV_PIX_FMT_BGRA, c.w, c.h, AV_PIX_FMT_YUV420P, SWS_BILINEAR,
                                      nullptr, nullptr, nullptr));
        ASSERT_TRUE(one);
        const int* table = sws_getCoefficients(swsColorspaceOf(c.matrix));
        // The 1 marks the BGRA source as full range and the first 0 the output as video range;
        // brightness stays 0, and 1 << 16 is a factor of 1.0 for contrast and saturation.
        sws_setColorspaceDetails(one.get(), table, 1, table, 0, 0, 1 << 16, 1 << 16);
        ff::FramePtr ref = ff::makeFrame();
        ref->format = AV_PIX_FMT_YUV420P;
        ref->width = c.w;
        ref->height = c.h;
        ASSERT_GE(av_frame_get_buffer(ref.get(), 0), 0);
        const uint8_t* src[1] = {bgra->baseAddressOfPlane(0)};
        const int stride[1] = {bgra->bytesPerRowOfPlane(0)};
        sws_scale(one.get(), src, stride, 0, c.srcH, ref->data, ref->linesize);
        int differing = 0;
        for (int p = 0; p < 3; ++p) {
            // Only the visible width is compared, as the padding after a row may differ; the sum
            // counts rows, not bytes.
            const int pw = p == 0 ? c.w : (c.w + 1) / 2, ph = p == 0 ? c.h : (c.h + 1) / 2;
            for (int r = 0; r < ph; ++r)
                differing += std::memcmp(f->data[p] + r * f->linesize[p], ref->data[p] + r * ref->linesize[p], size_t(pw)) != 0;
        }
        EXPECT_EQ(differing, 0) << "rows unlike the one-piece conversion";
    }
}

// Planar pictures written in another matrix or range than the track's are converted, not passed on as they
// are: R 200, G 100, B 50 as BT.601 video range into a BT.709 video-range track, and as BT.709 full range.
TEST_F(AssetWriterTest, PlanesOfAnotherMatrixOrRangeAreConverted)
{
    struct Case {
        ColorMatrix matrix;
        bool fullRange;
        uint8_t y, cb, cr;
    };
    // Full-range luma stays at 117.65, rounded to 118, and the chroma lies further from 128 than
    // in video range.
    const Case cases[] = {{ColorMatrix::BT601, false, 123, 91, 175}, {ColorMatrix::BT709, true, 118, 92, 180}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.matrix) << " full " << c.fullRange);
        constexpr int kW = 64, kH = 48;
        const QString out = path(QStringLiteral("planes_%1.nut").arg(int(c.matrix)));
        auto w = AssetWriter::create(out);
        ASSERT_TRUE(w);
        AssetVideoSettings v;
        v.codecId = AV_CODEC_ID_RAWVIDEO;
        v.width = kW;
        v.height = kH;
        v.pixelFormat = AV_PIX_FMT_YUV420P;
        v.matrix = ColorMatrix::BT709;
        ASSERT_TRUE(w.value()->addVideoTrack(v));
        ASSERT_TRUE(w.value()->startWriting());
        std::vector<uint8_t> y(kW * kH, c.y), u(kW * kH / 4, c.cb), vv(kW * kH / 4, c.cr);
        const uint8_t* planes[3] = {y.data(), u.data(), vv.data()};
        const int strides[3] = {kW, kW / 2, kW / 2};
        ASSERT_TRUE(w.value()->appendPlanes(planes, strides, kW, kH, AV_PIX_FMT_YUV420P, c.matrix, c.fullRange, 0));
        ASSERT_TRUE(w.value()->finishWriting());
        ff::FramePtr f = firstPicture(out);
        ASSERT_TRUE(f);
        // Both cases describe one colour, so they meet at the same BT.709 video-range values.
        // Passed on unchanged, the first would show luma 123; the second's 118 would pass, but its
        // chroma of 92 and 180 would not. The tolerance of 2 leaves room for the input values
        // having been rounded already.
        EXPECT_NEAR(f->data[0][kH / 2 * f->linesize[0] + kW / 2], 117, 2);
        EXPECT_NEAR(f->data[1][kH / 4 * f->linesize[1] + kW / 4], 96, 2);
        EXPECT_NEAR(f->data[2][kH / 4 * f->linesize[2] + kW / 4], 174, 2);
    }
}

TEST_F(AssetWriterTest, SoundIsPlacedByItsStartAndResampledToTheExactLength)
{
    // AMR-NB through opencore at 8000 Hz from 48 kHz float: a block, a 0.5 s gap, an overlapping block.
    const QString out = path(QStringLiteral("placed.amr"));
    auto w = AssetWriter::create(out);
    ASSERT_TRUE(w);
    AssetAudioSettings a;
    a.codecId = AV_CODEC_ID_AMR_NB;
    a.sampleRate = 8000;
    a.channels = 1;
    a.bitRate = 12200;
    ASSERT_TRUE(w.value()->addAudioTrack(a)) ;
    EXPECT_EQ(w.value()->audioFrameSize(), 160);
    ASSERT_TRUE(w.value()->startWriting());
    std::vector<float> block(48000); // 1 s, stereo at 48 kHz: 24000 frames
    for (size_t i = 0; i < block.size(); ++i) block[i] = 0.3f * float(std::sin(i * 0.05));
    // The last argument is the block's start in frames at 48 kHz: 48000 is 1.0 s, 60000 is 1.25 s.
    // The third block thus overlaps the second by 0.25 s and ends at frame 84000, or 1.75 s.
    ASSERT_TRUE(w.value()->appendAudio(block.data(), 24000, SampleFormat::Float32, 2, 48000, 0));         // 0 - 0.5 s
    ASSERT_TRUE(w.value()->appendAudio(block.data(), 24000, SampleFormat::Float32, 2, 48000, 48000));     // 1.0 - 1.5 s
    ASSERT_TRUE(w.value()->appendAudio(block.data(), 24000, SampleFormat::Float32, 2, 48000, 60000));     // to 1.75 s
    ASSERT_TRUE(w.value()->finishWriting());
    const Counts c = readBack(out);
    EXPECT_EQ(c.sampleRate, 8000);
    // 1.75 s at 8000 Hz, padded to whole 160-sample frames.
    EXPECT_GE(c.audioSamples, 14000);
    // 14000 / 160 is 87.5, so whole frames give at least 14080; the limit leaves room for two
    // frames beyond the sound.
    EXPECT_LE(c.audioSamples, 14000 + 2 * 160);
}

TEST_F(AssetWriterTest, WritesAfterTheEndAreRefused)
{
    const QString out = path(QStringLiteral("end.wav"));
    auto w = AssetWriter::create(out);
    ASSERT_TRUE(w);
    AssetAudioSettings a;
    a.codecId = AV_CODEC_ID_PCM_S16LE;
    ASSERT_TRUE(w.value()->addAudioTrack(a));
    ASSERT_TRUE(w.value()->startWriting());
    std::vector<int16_t> s(2048, 0);
    ASSERT_TRUE(w.value()->appendAudio(s.data(), 1024, SampleFormat::Int16, 2, 44100));
    ASSERT_TRUE(w.value()->finishWriting());
    EXPECT_FALSE(w.value()->appendAudio(s.data(), 1024, SampleFormat::Int16, 2, 44100));
    w.value()->cancelWriting(); // a finished file stays
    EXPECT_TRUE(QFile::exists(out));
    // One block only: had the refused one been stored, the count would be 2048.
    EXPECT_EQ(readBack(out).audioSamples, 1024);
}

} // namespace

// Hands pictures over as shared pointers and watches them through weak ones, once for raw video
// and once for H.264.
TEST_F(AssetWriterTest, SharedPixelBuffersGoToTheEncoderAndAreLetGoAfterwards)
{
    struct Case {
        AVCodecID codec;
        const char* file;
    };
    for (const Case& c : {Case{AV_CODEC_ID_RAWVIDEO, "shared.nut"}, Case{AV_CODEC_ID_H264, "shared.mkv"}}) {
        SCOPED_TRACE(c.file);
        constexpr int kW = 64, kH = 48;
        const QString out = path(QString::fromLatin1(c.file));
        auto w = AssetWriter::create(out);
        ASSERT_TRUE(w);
        AssetVideoSettings v;
        v.codecId = c.codec;
        v.width = kW;
        v.height = kH;
        v.pixelFormat = AV_PIX_FMT_YUV420P;
        v.matrix = ColorMatrix::BT709;
        v.bitRate = 500000;
        ASSERT_TRUE(w.value()->addVideoTrack(v));
        ASSERT_TRUE(w.value()->startWriting());
        std::vector<std::weak_ptr<PixelBuffer>> handed;
        for (int i = 0; i < 12; ++i) {
            auto p = PixelBuffer::create(kPixelFormat420YpCbCr8Planar, kW, kH);
            ASSERT_TRUE(p);
            p->setColorMatrix(ColorMatrix::BT709);
            // Luma climbs from 40 to 150 in steps of 10 over neutral chroma, so the pictures can
            // be told apart.
            for (int plane = 0; plane < 3; ++plane)
                std::memset(p->baseAddressOfPlane(plane), plane == 0 ? 40 + i * 10 : 128,
                            size_t(p->bytesPerRowOfPlane(plane)) * p->heightOfPlane(plane));
            // The weak pointer is taken before p is moved into the call, after which the test
            // holds no strong reference.
            handed.push_back(p);
            ASSERT_TRUE(w.value()->appendPixelBuffer(std::shared_ptr<const PixelBuffer>(std::move(p)), i));
        }
        ASSERT_TRUE(w.value()->finishWriting());
        // The writer is still alive here, so finishing the file, and not destroying the writer,
        // must have released the pictures.
        for (const auto& h : handed) EXPECT_TRUE(h.expired()) << "the encoder's hold on a picture outlives the file";
        EXPECT_EQ(readBack(out).videoPackets, 12);
        ff::FramePtr f = firstPicture(out);
        ASSERT_TRUE(f);
        // Raw samples come back exactly, while H.264 is lossy; 3 is still too little to take the
        // second picture, at 50, for the first.
        EXPECT_NEAR(f->data[0][kH / 2 * f->linesize[0] + kW / 2], 40, c.codec == AV_CODEC_ID_RAWVIDEO ? 0 : 3);
    }
}
