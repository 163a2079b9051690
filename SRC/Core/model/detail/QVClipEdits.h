#pragma once

#include "model/QVSource.h"
#include "model/QVSourceChangeModel.h"

// Shared steps of placements and edits: change records (a clip's timing before and after a change) and
// head cuts.
namespace qvedit {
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
// Asset clips and effect clips are placed on a track by time; overlays are placed by list position.
inline bool isTimelineClip(const QVSource& s)
{
    return s.isClipSource() || s.sourceType() == QVSource::kSourceTypeFilter;
}

// Sources whose trim offset is meaningless (pictures, effect clips) restart at 0 when their head is cut.
inline double trimAfterHeadCut(const QVSource& s, double cut)
{
    const qint32 type = s.sourceType();
    if (type == QVSource::kSourceTypeImage || type == QVSource::kSourceTypeFilter) return 0;
    return s.trimLocation() + cut;
}

// The head of `o` up to `end` is cut away.
inline void cutHead(const std::shared_ptr<QVSource>& o, double end)
{
    const double d = end - o->startTime();
    o->setDuration(o->duration() - d);
    o->setTrimLocation(trimAfterHeadCut(*o, d));
    o->setStartTime(end);
}
} // namespace qvedit
