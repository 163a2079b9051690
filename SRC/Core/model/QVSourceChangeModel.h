#pragma once

#include <functional>
#include <memory>

#include <QList>

class QVSource;

// One clip touched by a placement or edit: its timing before and after (fields not filled stay 0).
struct SourceChangeModel {
    std::shared_ptr<QVSource> source;
    double originalStartTime = 0;
    double originalTrimTime = 0;
    double originalDuration = 0;
    double startTime = 0;
    double trimTime = 0;
    double duration = 0;
};
using SourceChangeList = QList<SourceChangeModel>;
// Added, removed and changed clips, called synchronously at the end of the overlap step.
using SourceChangeCallback =
    std::function<void(const SourceChangeList& added, const SourceChangeList& removed, const SourceChangeList& changed)>;

// The placement modes: what the overlap step does to the other clips of the placed clip's track.
enum SourceHandleType : qint32 {
    SourceHandleTypeNone = 0,          // clips may overlap
    SourceHandleTypeAfterPrevious = 1, // moved behind the previous clip, later clips pushed right
    SourceHandleTypeInsert = 2,        // later clips pushed right, the clip it starts in split around it
    SourceHandleTypeOverwrite = 3,     // covered clips removed, partly covered trimmed, a containing one split
    SourceHandleTypePack = 4,          // later clips laid end to end behind it
};
