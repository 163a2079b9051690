#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "model/QVKeyFramesPoint.h"
#include "model/QVSource.h"
#include "model/QVSourceChangeModel.h"

// What placement and edit callbacks reported, and timing checks of clips.
namespace QVTest {

struct ChangeCalls {
    int count = 0;
    SourceChangeList added, removed, changed;
};

// A callback that keeps the last report in `calls` and counts the calls.
inline SourceChangeCallback recorder(ChangeCalls& calls)
{
    return [&calls](const SourceChangeList& a, const SourceChangeList& r, const SourceChangeList& c) {
        ++calls.count;
        calls.added = a;
        calls.removed = r;
        calls.changed = c;
    };
}

// A key frame of a value at a time (seconds from the clip's start).
inline std::shared_ptr<QVKeyFramesPoint> keyPoint(double time, double value)
{
    auto p = QVKeyFramesPoint::create();
    p->setTime(time);
    p->setValue(value);
    return p;
}

inline void expectTiming(const std::shared_ptr<QVSource>& s, double start, double duration, double trim)
{
    EXPECT_NEAR(s->startTime(), start, 1e-9);
    EXPECT_NEAR(s->duration(), duration, 1e-9);
    EXPECT_NEAR(s->trimLocation(), trim, 1e-9);
}

} // namespace QVTest
