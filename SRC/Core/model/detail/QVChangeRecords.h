#pragma once

#include "model/QVSource.h"
#include "model/QVSourceChangeModel.h"

// Change records of placements and edits: the timing of a clip taken before and after it is changed.
namespace qvchange {
inline SourceChangeModel recordBefore(const std::shared_ptr<QVSource>& s)
{
    SourceChangeModel m;
    m.source = s;
    m.originalStartTime = s->startTime();
    m.originalTrimTime = s->trimLocation();
    m.originalDuration = s->duration();
    return m;
}

inline void recordAfter(SourceChangeModel& m)
{
    m.startTime = m.source->startTime();
    m.trimTime = m.source->trimLocation();
    m.duration = m.source->duration();
}
} // namespace qvchange
