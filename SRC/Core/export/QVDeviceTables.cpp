/*
 * Answers, from fixed tables, which output settings suit a named playback device or video site:
 * codecs, picture sizes, frame rates, bit rates, sound formats and aspect ratios. The per-name
 * lookups run an ordered chain of exact comparisons in which the first match returns, so a name
 * without a row falls through to the last return: a general list, or no value in the two quality
 * rules. Helpers in the unnamed namespace hold lists that several rows share, and an edit there
 * reaches each row that calls them. No lookup keeps state, so the calls need no order.
 */
#include "export/QVDeviceTables.h"

#include "export/CatalogueDetail.h"

using catalogue_detail::isOneOf;
using catalogue_detail::KbpsRow;
using catalogue_detail::numberRange;
using catalogue_detail::sizeTexts;

namespace {

// Position is the contract here: index 0 holds the video codecs, 1 the audio codecs, 2 the
// extension. Each string list is wrapped as a single variant, so three video codecs and one audio
// codec still give a list of three elements, not five.
QVariantList formatEntry(const QStringList& videoCodecs, const QStringList& audioCodecs, const QString& extension)
{
    return {videoCodecs, audioCodecs, extension};
}

// This list is built during static initialisation. Both dictionary functions read it, so they must
// not be called from the static initialisers of another source file, whose order relative to this
// one is not fixed.
const QStringList kAllMp4Codecs{QStringLiteral("H264"), QStringLiteral("H265"), QStringLiteral("MPEG-4")};

// The size lists shared by several rows of the per-device tables.
QStringList iPhoneSizes()
{
    return sizeTexts({{320, 240}, {480, 360}, {640, 480}, {720, 480}, {720, 576}, {1280, 720}, {1440, 1080},
                      {1920, 1080}, {3840, 2160}});
}
// Same rows as iPhoneSizes() without 480x360. Apple TV takes this list too.
QStringList iPadSizes()
{
    return sizeTexts({{320, 240}, {640, 480}, {720, 480}, {720, 576}, {1280, 720}, {1440, 1080}, {1920, 1080},
                      {3840, 2160}});
}
// Same rows as iPadSizes() but ending at 1920x1080, for players without 4K output.
QStringList tv1080Sizes()
{
    return sizeTexts({{320, 240}, {640, 480}, {720, 480}, {720, 576}, {1280, 720}, {1440, 1080}, {1920, 1080}});
}
// Serves Instagram as well as Youtube, so a size added for one site is offered for the other.
QStringList youtubeSizes()
{
    return sizeTexts({{640, 480}, {1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}});
}

QStringList iPhoneVideoKbps()
{
    return {QStringLiteral("2000"), QStringLiteral("4000"), QStringLiteral("6000"), QStringLiteral("8000"),
            QStringLiteral("10000"), QStringLiteral("20000")};
}
// The iPhone list with two lower steps, 1200 and 1500, in front.
QStringList iPadVideoKbps()
{
    return {QStringLiteral("1200"), QStringLiteral("1500"), QStringLiteral("2000"), QStringLiteral("4000"),
            QStringLiteral("6000"), QStringLiteral("8000"), QStringLiteral("10000"), QStringLiteral("20000")};
}
// Shared by six site names in videoKbpsWithDevcieName. Twitter has its own row there, because its
// list starts at 5000 rather than 2000.
QStringList vimeoVideoKbps()
{
    return {QStringLiteral("2000"), QStringLiteral("5000"), QStringLiteral("10000"), QStringLiteral("20000"),
            QStringLiteral("30000"), QStringLiteral("35000")};
}

QStringList iPhoneAudioKbps()
{
    return {QStringLiteral("96"), QStringLiteral("128"), QStringLiteral("160"), QStringLiteral("192"),
            QStringLiteral("256"), QStringLiteral("320")};
}
// Returns a fresh list on each call, which is what lets audioKbpsWithDevcieName append a fifth
// rate for some names without changing the others.
QStringList fourAudioKbps()
{
    return {QStringLiteral("96"), QStringLiteral("128"), QStringLiteral("160"), QStringLiteral("192")};
}

} // namespace

