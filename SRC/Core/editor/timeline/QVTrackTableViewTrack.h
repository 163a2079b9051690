#pragma once

#include <QList>
#include <QRectF>

// The track table's record of one track row: the rectangles of its clip rows as the table's delegate gave them
// (only x and width are used; y and height come from the row). Plain value; main thread.
class QVTrackTableViewTrack {
public:
    qint64 numberOfRows() const { return rowFrames_.size(); }
    const QList<QRectF>& rowFrames() const { return rowFrames_; }
    // Copies `count` rectangles (none for a null pointer or a count below 1).
    void setNumberOfRows(qint64 count, const QRectF* frames);

private:
    QList<QRectF> rowFrames_;
};
