#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Core/audio/QVAudioProjectRender.h"
#include "Core/audio/QVAudioRenderInput.h"
#include "Core/audio/QVAudioSourceRender.h"
#include "Core/audio/QVAudioTrackRender.h"
#include "QVTestSupport.h"
#include "SignalAnalysis.h"
#include "decode/QVAudioSourceDecoderCache.h"
#include "model/QVAudioRenderParameter.h"
#include "model/QVAudioSource.h"
#include "model/QVProjectSnapshot.h"
#include "values/AudioSampleFormat.h"

using namespace audiotest;

namespace {

struct ClipSpec {
    const char* file;
    double start;
    double duration;
    bool mute = false;
    bool hidden = false;
    float headFade = 0; // seconds
    void (*settings)(QVAudioRenderParameter&) = nullptr;
};

std::shared_ptr<QVAudioSource> makeClip(const ClipSpec& spec, int index)
{
    auto s = QVSource::create<QVAudioSource>();
    s->setSourceID(QStringLiteral("clip%1").arg(index));
    s->setFilePath(QVTest::fixture(QString::fromLatin1(spec.file)));
    s->setStartTime(spec.start);
    s->setDuration(spec.duration);
    s->setHidden(spec.hidden);
    auto p = std::make_shared<QVAudioRenderParameter>();
    p->setMute(spec.mute);
    if (spec.settings) spec.settings(*p);
    s->setAudioRenderParameter(p);
    if (spec.headFade > 0) {
        s->setAudioHeadTransitionEnabled(true);
        s->setAudioHeadTransitionDuration(spec.headFade);
    }
    return s;
}

// A snapshot of audio tracks holding the clips.
std::shared_ptr<const QVAudioRenderInput> makeInput(const std::vector<std::vector<ClipSpec>>& tracks,
                                                    bool trackMute = false)
{
    auto snap = std::make_shared<QVProjectSnapshot>();
    snap->sampleRate = 48000;
    snap->channels = 2;
    int index = 0;
    for (size_t t = 0; t < tracks.size(); ++t) {
        QVTrackSnapshot track;
        track.trackIndex = static_cast<qint64>(t);
        track.trackType = 2;
        track.mute = trackMute && t == 0;
        for (const ClipSpec& spec : tracks[t]) {
            auto s = makeClip(spec, index++);
            auto clip = std::make_shared<QVClipSnapshot>();
            clip->sourceID = s->sourceID();
            clip->sourceType = QVSource::kSourceTypeAudio;
            clip->filePath = s->filePath();
            clip->hidden = spec.hidden;
            clip->startTime = spec.start;
            clip->duration = spec.duration;
            clip->soundSettings = s->audioRenderParameter();
            clip->soundFades = s->soundFades();
            track.clips.append(clip);
            snap->clips.append(clip);
        }
        snap->tracks.append(track);
    }
    return QVAudioRenderInput::make(snap);
}

// Reads `total` frames of stereo float at 48 kHz in calls of the given lengths (repeated).
std::vector<float> readAll(QVAudioProjectRender& r, int64_t total, const std::vector<int64_t>& lengths,
                           int rate = 48000)
{
    std::vector<float> out(static_cast<size_t>(total * 2));
    int64_t at = 0;
    for (size_t k = 0; at < total; ++k) {
        const int64_t n = std::min(lengths[k % lengths.size()], total - at);
        EXPECT_EQ(r.readFloatSamples(out.data() + at * 2, n, 2, rate), n);
        at += n;
    }
    return out;
}

void enableDenoiseAndEq(QVAudioRenderParameter& p)
{
    p.setEnableDenoise(true);
    p.setDenoiseLevel(1);
    p.setEnableEQFilter(true);
    p.setAudioPeakEffectType(QVAudioRenderParameter::kOwnGainsPreset);
    p.setGain(5, 6.0f); // +6 dB at 1 kHz
}

void pitchAndEq(QVAudioRenderParameter& p)
{
    p.setEnablePitchShift(true);
    p.setShiftDegree(12.7f); // an octave up
    p.setEnableEQFilter(true);
    p.setAudioPeakEffectType(3);
}

} // namespace

