#pragma once

#include <cstdint>

class QByteArray;

// The mixer of one track in the project render: adds the track's samples into the running mix with the
// attenuating mix, keeping its gain factor from one buffer to the next (one factor for all channels; the
// samples of an interleaved buffer pass through it in buffer order).
// Owned by the project render, one per track, made fresh whenever the track list is rebuilt; used only under
// the project render's lock, no lock of its own.
//
// In every mixing operation the first buffer is the source (the track being added) and the second the
// destination (the running mix), which is overwritten; lengths count samples (frames x channels). A null
// buffer or a length of 0 or less mixes nothing.
class QVAudioTrackMixTools {
public:
    // Tag that selects the stateless class operations: QVAudioTrackMixTools::mixShortBuffer(kStateless, ...).
    struct Stateless {};
    static constexpr Stateless kStateless{};

    float scale() const { return scale_; }
    void setScale(float scale) { scale_ = scale; }

    void mixShortBuffer(const int16_t* source, int16_t* destination, int64_t length);
    void mixByteBuffer(const uint8_t* source, uint8_t* destination, int64_t length);
    void mixFloatBuffer(const float* source, float* destination, int64_t length);
    // Mixes min(source, destination) bytes / dataType samples as 16-bit (2), 8-bit (1) or float (4); any other
    // dataType mixes nothing.
    void mixData(const QByteArray& source, QByteArray& destination, int dataType);

    // The stateless mix of the same buffers; keeps no state.
    static void mixShortBuffer(Stateless, const int16_t* source, int16_t* destination, int64_t length);
    static void mixByteBuffer(Stateless, const uint8_t* source, uint8_t* destination, int64_t length);
    static void mixFloatBuffer(Stateless, const float* source, float* destination, int64_t length);
    static void mixData(Stateless, const QByteArray& source, QByteArray& destination, int dataType);

private:
    float scale_ = 1.0f;
};
