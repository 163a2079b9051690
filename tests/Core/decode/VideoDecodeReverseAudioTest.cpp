// Reading sound backwards over the codecs and containers users bring: each previous block comes once, in
// order, with the samples forward decoding gave it, down to the start, and then nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "QVTestSupport.h"
#include "decode/VideoDecode.h"

namespace {

struct ReverseBlock {
    double start = 0;  // media time of the frame the block was decoded from
    std::vector<int16_t> samples;
};

constexpr int kChannels = 2;

bool readBlock(VideoDecode& d, bool reverse, ReverseBlock* out)
{
    std::vector<DecodeFrame> r = d.readAudio(reverse);
    if (r.empty()) return false;
    DecodeFrame& f = r.front();
    // A reversed block's time is one block before the frame's start.
    out->start = reverse ? f.time + f.duration : f.time;
    const auto* s = static_cast<const int16_t*>(f.data);
    out->samples.assign(s, s + static_cast<size_t>(f.dataSize) * kChannels);
    VideoDecode::releaseAudio(f);
    return true;
}

double rmsDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& reversed)
{
    const size_t frames = a.size() / kChannels;
    double sum = 0;
    for (size_t i = 0; i < frames; ++i)
        for (int c = 0; c < kChannels; ++c) {
            const double x = a[i * kChannels + c] - reversed[(frames - 1 - i) * kChannels + c];
            sum += x * x;
        }
    return frames ? std::sqrt(sum / static_cast<double>(frames * kChannels)) : 0;
}

class ReverseSound : public ::testing::TestWithParam<const char*> {};

TEST_P(ReverseSound, EachPreviousBlockComesOnceDownToTheStart)
{
    QV_REQUIRE_FIXTURE(path, QString::fromLatin1(GetParam()));
    auto d = VideoDecode::create();
    d->openVideo = false;
    ASSERT_TRUE(d->open(path, kChannels, 48000));
    std::vector<ReverseBlock> forward;
    ReverseBlock b;
    while (forward.size() < 1000 && readBlock(*d, false, &b)) forward.push_back(b);
    ASSERT_GE(forward.size(), 10u);
    // The forward blocks cover the 1.5 s file.
    EXPECT_NEAR(forward.front().start, 0.0, 0.03);
    size_t frames = 0;
    for (const ReverseBlock& f : forward) frames += f.samples.size() / kChannels;
    EXPECT_NEAR(static_cast<double>(frames) / 48000, 1.5, 0.08);

    std::vector<ReverseBlock> backward;
    while (backward.size() < 2 * forward.size() && readBlock(*d, true, &b)) backward.push_back(b);
    ASSERT_EQ(backward.size(), forward.size() - 1) << "every block before the last one, once";
    for (size_t i = 0; i < backward.size(); ++i) {
        const ReverseBlock& want = forward[forward.size() - 2 - i];
        EXPECT_NEAR(backward[i].start, want.start, 1e-4) << "block " << i;
        ASSERT_EQ(backward[i].samples.size(), want.samples.size()) << "block " << i;
        // The same sound, samples in reverse order (decoders that converge after a seek differ slightly).
        EXPECT_LT(rmsDifference(want.samples, backward[i].samples), 200.0) << "block " << i;
    }
    // At the start it stays empty.
    EXPECT_FALSE(readBlock(*d, true, &b));
    EXPECT_FALSE(readBlock(*d, true, &b));
}

INSTANTIATE_TEST_SUITE_P(Codecs, ReverseSound,
                         ::testing::Values("rev_mp3.ts", "rev_aac.mp4", "rev_aac.ts", "rev_ac3.mp4",
                                           "rev_ac3.mkv", "rev_ac3.ts", "rev_flac.mkv", "rev_vorbis.ogg", "rev_opus.ogg",
                                           "rev_opus.mkv"),
                         [](const auto& info) {
                             QString n = QString::fromLatin1(info.param);
                             return n.replace(QLatin1Char('.'), QLatin1Char('_')).toStdString();
                         });

} // namespace