QVariantMap QVDeviceTables::sharedWebsiteDict()
{
    QVariantMap dict;
    // The map sorts by key, so a caller that iterates sees Bilibili first and Youtube last,
    // whatever the order written here.
    for (const char* site : {"Youtube", "Vimeo", "Twitter", "Skype", "Instagram", "FaceBook", "Bilibili", "WeChat"})
        dict.insert(QString::fromLatin1(site), formatEntry(kAllMp4Codecs, {QStringLiteral("AAC")}, QStringLiteral("mp4")));
    return dict;
}

QVariantMap QVDeviceTables::deviceDict()
{
    const QStringList aac{QStringLiteral("AAC")};
    const QString mp4 = QStringLiteral("mp4");
    // Vimeo and Youtube offer just H264 here, while sharedWebsiteDict() lists three video codecs
    // for the same two names. The dictionaries are therefore not interchangeable.
    return {
        {QStringLiteral("iPhone"), formatEntry(kAllMp4Codecs, aac, mp4)},
        {QStringLiteral("Bilibili"), formatEntry(kAllMp4Codecs, aac, mp4)},
        {QStringLiteral("Vimeo"), formatEntry({QStringLiteral("H264")}, aac, mp4)},
        {QStringLiteral("Youtube"), formatEntry({QStringLiteral("H264")}, aac, mp4)},
    };
}

// These strings are lookup keys as well as labels. Changing one, even by collapsing its two
// blanks, detaches the device from its rows in the other tables and silently gives it the fallback
// lists.
QStringList QVDeviceTables::mobileDevices()
{
    return {QStringLiteral("iPhone"), QStringLiteral("iPad"), QStringLiteral("iPod"),
            QStringLiteral("Android  Generic"), QStringLiteral("Samsung  Galaxy S")};
}

QStringList QVDeviceTables::desktopDevices()
{
    return {QStringLiteral("Apple TV 4K"), QStringLiteral("Apple TV"), QStringLiteral("LG  1080P"),
            QStringLiteral("LG  4K")};
}

QStringList QVDeviceTables::otherDevcies()
{
    return {QStringLiteral("PSP"), QStringLiteral("Xbox One"), QStringLiteral("Playstation")};
}

QStringList QVDeviceTables::deviceClassArray()
{
    return {QStringLiteral("Mobole"), QStringLiteral("TV"), QStringLiteral("Other")};
}

// The match is case-sensitive: "TV" gives the four TV names, "tv" gives an empty list. An unknown
// class is not reported in any other way.
QStringList QVDeviceTables::supportDevicesWithClassName(const QString& className)
{
    if (className == QLatin1String("Mobile")) return mobileDevices();
    if (className == QLatin1String("TV")) return desktopDevices();
    if (className == QLatin1String("Other")) return otherDevcies();
    return {};
}

// Searches the three device lists in turn, so a device added to one of them is classified without
// an edit here. Sites such as "Vimeo" stand in none of the lists and reach the last return.
QString QVDeviceTables::classNameForDevcieName(const QString& name)
{
    if (mobileDevices().contains(name)) return QStringLiteral("Mobile");
    if (desktopDevices().contains(name)) return QStringLiteral("TV");
    if (otherDevcies().contains(name)) return QStringLiteral("Other");
    return QStringLiteral("");
}

// Vimeo is the one name with a choice of codecs. Any other name, known or not, gets H264.
QStringList QVDeviceTables::videoCodeCWithDeviceName(const QString& name)
{
    if (name == QLatin1String("Vimeo"))
        return {QStringLiteral("H264"), QStringLiteral("Apple ProRes 422 HQ"), QStringLiteral("H265")};
    return {QStringLiteral("H264")};
}

