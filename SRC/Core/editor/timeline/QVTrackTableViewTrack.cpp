/*
 * Old rectangles go first, so a null or empty input leaves the track without clips.
 */
#include "Core/editor/timeline/QVTrackTableViewTrack.h"

void QVTrackTableViewTrack::setNumberOfRows(qint64 count, const QRectF* frames) {
    rowFrames_.clear();
    if (count < 1 || !frames) return;
    rowFrames_.reserve(count);
    for (qint64 i = 0; i < count; ++i) rowFrames_.append(frames[i]);
}
