/*
 * Answers which codecs, sizes, rates and file extensions each output format offers, and turns
 * quality levels into bit rates and back. The format lookups search one constant table inside this
 * unit, while the dictionaries each manager holds are copies built once at construction and handed
 * out by reference. The two quality rules try video formats first, then QVDeviceTables, and treat
 * a name found in neither as sound. The default settings are composed from the other operations,
 * reading the first codec, the middle size and the last rate of their lists, so the order inside
 * those lists is part of the behaviour.
 */
#include "export/QVConvertManager.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include <QFileInfo>

#include "decode/QVMediaProbe.h"
#include "export/CatalogueDetail.h"
#include "export/QVDeviceTables.h"
#include "model/QVFileExtensions.h"
#include "model/QVStringExtensions.h"

using catalogue_detail::isOneOf;
using catalogue_detail::KbpsRow;
using catalogue_detail::sizeTexts;

namespace {

// Keys of the encode-information dictionary (the convert facade's), plus the channel-name key that only the
// default configuration carries.
constexpr const char* kCatalogueEncodeInfoVideoCodec = "EncodeInfoVideoCodec";
// The size and frame-rate entries are written only for codecs that cannot take a custom value, and
// then hold the whole list of choices. The other entries hold a single text.
constexpr const char* kCatalogueEncodeInfoVideoSize = "EncodeInfoVideoSize";
constexpr const char* kCatalogueEncodeInfoVideoBitRate = "EncodeInfoVideoBitRate";
constexpr const char* kCatalogueEncodeInfoFrameRate = "EncodeInfoFrameRate";
constexpr const char* kCatalogueEncodeInfoAudioCodec = "EncodeInfoAudioCodec";
constexpr const char* kCatalogueEncodeInfoAudioBitRate = "EncodeInfoAudioBitRate";
constexpr const char* kCatalogueEncodeInfoSample = "EncodeInfoSample";
constexpr const char* kCatalogueEncodeInfoChannels = "EncodeInfoChannels";
constexpr const char* kCatalogueEncodeInfoFileExtension = "EncodeInfoFileExtension";

// One video format. The pointers refer to string literals, so entries can be kept and copied
// without owning any text. The first name in each codec list is what the default settings pick.
struct FormatEntry {
    const char* name;
    std::vector<const char*> videoCodecs;
    std::vector<const char*> audioCodecs;
    const char* extension;
};

// The video formats in the order the lists give them. Two formats share "avi" and two share "mov"; "AC-3" (MKV)
// and "AC3" (VOB, MTS) are two names.
// M4V leaves out H265: a .m4v file goes to FFmpeg's ipod muxer, which cannot hold HEVC.
const std::vector<FormatEntry>& formatTable()
{
    // Built on the first call and never changed afterwards, so pointers to its entries stay valid
    // for the rest of the process.
    static const std::vector<FormatEntry> table{
        {"MP4", {"H264", "H265", "MPEG-4"}, {"AAC"}, "mp4"},
        {"MOV", {"H264", "H265", "MPEG-4"}, {"AAC", "MP3"}, "mov"},
        {"M4V", {"H264", "MPEG-4"}, {"AAC"}, "m4v"},
        {"MKV", {"H264", "MPEG-4"}, {"AAC", "AC-3", "MP3"}, "mkv"},
        {"WMV", {"WMV2"}, {"WMAV2", "WMAV1"}, "wmv"},
        {"AVI", {"H264", "MPEG-4"}, {"MPEG Audio"}, "avi"},
        {"FLV", {"FLV1", "H264"}, {"AAC"}, "flv"},
        {"F4V", {"H264"}, {"AAC"}, "f4v"},
        {"TS", {"H264", "MPEG2"}, {"MPEG Audio"}, "ts"},
        {"MPEG-2", {"MPEG2"}, {"MPEG Audio"}, "mpeg"},
        {"MPEG-2 H263", {"H263"}, {"AAC"}, "avi"},
        {"Apple ProRes",
         {"Apple ProRes 422", "Apple ProRes 422 HQ", "Apple ProRes 422 LT", "Apple ProRes 422 Proxy"},
         {"Linear PCM"},
         "mov"},
        {"3GP", {"H263", "MPEG-4"}, {"AAC"}, "3gp"},
        {"VOB", {"MPEG2"}, {"AC3"}, "vob"},
        {"SWF", {"FLV1", "MJPEG"}, {"MP3"}, "swf"},
        {"MPG", {"MPEG1VIDEO", "MPEG2VIDEO"}, {"MP2"}, "mpg"},
        {"MTS", {"H264"}, {"AC3"}, "mts"},
    };
    return table;
}

// The count is written out: adding a name without raising it does not compile, and raising it too
// far leaves null entries that audioFormat() would list as null strings. These names are also
// passed as codec names when default settings are made for a sound format.
const std::array<const char*, 13> kAudioFormats{"MP3", "WMA", "FLAC", "AAC", "M4A", "OGG", "MP2",
                                                "WAV", "AMR", "AU", "M4B", "AIFF", "WavPack"};

QStringList toList(const std::vector<const char*>& names)
{
    QStringList list;
    list.reserve(static_cast<qsizetype>(names.size()));
    for (const char* n : names) list.append(QString::fromLatin1(n));
    return list;
}

// The result points into the constant table and needs no release. Null means that the name is not
// a video format, which callers turn into an empty list or a null string.
const FormatEntry* findFormat(const QString& name)
{
    for (const FormatEntry& e : formatTable())
        if (name == QLatin1String(e.name)) return &e;
    return nullptr;
}

// Takes the two codec names as well as the plain format name, because sampleRates() and channels()
// are called with either.
bool isAmr(const QString& codec)
{
    return isOneOf(codec, {"AMR_NB", "AMR_WB", "AMR"});
}

// The name is not checked against kAudioFormats: "FLAC" gives "flac", and an unknown name comes
// back in lower case rather than as a null string.
QString audioExtensionOf(const QString& format)
{
    if (format == QLatin1String("WavPack")) return QStringLiteral("wv");
    return format.toLower();
}

// --- Quality rules

using Table = std::array<float, 4>;
// Bit rates in kbit/s, rising from the lowest quality to the highest. The bounds used by the
// reverse rule are kept separately further down, so a change here usually needs the matching
// change there, or a rate may no longer map back to its own level.
constexpr Table kStandard{768, 3600, 12000, 35000};
constexpr Table kLowRate{258, 768, 2400, 5000};
constexpr Table kMpeg2{258, 768, 2400, 3600};
constexpr Table kAudio{24, 96, 192, 224};
// Stands for a codec the format has no rates for. Because it still makes a row, the search ends
// with it and does not go on to the device and sound rules.
constexpr Table kZero{0, 0, 0, 0};

// The video-format rows of the quality-to-bit-rate rule; nothing for any other name.
std::optional<KbpsRow> formatKbpsRow(const QString& f, const QString& c)
{
    // WMV is matched on the format alone, whatever the codec.
    if (f == QLatin1String("WMV")) return KbpsRow{kLowRate, 2400};
    // The rows that name a codec must stay above the general format list at the end, which would
    // otherwise catch them. For example, AVI with MPEG-4 gets the low table ending at 5000, while
    // AVI with H264 matches none of these rows and gets the standard table ending at 35000.
    if (isOneOf(f, {"TS", "VOB"}) && c == QLatin1String("MPEG2")) return KbpsRow{kLowRate, 768};
    if (f == QLatin1String("MTS") && c == QLatin1String("H264")) return KbpsRow{kLowRate, 768};
    if (f == QLatin1String("AVI") && c == QLatin1String("MPEG-4")) return KbpsRow{kLowRate, 5000};
    if (f == QLatin1String("SWF")) {
        if (c == QLatin1String("FLV1")) return KbpsRow{kLowRate, 5000};
        if (c == QLatin1String("MJPEG")) return KbpsRow{kLowRate, 768};
        return KbpsRow{kZero, 0};
    }
    if (f == QLatin1String("MPG")) return KbpsRow{kLowRate, 5000};
    if (f == QLatin1String("MPEG-2") && c == QLatin1String("MPEG2")) return KbpsRow{kMpeg2, 3600};
    // These two formats return here for every codec, so they need no place in the general list
    // below.
    if (isOneOf(f, {"M4V", "MP4"})) {
        if (isOneOf(c, {"H264", "H265", "MPEG-4"})) return KbpsRow{kStandard, 3600};
        return KbpsRow{kZero, 0};
    }
    if (isOneOf(f, {"TS", "VOB", "MTS", "AVI", "MPEG-2", "FLV", "F4V", "MKV", "MOV", "3GP", "MPEG-2 H263",
                    "Apple ProRes"}))
        return KbpsRow{kStandard, 3600};
    // Not a video format: the caller goes on to devices and sites, then to sound.
    return std::nullopt;
}

using Bounds = QVDeviceTables::Bounds;
// Each number is the highest rate, inclusive, that still belongs to its level. The sound bounds
// are wider at both ends than the sound rates above (32 against 24, 256 against 224), so those
// rates still fall in the first and last levels.
constexpr Bounds kLowBounds{258, 768, 2400, 5000};
constexpr Bounds kMpeg2Bounds{258, 768, 2400, 3600};
constexpr Bounds kStandardBounds{768, 3600, 12000, 35000};
constexpr Bounds kAudioBounds{32, 96, 192, 256};

// The video-format rows of the bit-rate-to-quality rule. nullopt: not a video format. A row without bounds
// (SWF with a codec it does not offer) always answers 1.
struct QualityRow {
    std::optional<Bounds> bounds;
};

// Mirrors formatKbpsRow() with bounds in place of rates, and again the rows for particular codecs
// come before the general list. The two differ for some codecs: MPG gets the low bounds only with
// its two named codecs and the standard bounds otherwise, while its rates ignore the codec.
std::optional<QualityRow> formatQualityRow(const QString& f, const QString& c)
{
    if (f == QLatin1String("WMV")) return QualityRow{kLowBounds};
    if (isOneOf(f, {"TS", "VOB"}) && c == QLatin1String("MPEG2")) return QualityRow{kLowBounds};
    if (f == QLatin1String("MTS") && c == QLatin1String("H264")) return QualityRow{kLowBounds};
    if (f == QLatin1String("AVI") && c == QLatin1String("MPEG-4")) return QualityRow{kLowBounds};
    if (f == QLatin1String("SWF")) {
        if (isOneOf(c, {"FLV1", "MJPEG"})) return QualityRow{kLowBounds};
        // A row with empty bounds differs from no row at all: it fixes the answer at once, where
        // nullopt would send SWF on to the device and sound rules.
        return QualityRow{std::nullopt};
    }
    if (f == QLatin1String("MPG") && isOneOf(c, {"MPEG1VIDEO", "MPEG2VIDEO"})) return QualityRow{kLowBounds};
    if (f == QLatin1String("MPEG-2") && c == QLatin1String("MPEG2")) return QualityRow{kMpeg2Bounds};
    if (isOneOf(f, {"MP4", "MOV", "M4V", "MKV", "FLV", "F4V", "3GP", "MPEG-2 H263", "Apple ProRes", "TS", "VOB",
                    "MTS", "AVI", "MPG", "MPEG-2"}))
        return QualityRow{kStandardBounds};
    return std::nullopt;
}

// Compares from the lowest bound up, so a rate equal to a bound takes the lower level. With the
// low bounds, 258 gives 0, 700 gives 1, 2400 gives 2 and 5000 gives 3. A rate above the ceiling,
// such as 5001, gives the medium level 1, as does NaN, for which every comparison is false.
int qualityFromBounds(const Bounds& b, float x)
{
    if (x <= b.b0) return 0;
    if (x <= b.b1) return 1;
    if (x <= b.b2) return 2;
    if (x <= b.ceiling) return 3;
    return 1;
}

// trunc(x) as an integer; 0 for values that are not finite, clamped to the 64-bit range.
qint64 truncated(double x)
{
    if (!std::isfinite(x)) return 0;
    // Just under the largest 64-bit value (about 9.22e18). The clamp has to come before the cast,
    // since converting a double outside the integer's range is undefined behaviour.
    constexpr double kLimit = 9.2e18;
    if (x >= kLimit) return static_cast<qint64>(kLimit);
    if (x <= -kLimit) return -static_cast<qint64>(kLimit);
    return static_cast<qint64>(std::trunc(x));
}

// The positions inside each value are fixed: 0 holds the video codecs, 1 the sound codecs, 2 the
// extension. The map sorts by format name, so the table's own order is lost here.
QVariantMap formatDictionary()
{
    QVariantMap dict;
    for (const FormatEntry& e : formatTable())
        dict.insert(QString::fromLatin1(e.name),
                    QVariantList{toList(e.videoCodecs), toList(e.audioCodecs), QString::fromLatin1(e.extension)});
    return dict;
}

} // namespace

