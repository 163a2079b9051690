/*
 * Asks the callbacks for every count, height and rectangle once, in rebuild, and derives all
 * geometry from the cached answers by summing heights upwards. The callbacks are not kept, so
 * rebuild must run again whenever one of their answers changes. The width is read at query time
 * instead, so setWidth takes effect without a rebuild. Positions are summed anew on each call,
 * which makes a lookup cost more the more sections and rows lie below it.
 */
#include "Core/editor/timeline/QVTrackTableLayout.h"

#include <vector>

void QVTrackTableLayout::rebuild(const Source& source) {
    sections_.clear();
    // With no callbacks set, the cache still gets one section with one track of 43 points and no
    // clips.
    const qint64 count = source.numberOfSections ? source.numberOfSections() : 1;
    for (qint64 s = 0; s < count; ++s) {
        QVTrackTableViewSection section;
        section.headerHeight = source.headerHeight ? source.headerHeight(s) : 0;
        section.footerHeight = source.footerHeight ? source.footerHeight(s) : 0;
        // A height without a view is zeroed before it is stored, so it leaves no gap in the
        // offsets; a negative one would pull later sections down.
        if (section.headerHeight <= 0 || !source.hasHeaderView || !source.hasHeaderView(s)) section.headerHeight = 0;
        if (section.footerHeight <= 0 || !source.hasFooterView || !source.hasFooterView(s)) section.footerHeight = 0;
        const qint64 tracks = source.numberOfTracks ? source.numberOfTracks(s) : 1;
        std::vector<double> heights;
        for (qint64 t = 0; t < tracks; ++t) {
            const QVTrackIndexPath p = QVTrackIndexPath::trackPath(s, t);
            heights.push_back(source.trackHeight ? source.trackHeight(p) : kDefaultTrackHeight);
            const qint64 n = source.numberOfSources ? source.numberOfSources(p) : 0;
            std::vector<QRectF> rects;
            // A negative count must not reach reserve, which takes an unsigned size.
            rects.reserve(n > 0 ? n : 0);
            for (qint64 i = 0; i < n; ++i)
                rects.push_back(source.sourceRect ? source.sourceRect({s, t, i}) : QRectF());
            QVTrackTableViewTrack track;
            track.setNumberOfRows(qint64(rects.size()), rects.data());
            section.tracks.append(track);
            // Has to stay the sum of the stored row heights: section offsets use this total, while
            // rectForTrack adds up the single rows.
            section.rowsHeight += heights.back();
        }
        section.setNumberOfRows(qint64(heights.size()), heights.data());
        sections_.append(section);
    }
}

qint64 QVTrackTableLayout::numberOfTrackRows(qint64 section) const {
    return section >= 0 && section < sections_.size() ? sections_[section].tracks.size() : 0;
}

qint64 QVTrackTableLayout::numberOfSources(const QVTrackIndexPath& track) const {
    return hasTrack(track) ? sections_[track.section].tracks[track.trackRow].numberOfRows() : 0;
}

bool QVTrackTableLayout::hasTrack(const QVTrackIndexPath& p) const {
    // Tracks and row heights are separate lists, and callers index either one after this check, so
    // the row must exist in both.
    return p.section >= 0 && p.section < sections_.size() && p.trackRow >= 0 &&
           p.trackRow < sections_[p.section].tracks.size() && p.trackRow < sections_[p.section].numberOfRows();
}

double QVTrackTableLayout::offsetForSection(qint64 section) const {
    double y = 0;
    // A section past the end yields the full height, which totalHeight relies on; a negative one
    // yields 0.
    for (qint64 s = 0; s < section && s < sections_.size(); ++s) y += sections_[s].sectionHeight();
    return y;
}

QRectF QVTrackTableLayout::rectForSection(qint64 s) const {
    if (s < 0 || s >= sections_.size()) return {};
    return {0, offsetForSection(s), width_, sections_[s].sectionHeight()};
}

QRectF QVTrackTableLayout::rectForHeader(qint64 s) const {
    if (s < 0 || s >= sections_.size()) return {};
    const auto& sec = sections_[s];
    // With footer 10, two rows of 43 and header 20, the section is 116 high and its header starts
    // 96 above the section's offset.
    return {0, offsetForSection(s) + sec.sectionHeight() - sec.headerHeight, width_, sec.headerHeight};
}

QRectF QVTrackTableLayout::rectForFooter(qint64 s) const {
    if (s < 0 || s >= sections_.size()) return {};
    return {0, offsetForSection(s), width_, sections_[s].footerHeight};
}

QRectF QVTrackTableLayout::rectForTrack(const QVTrackIndexPath& p) const {
    if (!hasTrack(p)) return {};
    const auto& sec = sections_[p.section];
    double y = offsetForSection(p.section) + sec.footerHeight;
    // In a section at offset 0 with footer 10 and rows of 43, row 1 starts at 10 + 43 = 53.
    for (qint64 t = 0; t < p.trackRow; ++t) y += sec.rowHeights()[t];
    return rectFromVerticalOffset(y, sec.rowHeights()[p.trackRow]);
}

QRectF QVTrackTableLayout::rectForSource(const QVTrackIndexPath& p) const {
    if (!hasTrack(p) || p.sourceRow < 0) return {};
    const auto& frames = sections_[p.section].tracks[p.trackRow].rowFrames();
    if (p.sourceRow >= frames.size()) return {};
    const QRectF row = rectForTrack(p);
    const QRectF& r = frames[p.sourceRow];
    return {r.x(), row.y(), r.width(), row.height()};
}
