#pragma once

#include <cstdint>

// Which picture covers a time, decided in a video stream's own ticks, for the decoders and the player.
// A picture covers the times from its start up to the next one's; both are whole ticks, so a time is turned
// into its tick and compared as an integer.
//
// A time is rounded down to its tick, so a picture counts only once it has started: with a time base of one
// tick per picture (1/25 in AVI) a time 3 ms before a picture's start belongs to the picture before. A time
// within kTickFraction of a tick below the next tick counts as that tick: times computed from ticks carry
// rounding noise, never more. A time on the stream's frame grid (frame j's nominal time, gridStart +
// j / frameRate) is frame j's moment and takes the tick a muxer stamps frame j with, the nearest one, when
// ticks are finer than frames: Matroska's milliseconds put a 24 fps picture up to half a tick after its
// nominal time, and a request at that time (a project at the file's rate, a frame step) wants that picture.
//
// Times are seconds; tick n starts at n x timeBase - offset. A plain value, fixed once the stream is open.
class StreamTicks {
public:
    // Of a tick, the rounding noise forgiven when a time is turned into its tick.
    static constexpr double kTickFraction = 1e-3;
    // Seconds before a grid time, and seconds after it (plus kGridDrift of the time itself: rates written
    // rounded, 29.97 for 30000/1001, drift from the stream's by up to a few parts per million), within which
    // a time is that grid time. Never more than half a tick after it.
    static constexpr double kGridTolerance = 1e-6;
    static constexpr double kGridDrift = 2e-6;

    StreamTicks() = default;
    // timeBase: seconds per tick (> 0). frameRate: the stream's nominal rate, 0 when unknown (no grid).
    StreamTicks(double timeBase, double frameRate, double offset = 0, double gridStart = 0);

    double timeBase() const { return timeBase_; }
    // The tick that time t falls in.
    int64_t tickAt(double t) const;
    // The time at which tick n starts.
    double timeOfTick(int64_t n) const;
    // Whether something that starts at `start` has started at time t (compared as ticks).
    bool startsBy(double start, double t) const { return tickAt(start) <= tickAt(t); }
    // A time before which every time lies in an earlier tick than `start`'s: a picture that ends where
    // `start` begins covers every time from its own start up to here. Times between this and `start`'s own
    // tick may still lie before it (just after a grid time), so this is a bound for quick answers only.
    double earliestAt(double start) const;

private:
    // The grid time t is, as frame number j; false when t is no grid time.
    bool onGrid(double t, int64_t* j) const;
    double gridTime(int64_t j) const;
    // The tick a muxer stamps frame j with: its grid time rounded to the nearest tick.
    int64_t stampOf(int64_t j) const;

    double timeBase_ = 1e-6;
    double frameRate_ = 0;
    double offset_ = 0;
    double gridStart_ = 0;
    bool grid_ = false; // ticks finer than frames
};