// Filled by the member initialisers when a manager is constructed, and held as const from then on.
// That is what lets several threads read it without a lock.
struct QVConvertManager::Tables {
    QVariantMap formatDict = formatDictionary();
    QVariantMap sharedWebsiteDict = QVDeviceTables::sharedWebsiteDict();
    QVariantMap deviceDict = QVDeviceTables::deviceDict();
    QStringList mobileDevices = QVDeviceTables::mobileDevices();
    QStringList desktopDevices = QVDeviceTables::desktopDevices();
    QStringList otherDevcies = QVDeviceTables::otherDevcies();
    QStringList deviceClassArray = QVDeviceTables::deviceClassArray();
};

// Each shared instance is a function-local static: made once, on first use, safe under concurrent first calls.
QVConvertManager& QVConvertManager::deafultManager()
{
    static QVConvertManager instance;
    return instance;
}

QVConvertManager& QVConvertManager::defaultManager()
{
    static QVConvertManager instance;
    return instance;
}

QVConvertManager::QVConvertManager() : tables_(std::make_unique<const Tables>()) {}

// Defined here because deleting Tables through the unique_ptr needs the complete type, which the
// header only declares.
QVConvertManager::~QVConvertManager() = default;

// These accessors return references into the manager's own tables, valid as long as the manager
// lives. A caller that wants to change a list must copy it first.
const QVariantMap& QVConvertManager::formatDict() const { return tables_->formatDict; }
const QVariantMap& QVConvertManager::sharedWebsiteDict() const { return tables_->sharedWebsiteDict; }
const QVariantMap& QVConvertManager::deviceDict() const { return tables_->deviceDict; }
const QStringList& QVConvertManager::mobileDevices() const { return tables_->mobileDevices; }
const QStringList& QVConvertManager::desktopDevices() const { return tables_->desktopDevices; }
const QStringList& QVConvertManager::otherDevcies() const { return tables_->otherDevcies; }
const QStringList& QVConvertManager::deviceClassArray() const { return tables_->deviceClassArray; }

