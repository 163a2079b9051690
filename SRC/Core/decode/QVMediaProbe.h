#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QVariantMap>

#include "foundation/QVError.h"

class VideoDecode;

// Keys of the media-information dictionary.
inline constexpr char kBaseInfoVideoSize[] = "BaseInfoVideoSize";             // size text "{w,h}"
inline constexpr char kBaseInfoDuration[] = "BaseInfoDuration";               // double seconds, only when > 0
inline constexpr char kBaseInfoVideoCodec[] = "BaseInfoVideoCodec";           // codec display name
inline constexpr char kBaseInfoVideoType[] = "BaseInfoVideoType";             // container type text
inline constexpr char kBaseInfoFrameRate[] = "BaseInfoFrameRate";             // double frames per second
inline constexpr char kBaseInfoVideoBitRate[] = "BaseInfoVideoBitRate";       // 64-bit kbit/s
inline constexpr char kBaseInfoKeyFrameInterval[] = "BaseInfoKeyFrameInterval"; // double frames
inline constexpr char kBaseInfoAudioCodec[] = "BaseInfoAudioCodec";           // codec display name
inline constexpr char kBaseInfoAudioBitRate[] = "BaseInfoAudioBitRate";       // 64-bit kbit/s
inline constexpr char kBaseInfoSample[] = "BaseInfoSample";                   // int Hz
inline constexpr char kBaseInfoVideoAngle[] = "BaseInfoVideoAngle";           // int degrees
inline constexpr char kBaseInfoNumberChannels[] = "BaseInfoNumberChannels";   // int, 2 unless 3 or more
inline constexpr char kBaseInfoFileExtension[] = "BaseInfoFileExtension";     // extension as written
inline constexpr char kBaseInfoContainAudio[] = "BaseInfoContainAudio";       // bool
// The length the header claims where the file holds less by over a second (the file is cut short); double
// seconds, absent otherwise.
inline constexpr char kBaseInfoClaimedDuration[] = "BaseInfoClaimedDuration";

inline constexpr char kMediaProbeErrorDomain[] = "dodovede";

// Reads the media facts of one file into the media-information dictionary, once: every result is kept in
// the media-information cache (QVMediaInfoSave), so a file is decoded for its facts only once. A cache entry
// belongs to one file: its key is made of the file's absolute path, size and modification time, so two
// different files never share one. Probes run synchronously on the calling thread; a probe object is used
// from one thread at a time. Shared (std::shared_ptr) by whoever holds it.
class QVMediaProbe {
public:
    using InfoHandler = std::function<void(const QVariantMap&)>;

    QVMediaProbe() = default;
    // A probe of `path`; when no file exists there, the probe has no path and `error` (when given) receives
    // domain "dodovede", code 0, user info {"info": "input file no exist"}.
    static std::shared_ptr<QVMediaProbe> initWithInputPath(const QString& path, QVError* error);

    // Computes inputSourceInfo() and gives it to the handler on the calling thread.
    void fetchInputSourceEncodeInfo(const InfoHandler& handler);
    static void fetchFileEncodeInfoFromPath(const QString& path, const QString& identifier, const InfoHandler& handler);
    static void fetchFileEncodeInfoFromPath(const QString& path, const InfoHandler& handler);

    // The dictionary: from the cache, from an earlier computation, or probed now (see the class comment).
    QVariantMap inputSourceInfo();
    void setInputSourceInfo(const QVariantMap& info) { inputSourceInfo_ = info; }

    // The dictionary of the file at `path` from a probe already made on it (`decode` after
    // VideoDecode::probe, chosen and repeated for the sound as this class's own probe does), kept in the cache
    // as this probe would keep it, so that the file is not probed twice. `keyBefore` is fileKey(path) taken
    // before the file was opened: a file that changed meanwhile is not kept, since its facts may be the old
    // file's. Any thread.
    static QVariantMap keepProbedInfo(const QString& path, const QString& keyBefore, const VideoDecode& decode);

    // Display name of an FFmpeg codec id; a null text for ids without one.
    static QString codecString(int codecId);
    // The cache key of a file: MD5 of its absolute path, size and modification time.
    static QString fileKey(const QString& path);

    VideoDecode* videoDecode() const { return videoDecode_; }
    void setVideoDecode(VideoDecode* decode) { videoDecode_ = decode; }
    QString inputPath() const { return inputPath_; }
    void setInputPath(const QString& path) { inputPath_ = path; }
    QString identifier() const { return identifier_; }
    void setIdentifier(const QString& identifier) { identifier_ = identifier; }

private:
    QVariantMap probeFile() const;
    static QVariantMap infoOfDecode(const QString& path, const VideoDecode& decode);

    QVariantMap inputSourceInfo_;
    VideoDecode* videoDecode_ = nullptr;  // held for callers; not used by the probe itself
    QString inputPath_;
    QString identifier_;
};