// The whole chain read in buffers of changing lengths equals the same sound read in one piece, and the
// position is the exact sum of the frames read.
TEST(QVAudioProjectRender, ContinuityOverChangingBufferLengths)
{
    const auto input = makeInput({{{"tone48.wav", 0.0, 4.0, false, false, 0, enableDenoiseAndEq}}});
    const int64_t total = 48000 * 3;
    auto a = QVAudioProjectRender::renderForInput(input, 48000, 2, false);
    auto b = QVAudioProjectRender::renderForInput(input, 48000, 2, false);
    const std::vector<float> pieces = readAll(*a, total, {1024, 1000, 441, 2205});
    const std::vector<float> whole = readAll(*b, total, {total});
    double worst = 0;
    for (size_t i = 0; i < pieces.size(); ++i) worst = std::max(worst, double(std::fabs(pieces[i] - whole[i])));
    EXPECT_LT(worst, 1e-4);
    // 1024 + 1000 + 441 + 2205 frames per round: the position is counted per read, never derived back.
    int64_t ticks = 0;
    for (int64_t at = 0, k = 0; at < total; ++k) {
        const int64_t lengths[] = {1024, 1000, 441, 2205};
        const int64_t n = std::min(lengths[k % 4], total - at);
        ticks += audio_time_from_frames(n, 48000).value;
        at += n;
    }
    EXPECT_EQ(a->currentTime().value, ticks);
    // Not trivially equal: sound came through (the suppressor takes a steady tone for noise and lowers it).
    EXPECT_GT(toneAmplitude(channel(pieces, 2, 0, 48000, 48000), 1000, 48000), 0.01);
}

// A tone burst on a clip that is resampled (44.1 kHz source read at 48 kHz) and denoised lands within 1 ms of
// its place on the timeline.
TEST(QVAudioProjectRender, BurstOnAResampledDenoisedClipLandsOnTime)
{
    auto denoise = [](QVAudioRenderParameter& p) {
        p.setEnableDenoise(true);
        p.setDenoiseLevel(0);
    };
    const auto input = makeInput({{{"burst44.wav", 0.5, 2.0, false, false, 0, denoise}}});
    auto r = QVAudioProjectRender::renderForInput(input, 44100, 2, false);
    const int64_t total = 48000 * 2;
    const std::vector<float> out = readAll(*r, total, {1024, 1000, 441, 2205}, 48000);
    int64_t onset = -1;
    for (int64_t i = 0; i < total; ++i)
        if (std::fabs(out[static_cast<size_t>(i * 2)]) > 0.05f) {
            onset = i;
            break;
        }
    // The burst starts 1.0 s into the file, the clip 0.5 s into the project.
    EXPECT_NEAR(static_cast<double>(onset), 1.5 * 48000, 48.0);
}

// Two clips on one track (the second with a head fade), a second track with a pitched, equalised clip, and
// muted and hidden clips: exact splice, fade shape, silence where nothing sounds.
TEST(QVAudioProjectRender, FixtureProjectSplicesFadesAndSilences)
{
    const auto input = makeInput({
        {{"level_plus.wav", 0.0, 1.0}, {"level_minus.wav", 1.0, 1.0, false, false, 0.5f}},
        {{"tone48.wav", 2.0, 1.0, true}, {"tone48.wav", 3.0, 0.5, false, true},
         {"tone48.wav", 3.5, 1.0, false, false, 0, pitchAndEq}},
    });
    auto r = QVAudioProjectRender::renderForInput(input, 48000, 2, false);
    ASSERT_EQ(r->trackCount(), 2);
    const int64_t total = 48000 * 5;
    const std::vector<float> out = readAll(*r, total, {1024, 1000, 441, 2205});
    auto at = [&](int64_t frame) { return out[static_cast<size_t>(frame * 2)]; };
    // Clip 1 up to frame 47999, clip 2 from frame 48000 (fading in from 0 over 0.5 s).
    EXPECT_NEAR(at(100), 0.25f, 1e-3);
    EXPECT_NEAR(at(47999), 0.25f, 1e-3);
    EXPECT_NEAR(at(48000), 0.0f, 2e-3);
    EXPECT_NEAR(at(48000 + 12000), -0.25f, 2e-3); // halfway through the fade
    EXPECT_NEAR(at(48000 + 24000), -0.5f, 2e-3);
    EXPECT_NEAR(at(95999), -0.5f, 2e-3);
    // Muted (2..3 s) and hidden (3..3.5 s) clips are silent.
    double muted = 0;
    for (int64_t i = 96100; i < 168000; ++i) muted = std::max(muted, double(std::fabs(at(i))));
    EXPECT_EQ(muted, 0.0);
    // The pitched clip sounds an octave up (2 kHz), not at 1 kHz.
    const std::vector<float> pitched = channel(out, 2, 0, 48000 * 4, 24000);
    EXPECT_NEAR(dominantFrequency(pitched, 48000, 500, 4000), 2000.0, 30.0);
    EXPECT_LT(toneAmplitude(pitched, 1000, 48000), 0.05);
}

