#pragma once

#include <QtGlobal>

#include "model/QVSource.h"

// One transition slot as the timeline shows it: at the head (0) or tail (1) of one clip, or between two clips
// (2). A plain record of the editor's timeline, neither stored nor copied; main thread.
struct QVTrackTransition {
    qint32 transitionType = 0;
    double startTime = 0;       // seconds on the timeline
    double duration = 0;        // seconds
    qint64 transitionLocationType = 0;
    QVSourceList transitionSources; // the clip, or the earlier and the later clip
    qint64 index = 0;           // the clip's position on its track
};
