#pragma once

#include <QHashFunctions>
#include <QtGlobal>
#include <tuple>

// The address of a row or cell of the track table: section, track row, clip row. A track row's own path has
// clip row kTrackRow (-1). Compares by value and orders by section, track row, clip row. Plain value.
struct QVTrackIndexPath {
    static constexpr qint64 kTrackRow = -1;

    qint64 section = 0;
    qint64 trackRow = 0;
    qint64 sourceRow = kTrackRow;

    static QVTrackIndexPath indexPathForSourceRow(qint64 sourceRow, qint64 trackRow, qint64 section) {
        return {section, trackRow, sourceRow};
    }
    static QVTrackIndexPath trackPath(qint64 section, qint64 trackRow) { return {section, trackRow, kTrackRow}; }
    bool isTrack() const { return sourceRow == kTrackRow; }
    // The path of the track row this path lies in.
    QVTrackIndexPath track() const { return trackPath(section, trackRow); }

    friend bool operator==(const QVTrackIndexPath& a, const QVTrackIndexPath& b) = default;
    friend bool operator<(const QVTrackIndexPath& a, const QVTrackIndexPath& b) {
        return std::tie(a.section, a.trackRow, a.sourceRow) < std::tie(b.section, b.trackRow, b.sourceRow);
    }
};

inline size_t qHash(const QVTrackIndexPath& p, size_t seed = 0) {
    return qHashMulti(seed, p.section, p.trackRow, p.sourceRow);
}
