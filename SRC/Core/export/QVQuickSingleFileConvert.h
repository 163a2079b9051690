#pragma once

// Converts one media file into another without a project and without the compositor. It looks at the input's
// encode information and the requested output and takes one of three ways: declines (the caller exports
// through its project instead); remuxes, when the video already has the requested codec, size, bit rate and
// frame rate (the packets of the video and the sound are copied into the new container, bit for bit); or
// re-encodes, when the writer of the quick path takes the container and codecs (the asset decoder delivers the
// pictures and the sound at the output frame rate, QVAssetWrite encodes them).
//
// Shared (std::shared_ptr from initWithInputPath); the facade keeps it for the job, and a started job keeps it
// alive until its completion. The decision runs on the caller's thread, which also calls cancelConvert; each
// started job runs on a new serial queue "quickly convered". The re-encode's progress and a cancel's completion
// arrive on that queue, its final completion where the writer finishes (that queue, or the main queue after a
// mux); the remux's progress and completion arrive on the main queue. The completion handler runs exactly once
// for a started job.

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include "values/CMTime.h"
#include "values/DecodeFrame.h"
#include "foundation/QVError.h"

class AudioMerge;
class DispatchQueue;
class QVAssetWrite;

inline constexpr char kQuickConvertErrorDomain[] = "com.tavo.dodovede";
inline constexpr char kQuickConvertCancelMessage[] = "canle converted.";

// A block of 16-bit mono sound to be averaged: `data` and `dataSize` (samples) are the fields used.
using AVFrameData = DecodeFrame;

class QVQuickSingleFileConvert : public std::enable_shared_from_this<QVQuickSingleFileConvert> {
public:
    using ProgressHandler = std::function<void(float fraction)>;
    using CompletionHandler = std::function<void(bool success, const std::optional<QVError>& error)>;
    using IsSupportHandler = std::function<void(bool supported)>;

    enum class Way { Decline, Remux, ReEncode };
    struct Decision {
        Way way = Way::Decline;
        QSizeF outputSize; // the size the output gets (the request fitted to the input's shape)
    };

    // Keeps the path; nothing starts.
    static std::shared_ptr<QVQuickSingleFileConvert> initWithInputPath(const QString& path);
    ~QVQuickSingleFileConvert();
    QVQuickSingleFileConvert(const QVQuickSingleFileConvert&) = delete;
    QVQuickSingleFileConvert& operator=(const QVQuickSingleFileConvert&) = delete;

    QString inputPath() const { return inputPath_; }
    // The input's encode-information dictionary; probed through the convert facade when not set.
    QVariantMap inputPathEncodeInfo() const { return inputPathEncodeInfo_; }
    void setInputPathEncodeInfo(const QVariantMap& info) { inputPathEncodeInfo_ = info; }
    // The part of the input to convert; a zero (or invalid) duration means the whole file.
    CMTimeRange timeRange() const { return timeRange_; }
    void setTimeRange(const CMTimeRange& range) { timeRange_ = range; }

    // Decides on this thread and answers through `isSupportHandler` before returning: YES when a remux or a
    // re-encode has started, NO when it declines. When the input cannot be decoded for the re-encode, nothing
    // is answered and nothing starts (the caller treats that like NO). Size in pixels, frame rate per second,
    // bit rates in kbit/s, sample rate in Hz, channel "Mono" or "Stereo".
    void convertFileWithOutputPath(const QString& outputPath, const QString& videoCodec, const QSizeF& outputSize,
                                   float frameRate, int videoBitRate, const QString& audioCodec, int sampleRate,
                                   const QString& channel, int audioBitRate, ProgressHandler progressHandler,
                                   CompletionHandler completionHandler, IsSupportHandler isSupportHandler);
    // Stops the running job: the re-encode ends with the error {"message": "canle converted."} in domain
    // "com.tavo.dodovede" and leaves no output; so does a running remux.
    void cancelConvert();
    bool isCancel() const { return isCancel_.load(); }

    // The way for an input (its encode information) and a request; pure.
    static Decision decide(const QVariantMap& info, const QString& outputPath, const QString& videoCodec,
                           const QSizeF& outputSize, float frameRate, int videoBitRate, const QString& audioCodec);
    // The requested size, or, when its shape differs from the input's by more than 0.01, the input size scaled
    // to fit inside it (height even).
    static QSizeF fitOutputSize(const QSizeF& inputSize, const QSizeF& requested);

    // Writes the merge's next block of sound to the writer at the time the block covers, unless the merge
    // is past `maxDuration` seconds; an empty step writes silence.
    static void writeAudioData(AudioMerge& merge, int sampleRate, float maxDuration, QVAssetWrite& writer);
    // The records' samples averaged into one block of at least 1024 samples (the longest record's length);
    // a short record adds nothing past its end.
    static std::vector<int16_t> mergeAudioData(const AVFrameData* frameDatas, int number, int sampleRate);

    // The error a cancelled job ends with.
    static QVError cancelError();

private:
    explicit QVQuickSingleFileConvert(const QString& path);
    struct ReEncodeJob;
    void runRemux(const QString& outputPath);
    void runReEncode(const std::shared_ptr<ReEncodeJob>& job);
    void complete(bool success, const std::optional<QVError>& error);
    void progress(float fraction);

    QString inputPath_;
    QVariantMap inputPathEncodeInfo_;
    CMTimeRange timeRange_;
    ProgressHandler progressHandler_;
    CompletionHandler completionHandler_;
    std::atomic<bool> isCancel_{false};
    std::atomic<bool> completed_{false};
    std::shared_ptr<DispatchQueue> queue_;
    std::shared_ptr<QVAssetWrite> assetWrite_;
};
