#pragma once

#include <QImage>

struct ControlImageName;

// Draws one of the download lists' images (kDownloadImageNames) at a scale, as drawControlImage does for the
// controls' own; a null image for a name that is not one of them. Any thread.
QImage drawDownloadImage(const ControlImageName& entry, int scale);
