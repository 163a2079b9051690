#pragma once

#include <QImage>

struct ControlImageName;

// Draws one of the player windows' images (kPlayerImageNames) at a scale; a null image for a name that is not
// one of them. Any thread.
QImage drawPlayerImage(const ControlImageName& entry, int scale);
