#pragma once

#include <cstdint>
#include <functional>

#include <QSizeF>
#include <QString>

// Records a particle effect (QVParticleEffectView) into an H.264 MPEG-4 file of a given size and length at
// 25 frames per second: the effect's particles over opaque black, without sound. The engine bundle's blank
// clip "effect-blank.mp4" bounds the length (a longer request gives a file as long as the clip). Class
// operations only; any thread. Each export runs on a serial queue of its own, where it builds, drives and
// drops its view, so no caller ever waits for the main thread.
class QVParticleEffectExport {
public:
    // A time as a value over a timescale.
    struct MediaTime {
        int64_t value = 0;
        int32_t timescale = 1;
        double seconds() const { return double(value) / double(timescale); }
    };
    static constexpr int32_t kTimescale = 2147483647;
    // One frame: 85899345 / 2147483647 seconds (a twenty-fifth of a second).
    static constexpr int64_t kFrameDurationValue = 85899345;
    // The largest side written.
    static constexpr int kMaxSide = 8192;

    // Types 1 to 8.
    static bool isParticleEffectWithType(int32_t type);
    // The effect's length: duration x 2^31 in single precision, truncated, over kTimescale; 0 for a
    // duration that is not a positive finite number.
    static MediaTime effectLength(float duration);
    // Frames of kFrameDurationValue that cover a length (a last, partial frame counts unless it is a mere
    // rounding sliver).
    static int64_t frameCount(MediaTime length);
    // The picture size written: each side as asked, made even for 4:2:0 (rounded down, at least 2).
    static QSizeF encodedSize(QSizeF size);

    // Starts the export and returns at once. An existing file at `exportPath` is replaced. `completeHandler`
    // (may be empty) is called once when it ends, YES on success, NO otherwise (a type outside 1 to 8, an
    // empty or oversized size, a length of 0, a blank clip that cannot be read, an encoder failure; a
    // failed export leaves no file), on the export's own queue, never the main thread.
    static void generateParticelEffectVideoWithEffectType(int32_t type, float duration, QSizeF size,
                                                          const QString& exportPath,
                                                          std::function<void(bool)> completeHandler);
};
