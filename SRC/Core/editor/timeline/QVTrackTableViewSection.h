#pragma once

#include <QList>

#include "Core/editor/timeline/QVTrackTableViewTrack.h"

// The track table's record of one section: its header and footer heights and the heights of its track rows.
// The header and footer views themselves belong to the table. Plain value; main thread.
class QVTrackTableViewSection {
public:
    double headerHeight = 0;
    double footerHeight = 0;
    double rowsHeight = 0;
    QList<QVTrackTableViewTrack> tracks; // one per track row, row 0 first

    qint64 numberOfRows() const { return rowHeights_.size(); }
    const QList<double>& rowHeights() const { return rowHeights_; }
    // Copies `count` heights (none for a null pointer or a count below 1).
    void setNumberOfRows(qint64 count, const double* heights);
    double sectionHeight() const { return footerHeight + (headerHeight + rowsHeight); }

private:
    QList<double> rowHeights_;
};
