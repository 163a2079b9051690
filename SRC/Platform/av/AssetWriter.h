#pragma once

// Our asset writer on the FFmpeg libraries: one output file with at most one video and one audio track,
// encoders (x264, x265, prores_ks and the rest of libavcodec; AMR-NB through opencore-amrnb), scaling, colour
// conversion, resampling, and the muxer. Owned by one encoder object (unique_ptr).
//
// Threads: addVideoTrack/addAudioTrack/startWriting/finishWriting from one thread while nothing is appended;
// the video appends from one thread and the audio appends from one thread (the two may differ and run at the
// same time: each track has its own lock and only packet writes share the muxer's lock); cancelWriting from
// any thread. Every failure is a QVError whose text holds the library's reason.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>

#include "av/PixelBuffer.h"
#include "av/SampleBuffer.h"
#include "foundation/QVError.h"

struct AssetVideoSettings {
    int codecId = 0;             // AVCodecID
    int width = 0;               // encoded size (even for 4:2:0 codecs)
    int height = 0;
    int fpsNum = 25;             // frame rate fpsNum / fpsDen; frames are indexed in 1 / rate
    int fpsDen = 1;
    int64_t bitRate = 0;         // bits per second; 0: the encoder's default
    int gopSize = 12;            // frames between key frames
    int maxBFrames = 0;
    int pixelFormat = -1;        // AVPixelFormat; -1: the encoder's first
    int profile = -1;            // -1: the encoder's default
    bool mpegRateControl = false; // MPEG-1/2 program streams: maximum rate 2 x bit rate and a VBV buffer
                                  // sized from the rate
    ColorMatrix matrix = ColorMatrix::BT709; // written and tagged
    bool fullRange = false;
    std::vector<std::pair<QByteArray, QByteArray>> options; // encoder options (preset, tune, ...)
    int streamTimeBaseDen = 0;   // a stream time base 1 / this, for muxers that use it; 0: the muxer's choice
};

struct AssetAudioSettings {
    int codecId = 0;       // AVCodecID
    int sampleRate = 44100;
    int channels = 2;
    int64_t bitRate = 0;   // bits per second
    int frameSize = 0;     // samples per channel of one encoder frame; 0: the encoder's own
};

class AssetWriter {
public:
    // Opens `path` for writing through the muxer its name picks (or `formatName`). The file is created or
    // truncated; an unfinished writer removes it when cancelled, failed or destroyed.
    static QVResult<std::unique_ptr<AssetWriter>> create(const QString& path, const QByteArray& formatName = {});
    ~AssetWriter();
    AssetWriter(const AssetWriter&) = delete;
    AssetWriter& operator=(const AssetWriter&) = delete;

    QVResult<void> addVideoTrack(const AssetVideoSettings& settings);
    QVResult<void> addAudioTrack(const AssetAudioSettings& settings);
    // Writes the header; the muxer may refuse the tracks here.
    QVResult<void> startWriting();

    // One picture at frame index `frame` (units of the track's 1 / frame rate). Converted and scaled to the
    // track's size and format when it differs; the caller's memory is copied or encoded before the call
    // returns. A frame whose index does not rise past the last written one is dropped (counted, not an error).
    QVResult<void> appendPixelBuffer(const PixelBuffer& buffer, int64_t frame);
    // The same for a buffer the caller shares: planes the encoder takes as they are are handed to it by
    // reference (holding `buffer` until the encoder lets them go) instead of being copied. Nothing may write
    // the buffer while anyone else holds it, as for a pooled buffer.
    QVResult<void> appendPixelBuffer(const std::shared_ptr<const PixelBuffer>& buffer, int64_t frame);
    // The same for planar pictures in the caller's memory: `format` an AVPixelFormat.
    QVResult<void> appendPlanes(const uint8_t* const planes[3], const int strides[3], int width, int height,
                                int format, ColorMatrix matrix, bool fullRange, int64_t frame);
    // Interleaved sound (16-bit or float, any rate and channel count), resampled for the track.
    // `startFrame` places it in samples per channel at `rate` from the start; -1 continues the previous block.
    // A start after the end of the previous block fills the gap with silence; overlapping samples are dropped.
    QVResult<void> appendAudio(const void* samples, int frames, SampleFormat format, int channels, int rate,
                               int64_t startFrame = -1);

    // Drains the resampler and the encoders, writes the trailer and closes the file. On failure the file is
    // removed and the first error of the whole run is returned.
    QVResult<void> finishWriting();
    // Stops every write, closes the file and removes it. Later calls do nothing and report cancelled.
    void cancelWriting();
    bool isCancelled() const;

    QString path() const;
    int audioFrameSize() const;      // samples per channel of one encoder frame (0 without audio)
    int audioSampleRate() const;
    int audioChannels() const;
    int videoWidth() const;
    int videoHeight() const;
    int64_t videoFramesWritten() const;
    int64_t videoFramesDropped() const;

    // Copies every stream of the inputs into one new file (no re-encoding), interleaved by time. `progress`
    // gets 0..1 as the written time grows (on the calling thread); `formatName` as for create; `cancel` (optional) stops the copy, which then removes the output.
    static QVResult<void> joinFiles(const std::vector<QString>& inputs, const QString& output,
                                    const QByteArray& formatName, const std::function<void(double)>& progress,
                                    const std::atomic<bool>* cancel = nullptr);

private:
    AssetWriter();
    // `owner`, when given, is held by the frame handed to the encoder (see the shared appendPixelBuffer).
    QVResult<void> appendPixelBufferHeldBy(const PixelBuffer& buffer, int64_t frame, std::shared_ptr<const void> owner);
    QVResult<void> appendPlanesHeldBy(const uint8_t* const planes[3], const int strides[3], int width, int height,
                                      int format, ColorMatrix matrix, bool fullRange, int64_t frame,
                                      std::shared_ptr<const void> owner);
    struct Impl;
    std::unique_ptr<Impl> d_;
};
