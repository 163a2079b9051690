#pragma once

#include <QImage>
#include <QString>

// Draws one of the timeline panel's named images (TimelineImageNames.h) at a scale (1 or 2): a transparent
// picture of the name's size in points times the scale, tagged with that ratio. A null image for an unknown name.
// Any thread (plain painting, no text).
QImage drawTimelineImage(const QString& name, int scale);
