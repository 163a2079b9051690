/*
 * Checks who keeps frame data alive, and for how long. Frames and the two holder objects share
 * ownership of pixel and sample buffers, and the tests read shared_ptr use counts after each set,
 * replace and release to show that every owner adds one reference and gives it back. The counts
 * are exact, so an additional shared_ptr copy kept in a test changes the expected numbers.
 */
#include <gtest/gtest.h>

#include "av/PixelBuffer.h"
#include "av/SampleBuffer.h"
#include "decode/AudioBufferObject.h"
#include "decode/QVAudioFrame.h"
#include "decode/QVPixelBufferFrame.h"
#include "decode/QVYUVFrame.h"
#include "decode/VideoBufferObject.h"

namespace {

std::shared_ptr<PixelBuffer> nv12(int w = 64, int h = 32)
{
    return PixelBuffer::create(kPixelFormat420YpCbCr8BiPlanarVideoRange, w, h);
}

std::shared_ptr<SampleBuffer> sound()
{
    // Eight interleaved values make 4 frames of 2 channels.
    const int16_t samples[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    return SampleBuffer::makeAudio(samples, 4, 2, 48000, SampleFormat::Int16, 1.0);
}

TEST(QVFrame, KindsAndManualRelease)
{
    QVFrame plain;
    EXPECT_EQ(plain.type(), 0);
    QVYUVFrame yuv;
    EXPECT_EQ(yuv.type(), 2);
    QVPixelBufferFrame pixels;
    EXPECT_EQ(pixels.type(), 4);

    // Plain and sound frames keep everything.
    QVAudioFrame audio;
    // The sound type is set by hand here, while the other kinds below and above report theirs from
    // construction.
    audio.setType(1);
    audio.setSamples(QByteArray(16, 'x'));
    // The data pointer looks into the samples' own storage, so it is good only while that array is
    // kept unchanged. That is why the check after the release compares both size and address.
    audio.setData(const_cast<char*>(audio.samples().constData()));
    audio.setIsAutoRelease(true);
    audio.setDataLength(8);
    audio.manualRelease();
    EXPECT_EQ(audio.samples().size(), 16);
    EXPECT_EQ(audio.data(), audio.samples().constData());

    // Chroma planes have half the width and half the height: 64 x 32 luma bytes go with 32 x 16
    // for each chroma plane.
    yuv.setLuma(QByteArray(64 * 32, 16));
    yuv.setChromaB(QByteArray(32 * 16, -128));
    yuv.setChromaR(QByteArray(32 * 16, -128));
    yuv.manualRelease();
    EXPECT_TRUE(yuv.luma().isEmpty());
    EXPECT_TRUE(yuv.chromaB().isEmpty());
    EXPECT_TRUE(yuv.chromaR().isEmpty());

    // Attached content goes with the frame.
    auto content = std::make_shared<int>(5);
    {
        QVFrame f;
        f.setContent(content);
        EXPECT_EQ(content.use_count(), 2);
    }
    EXPECT_EQ(content.use_count(), 1);
}

TEST(QVPixelBufferFrame, HoldsOneReferenceOfItsOwnPerBuffer)
{
    auto pb = nv12();
    auto sb = SampleBuffer::makeVideo(pb, 0.5, 0.04);
    {
        QVPixelBufferFrame f;
        f.setSampleBuffer(sb);
        // The image buffer is the very pb made above, so the frame reaches one object both
        // directly and through the sample buffer.
        f.setPixelBuffer(sb->imageBuffer());
        EXPECT_EQ(pb.use_count(), 3);  // ours, the sample buffer's, the frame's
        f.setPixelBuffer(pb);         // the one already held: no change
        EXPECT_EQ(pb.use_count(), 3);
        f.setSampleBuffer(sb);
        EXPECT_EQ(sb.use_count(), 2);
        // Drops both references at once: pb falls from 3 to 2, because the test and the sample
        // buffer still hold it, and sb falls from 2 to 1.
        f.manualRelease();
        EXPECT_EQ(f.pixelBuffer(), nullptr);
        EXPECT_EQ(f.sampleBuffer(), nullptr);
        EXPECT_EQ(pb.use_count(), 2);
        EXPECT_EQ(sb.use_count(), 1);
        f.setPixelBuffer(pb);
        auto other = nv12();
        f.setPixelBuffer(other);  // a new buffer replaces the old one
        EXPECT_EQ(pb.use_count(), 2);
        EXPECT_EQ(other.use_count(), 2);
    }
    // The frame's destructor released the other buffer, not pb, so this count is unchanged.
    EXPECT_EQ(pb.use_count(), 2);
}

TEST(VideoBufferObject, SampleBuffersBringTheirImageAndPixelBuffersReplaceBoth)
{
    auto pb = nv12();
    auto sb = SampleBuffer::makeVideo(pb, 0, 0.04);
    auto holder = VideoBufferObject::objectForSampleBuffer(sb);
    EXPECT_EQ(holder->pixBuffer(), pb);
    EXPECT_EQ(holder->sampleBuffer(), sb);
    EXPECT_EQ(sb.use_count(), 2);

    auto other = nv12();
    // Setting a pixel buffer of its own makes the holder forget the sample buffer, so the two
    // can't describe different images.
    holder->setPixBuffer(other);
    EXPECT_EQ(holder->sampleBuffer(), nullptr);
    EXPECT_EQ(sb.use_count(), 1) << "the sample buffer is released first";
    EXPECT_EQ(pb.use_count(), 2) << "and its image buffer";
    holder->setPixBuffer(other);
    EXPECT_EQ(other.use_count(), 2);
    holder.reset();
    EXPECT_EQ(other.use_count(), 1) << "destroying the holder leaves the buffer to its other owners";
    EXPECT_EQ(pb->width(), 64);

    // A null sample buffer still gives a usable, empty holder.
    auto empty = VideoBufferObject::objectForSampleBuffer(nullptr);
    EXPECT_EQ(empty->pixBuffer(), nullptr);
    EXPECT_EQ(VideoBufferObject::objectForPixbuffer(pb)->pixBuffer(), pb);
}

TEST(AudioBufferObject, HoldsItsBlock)
{
    auto sb = sound();
    auto holder = AudioBufferObject::objectForSampleBuffer(sb);
    EXPECT_EQ(sb.use_count(), 2);
    // Setting the block already held must not add a second reference.
    holder->setSampleBuffer(sb);
    EXPECT_EQ(sb.use_count(), 2);
    holder->setSampleBuffer(nullptr);
    EXPECT_EQ(sb.use_count(), 1);
}

} // namespace
