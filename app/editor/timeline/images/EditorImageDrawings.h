#pragma once

#include <QImage>
#include <QString>

// Draws one of the editor's named images (EditorImageNames.h) at a scale (1 or 2), as the controls' images are
// drawn: a transparent picture of the name's size in points times the scale, tagged with that ratio. A null image
// for an unknown name. Any thread (plain painting, no text).
QImage drawEditorImage(const QString& name, int scale);
