/*
 * Holds one media setting, reads and writes its dictionary form, builds its labels and works out
 * output frame sizes. videoParamsWithInfo fills a record with updateWithInfo and then derives
 * supportVideo again, while updateWithInfo alone keeps the stored flag. The audio codec is filled
 * in on first reading; info() and copy() go through that reader, so they can change the record
 * they are called on. A single table of named sizes serves the offered list and both size lookups,
 * which compare display texts.
 */
#include "tasks/VideoParams.h"

#include <array>
#include <cmath>

#include <QLoggingCategory>

#include "export/QVConvertManager.h"
#include "model/QVGeometryText.h"
#include "model/QVDictionaryValues.h"
#include "tasks/ZeziraRaModel.h"
#include "controls/services/LocalizedText.h"
#include "controls/services/OptionalText.h"

using app_detail::localizedString;

using app_detail::insertText;
using app_detail::orEmpty;
using app_detail::textValue;

namespace {

// When localized is set, name is a key for the translation lookup; otherwise it is the display
// text itself.
struct NamedSize {
    const char* name;
    bool localized;
    double width;
    double height;
};

// The named output sizes, in lookup order. "HD 640P" is 1137 wide, not 1138.
constexpr std::array<NamedSize, 6> kNamedSizes{{
    {"4K Video", true, 3840, 2160},
    {"HD 1080P", false, 1920, 1080},
    {"HD 720P", false, 1280, 720},
    {"HD 640P", false, 1137, 640},
    {"HD 480P", false, 640, 480},
    {"320P", false, 480, 320},
}};

// The offered list and the lookups both take their names from here, so a name picked from
// supportSizes() is recognised again in outputSizeForVideoSize().
QString sizeName(const NamedSize& size)
{
    return size.localized ? localizedString(size.name) : QString::fromLatin1(size.name);
}

QString originalName() { return localizedString("Original"); }

quint64 unsignedValue(const QVariantMap& d, const char* key)
{
    const QVariant v = d.value(QLatin1String(key));
    // A quint64, as info() writes it, is taken directly, because values above the qint64 maximum
    // would not survive the signed route below. Other negative values become 0.
    if (v.typeId() == QMetaType::ULongLong) return v.toULongLong();
    const qint64 i = qvdict::toInteger(v);
    return i < 0 ? 0 : static_cast<quint64>(i);
}

qint64 leadingInteger(const VideoParams::Text& text)
{
    return text ? qvdict::toInteger(QVariant(*text)) : 0;
}

bool isNonEmpty(const VideoParams::Text& text) { return text && !text->isEmpty(); }

} // namespace

VideoParams::VideoParams()
    : formatType(QStringLiteral("MP4")), name(QString(QLatin1String(""))), channels(QStringLiteral("Stereo")),
      audio_bitrates(QStringLiteral("128"))
{
}

std::shared_ptr<VideoParams> VideoParams::defaultParams() { return std::make_shared<VideoParams>(); }

std::shared_ptr<VideoParams> VideoParams::defaultParamsForAudio()
{
    auto params = defaultParams();
    // Set before the codec is first read: without video, audio_codes() takes the format name, so
    // this setting gets "MP3" as its codec.
    params->formatType = QStringLiteral("MP3");
    params->supportVideo = false;
    return params;
}

std::shared_ptr<VideoParams> VideoParams::defaultParamsForFileType(const QString&)
{
    auto params = defaultParams();
    params->filePath = defaultConvertPath();
    params->supportVideo = true;
    params->supportAudio = true;
    params->channels = QStringLiteral("Stereo");
    return params;
}

std::shared_ptr<VideoParams> VideoParams::initWithFilePath(const QString& path)
{
    auto params = defaultParams();
    params->filePath = path;
    return params;
}

QString VideoParams::defaultConvertPath()
{
    return ZeziraRaModel::shareModel().defaultConvertPath;
}

std::shared_ptr<VideoParams> VideoParams::videoParamsWithInfo(const std::optional<QVariantMap>& info)
{
    // A missing map gives a null pointer, so callers have to check the result.
    if (!info) return nullptr;
    auto params = defaultParams();
    params->updateWithInfo(*info);
    // The flag is derived from the format, not trusted from the file: a format name that is a video file
    // extension (dots dropped when the setting has a video bit rate) or one of the catalogue's video formats.
    QString format = orEmpty(params->formatType);
    // Only the local copy loses its dots; formatType keeps its text. With a video bit rate ".mp4"
    // is looked up as "mp4", without one it keeps its dot.
    if (isNonEmpty(params->video_bitrates)) format.remove(QLatin1Char('.'));
    const QString lower = format.toLower();
    // The extension test uses the lower-case text, the catalogue test the text in its own case.
    // This replaces the flag that updateWithInfo has just read, so it must come after that call.
    params->supportVideo = QVConvertManager::videoFileExtensions().contains(lower) ||
                           QVConvertManager::defaultManager().videoFormat().contains(format);
    return params;
}