// The next clip's render is made and its delaying chain pre-rolled in the reads of the second before its start,
// not at the first clip's start; the sound from its first frame on is the sound of the clip read from its start.
TEST(QVAudioProjectRender, NextClipIsPreparedBeforeItsStart)
{
    const auto input = makeInput({{{"tone48.wav", 0.0, 2.0}, {"tone48.wav", 2.0, 1.5, false, false, 0, enableDenoiseAndEq}}});
    const QVTrackSnapshot* track = &input->snapshot->tracks.constFirst();
    auto played = QVAudioTrackRender::renderForTrackItem(input, track, 48000, 2, false);
    played->setCurrentTime(make_audio_time(0));
    EXPECT_EQ(played->nextRender(), nullptr) << "made at the first clip's start";
    constexpr int64_t kBlock = 1024;
    std::vector<float> out(static_cast<size_t>(48000 * 3 + kBlock) * 2, 0.0f);
    int64_t at = 0;
    for (; at < 48000 * 3 / 2; at += kBlock) played->readFloatSamples(out.data() + at * 2, kBlock, 2, 48000);
    ASSERT_NE(played->nextRender(), nullptr);
    EXPECT_TRUE(played->nextRender()->prepared());
    EXPECT_GT(played->nextRender()->lastPrerollFrames(), 0) << "the suppressor delays its sound";
    for (; at < 48000 * 3; at += kBlock) played->readFloatSamples(out.data() + at * 2, kBlock, 2, 48000);

    auto fresh = QVAudioTrackRender::renderForTrackItem(input, track, 48000, 2, false);
    fresh->setCurrentTime(audio_time_from_seconds(2.0));
    std::vector<float> ref(static_cast<size_t>(48000) * 2, 0.0f);
    for (int64_t i = 0; i < 48000; i += kBlock) fresh->readFloatSamples(ref.data() + i * 2, std::min(kBlock, 48000 - i), 2, 48000);
    double worst = 0;
    for (size_t i = 0; i < ref.size(); ++i) worst = std::max(worst, double(std::fabs(out[96000 * 2 + i] - ref[i])));
    EXPECT_LT(worst, 1e-4);
    EXPECT_GT(toneAmplitude(channel(ref, 2, 0, 0, 48000), 1000, 48000), 0.01);
}

// An MP4 or MOV holding only sound is a sound clip and sounds through the project render, as it is mixed for
// an export and as it plays (decoding ahead, at 44.1 kHz).
TEST(QVAudioProjectRender, SoundOnlyMovieFilesSound)
{
    for (const char* file : {"tasks_sound.mp4", "tasks_sound.mov"}) {
        SCOPED_TRACE(file);
        QV_REQUIRE_FIXTURE(path, file);
        const auto source = QVSource::sourceWithFilePath(path);
        ASSERT_TRUE(source);
        EXPECT_EQ(source->sourceType(), QVSource::kSourceTypeAudio);
        EXPECT_NEAR(source->duration(), 1.8, 0.05);

        const auto input = makeInput({{{file, 0.0, 1.8}}});
        auto mixed = QVAudioProjectRender::renderForInput(input, 48000, 2, false);
        const std::vector<float> out = readAll(*mixed, 48000, {1024});
        // The 440 Hz tone in both channels (ffmpeg's sine, 1/8 of full scale, at half volume, made stereo: an
        // amplitude of 0.044).
        const std::vector<float> left = channel(out, 2, 0, 9600, 24000);
        EXPECT_NEAR(dominantFrequency(left, 48000, 100, 4000), 440.0, 10.0);
        EXPECT_NEAR(toneAmplitude(left, 440, 48000), 0.0442, 0.004);
        EXPECT_NEAR(toneAmplitude(channel(out, 2, 1, 9600, 24000), 440, 48000), 0.0442, 0.004);
        double peak = 0;
        for (float v : out) peak = std::max(peak, double(std::fabs(v)));

        auto played = QVAudioProjectRender::renderForInput(input, 48000, 2, true);
        ASSERT_EQ(played->sampleRate(), 44100);
        std::vector<float> block(2048 * 2);
        double loudest = 0;
        // The decoder opens and decodes ahead on its own queue; the reads run on until its sound arrives.
        for (int i = 0; i < 400 && loudest < 0.9 * peak; ++i) {
            played->readFloatSamples(block.data(), 2048, 2, 44100);
            if (played->currentTime().seconds() > 1.0) played->seekToTime(make_audio_time(0));
            for (float v : block) loudest = std::max(loudest, double(std::fabs(v)));
            if (loudest < 0.9 * peak) QVTest::pumpFor(5);
        }
        EXPECT_NEAR(loudest, peak, 0.1 * peak);
    }
}

