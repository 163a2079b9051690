#include "model/QVProject.h"

#include "model/QVSource.h"
#include "model/detail/QVChangeRecords.h"

// Edits of clips already on the timeline: moves, replacement, cuts, speed changes and ripple deletes. Main
// thread; callbacks run synchronously.

using qvchange::recordAfter;
using qvchange::recordBefore;

void QVProject::updateSourceWithStartTime(double, const std::shared_ptr<QVSource>& source, float offset)
{
    if (!source) return;
    const QVSourceList sources = fetchSourcesAtTrackIndex(source->trackIndex());
    const qsizetype at = sources.indexOf(source);
    if (at < 0) return;
    for (qsizetype i = at + 1; i < sources.size(); ++i) {
        if (offset == -1.0f)
            sources[i]->setStartTime(sources[i - 1]->startTime() + sources[i - 1]->duration());
        else
            sources[i]->setStartTime(sources[i]->startTime() + offset);
    }
}

void QVProject::deleteRippleSource(const std::shared_ptr<QVSource>& source, const SourceChangeCallback& callBack)
{
    if (!source) return;
    const double shift = source->duration();
    SourceChangeList changed;
    if (shift > 0) {
        const double from = source->startTime();
        for (const auto& s : fetchSourcesAtTrackIndex(source->trackIndex())) {
            if (s->startTime() < from) continue;
            auto record = recordBefore(s);
            s->setStartTime(s->startTime() - shift);
            recordAfter(record);
            changed.append(record);
        }
    }
    if (callBack) callBack({}, {}, changed);
}