// Each name has at most one matching row, so the order of the tests does not affect the answer;
// keep it so when adding a name, since a second row for it would never be reached.
QStringList QVDeviceTables::videoSizeWithDevcieName(const QString& name)
{
    if (isOneOf(name, {"iPhone", "Samsung  Galaxy S"})) return iPhoneSizes();
    if (isOneOf(name, {"iPad", "Apple TV"})) return iPadSizes();
    if (name == QLatin1String("iPod")) return sizeTexts({{320, 240}, {640, 480}});
    if (name == QLatin1String("Android  Generic"))
        return sizeTexts({{320, 240}, {480, 360}, {640, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}});
    if (name == QLatin1String("Apple TV 4k"))
        return sizeTexts({{640, 480}, {720, 480}, {970, 540}, {1280, 720}, {1440, 1080}, {1920, 1080}, {3840, 2160}});
    if (isOneOf(name, {"LG  1080p", "Xbox One"})) return tv1080Sizes();
    if (name == QLatin1String("LG  4k"))
        return sizeTexts({{320, 240}, {640, 480}, {720, 480}, {970, 540}, {1280, 720}, {1440, 1080}, {1920, 1080},
                          {3840, 2160}});
    if (name == QLatin1String("PSP"))
        return sizeTexts({{320, 240}, {352, 240}, {480, 272}, {720, 480}, {1280, 720}});
    if (name == QLatin1String("Playstation")) return sizeTexts({{720, 480}, {1280, 720}, {1920, 1080}});
    // Offers 640 wide in both shapes, 4:3 as 640x480 and 16:9 as 640x360.
    if (name == QLatin1String("Vimeo"))
        return sizeTexts({{640, 480}, {640, 360}, {1280, 720}, {1920, 1080}, {2560, 1440}, {3840, 2160}});
    if (isOneOf(name, {"Youtube", "Instagram"})) return youtubeSizes();
    if (name == QLatin1String("Bilibili")) return sizeTexts({{640, 480}, {1280, 720}, {1920, 1080}});
    if (name == QLatin1String("Facebook")) return sizeTexts({{640, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}});
    if (name == QLatin1String("Twitter")) return sizeTexts({{720, 1280}, {1280, 720}, {1280, 720}});
    // Width comes first in a pair, so 1080, 1920 is the portrait size.
    if (name == QLatin1String("Tiktok")) return sizeTexts({{1080, 1920}, {1280, 720}});
    // An unknown name still gets one usable size, so callers need not handle an empty list.
    return sizeTexts({{1280, 720}});
}

// Rates are text, which keeps fractional ones such as 23.98 and 59.94 exactly as they are to be
// shown. A name without a row gets 24 alone.
QStringList QVDeviceTables::videoFPSWithDevcieName(const QString& name)
{
    if (isOneOf(name, {"iPad", "Apple TV 4k"}))
        return {QStringLiteral("24"), QStringLiteral("25"), QStringLiteral("30"), QStringLiteral("50"),
                QStringLiteral("60")};
    if (isOneOf(name, {"iPod", "Apple TV", "PSP"})) return {QStringLiteral("24"), QStringLiteral("30")};
    if (name == QLatin1String("Playstation")) return {QStringLiteral("24")};
    if (name == QLatin1String("Vimeo"))
        return {QStringLiteral("23.98"), QStringLiteral("24"), QStringLiteral("25"), QStringLiteral("29.97"),
                QStringLiteral("30"), QStringLiteral("50"), QStringLiteral("59.94"), QStringLiteral("60")};
    if (name == QLatin1String("Youtube")) return {QStringLiteral("24"), QStringLiteral("25"), QStringLiteral("30")};
    if (name == QLatin1String("Instagram")) return {QStringLiteral("30")};
    if (isOneOf(name, {"iPhone", "Android  Generic", "Samsung  Galaxy S", "LG  1080p", "LG  4k", "Xbox One",
                       "Bilibili", "Facebook", "Twitter", "Tiktok"}))
        return numberRange(20, 30);
    return {QStringLiteral("24")};
}

