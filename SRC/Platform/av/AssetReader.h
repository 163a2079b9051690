#pragma once

#include <limits>
#include <memory>
#include <vector>

#include "av/MediaAsset.h"
#include "av/PixelBuffer.h"
#include "av/SampleBuffer.h"
#include "foundation/QVError.h"

class AssetReaderTrackOutput;

// Sound asked of an audio track output: interleaved samples at this rate, channel count and format.
struct AssetReaderAudioSettings {
    int sampleRate = 44100;
    int channels = 2;
    SampleFormat sampleFormat = SampleFormat::Int16;
};

// Pictures asked of a video track output: a PixelBuffer format code (0: as decoded, planar 4:2:0 when the
// decoder gives something else) and a size (0: the track's own).
struct AssetReaderVideoSettings {
    uint32_t pixelFormat = kPixelFormat32BGRA;
    int width = 0;
    int height = 0;
};

// Reads decoded sample buffers of a file's tracks forward through a time range: add track outputs, set the
// range, start, then pull each output's buffers. Every output reads the file on its own, so outputs may be
// pulled in any proportion. Owned by its user (shared with its outputs); not thread-safe: one thread at a time
// (the owner's queue), except status() and error(), which any thread may read.
class AssetReader {
public:
    enum class Status { Unknown, Reading, Completed, Failed, Cancelled };

    static QVResult<std::shared_ptr<AssetReader>> create(const QString& path);
    static std::shared_ptr<AssetReader> create(std::shared_ptr<const MediaAsset> asset);
    ~AssetReader();
    AssetReader(const AssetReader&) = delete;
    AssetReader& operator=(const AssetReader&) = delete;

    const std::shared_ptr<const MediaAsset>& asset() const { return asset_; }

    // An output for the first track of the type; null when the file has none or reading has started.
    std::shared_ptr<AssetReaderTrackOutput> addAudioOutput(const AssetReaderAudioSettings& settings = {});
    std::shared_ptr<AssetReaderTrackOutput> addVideoOutput(const AssetReaderVideoSettings& settings = {});
    const std::vector<std::shared_ptr<AssetReaderTrackOutput>>& outputs() const { return outputs_; }

    // Item seconds; set before startReading. Buffers that overlap [start, start + duration) are delivered,
    // sound cut to the range to the sample.
    void setTimeRange(double start, double duration = std::numeric_limits<double>::infinity());
    double timeRangeStart() const { return rangeStart_; }
    double timeRangeDuration() const { return rangeDuration_; }

    // Opens every output's decoder and positions it at the range start. False (status Failed) when one
    // cannot start; true once reading.
    bool startReading();
    // Ends reading: every output answers null from then on.
    void cancelReading();

    Status status() const;
    QVError error() const;

    struct Shared;

private:
    explicit AssetReader(std::shared_ptr<const MediaAsset> asset);
    // An output for the first track of the type with the settings of its type; null when there is none or
    // reading has started.
    std::shared_ptr<AssetReaderTrackOutput> addOutput(MediaType type, const AssetReaderAudioSettings& audio,
                                                      const AssetReaderVideoSettings& video);

    std::shared_ptr<const MediaAsset> asset_;
    std::shared_ptr<Shared> shared_;
    std::vector<std::shared_ptr<AssetReaderTrackOutput>> outputs_;
    double rangeStart_ = 0;
    double rangeDuration_ = std::numeric_limits<double>::infinity();
};

// One track's decoded buffers in presentation order. Made by AssetReader; used from the reader's thread.
class AssetReaderTrackOutput {
public:
    ~AssetReaderTrackOutput();
    AssetReaderTrackOutput(const AssetReaderTrackOutput&) = delete;
    AssetReaderTrackOutput& operator=(const AssetReaderTrackOutput&) = delete;

    MediaType mediaType() const;
    int streamIndex() const;
    // The next buffer; null at the end of the range, on failure and after cancelReading (the reader's status
    // says which). Sound buffers hold one decoded frame's worth of samples; a picture buffer one frame.
    std::shared_ptr<SampleBuffer> copyNextSampleBuffer();

    struct Impl;

private:
    friend class AssetReader;
    explicit AssetReaderTrackOutput(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d_;
};
