#pragma once

#include <QImage>
#include <QString>

// Draws one of the preview's named images (PreviewImageNames.h) at a scale (1 or 2): a transparent picture of the
// name's size in points times the scale, tagged with that ratio. A null image for an unknown name. Any thread
// (plain painting, no text).
QImage drawPreviewImage(const QString& name, int scale);