// Reads that wait for their samples are served from a mix rendered ahead. A move to another position after
// some reads (seek, a read from a position, setting the position) sounds from there, the splice at its frame;
// a move to the present position, and a read from it, leave the sound running on.
TEST(QVAudioProjectRender, MovesAfterReadsSoundFromTheNewPosition)
{
    const auto splice = makeInput({{{"level_plus.wav", 0.0, 1.0}, {"level_minus.wav", 1.0, 1.0}}});
    enum class Move { Seek, ReadFrom, SetTime };
    for (Move move : {Move::Seek, Move::ReadFrom, Move::SetTime}) {
        SCOPED_TRACE(static_cast<int>(move));
        auto r = QVAudioProjectRender::renderForInput(splice, 48000, 2, false);
        readAll(*r, 14400, {1000});
        const CMTime to = audio_time_from_seconds(0.9);
        std::vector<float> out(9600 * 2);
        if (move == Move::Seek) r->seekToTime(to);
        if (move == Move::SetTime) r->setCurrentTime(to);
        if (move == Move::ReadFrom) EXPECT_EQ(r->readFloatSamples(out.data(), 1000, 2, 48000, to), 1000);
        else EXPECT_EQ(r->readFloatSamples(out.data(), 1000, 2, 48000), 1000);
        EXPECT_EQ(r->readFloatSamples(out.data() + 2000, 8600, 2, 48000), 8600);
        EXPECT_NEAR(out[0], 0.25f, 1e-3);
        EXPECT_NEAR(out[4799 * 2], 0.25f, 1e-3);
        EXPECT_NEAR(out[4800 * 2], -0.5f, 1e-3);
        EXPECT_NEAR(out[9599 * 2 + 1], -0.5f, 1e-3);
        EXPECT_EQ(r->currentTime().value, to.value + audio_time_from_frames(1000, 48000).value +
                                              audio_time_from_frames(8600, 48000).value);
    }

    const auto tone = makeInput({{{"tone48.wav", 0.0, 4.0, false, false, 0, enableDenoiseAndEq}}});
    auto straight = QVAudioProjectRender::renderForInput(tone, 48000, 2, false);
    const std::vector<float> whole = readAll(*straight, 48000, {48000});
    for (Move move : {Move::Seek, Move::ReadFrom, Move::SetTime}) {
        SCOPED_TRACE(static_cast<int>(move));
        auto r = QVAudioProjectRender::renderForInput(tone, 48000, 2, false);
        std::vector<float> out = readAll(*r, 14400, {1000});
        out.resize(48000 * 2);
        if (move == Move::Seek) r->seekToTime(r->currentTime());
        if (move == Move::SetTime) r->setCurrentTime(r->currentTime());
        if (move == Move::ReadFrom) r->readFloatSamples(out.data() + 14400 * 2, 33600, 2, 48000, r->currentTime());
        else r->readFloatSamples(out.data() + 14400 * 2, 33600, 2, 48000);
        double worst = 0;
        for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, double(std::fabs(out[i] - whole[i])));
        EXPECT_LT(worst, 1e-4);
    }
}

// A decoder handed over from the pool after it had read ahead starts the clip at its first frame: the seek
// back keeps the packet it lands on.
TEST(QVAudioProjectRender, DecoderFromThePoolSoundsFromTheFirstFrame)
{
    QVAudioSourceDecoderCache::defaultCache().clearAllDecoder();
    auto r = QVAudioProjectRender::renderForInput(makeInput({{{"level_plus.wav", 0.0, 2.0}}}), 48000, 2, false);
    readAll(*r, 24000, {1024});
    r->update(); // the first decoder, half a second in, goes to the pool once the new tracks exist
    r->seekToTime(make_audio_time(0));
    r->update(); // these tracks take it from the pool, at 0
    const std::vector<float> out = readAll(*r, 4096, {1024});
    for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], 0.25f, 1e-3) << "sample " << i;
}

