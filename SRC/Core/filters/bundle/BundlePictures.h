#pragma once

#include <QImage>
#include <QString>

// The pictures of the engine's resource folder, drawn pixel by pixel from formulas and a fixed-seed noise so
// that every build makes the same files. Used only by the build step that writes the folder.
namespace bundle_pictures {

// The identity lookup table in the engine's layout (engine_bundle::kLookupSize, RGBA8888, opaque).
QImage identityLookup();
// The named table's grade applied to the identity table; an unknown name gives the identity.
QImage gradedLookup(const QString& name);

// Grey masks (Grayscale8): 255 keeps the picture, 0 removes it.
QImage shadowMask();
QImage clipMask();
QImage filterMask();
// Transition masks (Grayscale8): the grey level is the moment a pixel changes over.
QImage transitionMask(const QString& fileName);
// Particle pictures (premultiplied-free RGBA8888 with alpha).
QImage particlePicture(const QString& fileName);

} // namespace bundle_pictures
