#pragma once

// An animated GIF file being written: one palette per frame (libimagequant, with dithering) and giflib for the
// file. The first frame's palette is the global colour map and fixes the picture size; later frames carry
// their own map and are scaled to that size when they differ. Frames are written opaque. Delays are kept to
// the centisecond on a running total, so a 30 fps animation alternates 3 and 4 cs and never drifts.
//
// Owned by its user (unique_ptr); not thread-safe: one thread at a time. An unfinished destination removes its
// file when aborted or destroyed.

#include <cstddef>
#include <memory>

#include <QImage>
#include <QString>

#include "foundation/QVError.h"

class GifDestination {
public:
    // Creates (or truncates) the file for at most `frameCount` frames; `loopCount` 0 loops forever.
    static QVResult<std::unique_ptr<GifDestination>> create(const QString& path, size_t frameCount, int loopCount = 0);
    ~GifDestination();
    GifDestination(const GifDestination&) = delete;
    GifDestination& operator=(const GifDestination&) = delete;

    // Adds a frame shown for `delaySeconds`. An error once `frameCount` frames are in, after finalize or
    // abort, for an empty image, or when quantising or writing fails.
    QVResult<void> addImage(const QImage& image, double delaySeconds);
    // Writes the trailer and closes the file; the file is removed when that fails or no frame was added.
    QVResult<void> finalize();
    // Closes the file and removes it. Safe to repeat.
    void abort();

    size_t frameCount() const { return frameCount_; }
    size_t framesAdded() const { return framesAdded_; }
    QString path() const { return path_; }

private:
    GifDestination(const QString& path, size_t frameCount, int loopCount);
    struct Impl;
    std::unique_ptr<Impl> d_;
    QString path_;
    size_t frameCount_ = 0;
    size_t framesAdded_ = 0;
};
