#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QSizeF>
#include <QString>

#include "foundation/QVError.h"

struct AVFormatContext;

enum class MediaType { Video, Audio };

// How an input is opened. By default (or with `protocols` "file") it is a file from outside, opened through
// MediaInputGuard; with other `protocols` (FFmpeg's comma-separated protocol names) an address read through
// those only, and with a time-out (microseconds) a read or connection that stalls that long fails.
struct MediaInputLimits {
    QByteArray protocols;
    int64_t timeoutMicroseconds = 0;
};

// One track of a media file as the file describes it.
struct MediaTrack {
    int streamIndex = -1;
    MediaType type = MediaType::Video;
    // Four-character code of the codec, first character in the high byte ('avc1' is 0x61766331): the
    // container's sample-entry code where the container has one (QuickTime, MP4), else the usual code of the
    // codec; 0 when neither is known.
    uint32_t codecType = 0;
    QString codecName;
    // Video: size in pixels with the pixel aspect applied to the width, before rotation; clockwise rotation
    // (0, 90, 180, 270) to show it upright; frames per second (0 when unknown).
    QSizeF naturalSize;
    int rotation = 0;
    double frameRate = 0;
    // Audio.
    int sampleRate = 0;
    int channels = 0;
    // Seconds; NaN when the file gives none for the track.
    double duration = 0;
};

// What a media file is: its duration and tracks, read once with the FFmpeg libraries. Immutable; shared by
// whoever holds it; any thread.
class MediaAsset {
public:
    // Opens and probes the file (blocking: reads the file's header and a little of its data).
    static QVResult<std::shared_ptr<const MediaAsset>> load(const QString& path);
    // The same for an input that must stay within `limits`; its readers open it within them too.
    static QVResult<std::shared_ptr<const MediaAsset>> load(const QString& path, const MediaInputLimits& limits);
    // Whether an error of load() is the refusal of the input by the guarded open (not a regular file, or a list
    // of other files or addresses); its description is then the reason for the user.
    static bool isRefusedInput(const QVError& error);
    // The facts of an input the caller has already opened and probed; for the av layer's readers.
    static std::shared_ptr<const MediaAsset> describe(const AVFormatContext* context, const QString& path);

    // A four-character code from its text ("avc1"), and back; texts other than four Latin-1 characters give 0.
    static uint32_t fourCharCode(const char* text);
    static QString fourCharCodeText(uint32_t code);

    const QString& path() const { return path_; }
    const MediaInputLimits& inputLimits() const { return limits_; }
    // Seconds from the start of the item to its end; NaN when the file gives no duration.
    double duration() const { return duration_; }
    // The file gave a duration (it may be 0).
    bool hasDuration() const;
    // Container start time in seconds: item time 0 is this time of the file's timestamps.
    double startTime() const { return startTime_; }
    bool isSeekable() const { return seekable_; }
    QString formatName() const { return formatName_; }

    const std::vector<MediaTrack>& tracks() const { return tracks_; }
    // The first track of a type (attached cover pictures are not video tracks); null when there is none.
    const MediaTrack* firstTrack(MediaType type) const;
    bool hasVideo() const { return firstTrack(MediaType::Video) != nullptr; }
    bool hasAudio() const { return firstTrack(MediaType::Audio) != nullptr; }

    // The first video track's natural size, and that size turned by its rotation (width and height swapped
    // for 90 and 270); zero without video.
    QSizeF naturalSize() const;
    QSizeF presentationSize() const;
    int rotation() const;

private:
    MediaAsset() = default;
    QString path_;
    MediaInputLimits limits_;
    QString formatName_;
    double duration_ = 0;
    double startTime_ = 0;
    bool seekable_ = false;
    std::vector<MediaTrack> tracks_;
};
