#pragma once

// An animated GIF file being written, frame by frame as the frames come: libimagequant palettes (and its
// dithering for a frame that gets a palette of its own), error diffusion of our own onto a palette kept from
// frame to frame (av/detail/GifDither.h), giflib for the file. The first frame's palette is the global colour map and fixes the picture size; later
// frames are scaled to that size when they differ, and either keep the global map or carry their own
// (`Options::palette`). A later frame covers only the rectangle in which it differs from the picture shown
// before it. Frames are written opaque (no transparent index). Delays are kept to the centisecond on a
// running total, so a 30 fps animation alternates 3 and 4 cs and never drifts.
//
// A frame added is converted and quantised at once: while the palette stays, only the rectangle whose
// source pixels changed since the frame before is mapped again (the pixels beside it keep their indices);
// a frame that gets a palette of its own is mapped whole. The mapping runs in bands of a fixed number of
// rows on the worker pool, the other steps in proportion to the picture in bands as well; the frame's
// compression into the file then runs on the pool while the caller prepares the next frames. The file is
// the same, byte for byte, as when every step runs in turn, on any number of CPUs. Memory holds this
// frame's and the previous frame's pictures, the indices shown so far, and at most two quantised frames
// on their way, never the frames written.
//
// Owned by its user (unique_ptr); not thread-safe: one thread at a time. An unfinished destination removes its
// file when aborted or destroyed; both wait for the frames on their way.

#include <cstddef>
#include <memory>

#include <QImage>
#include <QString>

#include "foundation/QVError.h"

class GifDestination {
public:
    // How the frames are turned into palette pictures. The defaults were chosen by bench_gif beside the
    // ffmpeg program's two-pass palettegen/paletteuse: a refreshed palette with full dithering at speed 4
    // has about two thirds of paletteuse's mean colour error (CIE76) at 0.84 to 1.06 times its file size
    // and 0.65 to 0.85 times its CPU time, less banding than weaker dithering; it keeps its colours across
    // cuts, where one global palette cannot.
    struct Options {
        enum class Palette {
            Global,   // every frame is mapped to the first frame's palette
            PerFrame, // every later frame brings a palette of its own
            // Frames are mapped to the last palette made (at first the global one) while it fits them; a
            // frame it fits badly (a new scene) gets a palette of its own, which later frames then keep.
            Refreshed,
        };
        Palette palette = Palette::Refreshed;
        // Refreshed: a frame gets its own palette when mapping it to the current one costs more than this
        // many times the error the current palette had on the frame it was made from (and more than a
        // mean square error of 16 per channel).
        float refreshFactor = 2.0f;
        // Floyd-Steinberg dithering, 0 (none) .. 1 (full).
        float dithering = 1.0f;
        // libimagequant's speed, 1 (slowest, best palette) .. 10 (fastest).
        int speed = 4;
        // Later frames cover only the rectangle that changed (the rest of the picture stays on screen).
        bool changedRectangles = true;
    };

    // Creates (or truncates) the file for at most `frameCount` frames; `loopCount` 0 loops forever.
    static QVResult<std::unique_ptr<GifDestination>> create(const QString& path, size_t frameCount, int loopCount,
                                                            const Options& options);
    static QVResult<std::unique_ptr<GifDestination>> create(const QString& path, size_t frameCount, int loopCount = 0)
    {
        return create(path, frameCount, loopCount, Options());
    }
    ~GifDestination();
    GifDestination(const GifDestination&) = delete;
    GifDestination& operator=(const GifDestination&) = delete;

    // Adds a frame shown for `delaySeconds`. An error once `frameCount` frames are in, after finalize or
    // abort, for an empty image, when quantising fails, or when writing an earlier frame failed (a failure
    // of the last frames is finalize's).
    QVResult<void> addImage(const QImage& image, double delaySeconds);
    // Waits for the frames on their way, writes the trailer and closes the file; the file is removed when a
    // frame or the trailer failed, or no frame was added.
    QVResult<void> finalize();
    // Closes the file and removes it. Safe to repeat.
    void abort();

    size_t frameCount() const { return frameCount_; }
    size_t framesAdded() const { return framesAdded_; }
    QString path() const { return path_; }

private:
    GifDestination(const QString& path, size_t frameCount, int loopCount, const Options& options);
    struct Impl;
    std::unique_ptr<Impl> d_;
    QString path_;
    size_t frameCount_ = 0;
    size_t framesAdded_ = 0;
};
