#pragma once

#include <QImage>
#include <QString>

struct ControlImageName;

// Draws one of the conversion row's images (kRowImageNames) at a scale, as drawControlImage does for the
// controls' own; a null image for a name that is not one of them. Any thread.
QImage drawRowImage(const ControlImageName& entry, int scale);