QStringList QVDeviceTables::videoKbpsWithDevcieName(const QString& name)
{
    if (isOneOf(name, {"iPhone", "LG  1080p", "LG  4k", "Xbox One"})) return iPhoneVideoKbps();
    if (isOneOf(name, {"iPad", "Apple TV 4k"})) return iPadVideoKbps();
    if (name == QLatin1String("iPod"))
        return {QStringLiteral("512"), QStringLiteral("900"), QStringLiteral("1500"), QStringLiteral("3000"),
                QStringLiteral("4000")};
    if (name == QLatin1String("Android  Generic"))
        return {QStringLiteral("2000"), QStringLiteral("4000"), QStringLiteral("8000")};
    if (name == QLatin1String("Samsung  Galaxy S"))
        return {QStringLiteral("2000"), QStringLiteral("4000"), QStringLiteral("6000"), QStringLiteral("8000"),
                QStringLiteral("10000"), QStringLiteral("200000")};
    if (name == QLatin1String("Apple TV"))
        return {QStringLiteral("900"), QStringLiteral("1200"), QStringLiteral("1500"), QStringLiteral("2000"),
                QStringLiteral("4000"), QStringLiteral("6000"), QStringLiteral("8000"), QStringLiteral("10000")};
    if (name == QLatin1String("PSP")) return {QStringLiteral("900"), QStringLiteral("1500"), QStringLiteral("4000")};
    if (isOneOf(name, {"Vimeo", "Youtube", "Bilibili", "Instagram", "Facebook", "Tiktok"})) return vimeoVideoKbps();
    if (name == QLatin1String("Twitter"))
        return {QStringLiteral("5000"), QStringLiteral("10000"), QStringLiteral("20000"), QStringLiteral("30000"),
                QStringLiteral("35000")};
    // The general list for names without a row, Playstation among them.
    return {QStringLiteral("2000"), QStringLiteral("4000"), QStringLiteral("6000")};
}

// The parameter is unnamed because the answer does not depend on it.
QStringList QVDeviceTables::audioCodeCWithDevcieName(const QString&)
{
    return {QStringLiteral("AAC")};
}

QStringList QVDeviceTables::audioChannelWithDevcieName(const QString& name)
{
    if (name == QLatin1String("PSP")) return {QStringLiteral("Stereo")};
    return {QStringLiteral("Stereo"), QStringLiteral("Mono")};
}

// Sites get one fixed rate, 48000 for Vimeo and 44100 for the six others named here. Devices have
// no row and take the four-rate list at the end.
QStringList QVDeviceTables::audioSampleRateWithDevcieName(const QString& name)
{
    if (name == QLatin1String("Vimeo")) return {QStringLiteral("48000")};
    if (isOneOf(name, {"Youtube", "Bilibili", "Instagram", "Facebook", "Twitter", "Tiktok"}))
        return {QStringLiteral("44100")};
    return {QStringLiteral("22050"), QStringLiteral("32000"), QStringLiteral("44100"), QStringLiteral("48000")};
}

QStringList QVDeviceTables::audioKbpsWithDevcieName(const QString& name)
{
    if (isOneOf(name, {"iPhone", "iPad", "Samsung  Galaxy S", "Apple TV 4k", "Apple TV", "LG  1080p", "LG  4k",
                       "Xbox One", "Bilibili", "Twitter", "Tiktok"}))
        return iPhoneAudioKbps();
    if (name == QLatin1String("iPod"))
        return {QStringLiteral("64"), QStringLiteral("80"), QStringLiteral("96"), QStringLiteral("128"),
                QStringLiteral("160"), QStringLiteral("192")};
    if (isOneOf(name, {"Android  Generic", "PSP", "Playstation"})) return fourAudioKbps();
    if (name == QLatin1String("Vimeo")) return {QStringLiteral("320")};
    if (name == QLatin1String("Youtube"))
        return {QStringLiteral("128"), QStringLiteral("160"), QStringLiteral("256")};
    // The append works on the temporary list and the return copies the result out before that
    // temporary dies. The answer is 96, 128, 160, 192, 256.
    if (name == QLatin1String("Instagram")) return fourAudioKbps() << QStringLiteral("256");
    if (name == QLatin1String("Facebook"))
        return {QStringLiteral("128"), QStringLiteral("160"), QStringLiteral("192"), QStringLiteral("256"),
                QStringLiteral("320")};
    // Names without a row get the same five rates as Instagram.
    return fourAudioKbps() << QStringLiteral("256");
}