// --- Extension lists

QStringList QVConvertManager::videoFileExtensions()
{
    return QVFileExtensions::videoFileExtensions();
}

QStringList QVConvertManager::audioFileExtensions()
{
    return QVFileExtensions::audioFileExtensions();
}

QStringList QVConvertManager::imageFileExtensions()
{
    return QVFileExtensions::imageFileExtensions();
}

QString QVConvertManager::codecString(int codecId)
{
    return QVMediaProbe::codecString(codecId);
}

// --- Table lookups

QStringList QVConvertManager::videoFormat() const
{
    QStringList list;
    // Walks the table and not the keys of formatDict(), which are sorted: the list starts with
    // "MP4", where the map would start with "3GP".
    for (const FormatEntry& e : formatTable()) list.append(QString::fromLatin1(e.name));
    return list;
}

QStringList QVConvertManager::videoCodecWithFormat(const QString& format) const
{
    const FormatEntry* e = findFormat(format);
    // The empty list also serves as the test for "not a video format" in
    // defalutConfigurationInfoWithFormat(), so a table entry without video codecs would not be
    // treated as video there.
    return e ? toList(e->videoCodecs) : QStringList();
}

QStringList QVConvertManager::audioCodecWithFormat(const QString& format) const
{
    const FormatEntry* e = findFormat(format);
    return e ? toList(e->audioCodecs) : QStringList();
}

