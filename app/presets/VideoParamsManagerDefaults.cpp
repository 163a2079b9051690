// The first-run presets of the preset store: one default setting per format, four presets per video format,
// three per audio format, and the device presets of the resources' device list.
#include "presets/VideoParamsManager.h"

#include <array>

#include <QLoggingCategory>
#include <QVariantList>

#include "controls/services/LocalizedText.h"
#include "export/QVConvertManager.h"
#include "foundation/Paths.h"
#include "foundation/PropertyList.h"
#include "model/QVDictionaryValues.h"
#include "model/QVGeometryText.h"
#include "tasks/VideoParams.h"

// Builds the first-run presets by asking the conversion catalogue what each format offers and
// storing the answers in VideoParams objects. Two builders make one complete setting for a video
// or an audio format; the loaders call them once per preset, then overwrite the name, bit rate or
// sizes that set that preset apart. Finished groups are appended to the store's lists without
// clearing them, so running a loader twice would double its groups. Nothing here saves; that is
// left to the caller.
Q_DECLARE_LOGGING_CATEGORY(lcPresets)

using app_detail::localizedString;

namespace {

struct Level {
    const char* name;
    int quality;
};

// "Original" and "HD 1080P" share quality 2, so within a format both ask for the same bit rate;
// they differ in name and, where the codec takes custom sizes, in resolution text.
constexpr std::array<Level, 4> kVideoLevels{{{"Original", 2}, {"HD 1080P", 2}, {"HD 720P", 1}, {"HD 480P", 0}}};
constexpr std::array<Level, 3> kAudioLevels{{{"High", 2}, {"Medium", 1}, {"Low", 0}}};

inline constexpr char kDeviceListFile[] = "DeviceParamsConfig.plist";
inline constexpr char kDeviceTitleKey[] = "kVideoParamsTitleKey";
inline constexpr char kDeviceFormatKey[] = "kVideoParamsFormatTypeKey";
inline constexpr char kDeviceResolutionsKey[] = "kVideoParamsResolutionsKey";

QVConvertManager& catalogue() { return QVConvertManager::defaultManager(); }

// Rounds to a whole number with no exponent, so 4000.6 becomes "4001". The cast is needed because
// %f reads a double from the variable arguments, whatever numeric type the catalogue returns.
QString kbpsText(int quality, const QString& format, const QString& codec)
{
    return QString::asprintf("%.0f", static_cast<double>(catalogue().KbpsFromQuality(quality, format, codec)));
}

// `preferred` when the list offers it, else the list's entry at `fallbackIndex`; none for an empty list.
VideoParams::Text pick(const QStringList& list, const QString& preferred, qsizetype fallbackIndex = 0)
{
    if (list.contains(preferred)) return preferred;
    if (list.isEmpty()) return std::nullopt;
    // The index must lie inside the list. Callers pass 0 or size / 2, which holds for any
    // non-empty list: one entry gives 0, five entries give 2.
    return list.at(fallbackIndex);
}

// Sample rate, audio bit rate and channels for audio codec `codec` in format `format`.
void pickAudioValues(VideoParams& params, const QString& codec, const QString& format)
{
    params.sample_rates = pick(catalogue().sampleRateWithAudioCodec(codec, format), QStringLiteral("44100"));
    const QStringList bitRates = catalogue().audioBitRates();
    params.audio_bitrates = pick(bitRates, QStringLiteral("128"), bitRates.size() / 2);
    // With no channels on offer the value from defaultParams stays, whereas the sample rate and
    // bit rate above become unset when their lists are empty.
    if (auto channels = pick(catalogue().channels(codec), QStringLiteral("Stereo"))) params.channels = channels;
}

// Accepts only a value stored as a string; a number or a missing key gives the fallback and is not
// converted.
QString stringValue(const QVariantMap& d, const char* key, const QString& fallback)
{
    const QVariant v = d.value(QLatin1String(key));
    return v.typeId() == QMetaType::QString ? v.toString() : fallback;
}

// "1280*720" -> "{1280, 720}" from the leading whole numbers of the first and last parts (0 where there is
// none, sizes kept within the stored bounds); other entries unchanged. Each is looked up in the string table.
QStringList deviceSizes(const QString& sizes)
{
    QStringList list;
    for (const QString& entry : sizes.split(QLatin1Char(','))) {
        if (!entry.contains(QLatin1Char('*'))) {
            list.append(localizedString(entry));
            continue;
        }
        const QStringList parts = entry.split(QLatin1Char('*'));
        const auto whole = [](const QString& part) {
            const QString t = part.trimmed();
            // Counts leading ASCII digits, since isDigit alone also accepts digits of other
            // scripts. "720p" gives 720, and "1920*1080*2" ends up as 1920 by 2 because only the
            // first and last parts are used.
            qsizetype n = 0;
            while (n < t.size() && t.at(n).isDigit() && t.at(n).unicode() < 128) ++n;
            return static_cast<double>(qvdict::toInteger(QVariant(t.left(n))));
        };
        const QSizeF size = qvdict::clampSize(QSizeF(whole(parts.first()), whole(parts.last())));
        list.append(localizedString(QVGeometryText::stringFromPoint(QPointF(size.width(), size.height()))));
    }
    return list;
}

} // namespace

