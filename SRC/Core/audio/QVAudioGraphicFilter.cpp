/*
 * Turns a gain in dB and the stored w0 and alpha into biquad coefficients, then filters one sample
 * at a time per state slot. Setup runs in order: omega first, then the bandwidth worked from it,
 * then the steps. Each step refreshes the cached coefficients if their inputs changed and runs the
 * inline biquad on them. Both slots share one coefficient set but keep separate delay state.
 */
#include "Core/audio/QVAudioGraphicFilter.h"

#include <cmath>

namespace {

enum Kind { kPeaking = 0, kLowShelf = 1, kHighShelf = 2 };

float amplitude(float gainDb)
{
    // The root halves the dB exponent: +12 dB gives sqrt(3.98), about 2.0, and a peaking band
    // reaches A * A at its centre.
    return static_cast<float>(std::sqrt(std::pow(10.0, static_cast<double>(gainDb) / 20.0)));
}

void setCoefficients(QVAudioGraphicFilter& f, float b0, float b1, float b2, float a0, float a1, float a2)
{
    f.b0 = b0;
    f.b1 = b1;
    f.b2 = b2;
    f.a0 = a0;
    f.a1 = a1;
    f.a2 = a2;
    // graphic_filter_run reads only these quotients, never the raw values above.
    auto& c = f.cache;
    c.nb0 = b0 / a0;
    c.nb1 = b1 / a0;
    c.nb2 = b2 / a0;
    c.na1 = a1 / a0;
    c.na2 = a2 / a0;
}

bool cacheHolds(const QVAudioGraphicFilter& f, int kind, float gainDb)
{
    const auto& c = f.cache;
    // Exact comparison; kind starts at -1, so a new record always computes. q and frequency are
    // absent because they act only through alpha and w0.
    return c.kind == kind && c.w0 == f.w0 && c.alpha == f.alpha && c.gain == gainDb;
}

void remember(QVAudioGraphicFilter& f, int kind, float gainDb)
{
    f.cache.kind = kind;
    f.cache.w0 = f.w0;
    f.cache.alpha = f.alpha;
    f.cache.gain = gainDb;
}

void prepare(QVAudioGraphicFilter& f, int kind, float gainDb)
{
    if (cacheHolds(f, kind, gainDb)) return;
    const float A = amplitude(gainDb);
    const float c = std::cos(f.w0);
    const float alpha = f.alpha;
    f.A = A;
    // At 0 dB A is 1, so numerator and denominator match and a cleared band passes x unchanged.
    if (kind == kPeaking) {
        setCoefficients(f, 1.0f + alpha * A, -2.0f * c, 1.0f - alpha * A, 1.0f + alpha / A, -2.0f * c,
                        1.0f - alpha / A);
    } else {
        const float s = 2.0f * std::sqrt(A) * alpha;
        if (kind == kLowShelf) {
            setCoefficients(f, A * ((A + 1) - (A - 1) * c + s), 2 * A * ((A - 1) - (A + 1) * c),
                            A * ((A + 1) - (A - 1) * c - s), (A + 1) + (A - 1) * c + s,
                            -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - s);
        } else {
            setCoefficients(f, A * ((A + 1) + (A - 1) * c + s), -2 * A * ((A - 1) + (A + 1) * c),
                            A * ((A + 1) + (A - 1) * c - s), (A + 1) - (A - 1) * c + s,
                            2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - s);
        }
    }
    remember(f, kind, gainDb);
}

float step(QVAudioGraphicFilter& f, int kind, int slot, float x, float gainDb)
{
    // Checked before anything is written, as the slot indexes two-element arrays.
    if (slot != 0 && slot != 1) return x;
    prepare(f, kind, gainDb);
    f.y = graphic_filter_run(f, slot, x);
    return f.y;
}

} // namespace

void graphic_filter_clear(QVAudioGraphicFilter& f)
{
    // Coefficients and their cache key stay, so the next step need not recompute them.
    f.z1[0] = f.z1[1] = 0;
    f.z2[0] = f.z2[1] = 0;
}

// Only stored: the sound changes once graphic_filter_set_bandwidth is given the new value.
void graphic_filter_set_q(QVAudioGraphicFilter& f, float q) { f.q = q; }

void graphic_filter_set_frequency(QVAudioGraphicFilter& f, int32_t frequency) { f.frequency = frequency; }

void graphic_filter_set_omega(QVAudioGraphicFilter& f, int32_t frequency, float sampleRate)
{
    // 1000 Hz at 48000 gives about 0.131. Alpha is not updated here, so the bandwidth must be set
    // again afterwards.
    f.w0 = static_cast<float>(6.283185307179586 * frequency / static_cast<double>(sampleRate));
}

float graphic_filter_omega(const QVAudioGraphicFilter& f) { return f.w0; }

void graphic_filter_set_bandwidth(QVAudioGraphicFilter& f, float w0, float q) { f.alpha = std::sin(w0) / (q + q); }

// Lets a caller prepare once, then call graphic_filter_run directly while gain, w0 and alpha hold
// still.
void graphic_filter_prepare_peaking(QVAudioGraphicFilter& f, float gainDb) { prepare(f, kPeaking, gainDb); }

float graphic_filter_peaking(QVAudioGraphicFilter& f, int slot, float x, float gainDb)
{
    return step(f, kPeaking, slot, x, gainDb);
}

float graphic_filter_low_shelf(QVAudioGraphicFilter& f, int slot, float x, float gainDb)
{
    return step(f, kLowShelf, slot, x, gainDb);
}

float graphic_filter_high_shelf(QVAudioGraphicFilter& f, int slot, float x, float gainDb)
{
    return step(f, kHighShelf, slot, x, gainDb);
}