// For the two sites named here the portrait shape comes first. Every other name, device or site,
// gets the two landscape shapes.
QStringList QVDeviceTables::propertionFromName(const QString& name)
{
    if (isOneOf(name, {"Instagram", "Tiktok"})) return {QStringLiteral("9:16"), QStringLiteral("16:9")};
    return {QStringLiteral("4:3"), QStringLiteral("16:9")};
}

// Picks the row by name, then the rate by quality. A row is four rates for quality 0 to 3 followed
// by its fallback: for "iPod", quality 2 gives 3000 and an out-of-range quality such as 7 gives
// 900.
std::optional<float> QVDeviceTables::kbpsFromQuality(const QString& name, int quality)
{
    std::optional<KbpsRow> row;
    // This rule spells two TV names with a single blank.
    if (isOneOf(name, {"iPhone", "Samsung  Galaxy S", "LG 1080P", "LG 4K"}))
        row = KbpsRow{{2000, 6000, 10000, 20000}, 6000};
    else if (isOneOf(name, {"iPad", "Apple TV 4k"}))
        row = KbpsRow{{1500, 4000, 8000, 20000}, 4000};
    else if (name == QLatin1String("iPod"))
        row = KbpsRow{{512, 900, 3000, 4000}, 900};
    else if (name == QLatin1String("Android  Generic"))
        row = KbpsRow{{2000, 2000, 4000, 8000}, 2000};
    else if (name == QLatin1String("Apple TV"))
        row = KbpsRow{{1200, 2000, 6000, 10000}, 2000};
    else if (name == QLatin1String("PSP"))
        row = KbpsRow{{900, 900, 1500, 4000}, 4000};
    else if (isOneOf(name, {"Youtube", "Vimeo", "BiliBili"}))
        row = KbpsRow{{2000, 10000, 30000, 35000}, 10000};
    // An unknown name and an unknown quality end differently: the first gives no value, the second
    // the row's fallback rate, so a caller can tell that no device row applied.
    if (!row) return std::nullopt;
    return row->pick(quality);
}

// Supplies limits, not rates to use. For "iPhone", 5000 kbit/s lies above 4000 and within 8000, so
// it is quality 2. These rows are kept apart from those of kbpsFromQuality and are not their
// inverse: for "Android  Generic" both quality 0 and 1 give 2000 there, and 2000 is quality 1
// here.
std::optional<QVDeviceTables::Bounds> QVDeviceTables::qualityBounds(const QString& name)
{
    if (name == QLatin1String("iPhone")) return Bounds{2000, 4000, 8000, 20000};
    if (isOneOf(name, {"iPad", "Apple TV 4k", "Apple TV"})) return Bounds{1500, 4000, 8000, 20000};
    if (name == QLatin1String("iPod")) return Bounds{512, 900, 3000, 4000};
    if (name == QLatin1String("Android  Generic")) return Bounds{1000, 2000, 4000, 8000};
    if (isOneOf(name, {"Samsung  Galaxy S", "LG  1080P", "LG  4K"})) return Bounds{2000, 6000, 10000, 20000};
    if (name == QLatin1String("PSP")) return Bounds{100, 900, 1500, 4000};
    if (isOneOf(name, {"Youtube", "Vimeo", "BiliBili"})) return Bounds{2000, 10000, 30000, 35000};
    return std::nullopt;
}