// Takes a new ID from validParamsID on each call, so presets built for the same format stay
// distinct. The values depend on each other in order: the format gives the codec, and the codec
// gives the sizes and bit rates.
std::shared_ptr<VideoParams> VideoParamsManager::defaultVideoParamsWithFormatType(const QString& formatType)
{
    auto params = VideoParams::defaultParams();
    params->formatType = formatType;
    params->name = localizedString("Original");
    params->ID = static_cast<quint64>(validParamsID());

    const QStringList videoCodecs = catalogue().videoCodecWithFormat(formatType);
    const QString videoCodec = videoCodecs.isEmpty() ? QString() : videoCodecs.first();
    if (!videoCodecs.isEmpty()) params->video_codes = videoCodec;
    // A codec that takes custom sizes gets the preset's name as its resolution, so the name must
    // already be set. Otherwise the first listed size is used, or the default stays when there is
    // none.
    if (catalogue().canSupportCustomSize(videoCodec)) {
        params->resolutions = params->name;
    } else {
        const QStringList sizes = catalogue().videoSizes(videoCodec, formatType);
        if (!sizes.isEmpty()) params->resolutions = sizes.first();
    }
    // The frame-rate list is asked with the format name, as the first-run presets always were.
    params->frame_rates = pick(catalogue().videoFrameRates(formatType), QStringLiteral("30"))
                              .value_or(QStringLiteral("30"));
    // Quality 2 matches the "Original" level. loadDefaultVideoInfo sets the rate again for its own
    // level, while device presets keep this one.
    params->video_bitrates = kbpsText(2, formatType, videoCodec);

    const QStringList audioCodecs = catalogue().audioCodecWithFormat(formatType);
    // A format without audio codecs keeps the codec from defaultParams, which then also drives the
    // audio lookups below.
    const QString audioCodec = audioCodecs.isEmpty() ? params->audio_codes() : audioCodecs.first();
    params->setAudio_codes(audioCodec);
    pickAudioValues(*params, audioCodec, formatType);
    return params;
}

std::shared_ptr<VideoParams> VideoParamsManager::defaultAudioParamsWithFormatType(const QString& formatType)
{
    auto params = VideoParams::defaultParams();
    params->formatType = formatType;
    params->name = localizedString("High");
    params->ID = static_cast<quint64>(validParamsID());
    params->supportVideo = false;
    // For audio presets the format name doubles as the codec name, here and in the lookups that
    // follow.
    params->setAudio_codes(formatType);
    pickAudioValues(*params, formatType, formatType);
    return params;
}

void VideoParamsManager::loadDefaultVideoInfo()
{
    for (const QString& format : catalogue().videoFormat()) {
        auto group = std::make_shared<VideoTypeInfo>();
        group->name = format;
        for (const Level& level : kVideoLevels) {
            auto params = defaultVideoParamsWithFormatType(format);
            const QString codec = params->video_codes.value_or(QString());
            params->name = localizedString(level.name);
            params->video_bitrates = kbpsText(level.quality, format, codec);
            // The builder stored its own name as the resolution, so it has to follow the rename to
            // this level. Other codecs keep the first listed size at all four levels.
            if (catalogue().canSupportCustomSize(codec)) params->resolutions = params->name;
            group->items.push_back(params);
        }
        formatTypes_.push_back(group);
    }
}

void VideoParamsManager::loadDefaultAudioInfo()
{
    for (const QString& format : catalogue().audioFormat()) {
        auto group = std::make_shared<VideoTypeInfo>();
        group->name = format;
        for (const Level& level : kAudioLevels) {
            auto params = defaultAudioParamsWithFormatType(format);
            params->name = localizedString(level.name);
            // Replaces the rate pickAudioValues chose, so that the level's quality decides it.
            params->audio_bitrates = kbpsText(level.quality, format, params->video_codes.value_or(QString()));
            group->items.push_back(params);
        }
        audioTypes_.push_back(group);
    }
}

void VideoParamsManager::loadDefaultDeviceInfo()
{
    loadDefaultDeviceInfoFromFile(Paths::resourcePath(QLatin1String(kDeviceListFile)));
}

bool VideoParamsManager::loadDefaultDeviceInfoFromFile(const QString& path)
{
    const QVResult<QVariant> read = PropertyList::readFile(path);
    // Checked before any group is built, so an unreadable file or one whose root is not a list
    // leaves deviceTypes_ untouched.
    if (!read.ok() || read.value().typeId() != QMetaType::QVariantList) {
        qCWarning(lcPresets) << "no device presets: cannot read" << path;
        return false;
    }
    for (const QVariant& groupEntry : read.value().toList()) {
        const QVariantMap groupInfo = qvdict::toDictionary(groupEntry);
        auto group = std::make_shared<VideoTypeInfo>();
        // The group's name comes from the description key, not the name key;
        // deviceParamsWithDeviceType looks groups up by this name.
        group->name = stringValue(groupInfo, kVideoTypeDescKey, QString(QLatin1String("")));
        for (const QVariant& itemEntry : qvdict::toList(groupInfo.value(QLatin1String(kVideoTypeItemsKey)))) {
            const QVariantMap item = qvdict::toDictionary(itemEntry);
            auto params = defaultVideoParamsWithFormatType(stringValue(item, kDeviceFormatKey, QStringLiteral("MP4")));
            params->name = stringValue(item, kDeviceTitleKey, QString(QLatin1String("")));
            const QStringList sizes = deviceSizes(stringValue(item, kDeviceResolutionsKey, QString()));
            params->customSizesArr = sizes;
            // The first size is the selected one and the full list stays selectable:
            // "1280*720,640*480" gives two custom sizes with 1280 by 720 chosen, before any string
            // table change.
            params->resolutions = sizes.isEmpty() ? VideoParams::Text() : VideoParams::Text(sizes.first());
            group->items.push_back(params);
        }
        deviceTypes_.push_back(group);
    }
    return true;
}
