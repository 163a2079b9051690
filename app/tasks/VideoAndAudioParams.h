#pragma once

#include <memory>
#include <optional>

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Keys of the quality-indexed dictionary form beside the shared codec keys of VideoParams.h.
inline constexpr char kVideoParamsQualityIndexKey[] = "kVideoParamsQualityIndexKey";
inline constexpr char kVideoParamsTypeKey[] = "kVideoParamsTypeKey";
inline constexpr char kVideoParamsVideoFormartKey[] = "kVideoParamsVideoFormartKey";
inline constexpr char kVideoParamsAudioFormartKey[] = "kVideoParamsAudioFormartKey";

// A preset record with a quality index (0 highest, 1 middle, 2 lowest), separate video codec and audio format
// names and the dictionary it was read from; it works out a default video bit rate for a frame size from the
// format catalogue. `videoFormart` is the codec the catalogue is asked about. Its ID is a date number given on
// first reading. Plain data held in std::shared_ptr by its owner; main thread only.
class VideoAndAudioParams {
public:
    using Text = std::optional<QString>;

    VideoAndAudioParams() = default;
    virtual ~VideoAndAudioParams() = default;

    static std::shared_ptr<VideoAndAudioParams> defaultParams();
    static std::shared_ptr<VideoAndAudioParams> videoParamsWithInfo(const std::optional<QVariantMap>& info);
    static std::shared_ptr<VideoAndAudioParams> defaultParamsForAudio();
    // The format name plays no part in the result.
    static std::shared_ptr<VideoAndAudioParams> defaultParamsForFileType(const QString& formatType);

    // Reads the sixteen keys; `infoDict` keeps the dictionary.
    void initWithInfo(const QVariantMap& info);
    // Reads the sixteen keys; a missing key clears its field; `infoDict` is untouched.
    void updateWithInfo(const QVariantMap& info);
    QVariantMap info();
    // Everything but name, paramsCreateType and infoDict.
    std::shared_ptr<VideoAndAudioParams> copy();

    // Format, video codec, audio format, channels and audio bit rate joined with "-".
    QString allValuesInfoString() const;
    bool supportCustomOutputSize() const;
    QStringList supportSizes() const;
    // A default video bit rate in bit/s as text: the smallest of the catalogue's listed rates (kbit/s) that
    // reaches its estimate for the size, frame rate and quality, else the largest listed; empty below 10 pixels.
    QString defaultVideoKPSForVideoSize(const QSizeF& size, quint64 qualityIndex) const;

    // The ID; a stored 0 is replaced on first reading by the local time as a yyyyMMddHHmmss number.
    quint64 ID();
    quint64 storedID() const { return ID_; }
    void setID(quint64 id) { ID_ = id; }

    std::optional<QVariantMap> infoDict;
    Text formatType;
    Text audioFormart;
    qint64 qualityIndex = 0;
    bool supportVideo = false;
    bool supportAudio = false;
    Text name;
    Text paramsCreateType;
    Text videoFormart;
    Text video_codes;
    Text resolutions;
    Text frame_rates;
    Text video_bitrates;
    Text audio_codes;
    Text sample_rates;
    Text channels;
    Text audio_bitrates;
    QSizeF videoSize{0, 0};

private:
    quint64 ID_ = 0;
};

// A quality-indexed preset with its source file and duration (seconds).
class ConverterParams : public VideoAndAudioParams {
public:
    std::optional<QString> filePath;
    double duration = 0;
};
