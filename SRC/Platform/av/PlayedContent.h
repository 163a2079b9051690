#pragma once

// What both players show of a file against what it holds: a file whose pictures (or sound) stop well before
// its stated length (cut short) ends where they stop, and a picture stands for a time only when the time lies
// within it, give or take the same slack (a seek the file could not reach shows another time). Times in
// seconds; a time that is not a finite number is unknown. Stateless.
class PlayedContent {
public:
    // The streams of a whole file end within a frame or a sound packet of its stated length.
    static constexpr double kSlack = 0.25;

    // Where play ends for a stated length and the end of what was read: the end read where it falls more
    // than kSlack short of the stated length, else the stated length (the end read without one).
    static double playEnd(double stated, double held);
    // Whether the end read falls more than kSlack short of the stated length.
    static bool endsShort(double stated, double held);
    // Whether a picture shown from `start` until `end` stands for time t.
    static bool covers(double start, double end, double t);
};
