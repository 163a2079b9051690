#pragma once

#include <memory>
#include <optional>

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// Dictionary keys of a setting's stored form; each key's text is its own name.
inline constexpr char kVideoParamsIDKey[] = "kVideoParamsIDKey";
inline constexpr char kVideoParamsTitleKey[] = "kVideoParamsTitleKey";
inline constexpr char kVideoParamsFilePathKey[] = "kVideoParamsFilePathKey";
inline constexpr char kVideoParamsDurationKey[] = "kVideoParamsDurationKey";
inline constexpr char kVideoParamsFileSizeKey[] = "kVideoParamsFileSizeKey";
inline constexpr char kVideoParamsFormatTypeKey[] = "kVideoParamsFormatTypeKey";
inline constexpr char kVideoParamsSupportVideoKey[] = "kVideoParamsSupportVideoKey";
inline constexpr char kVideoParamsVideoSizeKey[] = "kVideoParamsVideoSizeKey";
inline constexpr char kVideoParamsSupportAudioKey[] = "kVideoParamsSupportAudioKey";
inline constexpr char kVideoParamsAudioChannelKey[] = "kVideoParamsAudioChannelKey";
inline constexpr char kVideoParamsNumberOfChannelKey[] = "kVideoParamsNumberOfChannelKey";
inline constexpr char kVideoParamsVideoCodesKey[] = "kVideoParamsVideoCodesKey";
inline constexpr char kVideoParamsResolutionsKey[] = "kVideoParamsResolutionsKey";
inline constexpr char kVideoParamsFrameRatesKey[] = "kVideoParamsFrameRatesKey";
inline constexpr char kVideoParamsVideoBitRatesKey[] = "kVideoParamsVideoBitRatesKey";
inline constexpr char kVideoParamsAudioCodesKey[] = "kVideoParamsAudioCodesKey";
inline constexpr char kVideoParamsSampleRatesKey[] = "kVideoParamsSampleRatesKey";
inline constexpr char kVideoParamsAudioBitRatesKey[] = "kVideoParamsAudioBitRatesKey";

// One media setting: a preset, a global output setting, a task's output setting or a task's probed input.
// Every codec value is display text ("H264", "AAC", "44100", "128", "Stereo"); a text field may be not set
// (std::nullopt), which differs from the empty text. Shared by identity: held in std::shared_ptr by the preset
// store, the conversion queue and the tasks; `copy()` hands a setting to another owner. Main thread only.
class VideoParams {
public:
    using Text = std::optional<QString>;

    // A record with the creation defaults: format "MP4", video and audio, "Stereo", audio bit rate "128".
    VideoParams();

    static std::shared_ptr<VideoParams> defaultParams();
    // defaultParams with format "MP3" and no video.
    static std::shared_ptr<VideoParams> defaultParamsForAudio();
    // defaultParams whose filePath is the default output folder; the format name plays no part.
    static std::shared_ptr<VideoParams> defaultParamsForFileType(const QString& formatType);
    // A record read from the dictionary form, supportVideo derived from the format; none for a missing map.
    static std::shared_ptr<VideoParams> videoParamsWithInfo(const std::optional<QVariantMap>& info);
    static std::shared_ptr<VideoParams> initWithFilePath(const QString& path);

    // The default output folder (defaultConvertPath of the shared defaults).
    static QString defaultConvertPath();

    // All nineteen fields, the audio codec through its filling reader.
    std::shared_ptr<VideoParams> copy();
    // The dictionary form; fields that are not set are left out, the audio codec is always written.
    QVariantMap info();
    // Overwrites the eighteen stored fields; a missing key clears its field. supportVideo is taken as stored.
    void updateWithInfo(const QVariantMap& info);

    // The text of the output-format button ("Original(MP4, 5000kps)", "MP3(Stereo, 128kbps)").
    QString description() const;
    // Format, video bit rate, channels, sample rate and audio bit rate joined with "-": equal exactly when
    // those five texts are equal.
    QString allValuesInfoString() const;
    bool supportCustomOutputSize() const;
    QStringList supportSizes() const;
    // The output frame size in pixels for an input of `inputSize`; 0 x 0 means "the project's own size".
    QSizeF outputSizeForVideoSize(const QSizeF& videoSize, const QSizeF& inputSize) const;
    // The pixel size of a named size ("HD 720P" ...); 1280 x 720 for any other text.
    static QSizeF sizeFromKVideoSizeString(const Text& sizeName);

    // The audio codec; an unset codec is filled from the format on first reading and kept.
    QString audio_codes();
    const Text& storedAudioCodes() const { return audio_codes_; }
    void setAudio_codes(Text codec) { audio_codes_ = std::move(codec); }

    Text formatType;
    Text name;
    quint64 ID = 0;
    Text filePath;
    float duration = 0;
    quint64 fileSize = 0;
    bool supportVideo = true;
    bool supportAudio = true;
    Text video_codes;
    Text resolutions;
    Text frame_rates;
    Text video_bitrates;
    Text sample_rates;
    Text channels;
    qint64 numberOfChannel = 0;
    Text audio_bitrates;
    std::optional<QStringList> customSizesArr;
    QSizeF videoSize{0, 0};

private:
    Text audio_codes_;
};
