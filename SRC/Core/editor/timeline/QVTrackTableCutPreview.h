#pragma once

#include <QHash>
#include <QList>
#include <QSet>

#include "Core/editor/timeline/QVTrackTableDragRules.h"

// The live preview of how the clips that moving clips cover would be cut: a covered clip is shortened at the
// moving clip's left edge or starts at its right edge, and a clip that a moving clip lies within shows its rest
// after the moving clip as a piece (limited to the gap up to the next moving clip on that track). Clips of
// another section are never cut. Works on records: the caller creates, shows and removes the piece cells it
// reports. Owned by the track table for one drag at a time; main thread.
class QVTrackTableCutPreview {
public:
    // The second part of a covered clip, shown after one moving clip.
    struct Piece {
        quintptr origin = 0; // the covered clip the piece was copied from
        QRectF frame;
        quint64 generation = 0; // a new value means a new copy of the origin is due
    };

    // State 1: the covered candidates (the visible clips that do not move) with their start rectangles set to
    // their frames.
    void begin(QList<QVTrackTableCellRecord> candidates);
    // State 2: cuts the candidates by the moving clips' current frames (their start rectangles order them).
    void change(const QList<QVTrackTableCellRecord>& moving);
    // State 3: no clip stays marked cut and the pieces lose their links (the caller keeps the piece cells).
    void end();

    const QList<QVTrackTableCellRecord>& candidates() const { return candidates_; }
    bool isDragCut(quintptr candidate) const { return dragCut_.contains(candidate); }
    // The piece of a moving clip, or nullptr.
    const Piece* piece(quintptr moving) const;
    const QHash<quintptr, Piece>& pieces() const { return pieces_; }

private:
    QList<QVTrackTableCellRecord> candidates_;
    QSet<quintptr> dragCut_;
    QHash<quintptr, Piece> pieces_;
    quint64 generation_ = 0;
};
