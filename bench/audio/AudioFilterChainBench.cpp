// Runs a minute of 48 kHz stereo through a clip's whole filter set (noise suppression, ten-band equaliser,
// pitch shift, volume, resampling to 44.1 kHz) in 1024-frame buffers, and prints how many times faster than
// real time each stage and the whole set run. memcpy of the same buffers in the same run gives the scale.
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "Core/audio/QVAudioDenoiseFilter.h"
#include "Core/audio/QVAudioEQFilter.h"
#include "Core/audio/QVAudioRechannelFilter.h"
#include "Core/audio/QVAudioResampleFilter.h"
#include "Core/audio/QVAudioVoiceShiftFilter.h"
#include "Core/audio/QVAudioVolumeFilter.h"

namespace {

constexpr int kRate = 48000;
constexpr int kOutRate = 44100;
constexpr int kChannels = 2;
constexpr int kFrames = 1024;
// The exact quotient is 940.8, rounded up to whole frames.
constexpr int kOutFrames = 941; // 1024 x 44100 / 48000
constexpr int kSeconds = 60;

using Clock = std::chrono::steady_clock;

// Running total for one stage, summed over all buffers.
struct Stage {
    const char* name;
    double seconds = 0;
};

// Runs f at once on the calling thread and adds its wall time to the stage, so repeated calls
// accumulate.
template <class F>
void timed(Stage& s, F&& f)
{
    const auto t0 = Clock::now();
    f();
    s.seconds += std::chrono::duration<double>(Clock::now() - t0).count();
}

} // namespace

int main()
{
    const int64_t totalFrames = int64_t(kRate) * kSeconds;
    // Integer division drops the incomplete last buffer: 2880000 / 1024 gives 2812 blocks, leaving
    // 512 frames unused.
    const int64_t blocks = totalFrames / kFrames;

    // A tone with noise, made once; each buffer is copied out of it.
    std::vector<int16_t> source(static_cast<size_t>(totalFrames) * kChannels);
    // The fixed seed repeats the same noise sequence from run to run, which keeps timings and
    // checksum comparable.
    std::mt19937 gen(1);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    // Channel 0 carries 440 Hz and channel 1 carries 660 Hz. The peak of 8000 plus noise with a
    // deviation of about 655 leaves ample room below the int16_t limit.
    for (int64_t i = 0; i < totalFrames; ++i)
        for (int c = 0; c < kChannels; ++c)
            source[size_t(i) * kChannels + c] =
                static_cast<int16_t>(8000 * std::sin(2 * 3.14159265 * (440 + 220 * c) * i / kRate) + 32767 * noise(gen));

    // The filters are set up before the clock starts, and the same instances serve every buffer.
    QVAudioDenoiseFilter denoise;
    denoise.setSampleRate(kRate);
    QVAudioEQFilter eq;
    eq.setChannels(kChannels);
    eq.setSampleRate(kRate);
    eq.setPeakEffectType(8);
    QVAudioVoiceShiftFilter pitch;
    pitch.setChannels(kChannels);
    pitch.setSampleRate(kRate);
    pitch.setTones(3);
    QVAudioVolumeFilter volume;
    volume.setChannels(kChannels);
    QVAudioResampleFilter resample;
    resample.setChannels(kChannels);
    resample.setSampleRate(kRate);

    std::vector<int16_t> buffer(kFrames * kChannels), out(kOutFrames * kChannels);
    std::vector<float> floats(kFrames * kChannels);
    Stage copy{"memcpy"}, ns{"noise suppression"}, bands{"equaliser"}, shift{"pitch"}, vol{"volume"},
        rs{"resample 48k -> 44.1k"};
    const auto start = Clock::now();
    // Using the output gives the work a visible result, so the optimiser has no ground to discard
    // it.
    int64_t checksum = 0;
    // The stages after the copy work on the same buffer in turn, so each one's input is the result
    // of those before it; changing the order changes what is measured.
    for (int64_t b = 0; b < blocks; ++b) {
        timed(copy, [&] {
            std::memcpy(buffer.data(), source.data() + b * kFrames * kChannels, buffer.size() * sizeof(int16_t));
        });
        // The length counts samples over both channels, 2048 here, whereas the equaliser, volume
        // and resampling calls take 1024 frames.
        timed(ns, [&] { denoise.webrtcDenoiseProcessWithAudioBuffer(buffer.data(), int64_t(buffer.size()), 2, kChannels); });
        // The conversions to float and back are timed as part of the equaliser.
        timed(bands, [&] {
            for (size_t i = 0; i < buffer.size(); ++i) floats[i] = buffer[i] / 32768.0f;
            eq.doTenBandProcess(floats.data(), kFrames, kChannels);
            // Clamped before the cast because boosted bands can exceed full scale: 1.2 would
            // become 39321.6 and is held at 32767.
            for (size_t i = 0; i < buffer.size(); ++i)
                buffer[i] = static_cast<int16_t>(std::fmax(-32768.0f, std::fmin(32767.0f, floats[i] * 32768.0f)));
        });
        timed(shift, [&] { pitch.applyVoiceShift(buffer.data(), int64_t(buffer.size())); });
        timed(vol, [&] { volume.applyShortSamples(buffer.data(), kFrames, 0.8f); });
        timed(rs, [&] { resample.resampleShortSamples(buffer.data(), kFrames, out.data(), kOutFrames, kOutRate); });
        // Picks one sample per block, moving one position on each time and wrapping at the 1882
        // samples of the output.
        checksum += out[b % out.size()];
    }
    // Spans the whole loop, so it includes the memcpy stage, the clock reads and the checksum, and
    // exceeds the sum of the filter stages.
    const double total = std::chrono::duration<double>(Clock::now() - start).count();
    // Counts only the blocks processed: 2812 x 1024 / 48000, about 59.99 s.
    const double audio = double(blocks * kFrames) / kRate;

    std::printf("%.1f s of %d Hz stereo in %d-frame buffers (checksum %lld)\n", audio, kRate, kFrames,
                static_cast<long long>(checksum));
    for (const Stage* s : {&copy, &ns, &bands, &shift, &vol, &rs})
        std::printf("  %-24s %8.3f s  %10.0fx real time\n", s->name, s->seconds, audio / s->seconds);
    std::printf("  %-24s %8.3f s  %10.0fx real time\n", "whole filter set", total, audio / total);
    return 0;
}
