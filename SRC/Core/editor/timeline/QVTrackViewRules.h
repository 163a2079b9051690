#pragma once

#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <memory>
#include <optional>

#include "Core/player/QVTrackLayerModel.h"
#include "model/QVSource.h"
#include "model/QVTrackItem.h"

// The track view's mapping between the project and its track table: the two sections of rows (0 the audio
// tracks, 1 the video tracks, each in project order), clip rectangles and the times read back from cell frames,
// the bounds of a trim, and flat track indexes (tracks of earlier sections plus the row). Rectangles are doubles
// in the row's y-up coordinates, in points; times in seconds. Plain functions; main thread (they read clips).
namespace QVTrackViewRules {

inline constexpr double kTrackHeight = 76;      // points of every track row
inline constexpr double kSourceCellInset = 5;   // the clip cell's left and right content inset (trim handles)
inline constexpr qint64 kAudioSection = 0;
inline constexpr qint64 kVideoSection = 1;

using Sections = QList<QList<QVTrackLayerModel>>;

// The track type a section shows: 2 (audio) for section 0, 1 (video) for section 1, 0 for any other.
qint64 trackTypeOfSection(qint64 section);
// The two sections of a project's tracks; tracks of other types get no row.
Sections sectionsWithTracks(const QVTrackList& tracks);

// The cell rectangle of a clip: its body covers start * wos .. end * wos, with an inset margin on each side.
QRectF sourceRect(double startTime, double duration, double widthOfSeconds);
struct CellTimes {
    double startTime = 0;
    double duration = 0;
};
// The inverse: times of a cell frame with its content insets (zero times for a scale of 0).
CellTimes timesFromCellFrame(const QRectF& frame, const QMarginsF& inset, double widthOfSeconds);

// A clip as it stood when a trim began.
struct TrimOrigin {
    double startTime = 0;
    double duration = 0;
    double trimLocation = 0; // seconds into the media
    double speed = 1;        // media seconds per timeline second
    double mediaDuration = 0; // seconds of media; 0 when unknown or not bounded (images, texts, effects)
};
// The clip's values for a trim, read from the clip (speed and media length only for video and audio clips).
TrimOrigin trimOriginOfSource(const QVSource& source);
struct TrimResult {
    double startTime = 0;
    double trimTime = 0;
    double duration = 0;
};
// A trim bounded: a left trim (`leftEdge`) keeps the clip's end and moves its in-point by the moved time times
// the speed, never starting before the timeline's 0 or the media's start; a right trim keeps start and in-point
// and never runs past the media's end. The duration is at least one frame at `fps` (timelineFps).
TrimResult boundedTrim(const TrimOrigin& origin, const CellTimes& cell, bool leftEdge, double fps);

// The (section, row) of flat indexes `from` and `to`; none when either has no row.
struct RowAddress {
    qint64 section = 0;
    qint64 row = 0;
    bool operator==(const RowAddress&) const = default;
};
std::optional<std::pair<RowAddress, RowAddress>> rowsOfFlatIndexes(const QList<qint64>& rowsPerSection, qint64 from,
                                                                   qint64 to);
// Inserts new tracks (already numbered in the project) into the sections: each goes to the section of its type
// at row trackIndex - the rows of earlier sections (clamped to the section), in the order given. A section's type
// follows its number, so an empty section takes its first track at once.
void insertTracks(Sections& sections, const QVTrackList& tracks);
// The same for sections of bare track lists (the header column's rows).
void insertTracks(QList<QVTrackList>& sections, const QVTrackList& tracks);

} // namespace QVTrackViewRules
