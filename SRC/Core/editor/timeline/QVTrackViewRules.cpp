/*
 * Converts between project tracks, table rows and cell frames, keeping no state of its own. A
 * clip's times become a rectangle in sourceRect and come back through timesFromCellFrame;
 * boundedTrim then limits them against the clip's values from the start of the trim, as
 * trimOriginOfSource collects them. Building and inserting rows both match tracks through
 * trackTypeOfSection, so they agree on a track's section.
 */
#include "Core/editor/timeline/QVTrackViewRules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Core/editor/timeline/QVTimeRulerRules.h"
#include "model/QVTimedSoundSource.h"

namespace QVTrackViewRules {

qint64 trackTypeOfSection(qint64 section)
{
    if (section == kAudioSection) return QVTrackItem::kTrackTypeAudio;
    if (section == kVideoSection) return QVTrackItem::kTrackTypeVideo;
    return 0;
}

Sections sectionsWithTracks(const QVTrackList& tracks)
{
    // Both sections exist even for a project without tracks, so a section number stays valid as an
    // index.
    Sections sections(2);
    for (const auto& track : tracks) {
        if (!track) continue;
        for (qint64 s = 0; s < 2; ++s)
            if (track->trackType() == trackTypeOfSection(s)) sections[s].append({track, track->sources()});
    }
    return sections;
}

QRectF sourceRect(double startTime, double duration, double widthOfSeconds)
{
    // At 10 points per second a clip at 2 s lasting 3 s gets x 15 and width 40; timesFromCellFrame
    // with insets of 5 gives back 2 and 3.
    return {startTime * widthOfSeconds - kSourceCellInset, 0, duration * widthOfSeconds + 2 * kSourceCellInset,
            kTrackHeight};
}

CellTimes timesFromCellFrame(const QRectF& frame, const QMarginsF& inset, double widthOfSeconds)
{
    // Written as a negation so that a NaN scale is turned away along with zero and negative ones.
    if (!(widthOfSeconds > 0)) return {};
    return {(frame.x() + inset.left()) / widthOfSeconds,
            (frame.width() - inset.left() - inset.right()) / widthOfSeconds};
}

TrimOrigin trimOriginOfSource(const QVSource& source)
{
    TrimOrigin origin{source.startTime(), source.duration(), source.trimLocation(), 1, 0};
    // Other clips keep speed 1 and media length 0, which leaves their right edge unbounded in
    // boundedTrim.
    if (const auto* timed = dynamic_cast<const QVTimedSoundSource*>(&source)) {
        if (timed->speed() > 0) origin.speed = timed->speed();
        origin.mediaDuration = std::max(0.0, source.originalDuration());
    }
    return origin;
}

TrimResult boundedTrim(const TrimOrigin& origin, const CellTimes& cell, bool leftEdge, double fps)
{
    const double frame = 1.0 / QVTimeRulerRules::timelineFps(fps);
    const double speed = origin.speed > 0 ? origin.speed : 1.0;
    const double trim0 = std::max(0.0, origin.trimLocation);
    if (leftEdge) {
        const double end = origin.startTime + origin.duration;
        // Earliest start: the timeline's 0 and the media's first second (the in-point reaching 0).
        const double earliest = std::max(0.0, origin.startTime - trim0 / speed);
        // Keeps the bounds in order for a clip shorter than a frame, as std::clamp is undefined
        // when the lower exceeds the upper.
        const double latest = std::max(earliest, end - frame);
        // Start 10, duration 4, in-point 2 and speed 2 allow a start no earlier than 10 - 2 / 2 =
        // 9. A cell dragged to 8 gives start 9, in-point 0 and duration 5.
        const double start = std::clamp(cell.startTime, earliest, latest);
        const double trim = std::max(0.0, trim0 + (start - origin.startTime) * speed);
        return {start, trim, std::max(frame, end - start)};
    }
    double longest = std::numeric_limits<double>::infinity();
    // Media of 20 s with in-point 4 at speed 2 lasts at most 8 s on the timeline.
    if (origin.mediaDuration > 0) longest = std::max(frame, (origin.mediaDuration - trim0) / speed);
    return {origin.startTime, trim0, std::clamp(cell.duration, frame, std::max(frame, longest))};
}

std::optional<std::pair<RowAddress, RowAddress>> rowsOfFlatIndexes(const QList<qint64>& rowsPerSection, qint64 from,
                                                                   qint64 to)
{
    std::optional<RowAddress> a;
    std::optional<RowAddress> b;
    qint64 offset = 0;
    for (qint64 s = 0; s < rowsPerSection.size() && !(a && b); ++s) {
        for (qint64 r = 0; r < rowsPerSection[s]; ++r) {
            // The two lookups are independent, so from may lie after to or equal it. With rows 2
            // and 3, flat index 3 is section 1, row 1.
            if (!a && offset + r == from) a = RowAddress{s, r};
            if (!b && offset + r == to) b = RowAddress{s, r};
        }
        offset += rowsPerSection[s];
    }
    if (!a || !b) return std::nullopt;
    return std::make_pair(*a, *b);
}

namespace {

template <typename Row, typename Make>
void insertInto(QList<QList<Row>>& sections, const QVTrackList& tracks, const Make& make)
{
    while (sections.size() < 2) sections.append(QList<Row>());
    qint64 before = 0;
    for (qint64 s = 0; s < sections.size(); ++s) {
        const qint64 type = trackTypeOfSection(s);
        for (const auto& track : tracks) {
            if (!track || track->trackType() != type) continue;
            // With two audio rows, a video track numbered 3 lands in row 1; an index outside the
            // section goes to its nearest end.
            const qint64 row = std::clamp<qint64>(track->trackIndex() - before, 0, sections[s].size());
            sections[s].insert(row, make(track));
        }
        // Counted after this section's inserts, because the project's numbering already includes
        // the new tracks.
        before += sections[s].size();
    }
}

} // namespace

void insertTracks(Sections& sections, const QVTrackList& tracks)
{
    // The new row starts with an empty clip list; the track's own clips are not read here.
    insertInto(sections, tracks, [](const std::shared_ptr<QVTrackItem>& t) { return QVTrackLayerModel{t, {}}; });
}

void insertTracks(QList<QVTrackList>& sections, const QVTrackList& tracks)
{
    insertInto(sections, tracks, [](const std::shared_ptr<QVTrackItem>& t) { return t; });
}

} // namespace QVTrackViewRules
