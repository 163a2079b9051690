#pragma once

#include <cstdint>

// One band of the graphic equaliser: a biquad (RBJ audio-EQ cookbook) in transposed direct form II with two
// state slots, 0 and 1 (one per channel of a stereo pair). Plain record owned by the equaliser that made it;
// not thread-safe.
struct QVAudioGraphicFilter {
    float q = 0;
    int32_t frequency = 0;
    float w0 = 0;    // 2 pi frequency / sample rate
    float alpha = 0; // sin(w0) / (2 q)
    // Amplitude and coefficients of the last step, and its output.
    float A = 0;
    float b0 = 0, b1 = 0, b2 = 0, a0 = 0, a1 = 0, a2 = 0;
    float y = 0;
    float z1[2] = {0, 0};
    float z2[2] = {0, 0};

    // The coefficients are a pure function of (kind, w0, alpha, gain): kept from the last step until one of
    // them changes, so a steady band does not recompute exponentials and cosines per sample.
    struct Cache {
        int kind = -1;
        float w0 = 0, alpha = 0, gain = 0;
        float nb0 = 0, nb1 = 0, nb2 = 0, na1 = 0, na2 = 0; // divided by a0
    } cache;
};

void graphic_filter_clear(QVAudioGraphicFilter& f);
void graphic_filter_set_q(QVAudioGraphicFilter& f, float q);
void graphic_filter_set_frequency(QVAudioGraphicFilter& f, int32_t frequency);
// w0 = 2 pi frequency / sampleRate, worked in double precision and stored as float.
void graphic_filter_set_omega(QVAudioGraphicFilter& f, int32_t frequency, float sampleRate);
float graphic_filter_omega(const QVAudioGraphicFilter& f);
// alpha = sinf(w0) / (q + q).
void graphic_filter_set_bandwidth(QVAudioGraphicFilter& f, float w0, float q);

// One filtering step of x on state slot `slot` with the gain in dB; returns the output. The amplitude is
// A = 10^(gain / 40) (worked in double precision). A slot other than 0 or 1 touches nothing and returns x.
float graphic_filter_peaking(QVAudioGraphicFilter& f, int slot, float x, float gainDb);
float graphic_filter_low_shelf(QVAudioGraphicFilter& f, int slot, float x, float gainDb);
float graphic_filter_high_shelf(QVAudioGraphicFilter& f, int slot, float x, float gainDb);

// Makes the record's coefficients current for a peaking step with `gainDb` (what every step does first).
void graphic_filter_prepare_peaking(QVAudioGraphicFilter& f, float gainDb);
// One biquad step with the coefficients made current; `slot` must be 0 or 1. Inline: runs per sample per band.
inline float graphic_filter_run(QVAudioGraphicFilter& f, int slot, float x)
{
    const auto& c = f.cache;
    const float y = c.nb0 * x + f.z1[slot];
    f.z1[slot] = c.nb1 * x - c.na1 * y + f.z2[slot];
    f.z2[slot] = c.nb2 * x - c.na2 * y;
    return y;
}
