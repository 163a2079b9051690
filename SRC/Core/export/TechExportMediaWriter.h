#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QString>

#include "export/TechExportWriter.h"

class VideoEncode;

// The media-library writer (VideoEncode): every file the asset writer does not take; 4:2:0 pictures and
// 16-bit sound. Threads as TechExportWriter.
class TechExportMediaWriter final : public TechExportWriter {
public:
    TechExportMediaWriter();
    ~TechExportMediaWriter() override;

    bool open(const TechExportWriterSettings& settings, Events events) override;
    int audioFrameSize() const override;
    bool takesPlanes() const override { return true; }
    bool writePicture(const std::shared_ptr<PixelBuffer>& picture, double seconds) override;
    void writeAudio(const float* samples, int64_t frames, int channels, int sampleRate, double seconds) override;
    void finish(Done done, Progress progress) override;
    void cancel() override;

private:
    // The encoder's report, made inside its own calls (the writer is alive).
    static void encoderCallback(void* owner, bool finished, bool error, const QString& message, float progress);

    std::unique_ptr<VideoEncode> encoder_;
    Events events_;
    QString path_;
    double lastVideoTime_ = -1; // seconds
    std::vector<int16_t> shortBlock_;
};