void VideoParams::updateWithInfo(const QVariantMap& d)
{
    ID = unsignedValue(d, kVideoParamsIDKey);
    name = textValue(d, kVideoParamsTitleKey);
    filePath = textValue(d, kVideoParamsFilePathKey);
    duration = static_cast<float>(qvdict::floatValue(d, QLatin1String(kVideoParamsDurationKey)));
    fileSize = unsignedValue(d, kVideoParamsFileSizeKey);
    formatType = textValue(d, kVideoParamsFormatTypeKey);
    supportVideo = qvdict::boolValue(d, QLatin1String(kVideoParamsSupportVideoKey));
    const Text size = textValue(d, kVideoParamsVideoSizeKey);
    // Width and height travel as the x and y of a point text, the counterpart of info(). A missing
    // size starts from 0 x 0.
    const QPointF wh = size ? QVGeometryText::pointFromString(*size) : QPointF();
    videoSize = qvdict::clampSize(QSizeF(wh.x(), wh.y()));
    supportAudio = qvdict::boolValue(d, QLatin1String(kVideoParamsSupportAudioKey));
    channels = textValue(d, kVideoParamsAudioChannelKey);
    numberOfChannel = qvdict::integerValue(d, QLatin1String(kVideoParamsNumberOfChannelKey));
    video_codes = textValue(d, kVideoParamsVideoCodesKey);
    resolutions = textValue(d, kVideoParamsResolutionsKey);
    frame_rates = textValue(d, kVideoParamsFrameRatesKey);
    video_bitrates = textValue(d, kVideoParamsVideoBitRatesKey);
    // A missing key leaves the codec unset, so the next audio_codes() derives it from the format
    // just read.
    audio_codes_ = textValue(d, kVideoParamsAudioCodesKey);
    sample_rates = textValue(d, kVideoParamsSampleRatesKey);
    audio_bitrates = textValue(d, kVideoParamsAudioBitRatesKey);
}

QVariantMap VideoParams::info()
{
    QVariantMap d;
    // Stored as a quint64, the type that unsignedValue() takes without a detour through a signed
    // number.
    d.insert(QLatin1String(kVideoParamsIDKey), QVariant::fromValue<quint64>(ID));
    insertText(d, kVideoParamsTitleKey, name);
    insertText(d, kVideoParamsFilePathKey, filePath);
    d.insert(QLatin1String(kVideoParamsDurationKey), qvdict::floatNumber(duration));
    d.insert(QLatin1String(kVideoParamsFileSizeKey), QVariant::fromValue<quint64>(fileSize));
    insertText(d, kVideoParamsFormatTypeKey, formatType);
    d.insert(QLatin1String(kVideoParamsSupportVideoKey), supportVideo);
    d.insert(QLatin1String(kVideoParamsVideoSizeKey),
             QVGeometryText::stringFromPoint(QPointF(videoSize.width(), videoSize.height())));
    d.insert(QLatin1String(kVideoParamsSupportAudioKey), supportAudio);
    insertText(d, kVideoParamsAudioChannelKey, channels);
    d.insert(QLatin1String(kVideoParamsNumberOfChannelKey), QVariant::fromValue<qlonglong>(numberOfChannel));
    insertText(d, kVideoParamsVideoCodesKey, video_codes);
    insertText(d, kVideoParamsResolutionsKey, resolutions);
    insertText(d, kVideoParamsFrameRatesKey, frame_rates);
    insertText(d, kVideoParamsVideoBitRatesKey, video_bitrates);
    // Needs no insertText, since the reader always returns a text. Calling it also fixes a codec
    // that was unset in this record.
    d.insert(QLatin1String(kVideoParamsAudioCodesKey), audio_codes());
    insertText(d, kVideoParamsSampleRatesKey, sample_rates);
    insertText(d, kVideoParamsAudioBitRatesKey, audio_bitrates);
    return d;
}

std::shared_ptr<VideoParams> VideoParams::copy()
{
    auto other = std::make_shared<VideoParams>(*this);
    // The line above copied audio_codes_ as it stood, perhaps unset. Reading it here fills the
    // original, and the assignment gives the copy the same codec.
    other->audio_codes_ = audio_codes();
    return other;
}

QString VideoParams::audio_codes()
{
    // Once filled, the codec no longer follows formatType; only setAudio_codes(std::nullopt) or an
    // update without the key makes it derived again.
    if (audio_codes_) return *audio_codes_;
    if (supportVideo) {
        const QStringList codecs = QVConvertManager::defaultManager().audioCodecWithFormat(orEmpty(formatType));
        // With video, the catalogue's first codec for the format counts as its default, and "AAC"
        // stands in when none is listed.
        audio_codes_ = codecs.isEmpty() ? QStringLiteral("AAC") : codecs.first();
    } else {
        audio_codes_ = formatType.value_or(QStringLiteral("MP3"));
    }
    return *audio_codes_;
}

