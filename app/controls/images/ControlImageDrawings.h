#pragma once

#include <QImage>
#include <QString>

// Draws one of the controls' named images (ControlImageNames.h) at a scale (1 or 2): a transparent ARGB
// picture of the name's size in points times the scale, tagged with that device pixel ratio. A null image for
// an unknown name. Any thread (plain painting on an image, no text).
QImage drawControlImage(const QString& name, int scale);
