#pragma once

#include <QList>
#include <QRectF>
#include <functional>

#include "Core/editor/timeline/QVTrackIndexPath.h"
#include "Core/editor/timeline/QVTrackTableViewSection.h"

// The track table's section cache and geometry, in the document's y-up points: sections follow each other
// upwards from y 0; inside a section the footer lies lowest, then the track rows (row 0 lowest), then the header.
// Track rows span x 0 to the table's width; a clip cell takes x and width from its stored rectangle and y and
// height from its row. Every question about a path outside the cache gets the zero rectangle. Plain value owned
// by its table; main thread.
class QVTrackTableLayout {
public:
    static constexpr double kDefaultTrackHeight = 43.0;

    // What the cache is built from (the table's data source and delegate, with their defaults applied). A
    // header or footer height counts only when `hasHeaderView` / `hasFooterView` answer YES for it.
    struct Source {
        std::function<qint64()> numberOfSections;
        std::function<qint64(qint64)> numberOfTracks;
        std::function<qint64(const QVTrackIndexPath&)> numberOfSources;
        std::function<double(const QVTrackIndexPath&)> trackHeight;
        std::function<QRectF(const QVTrackIndexPath&)> sourceRect;
        std::function<double(qint64)> headerHeight;
        std::function<double(qint64)> footerHeight;
        std::function<bool(qint64)> hasHeaderView;
        std::function<bool(qint64)> hasFooterView;
    };

    void rebuild(const Source& source);
    void clear() { sections_.clear(); }
    bool isEmpty() const { return sections_.isEmpty(); }
    double width() const { return width_; }
    void setWidth(double w) { width_ = w; }

    const QList<QVTrackTableViewSection>& sections() const { return sections_; }
    QList<QVTrackTableViewSection>& sections() { return sections_; }

    qint64 numberOfSections() const { return sections_.size(); }
    qint64 numberOfTrackRows(qint64 section) const;
    qint64 numberOfSources(const QVTrackIndexPath& track) const;
    double offsetForSection(qint64 section) const;
    double totalHeight() const { return offsetForSection(numberOfSections()); }
    QRectF rectForSection(qint64 section) const;
    QRectF rectForHeader(qint64 section) const;
    QRectF rectForFooter(qint64 section) const;
    QRectF rectForTrack(const QVTrackIndexPath& path) const;
    QRectF rectForSource(const QVTrackIndexPath& path) const;
    // x 0, the given y and height, the table's width.
    QRectF rectFromVerticalOffset(double y, double height) const { return {0, y, width_, height}; }

private:
    bool hasTrack(const QVTrackIndexPath& path) const;

    QList<QVTrackTableViewSection> sections_;
    double width_ = 0;
};
