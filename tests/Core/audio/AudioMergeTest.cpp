// Pacing queued sound chunks on a clock and re-cutting them into fixed-size chunks.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <numeric>
#include <set>
#include <vector>

#include <soundtouch/SoundTouch.h>

#include "Core/audio/AudioMerge.h"
#include "decode/QVAudioFrame.h"
#include "model/QVSource.h"

namespace {

// A chunk of `count` samples numbered from `first` (the sample value is its index in the stream).
std::shared_ptr<QVAudioFrame> numbered(int first, int count, double position, double duration)
{
    // The sample buffer stays allocated until releaseChunk() is called on the chunk, so each test
    // has to pass its lists to freeAll().
    auto* s = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * static_cast<size_t>(count)));
    // The modulo keeps every value inside the int16_t range. Values repeat after 30000 samples, so
    // an order check by value works only on shorter streams; the re-cut test uses 3072.
    for (int i = 0; i < count; ++i) s[i] = static_cast<int16_t>((first + i) % 30000);
    return AudioMerge::ownedChunk(s, count, position, duration);
}

// Call this after the last read through data(), and only once per chunk: copied lists share the
// same chunks.
void freeAll(const AudioChunkList& chunks)
{
    for (const auto& c : chunks) AudioMerge::releaseChunk(*c);
}

// Lateness goes by a chunk's start, not its end. With the clock at 0.03 s, the chunk at 0.02 s is
// dropped although it would sound until 0.04 s, and the one at 0.05 s is returned. The queue falls
// from 3 to 0 because dropped and returned chunks both leave it.
TEST(AudioMergeTest, APacingStepDropsLateChunksAndTakesTheFirstOneDue)
{
    AudioMerge merge;
    merge.setFrameSize(1024);
    merge.setSampleRate(48000);
    auto source = std::make_shared<QVSource>();
    const QString id = merge.newTrackIdWithSource(source);
    merge.addAudioDatas({numbered(0, 10, 0.00, 0.02), numbered(10, 10, 0.02, 0.02), numbered(20, 10, 0.05, 0.02)}, id);
    EXPECT_EQ(merge.cacheAudioDataNumberWithId(id), 3);
    merge.setCropTime(0.03); // the clock reads 0.03 s
    const AudioChunkList got = merge.fetchNextFrameAudioDatas();
    ASSERT_EQ(got.size(), 1);
    EXPECT_DOUBLE_EQ(got[0]->position(), 0.05);
    EXPECT_EQ(merge.cacheAudioDataNumberWithId(id), 0);
    // One fetch moves the location by one frame, 1024 / 48000 = 0.0213 s; the crop time of 0.03 s
    // is not part of it.
    EXPECT_FLOAT_EQ(static_cast<float>(merge.location()), 1024.0f / 48000.0f);
    freeAll(got);

    // A track whose source starts later gives nothing yet; unknown ids and empty lists do nothing.
    source->setStartTime(10);
    merge.addAudioDatas({numbered(0, 4, 0, 0.01)}, id);
    const AudioChunkList refused{numbered(0, 4, 0, 0.01)}; // still the caller's
    merge.addAudioDatas(refused, QStringLiteral("nope"));
    freeAll(refused);
    EXPECT_TRUE(merge.fetchNextFrameAudioDatas().isEmpty());
    // The one chunk left is the waiting one: the fetch did not drop it, and the list sent to the
    // unknown id did not land here.
    EXPECT_EQ(merge.cacheAudioDataNumberWithId(id), 1);
}

// With no rate set, the frame duration is 0 rather than the result of a division by zero, so a
// fetch adds nothing to the location.
TEST(AudioMergeTest, WithoutASampleRateTheClockStands)
{
    AudioMerge merge;
    EXPECT_EQ(merge.frameDuration(), 0.0f);
    merge.fetchNextFrameAudioDatas();
    EXPECT_EQ(merge.location(), 0.0);
}

TEST(AudioMergeTest, TracksMadeInOneSecondKeepTheirOwnIds)
{
    AudioMerge merge;
    std::set<QString> ids;
    // The set swallows duplicates, so a size of 20 proves the ids distinct even when they are made
    // in quick succession.
    for (int i = 0; i < 20; ++i) ids.insert(merge.newTrackIdWithSource(std::make_shared<QVSource>()));
    EXPECT_EQ(ids.size(), 20u);
    for (const QString& id : ids) EXPECT_TRUE(id.contains(QLatin1Char('_'))) << id.toStdString();
}

