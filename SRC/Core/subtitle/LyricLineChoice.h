#pragma once

#include <QList>

// Which cue or lyric line a lyric display shows for a play time: the choice runs 0.2 s ahead of the time, in
// single precision. Plain functions; any thread.
class LyricLineChoice {
public:
    // One line's times in seconds; an end of 0 means the line has no end.
    struct Span {
        double begin = 0;
        double end = 0;
    };

    static constexpr float kLookAhead = 0.2f;

    // The index of the line to show at `currentTime`, or -1 for none:
    // 1. t = currentTime + 0.2, not below 0, as a float.
    // 2. The last line in list order with begin <= t and (end == 0 or end >= t).
    // 3. When none: among lines with begin <= t + 0.1 and (end == 0 or end >= max(1.0, t - 0.1)), the one whose
    //    begin or end lies nearest to t (the later line on a tie).
    static qsizetype indexForTime(const QList<Span>& lines, double currentTime);
};
