#pragma once

#include <QImage>
#include <QString>

// Draws one of the centre tool strip's named images (CenterToolImageNames.h) at a scale (1 or 2): a transparent
// picture of the name's size in points times the scale, tagged with that ratio. A null image for an unknown name.
// Any thread (plain painting, no text).
QImage drawCenterToolImage(const QString& name, int scale);
