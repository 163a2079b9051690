#pragma once

#include <memory>

#include "export/TechExportWriter.h"

class TechAssetEncoder;

// The asset-writer writer (TechAssetEncoder): MOV, MP4 and M4V with the codecs that encoder takes; 4:2:0
// pictures for H.264 and H.265, BGRA for ProRes; float sound. Its own writing threads report their failures
// through Events::failedElsewhere. Threads as TechExportWriter.
class TechExportAssetWriter final : public TechExportWriter {
public:
    TechExportAssetWriter();
    ~TechExportAssetWriter() override;

    bool open(const TechExportWriterSettings& settings, Events events) override;
    int audioFrameSize() const override;
    bool takesPlanes() const override { return planar_; }
    bool writePicture(const std::shared_ptr<PixelBuffer>& picture, double seconds) override;
    void writeAudio(const float* samples, int64_t frames, int channels, int sampleRate, double seconds) override;
    void finish(Done done, Progress progress) override;
    void cancel() override;

private:
    // The encoder refused an item: its own error when it has one.
    void refused();

    std::shared_ptr<TechAssetEncoder> encoder_;
    Events events_;
    bool planar_ = false;
    double lastVideoTime_ = -1; // seconds
};