QString QVConvertManager::videoExtension(const QString& format) const
{
    const FormatEntry* e = findFormat(format);
    return e ? QString::fromLatin1(e->extension) : QString();
}

QStringList QVConvertManager::audioFormat() const
{
    QStringList list;
    for (const char* f : kAudioFormats) list.append(QString::fromLatin1(f));
    return list;
}

QString QVConvertManager::audioExtension(const QString& format) const
{
    return audioExtensionOf(format);
}

QString QVConvertManager::fetchVideoFormatWithPath(const QString& path, const QString& videoCodec) const
{
    return QVFileExtensions::fetchVideoFormatWithPath(path, videoCodec);
}

bool QVConvertManager::canSupportCustomSize(const QString& videoCodec) const
{
    // H263 is tied to a few fixed picture sizes, which videoSizes() lists.
    return videoCodec != QLatin1String("H263");
}

bool QVConvertManager::canSupportCustomFrameRate(const QString& videoCodec) const
{
    // "MPEG2" is a separate name and is not matched here, although videoFrameRates() gives it the
    // same three rates as these two.
    return !isOneOf(videoCodec, {"MPEG1VIDEO", "MPEG2VIDEO"});
}

QStringList QVConvertManager::videoSizes(const QString& videoCodec, const QString& format) const
{
    if (videoCodec == QLatin1String("H263")) {
        // The fixed picture sizes of H.263; 3GP is offered only the two smallest of them.
        if (format == QLatin1String("3GP")) return sizeTexts({{128, 96}, {176, 144}});
        return sizeTexts({{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}});
    }
    QStringList sizes = sizeTexts({{720, 1280}, {1280, 720}, {1080, 1920}, {1920, 1080}, {2160, 3840}, {3840, 2160}});
    // The small sizes go in front, which moves the middle entry that the default settings use:
    // index 4 of eight is {1080, 1920}, index 3 of six is {1920, 1080}. Both have the same number
    // of pixels, so the default bit rate stays the same.
    if (!isOneOf(format, {"SWF", "MPG"})) sizes = sizeTexts({{320, 480}, {480, 320}}) + sizes;
    return sizes;
}