// Four tracks with stateful filters, read side by side, mix to exactly the sum of each track read alone.
TEST(QVAudioProjectRender, TracksReadSideBySideSumLikeTracksReadAlone)
{
    auto denoise = [](QVAudioRenderParameter& p) {
        p.setEnableDenoise(true);
        p.setDenoiseLevel(2);
    };
    const std::vector<std::vector<ClipSpec>> tracks = {
        {{"level_plus.wav", 0.0, 1.0}},
        {{"level_minus.wav", 0.25, 1.0, false, false, 0.3f}},
        {{"tone48.wav", 0.5, 1.0, false, false, 0, denoise}},
        {{"level_plus.wav", 0.75, 1.0, false, false, 0, pitchAndEq}},
    };
    const int64_t total = 48000 * 2;
    const std::vector<int64_t> lengths = {1024, 1000, 441, 2205};
    auto mix = QVAudioProjectRender::renderForInput(makeInput(tracks), 48000, 2, false);
    ASSERT_EQ(mix->trackCount(), 4);
    const std::vector<float> together = readAll(*mix, total, lengths);
    std::vector<float> sum(together.size(), 0.0f);
    for (const auto& track : tracks) {
        auto alone = QVAudioProjectRender::renderForInput(makeInput({track}), 48000, 2, false);
        const std::vector<float> part = readAll(*alone, total, lengths);
        for (size_t i = 0; i < sum.size(); ++i) sum[i] += part[i];
    }
    for (int t = 0; t < 4; ++t) ASSERT_EQ(mix->mixerScale(t), 1.0f) << "the mix stays below full scale";
    for (size_t i = 0; i < sum.size(); ++i) ASSERT_NEAR(together[i], sum[i], 1e-6) << "sample " << i;
}

// A muted track reads as nothing; a project without clips reads as silence and still moves on.
TEST(QVAudioProjectRender, MutedTrackAndEmptyProject)
{
    auto muted = QVAudioProjectRender::renderForInput(makeInput({{{"level_plus.wav", 0.0, 1.0}}}, true), 48000, 2,
                                                      false);
    std::vector<float> buf(2048, 7.0f);
    EXPECT_EQ(muted->readFloatSamples(buf.data(), 1024, 2, 48000), 1024);
    for (float v : buf) ASSERT_EQ(v, 0.0f);

    auto empty = QVAudioProjectRender::renderForInput(makeInput({}), 0, 0, true);
    EXPECT_EQ(empty->sampleRate(), 44100); // decoding ahead fixes the rate
    EXPECT_EQ(empty->channels(), 2);
    EXPECT_EQ(empty->readFloatSamples(buf.data(), 1024), 1024);
    EXPECT_EQ(empty->currentTime().value, audio_time_from_frames(1024, 44100).value);
}

// Reads on one thread while another updates and seeks: clean under ThreadSanitizer, and the pool of idle
// decoders never grows past its bound.
TEST(QVAudioProjectRender, ReadsAndUpdatesFromTwoThreads)
{
    const auto input = makeInput({{{"tone48.wav", 0.0, 2.0, false, false, 0, enableDenoiseAndEq}},
                                  {{"level_plus.wav", 0.5, 1.0}}});
    for (bool readSmooth : {false, true}) { // decoders opened in the background report from another thread
    auto r = QVAudioProjectRender::renderForInput(input, 48000, 2, readSmooth);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::vector<float> buf(2048 * 2);
        for (int i = 0; i < 150; ++i) r->readFloatSamples(buf.data(), 1000 + (i % 3) * 512, 2, 48000);
        done = true;
    });
    for (int i = 0; !done && i < 400; ++i) {
        if (i % 2 == 0) r->setInput(input);
        else r->seekToTime(audio_time_from_seconds(0.1 * (i % 10)));
        EXPECT_LE(QVAudioSourceDecoderCache::defaultCache().decodersInfo().size(),
                  static_cast<qsizetype>(QVAudioSourceDecoderCache::kMaxDecoders));
    }
    reader.join();
    EXPECT_EQ(r->trackCount(), 2);
    }
}
