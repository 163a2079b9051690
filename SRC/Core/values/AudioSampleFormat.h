#pragma once

#include <cstdint>

#include "values/CMTime.h"

// Sample data types and audio time values shared by every audio render, the clip decoders and the export.
//
// A data type is the size of one sample in bytes: 1 unsigned 8-bit (127 is silence), 2 signed 16-bit (host
// order), 4 float (-1.0 to +1.0). Buffers hold interleaved frames (one sample per channel, in channel order)
// and belong to the caller. The engine's own times use the audio time scale below. Stateless; any thread.

inline constexpr int kAudioDataTypeByte = 1;
inline constexpr int kAudioDataTypeShort = 2;
inline constexpr int kAudioDataTypeFloat = 4;

// Ticks per second of every time the audio engine makes.
inline constexpr int32_t kAudioTimeScale = 2147483647;

inline constexpr bool is_audio_data_type(int dataType)
{
    return dataType == kAudioDataTypeByte || dataType == kAudioDataTypeShort || dataType == kAudioDataTypeFloat;
}

// `ticks` on the audio time scale, unchanged (0 and negative counts allowed).
CMTime make_audio_time(int64_t ticks);
// The time's seconds when it is valid, else 0.0 (never NaN).
double seconds_if_valid(const CMTime& time);
// a + b when both are valid, the valid one when only one is, 0 ticks on the audio time scale when neither is.
CMTime add_times_if_valid(const CMTime& a, const CMTime& b);
// As make_audio_time, but a count of 0 or less becomes 1 tick (a track position never stands still).
CMTime make_track_time(int64_t ticks);
// As add_times_if_valid, but 1 tick when neither time is valid.
CMTime add_track_times_if_valid(const CMTime& a, const CMTime& b);

// frames x 2147483647 / sampleRate ticks, truncated toward zero (1024 frames at 48000 Hz: 45812984 ticks).
// A sample rate of 0 or less gives an invalid time.
CMTime audio_time_from_frames(int64_t frames, int sampleRate);
// seconds x 2147483647 ticks in double precision, truncated toward zero (clamped to the 64-bit range).
CMTime audio_time_from_seconds(double seconds);
// sampleRate x seconds in double precision, truncated toward zero; 0 for a non-finite product.
int64_t frames_from_seconds(double seconds, int sampleRate);