QStringList QVConvertManager::videoFrameRates(const QString& videoCodec) const
{
    // No video codec means sound only, so there is no frame rate to offer.
    if (videoCodec.isEmpty()) return {};
    if (isOneOf(videoCodec, {"MPEG1VIDEO", "MPEG2VIDEO", "MPEG2"}))
        return {QStringLiteral("24"), QStringLiteral("25"), QStringLiteral("30")};
    return {QStringLiteral("16"), QStringLiteral("20"), QStringLiteral("24"), QStringLiteral("25"),
            QStringLiteral("27"), QStringLiteral("28"), QStringLiteral("30")};
}

QStringList QVConvertManager::videoBitRates(const QString& videoCodec, const QString& format) const
{
    // Kept in rising order: the default settings take the last entry as the highest rate allowed,
    // either 5000 or 35000.
    QStringList rates{QStringLiteral("128"),  QStringLiteral("258"),  QStringLiteral("384"),  QStringLiteral("512"),
                      QStringLiteral("768"),  QStringLiteral("1200"), QStringLiteral("1600"), QStringLiteral("2400"),
                      QStringLiteral("3600"), QStringLiteral("5000")};
    // The format is compared in upper case here, so "swf" matches too; videoSizes() compares it as
    // given.
    const QString upper = format.toUpper();
    if (isOneOf(videoCodec, {"WMV2", "MPEG2"}) || isOneOf(upper, {"SWF", "MPG"})) return rates;
    rates << QStringLiteral("7500") << QStringLiteral("10000") << QStringLiteral("12000") << QStringLiteral("16000")
          << QStringLiteral("20000") << QStringLiteral("28000") << QStringLiteral("35000");
    return rates;
}

