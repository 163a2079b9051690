#pragma once

#include <cstdint>

#include <QString>

// The arithmetic of the player windows' time line, as plain functions over doubles (x grows to the right; the
// time line has no vertical rule). Main thread (the seek request counter is one plain counter of the process).
class PlayerTimeLineRules {
public:
    static constexpr int64_t kTimescale = 300;
    static constexpr double kRestBarHeight = 6;
    static constexpr double kActiveBarHeight = 10;
    static constexpr double kKnobSize = 18;

    // What a refresh shows.
    struct Refresh {
        int64_t total = 0;      // whole seconds of the duration
        int64_t shown = 0;      // whole seconds of the shown time
        QString timeText;       // "%02d:%02d:%02d/%02d:%02d:%02d"
        QString boxText;        // "%02d:%02d:%02d"
        float fraction = 0;     // 0..1; not a number, below 0 or above 1 give 0
        double knobX = 10;      // 10 + W x p, halves to even; also the played part's width
        double progressCornerRadius = 0;
        double boxLeft = 0;
        bool forwardEnabled = false;
        bool reverseEnabled = false;
    };
    struct Input {
        double duration = 0;
        double currentTime = 0;
        bool isDraging = false;
        float dragDuration = 0;
        double windowWidth = 0;
        double barHeight = kRestBarHeight;
        double boxWidth = 0;
        bool isProcessGif = false;
        bool systemPlayer = false; // the total's guard differs between the windows
    };
    static Refresh refresh(const Input& input);

    static QString clockText(int64_t seconds);
    // The time under the pointer at x in a window W wide, for a duration D.
    static double timeAtPointer(double x, double windowWidth, double duration);
    // A media time's value at timescale 300 (truncated).
    static int64_t mediaValue(double seconds);

    // The engine drag's gate: more than 0.2 s since the last immediate seek.
    static bool dragGateOpen(double now, double latestSeek);
    // Counts one engine drag seek request for the whole process; true for every 8th.
    static bool countSeekRequest();
    static int64_t seekRequestCount();

    // The system player's seek tolerances (before, after) as values at timescale 300: t limited to 0..0.01 and
    // D - t limited to 0..0.01, both computed in 32-bit floats.
    struct Tolerances {
        int64_t before = 0;
        int64_t after = 0;
    };
    static Tolerances systemSeekTolerances(float time, float duration);
};