TEST(AudioMergeTest, ReCuttingCarriesTheRemainderToTheNextCall)
{
    AudioMerge merge;
    merge.setFrameSize(1024);
    merge.setSampleRate(44100);
    // The inputs stay the caller's: the re-cut copies their samples.
    const AudioChunkList in1{numbered(0, 1500, 1.0, 1500.0 / 44100)}, in2{numbered(1500, 600, 2.0, 600.0 / 44100)},
        in3{numbered(2100, 972, 3.0, 0.02)};
    // 1500 samples give one chunk of 1024, and the other 476 wait inside merge for the next call.
    const AudioChunkList first = merge.audioBytecontrolWithFrames(in1);
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0]->dataLength(), 1024);
    EXPECT_DOUBLE_EQ(first[0]->position(), 1.0);
    // Output chunks do not release themselves, so they are freed below along with the inputs.
    EXPECT_FALSE(first[0]->isAutoRelease());
    const AudioChunkList second = merge.audioBytecontrolWithFrames(in2);
    ASSERT_EQ(second.size(), 1); // 476 + 600 = 1076: one chunk, 52 left
    // The samples come out in order, none lost or repeated.
    const auto* a = static_cast<const int16_t*>(first[0]->data());
    const auto* b = static_cast<const int16_t*>(second[0]->data());
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(a[i], i);
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(b[i], 1024 + i);
    const AudioChunkList third = merge.audioBytecontrolWithFrames(in3);
    ASSERT_EQ(third.size(), 1); // 52 + 972 = 1024
    // Two chunks of 1024 have gone out, so the third begins with sample 2048, the first of the 52
    // carried over.
    EXPECT_EQ(static_cast<const int16_t*>(third[0]->data())[0], 2048);
    EXPECT_TRUE(merge.audioBytecontrolWithFrames({}).isEmpty());
    // Inputs and outputs hold separate buffers, so freeing both lists releases nothing twice. The
    // pointers a and b are dead after this.
    for (const AudioChunkList& list : {in1, in2, in3, first, second, third}) freeAll(list);
}

TEST(AudioMergeTest, TheTimeStretcherIsDrainedIntoWholeChunks)
{
    AudioMerge merge;
    merge.setFrameSize(1024);
    merge.setSampleRate(44100);
    soundtouch::SoundTouch st;
    st.setSampleRate(44100);
    st.setChannels(1);
    st.setTempo(0.5);
    std::vector<float> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * static_cast<float>(std::sin(2 * 3.14159265 * 440 * i / 44100.0));
    st.putSamples(tone.data(), static_cast<unsigned>(tone.size()));
    // The 2.0f is the start position that the chunk times below count from. Two seconds of output
    // would be 88200 samples, or 86 whole chunks; the bound of 60 leaves room for what the
    // stretcher keeps back.
    const AudioChunkList chunks = merge.processAudioDataSoundTouch(st, 4096, 2.0f, 1.0f);
    // Half the tempo: about two seconds of sound from one, less what the processor still holds.
    ASSERT_GT(chunks.size(), 60);
    for (qsizetype i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i]->dataLength(), 1024);
        // Positions advance by chunk length, not by input time: chunk 60 sits at 2.0 + 61440 /
        // 44100 = 3.3932 s.
        EXPECT_NEAR(chunks[i]->position(), 2.0 + static_cast<double>(i) * 1024 / 44100, 1e-4);
    }
    int peak = 0;
    for (const auto& c : chunks)
        for (int i = 0; i < 1024; ++i) peak = std::max(peak, std::abs(static_cast<const int16_t*>(c->data())[i]));
    // An amplitude of 0.5 becomes 0.5 * 32768 = 16384 in 16 bits; the tolerance allows for ripple
    // from the stretching.
    EXPECT_NEAR(peak, 16384, 1500) << "the tone keeps its level through the 16-bit conversion";
    freeAll(chunks);
}

} // namespace