QStringList QVConvertManager::audioBitRates() const
{
    return {QStringLiteral("24"),  QStringLiteral("32"),  QStringLiteral("64"),  QStringLiteral("96"),
            QStringLiteral("128"), QStringLiteral("192"), QStringLiteral("224"), QStringLiteral("256")};
}

QStringList QVConvertManager::sampleRates(const QString& audioCodec) const
{
    if (audioCodec.isEmpty()) return {};
    // MP2 is limited to one sample rate here and to "Stereo" in channels(), so the default
    // settings for it have no other choice.
    if (audioCodec == QLatin1String("MP2")) return {QStringLiteral("44100")};
    if (isAmr(audioCodec)) return {QStringLiteral("8000")};
    // FFmpeg's AC-3 encoder takes 32, 44.1 and 48 kHz only.
    if (isOneOf(audioCodec, {"AC3", "AC-3"}))
        return {QStringLiteral("32000"), QStringLiteral("44100"), QStringLiteral("48000")};
    // Contains 44100, which the default settings prefer when a list has it.
    return {QStringLiteral("16000"), QStringLiteral("22050"), QStringLiteral("32000"), QStringLiteral("44100"),
            QStringLiteral("48000")};
}

QStringList QVConvertManager::sampleRateWithAudioCodec(const QString& audioCodec, const QString& format) const
{
    // The format decides before the codec is looked at, in any letter case. These two therefore
    // give 44100 even for an empty codec, where sampleRates() would give an empty list.
    if (isOneOf(format.toUpper(), {"FLV", "SWF"})) return {QStringLiteral("44100")};
    return sampleRates(audioCodec);
}

QStringList QVConvertManager::channels(const QString& audioCodec) const
{
    if (audioCodec.isEmpty()) return {};
    if (isAmr(audioCodec)) return {QStringLiteral("Mono")};
    if (audioCodec == QLatin1String("MP2")) return {QStringLiteral("Stereo")};
    // "Stereo" has to stay last, because the default settings take the last name. For AMR the only
    // entry is "Mono", so that becomes its default.
    return {QStringLiteral("Mono"), QStringLiteral("Stereo")};
}

// --- Rules and estimates

float QVConvertManager::KbpsFromQuality(int quality, const QString& format, const QString& codec) const
{
    // The order settles what a name means: a video format wins over a device or site, and whatever
    // neither knows is rated as sound, including misspelt names.
    if (const auto row = formatKbpsRow(format, codec)) return row->pick(quality);
    if (const auto kbps = QVDeviceTables::kbpsFromQuality(format, quality)) return *kbps;
    return KbpsRow{kAudio, 256}.pick(quality);
}

int QVConvertManager::qualityWithFormatType(const QString& format, float kbps, const QString& codec) const
{
    // A row without bounds answers with the medium level whatever the rate. The lookups run in the
    // same order as in KbpsFromQuality(), so a name is read as the same kind in both directions.
    if (const auto row = formatQualityRow(format, codec)) return row->bounds ? qualityFromBounds(*row->bounds, kbps) : 1;
    if (const auto bounds = QVDeviceTables::qualityBounds(format)) return qualityFromBounds(*bounds, kbps);
    return qualityFromBounds(kAudioBounds, kbps);
}

