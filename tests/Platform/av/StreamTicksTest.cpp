#include "av/StreamTicks.h"

#include <gtest/gtest.h>

namespace {

TEST(StreamTicks, TimesRoundDownToTheirTickAndGridTimesTakeTheirFramesStamp)
{
    struct Case {
        const char* what;
        double timeBase, frameRate, offset, gridStart;
        double t;
        int64_t tick;
    };
    const Case cases[] = {
        // One tick per picture (1/25): a time 3.8 ms before a picture's start belongs to the picture before.
        {"1/25, inside a picture", 1.0 / 25, 25, 0, 0, 0.6362, 15},
        {"1/25, a hair before a start", 1.0 / 25, 25, 0, 0, 0.6399, 15},
        {"1/25, the start", 1.0 / 25, 25, 0, 0, 0.64, 16},
        {"1/25, a start computed from ticks", 1.0 / 25, 25, 0, 0, 16 * (1.0 / 25), 16},
        {"1/25, rounding noise below a start", 1.0 / 25, 25, 0, 0, 0.64 - 1e-9, 16},
        // Matroska at 24 fps: frame 1 is stamped 42 ms, frame 2 83 ms, frame 4 167 ms.
        {"ms, frame 1's nominal time", 1e-3, 24, 0, 0, 1 / 24.0, 42},
        {"ms, before frame 1's stamp", 1e-3, 24, 0, 0, 0.0418, 41},
        {"ms, frame 2's nominal time", 1e-3, 24, 0, 0, 2 / 24.0, 83},
        {"ms, frame 4's nominal time", 1e-3, 24, 0, 0, 4 / 24.0, 167},
        {"ms, just before frame 4's nominal time", 1e-3, 24, 0, 0, 4 / 24.0 - 1e-4, 166},
        {"ms, 0.1 ms after frame 4's nominal time", 1e-3, 24, 0, 0, 4 / 24.0 + 1e-4, 166},
        // A project at "29.97" over a 30000/1001 stream: frame 1000 stamped 33367 ms, asked for 33 us late.
        {"ms, a rate written rounded", 1e-3, 30000.0 / 1001, 0, 0, 1000 / 29.97, 33367},
        // Ticks coarser than frames have no grid: 1/25 ticks under 50 fps times.
        {"1/25 at 50 fps", 1.0 / 25, 50, 0, 0, 0.06, 1},
        // Item times of a stream that starts 1.4 s into the container, at 90 kHz with a 23.976 grid.
        // Frame 1's nominal time falls at 129753.75 ticks: stamped 129754.
        {"90 kHz, frame 1's nominal time", 1.0 / 90000, 24000.0 / 1001, 1.4, 0, 1001 / 24000.0, 129754},
        {"90 kHz, a stamp's item time", 1.0 / 90000, 24000.0 / 1001, 1.4, 0, 129753 / 90000.0 - 1.4, 129753},
        // The grid starts at the stream's first picture: frame 1 of a stream starting at 0.5 s.
        {"90 kHz, a later grid start", 1.0 / 90000, 24000.0 / 1001, 0, 0.5, 0.5 + 1001 / 24000.0, 48754},
    };
    for (const Case& c : cases) {
        const StreamTicks ticks(c.timeBase, c.frameRate, c.offset, c.gridStart);
        EXPECT_EQ(ticks.tickAt(c.t), c.tick) << c.what;
    }
}

TEST(StreamTicks, NoTimeBeforeTheEarliestTimeOfAStartHasReachedIt)
{
    const StreamTicks all[] = {StreamTicks(1e-3, 24), StreamTicks(1.0 / 25, 25), StreamTicks(1e-3, 30000.0 / 1001)};
    for (const StreamTicks& ticks : all) {
        for (int64_t n = 0; n < 400; ++n) {
            const double start = ticks.timeOfTick(n);
            const double earliest = ticks.earliestAt(start);
            // At most half a tick early (a grid time whose frame is stamped at the tick).
            EXPECT_LE(earliest, start) << n;
            EXPECT_GE(earliest, start - 0.5 * ticks.timeBase() - 2 * StreamTicks::kGridTolerance) << n;
            // Times before it, down to a tick before it, all lie in earlier ticks.
            for (double t = earliest - 1e-7; t > earliest - ticks.timeBase(); t -= ticks.timeBase() / 97)
                ASSERT_LT(ticks.tickAt(t), n) << "tick " << n << " reached at " << t;
        }
    }
}

} // namespace
