#pragma once

#include <optional>

#include <QSizeF>
#include <QString>

// The size of the GIF a player window's save would write, from the content: a few short runs of frames
// spread over the video, taken at the save's size and frame spacing and written with the GIF writer, scaled up
// to the save's frame count. A run's one-frame file gives the cost of a whole picture, the rest of the run the
// cost of each later frame, which covers only what changed; the estimate is the mean whole picture plus the
// mean later frame for every frame after the first.
//
// Stateless. estimateBytes decodes and encodes on the calling thread (a worker's: it takes about as long as
// writing kRuns x (kRunFrames + 1) frames of the GIF), in the private temporary folder.
class GifSizeEstimate {
public:
    static constexpr int kRuns = 4;
    static constexpr int kRunFrames = 3;

    // Bytes of the GIF of `path` at `size` (the picture fitted into it) and `fps` over `duration` seconds;
    // none when the file gives no picture or the writer fails.
    static std::optional<double> estimateBytes(const QString& path, QSizeF size, double duration, int fps);
};