float QVConvertManager::KbpsFromQuality(int quality, const QString& format) const
{
    // Without a codec, the low rates tied to particular codecs cannot be chosen: TS, AVI, SWF and
    // MPG get the standard table here, though the overload with a codec may give them the low one.
    // Devices and sites are not looked up either, so their names get the sound rates.
    if (format == QLatin1String("WMV")) return KbpsRow{kLowRate, 2400}.pick(quality);
    if (format == QLatin1String("MPEG-2")) return KbpsRow{kMpeg2, 3600}.pick(quality);
    if (isOneOf(format, {"FLV", "TS", "VOB", "MTS", "Apple ProRes", "M4V", "MKV", "AVI", "F4V", "SWF", "MOV", "MPG",
                         "MP4", "3GP", "MPEG-2 H263"}))
        return KbpsRow{kStandard, 3600}.pick(quality);
    return KbpsRow{kAudio, 256}.pick(quality);
}

qint64 QVConvertManager::videoBitRateWithExportSize(QSizeF size, float fps, int quailty) const
{
    const double pixels = size.width() * size.height();
    // Works out a full rate, then scales it by quality and by 0.75, dropping the fraction at each
    // step. For 1280 x 720 at 24 fps the full rate is 6635.52, cut to 6635. Quality 1 makes it
    // 2654 and then 1990; quality 0 makes it 1327 and then 995. Any other quality keeps the full
    // rate and gives 4976. Joining the steps could shift a result by one.
    double r = static_cast<double>(truncated(static_cast<double>(fps) * pixels * 24.0 / 1000.0 / 80.0));
    if (quailty == 1)
        r = static_cast<double>(truncated(r * 0.4));
    else if (quailty == 0)
        r = static_cast<double>(truncated(r * 0.2));
    return truncated(r * 0.75);
}

double QVConvertManager::caculateExportingFileSizeWithVideoBiteRate(double videoKbps, double audioKbps,
                                                                    double duration) const
{
    // Kilobits become megabits through the 1000 and megabytes through the 0.125, both decimal. For
    // example, 60 seconds at 4478 + 128 kbit/s is 276.36 megabits, or 34.545 megabytes.
    return duration * (videoKbps + audioKbps) / 1000.0 * 0.125;
}

float QVConvertManager::recommendBitRateWithTotalSize(float totalMegabytes, float duration, float audioKbps) const
{
    // The reverse of the size estimate: 34.545 megabytes over 60 seconds is 4606 kbit/s, and
    // taking off 128 for sound leaves 4478 for the picture. The duration must be above zero, and a
    // total smaller than the sound alone needs gives a negative rate.
    return totalMegabytes * 8.0f / duration * 1000.0f - audioKbps;
}

