/*
 * Old heights go first, so a null or empty input leaves the section without rows.
 */
#include "Core/editor/timeline/QVTrackTableViewSection.h"

void QVTrackTableViewSection::setNumberOfRows(qint64 count, const double* heights) {
    rowHeights_.clear();
    if (count < 1 || !heights) return;
    rowHeights_.reserve(count);
    for (qint64 i = 0; i < count; ++i) rowHeights_.append(heights[i]);
}
