#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

// The frames of an animated GIF file, each as the whole picture shown at that point (ARGB32, transparent
// where nothing was drawn), with the delays of the frames that carry one.
struct GifFrames {
    QList<QImage> pictures;
    QList<double> delays; // seconds
    QSize size;           // the file's picture size; empty when no frame was read
};

// Reads GIF files (giflib). Stateless; any thread.
class GifSource {
public:
    // A file that is not a GIF gives no frames; one cut short or damaged gives the frames read before the
    // damage. Blocking.
    static GifFrames readFrames(const QString& path);
};