QVariantMap QVConvertManager::defalutConfigurationInfoWithFormat(const QString& format) const
{
    QVariantMap info;
    // Fills the sound entries for a codec or a sound format name. The bit rate does not depend on
    // the codec, while the sample rate and channels come from what the codec offers.
    auto addAudio = [&](const QString& codec) {
        info.insert(QLatin1String(kCatalogueEncodeInfoAudioCodec), codec);
        info.insert(QLatin1String(kCatalogueEncodeInfoAudioBitRate), QStringLiteral("128"));
        const QStringList rates = sampleRates(codec);
        // 44100 is preferred. A codec without it gets the last rate in its list, which for AMR is
        // 8000.
        if (rates.contains(QLatin1String("44100")))
            info.insert(QLatin1String(kCatalogueEncodeInfoSample), QStringLiteral("44100"));
        else if (!rates.isEmpty())
            info.insert(QLatin1String(kCatalogueEncodeInfoSample), rates.last());
        const QStringList names = channels(codec);
        if (!names.isEmpty()) info.insert(QLatin1String(kCatalogueEncodeInfoChannels), names.last());
    };

    // Asking for the codecs doubles as the check for a video format; only when there are none is
    // the name tried as a sound format. A name that is neither leaves the dictionary empty.
    const QStringList videoCodecs = videoCodecWithFormat(format);
    if (!videoCodecs.isEmpty()) {
        const QString c = videoCodecs.first();
        info.insert(QLatin1String(kCatalogueEncodeInfoVideoCodec), c);
        const QStringList sizes = videoSizes(c, format);
        if (!canSupportCustomSize(c)) info.insert(QLatin1String(kCatalogueEncodeInfoVideoSize), sizes);
        if (!sizes.isEmpty()) {
            // The middle size stands in for a typical picture, since the real one is not known
            // here. For MP4 it is {1080, 1920} at 24 fps and medium quality: 14929, then 5971,
            // then 4478 kbit/s. For 3GP it is {176, 144}, which gives 54.
            const QSizeF middle = QVStringExtensions::sizeValue(sizes.at(sizes.size() / 2));
            const qint64 ceiling = videoBitRates(c, format).last().toLongLong();
            const qint64 fitted = videoBitRateWithExportSize(middle, 24, 1);
            // The smaller of the two is stored, so the default never exceeds the rates offered for
            // this codec and format. It is the computed value itself and need not be one of the
            // listed rates: 4478 is not in the list.
            info.insert(QLatin1String(kCatalogueEncodeInfoVideoBitRate), QString::number(std::min(ceiling, fitted)));
        }
        // Reached with a list only for the MPEG-1 and MPEG-2 names that MPG uses; for other codecs
        // the key stays absent, so a reader must allow for that.
        if (!canSupportCustomFrameRate(c)) info.insert(QLatin1String(kCatalogueEncodeInfoFrameRate), videoFrameRates(c));
        const QStringList audioCodecs = audioCodecWithFormat(format);
        if (!audioCodecs.isEmpty()) addAudio(audioCodecs.first());
        info.insert(QLatin1String(kCatalogueEncodeInfoFileExtension), videoExtension(format));
    } else if (audioFormat().contains(format)) {
        // A sound format's own name serves as its codec name, which is why sampleRates() and
        // channels() also accept names such as "AMR" and "MP2". No video keys are written in this
        // case.
        addAudio(format);
        info.insert(QLatin1String(kCatalogueEncodeInfoFileExtension), audioExtension(format));
    }
    return info;
}

// --- Device and site tables

QStringList QVConvertManager::supportDevicesWithClassName(const QString& className) const
{
    // This and the lookups below ask QVDeviceTables directly and do not read the dictionaries held
    // by this object, so both shared managers give the same answers.
    return QVDeviceTables::supportDevicesWithClassName(className);
}
QString QVConvertManager::classNameForDevcieName(const QString& name) const
{
    return QVDeviceTables::classNameForDevcieName(name);
}
QStringList QVConvertManager::videoCodeCWithDeviceName(const QString& name) const
{
    return QVDeviceTables::videoCodeCWithDeviceName(name);
}
QStringList QVConvertManager::videoSizeWithDevcieName(const QString& name) const
{
    return QVDeviceTables::videoSizeWithDevcieName(name);
}
QStringList QVConvertManager::videoFPSWithDevcieName(const QString& name) const
{
    return QVDeviceTables::videoFPSWithDevcieName(name);
}
QStringList QVConvertManager::videoKbpsWithDevcieName(const QString& name) const
{
    // A device's bit rates are looked up by its name alone; the format and codec limits of
    // videoBitRates() are not applied to them here.
    return QVDeviceTables::videoKbpsWithDevcieName(name);
}
QStringList QVConvertManager::audioCodeCWithDevcieName(const QString& name) const
{
    return QVDeviceTables::audioCodeCWithDevcieName(name);
}
QStringList QVConvertManager::audioChannelWithDevcieName(const QString& name) const
{
    return QVDeviceTables::audioChannelWithDevcieName(name);
}
QStringList QVConvertManager::audioSampleRateWithDevcieName(const QString& name) const
{
    return QVDeviceTables::audioSampleRateWithDevcieName(name);
}
QStringList QVConvertManager::audioKbpsWithDevcieName(const QString& name) const
{
    return QVDeviceTables::audioKbpsWithDevcieName(name);
}
QStringList QVConvertManager::propertionFromName(const QString& name) const
{
    return QVDeviceTables::propertionFromName(name);
}
