#pragma once

#include <QColor>
#include <QMarginsF>
#include <QRectF>
#include <optional>

class QVSource;

// The seven kinds of clip cell of the timeline, one per kind of clip.
enum class QVClipCellKind { Video, Image, Sticker, Text, Audio, Filter, Mosaic };

// How a clip cell looks, as plain rules over the clip and the cell's state: which cell kind a clip gets, its
// background and border colours (the theme pair of its kind, or the grey pair when its condition fails), the
// border width, corner radius and alpha, and the content view's frame inside the cell. Stateless; any thread.
class QVClipCellLook {
public:
    static constexpr double kCornerRadius = 4.0;
    static constexpr double kSelectedBorderWidth = 3.0;
    static constexpr double kBorderWidth = 1.0;
    static constexpr double kDimmedAlpha = 0.5;

    struct Colors {
        QColor background;
        QColor border;
    };

    // The cell kind the track view picks for the clip; none for an image clip of another sub-type than 1 or 2
    // and for plain clips.
    static std::optional<QVClipCellKind> kindForSource(const QVSource& source);
    // The colours a cell of that kind shows for the clip.
    static Colors colorsForSource(QVClipCellKind kind, const QVSource& source);
    static double borderWidth(bool selected) { return selected ? kSelectedBorderWidth : kBorderWidth; }
    // 1.0 when visible and not locked, else 0.5.
    static double alpha(bool visible, bool locked) { return visible && !locked ? 1.0 : kDimmedAlpha; }
    // The content view fills the bounds less the insets; the bottom inset counts from the lower (y-up) edge.
    static QRectF contentViewFrame(const QRectF& bounds, const QMarginsF& insets);
    // The class name of the kind's cell ("QVTrackVideoSourceCell", ...).
    static const char* className(QVClipCellKind kind);
};
