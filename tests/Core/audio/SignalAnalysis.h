#pragma once

// Generated test signals and small spectral measurements (Goertzel on a Hann window) for the audio tests.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace audiotest {

inline constexpr double kPi = 3.14159265358979323846;

// `frames` frames of `channels` interleaved channels; channel c carries a sine of freqs[c] (0 = silence).
inline std::vector<float> sines(const std::vector<double>& freqs, double rate, int64_t frames, float amplitude,
                                int64_t startFrame = 0)
{
    const size_t ch = freqs.size();
    std::vector<float> out(static_cast<size_t>(frames) * ch);
    for (int64_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < ch; ++c)
            out[static_cast<size_t>(i) * ch + c] =
                freqs[c] > 0 ? amplitude * static_cast<float>(std::sin(2 * kPi * freqs[c] * (startFrame + i) / rate))
                             : 0.0f;
    return out;
}

inline std::vector<float> sine(double freq, double rate, int64_t frames, float amplitude, int64_t startFrame = 0)
{
    return sines({freq}, rate, frames, amplitude, startFrame);
}

// Gaussian white noise with a fixed seed.
inline std::vector<float> whiteNoise(int64_t samples, float sigma, unsigned seed = 7)
{
    std::mt19937 gen(seed);
    std::normal_distribution<float> nd(0.0f, sigma);
    std::vector<float> out(static_cast<size_t>(samples));
    for (float& v : out) v = nd(gen);
    return out;
}

inline std::vector<int16_t> toShort(const std::vector<float>& x)
{
    std::vector<int16_t> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) {
        const double v = std::round(x[i] * 32767.0);
        out[i] = static_cast<int16_t>(v > 32767 ? 32767 : (v < -32768 ? -32768 : v));
    }
    return out;
}

inline std::vector<float> toFloat(const std::vector<int16_t>& x)
{
    std::vector<float> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = static_cast<float>(x[i]) / 32768.0f;
    return out;
}

// One channel of an interleaved buffer, frames [first, first + count).
template <class T>
std::vector<float> channel(const std::vector<T>& x, int channels, int c, size_t first, size_t count)
{
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<float>(x[(first + i) * channels + c]);
    return out;
}

inline double rms(const std::vector<float>& x)
{
    double s = 0;
    for (float v : x) s += static_cast<double>(v) * v;
    return x.empty() ? 0.0 : std::sqrt(s / x.size());
}

// Amplitude of the component at `freq` Hz (a unit sine gives about 1.0), Hann-windowed Goertzel.
inline double toneAmplitude(const std::vector<float>& x, double freq, double rate)
{
    const size_t n = x.size();
    if (n < 2) return 0;
    const double w = 2 * kPi * freq / rate;
    const double coeff = 2 * std::cos(w);
    double s1 = 0, s2 = 0, windowSum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double hann = 0.5 - 0.5 * std::cos(2 * kPi * i / (n - 1));
        windowSum += hann;
        const double s0 = x[i] * hann + coeff * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
    return 2 * std::sqrt(std::max(power, 0.0)) / windowSum;
}

// Frequency in [lo, hi] Hz where the windowed spectrum peaks: a 1 Hz scan, then a ternary refinement.
inline double dominantFrequency(const std::vector<float>& x, double rate, double lo, double hi)
{
    double best = lo, bestAmp = -1;
    for (double f = lo; f <= hi; f += 1.0) {
        const double a = toneAmplitude(x, f, rate);
        if (a > bestAmp) {
            bestAmp = a;
            best = f;
        }
    }
    double a = best - 1.0, b = best + 1.0;
    for (int i = 0; i < 40; ++i) {
        const double m1 = a + (b - a) / 3, m2 = b - (b - a) / 3;
        if (toneAmplitude(x, m1, rate) < toneAmplitude(x, m2, rate)) a = m1;
        else b = m2;
    }
    return (a + b) / 2;
}

inline double dB(double ratio) { return 20.0 * std::log10(ratio); }

} // namespace audiotest
