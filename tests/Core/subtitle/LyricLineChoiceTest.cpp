// Which line a lyric display shows for a play time: 0.2 s ahead, a nearest-line pass when none covers the time.
#include <gtest/gtest.h>

#include <limits>

#include "subtitle/LyricLineChoice.h"

namespace {

using Span = LyricLineChoice::Span;

// A span holds begin and end in seconds, and an end of 0 means the line has none. An expected
// value of -1 means that no line is shown.
struct Case {
    const char* name;
    QList<Span> lines;
    double time;
    qsizetype expected;
};

TEST(LyricLineChoiceTest, PicksTheLineForTheTimeAhead)
{
    const QList<Span> twoCues{{1.0, 2.0}, {3.0, 4.0}};
    // Times are looked up 0.2 s later: 0.85 becomes 1.05, inside the first cue. 2.7 becomes 2.9,
    // covered by none but 0.1 from the next begin, so that line is taken; 2.55 is too far from
    // both. For the tie, 1.8 becomes 2.0, which is 0.0625 from either edge; these fractions are
    // exact in binary, so the tie is real.
    const Case cases[] = {
        {"shown 0.2 s ahead of its begin", twoCues, 0.85, 0},
        {"within 0.1 s of the next begin", twoCues, 2.7, 1},
        {"too early for any", twoCues, 0.5, -1},
        {"inside the first", twoCues, 1.5, 0},
        {"between, nearer to neither", twoCues, 2.35, -1},
        {"after the last", twoCues, 4.5, -1},
        {"overlapping cues give the later", {{1.0, 3.0}, {2.0, 4.0}}, 2.5, 1},
        {"overlap only in the list order", {{2.0, 4.0}, {1.0, 3.0}}, 2.5, 1},
        {"a line without end stays", {{1.0, 0}, {5.0, 6.0}}, 3.0, 0},
        {"a line without end, past the others", {{1.0, 0}, {5.0, 6.0}}, 10.0, 0},
        {"until a later line covers the time", {{1.0, 0}, {5.0, 6.0}}, 5.0, 1},
        {"an early short line never reaches 1.0 s", {{0.5, 0.9}}, 0.75, -1},
        {"a negative time counts from 0", {{0.0, 1.0}}, -5.0, 0},
        {"a tie goes to the later line", {{1.0, 1.9375}, {2.0625, 3.0}}, 1.8, 1},
        {"the nearer edge wins", {{1.0, 1.9375}, {2.09375, 3.0}}, 1.8, 0},
        {"no lines", {}, 1.0, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(LyricLineChoice::indexForTime(c.lines, c.time), c.expected) << c.name;
}

TEST(LyricLineChoiceTest, ATimeThatIsNotANumberShowsNothing)
{
    // This line starts at 0 and has no end, so an ordinary time such as 3.0 would find it.
    EXPECT_EQ(LyricLineChoice::indexForTime({{0.0, 0.0}}, std::numeric_limits<double>::quiet_NaN()), -1);
}

} // namespace
