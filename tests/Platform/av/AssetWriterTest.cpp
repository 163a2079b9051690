// The asset writer: frame slots, sound placement and resampling, refused writes after the end.
#include "av/AssetWriter.h"

#include <gtest/gtest.h>

#include <cmath>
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
    if (avformat_open_input(&raw, f.constData(), nullptr, nullptr) < 0) return c;
    ff::InputContextPtr ic(raw);
    avformat_find_stream_info(raw, nullptr);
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
    int64_t last = INT64_MIN;
    auto drain = [&] {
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
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(w.value()->appendPixelBuffer(*bgra, std::llround(i / 30.0 * 24)));
    EXPECT_EQ(w.value()->videoFramesWritten(), 24);
    EXPECT_EQ(w.value()->videoFramesDropped(), 6);
    ASSERT_TRUE(w.value()->finishWriting());
    const Counts c = readBack(out);
    EXPECT_EQ(c.videoPackets, 24);
    EXPECT_TRUE(c.rising);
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
    ASSERT_TRUE(w.value()->appendAudio(block.data(), 24000, SampleFormat::Float32, 2, 48000, 0));         // 0 - 0.5 s
    ASSERT_TRUE(w.value()->appendAudio(block.data(), 24000, SampleFormat::Float32, 2, 48000, 48000));     // 1.0 - 1.5 s
    ASSERT_TRUE(w.value()->appendAudio(block.data(), 24000, SampleFormat::Float32, 2, 48000, 60000));     // to 1.75 s
    ASSERT_TRUE(w.value()->finishWriting());
    const Counts c = readBack(out);
    EXPECT_EQ(c.sampleRate, 8000);
    // 1.75 s at 8000 Hz, padded to whole 160-sample frames.
    EXPECT_GE(c.audioSamples, 14000);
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
    EXPECT_EQ(readBack(out).audioSamples, 1024);
}

} // namespace