QString VideoParams::description() const
{
    // The setting's name leads the label only when an audio bit rate is present; otherwise the
    // format appears both here and in the brackets.
    const QString head = isNonEmpty(audio_bitrates) ? orEmpty(name) : orEmpty(formatType);
    // The two-text arg fills %1 and %2 in one pass and leaves %3 for the number. An unset bit rate
    // shows as 0.
    const QString audioOnly = QStringLiteral("%1(%2, %3kbps)")
                                  .arg(orEmpty(formatType), orEmpty(channels))
                                  .arg(leadingInteger(audio_bitrates));
    if (!supportVideo || (!sample_rates && !formatType)) return audioOnly;
    // A set sample rate selects the label with the video bit rate. Without one the format is
    // certain to be set here, and the label shows the localized "Auto" instead.
    if (sample_rates)
        return QStringLiteral("%1(%2, %3kps)").arg(head, orEmpty(formatType), orEmpty(video_bitrates));
    return QStringLiteral("%1(%2, %3)").arg(head, orEmpty(formatType), localizedString("Auto"));
}

QString VideoParams::allValuesInfoString() const
{
    return QStringList{orEmpty(formatType), orEmpty(video_bitrates), orEmpty(channels), orEmpty(sample_rates),
                       orEmpty(audio_bitrates)}
        .join(QLatin1Char('-'));
}

bool VideoParams::supportCustomOutputSize() const
{
    // An unset codec allows a free size without asking the catalogue.
    // VideoAndAudioParams::supportSizes() relies on this: it creates a plain VideoParams, which
    // has no codec, to get the full list of names.
    if (!video_codes) return true;
    return QVConvertManager::defaultManager().canSupportCustomSize(*video_codes);
}

QStringList VideoParams::supportSizes() const
{
    if (!supportCustomOutputSize())
        return QVConvertManager::defaultManager().videoSizes(orEmpty(video_codes), orEmpty(formatType));
    // "Original" comes first, followed by the six table names in their order.
    QStringList sizes{originalName()};
    for (const NamedSize& size : kNamedSizes) sizes.append(sizeName(size));
    return sizes;
}

QSizeF VideoParams::outputSizeForVideoSize(const QSizeF&, const QSizeF& inputSize) const
{
    const QString r = orEmpty(resolutions);
    double w = inputSize.width() > 0 ? inputSize.width() : 0;
    double h = inputSize.height() > 0 ? inputSize.height() : 0;
    // Each side is replaced on its own, so an input of 0 x 500 is treated as 1280 x 500. It also
    // keeps the division by s below from meeting a zero.
    if (w == 0) w = 1280;
    if (h == 0) h = 720;
    if (resolutions && r == originalName()) return QSizeF(w, h);
    for (const NamedSize& size : kNamedSizes) {
        if (!resolutions || r != sizeName(size)) continue;
        // The shorter side is scaled to the named height and the other follows, so the shape and
        // orientation of the input are kept and the table's width plays no part. For "HD 720P",
        // 1920 x 1080 gives s = 1.5 and 1280 x 720, while 1080 x 1920 gives 720 x 1280.
        const double s = std::min(w, h) / size.height;
        return qvdict::clampSize(QSizeF(std::nearbyint(w / s), std::nearbyint(h / s)));
    }
    // A size written out as "1920*1080" is taken as it is, without fitting it to the shape of the
    // input.
    if (r.contains(QLatin1Char('*'))) {
        const QStringList parts = r.split(QLatin1Char('*'));
        return qvdict::clampSize(QSizeF(static_cast<double>(qvdict::toInteger(parts.first())),
                                        static_cast<double>(qvdict::toInteger(parts.last()))));
    }
    // Whatever is left is read as point text, x as the width and y as the height.
    const QPointF wh = QVGeometryText::pointFromString(r);
    return qvdict::clampSize(QSizeF(wh.x(), wh.y()));
}

QSizeF VideoParams::sizeFromKVideoSizeString(const Text& sizeName)
{
    if (sizeName) {
        // The scope operator is needed because the parameter hides the helper of the same name.
        // The result is the table's fixed size, not fitted to an input: "HD 640P" is 1137 wide
        // here, but outputSizeForVideoSize() rounds to 1138 for a 1920 x 1080 input.
        for (const NamedSize& size : kNamedSizes)
            if (*sizeName == ::sizeName(size)) return QSizeF(size.width, size.height);
    }
    return QSizeF(1280, 720);
}
