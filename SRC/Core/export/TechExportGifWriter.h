#pragma once

#include <memory>

#include "export/TechExportWriter.h"

class GifDestination;

// The animated GIF writer: BGRA pictures, each shown 1 / fps, looping forever; the file is made with the
// first picture (on the writing queue, so that one thread owns it) and padded with black pictures to its
// frame count at the end. No sound. Threads as TechExportWriter.
class TechExportGifWriter final : public TechExportWriter {
public:
    TechExportGifWriter();
    ~TechExportGifWriter() override;

    bool open(const TechExportWriterSettings& settings, Events events) override;
    bool takesPlanes() const override { return false; }
    bool writePicture(const std::shared_ptr<PixelBuffer>& picture, double seconds) override;
    void writeAudio(const float*, int64_t, int, int, double) override {}
    void finish(Done done, Progress progress) override;
    void cancel() override;

private:
    bool openGif();

    TechExportWriterSettings settings_;
    Events events_;
    std::unique_ptr<GifDestination> gif_;
    bool gifOpened_ = false;
};
