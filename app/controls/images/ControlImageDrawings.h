#pragma once

#include <array>
#include <functional>

#include <QImage>
#include <QString>

#include "controls/theme/ControlImageNames.h"

class QPainter;

// Draws one of the controls' named images (ControlImageNames.h) at a scale (1 or 2): a transparent ARGB
// picture of the name's size in points times the scale, tagged with that device pixel ratio. A null image for
// an unknown name. Any thread (plain painting on an image, no text).
QImage drawControlImage(const QString& name, int scale);

// The application's icon at `pixels` x `pixels` (the desktop's icon theme sizes, 16 to 512): the same drawing as
// the "app_icon" image. Any thread.
QImage drawAppIcon(int pixels);

// A drawing of an image in points: the painter is scaled, w and h are the image's size in points.
using ControlImageDrawing = std::function<void(QPainter&, double w, double h)>;

// Paints `drawing` as `entry`'s picture at `scale`, antialiased, as drawControlImage describes. A null image
// when either is missing or the scale is below 1. Every image list's drawing step ends here.
QImage paintControlImage(const ControlImageName* entry, int scale, const ControlImageDrawing* drawing);

// The entry of `names` called `name`, or null.
template <std::size_t N>
const ControlImageName* findControlImageName(const std::array<ControlImageName, N>& names, const QString& name)
{
    for (const ControlImageName& n : names)
        if (name == QLatin1String(n.name)) return &n;
    return nullptr;
}
