/*
 * Answers an export screen's questions from fixed tables: which sizes go with a codec, a device or
 * a sharing platform, and which aspect ratios a platform offers. Sizes come back as pixel texts
 * such as "{640, 480}" or as names such as "720P", so callers of the codec and device lookups must
 * accept both forms. The device and share lookups draw on one platform table, while aspect ratios
 * keep their own. An unknown device or platform name gets a default list, not an error.
 */
#include "model/EditorExport.h"

#include <initializer_list>
#include <optional>
#include <utility>

namespace {

using Size = std::pair<int, int>;

QStringList pixelSizes(std::initializer_list<Size> sizes)
{
    QStringList list;
    for (const auto& [w, h] : sizes) list.append(QStringLiteral("{%1, %2}").arg(w).arg(h));
    return list;
}

QStringList names(std::initializer_list<const char*> list)
{
    QStringList out;
    // Decoded as Latin-1, so names in these tables must stay plain ASCII; UTF-8 text beyond it
    // would come out garbled.
    for (const char* n : list) out.append(QString::fromLatin1(n));
    return out;
}

const QStringList& allSizeNames()
{
    // Built once, on the first call, which C++ makes safe when several threads arrive together.
    static const QStringList list = names({"320P", "480P", "720P", "1080P", "4K"});
    return list;
}

// The sharing platforms' size names; none for a name that is not a platform.
std::optional<QStringList> platformSizes(const QString& name)
{
    if (name == QLatin1String("Vimeo") || name == QLatin1String("Youtube")) return names({"480P", "720P", "1080P", "4K"});
    if (name == QLatin1String("Bilibili")) return names({"480P", "720P", "1080P"});
    if (name == QLatin1String("Instagram") || name == QLatin1String("Tiktok")) return allSizeNames();
    if (name == QLatin1String("Facebook")) return names({"320P", "480P", "720P", "1080P"});
    if (name == QLatin1String("Twitter")) return names({"720P"});
    // No value, rather than an empty list, tells the two callers to use their own default.
    return std::nullopt;
}

} // namespace

QString EditorExport::stringFromSizeType(qint64 sizeType)
{
    switch (sizeType) {
    case 0: return QStringLiteral("Custom");
    case 1: return QStringLiteral("320P");
    case 2: return QStringLiteral("480P");
    case 4: return QStringLiteral("720P");
    case 5: return QStringLiteral("1080P");
    case 10: return QStringLiteral("4K");
    // Codes in the gaps, 3 and 6 to 9, end here as well.
    default: return QString(QLatin1String(""));
    }
}

QStringList EditorExport::videoQualitySizesWithCodec(const QString& codec, const QString& format)
{
    // The codec is tested before the format, so H263 with "SWF" still gets the five pixel sizes
    // and not the names below.
    if (codec == QLatin1String("H263")) {
        if (format == QLatin1String("3GP")) return pixelSizes({{128, 96}, {176, 144}});
        return pixelSizes({{128, 96}, {176, 144}, {352, 288}, {704, 576}, {1408, 1152}});
    }
    if (format == QLatin1String("SWF") || format == QLatin1String("MPG")) return names({"720P", "1080P", "4K"});
    return allSizeNames();
}

QStringList EditorExport::videoQualitySizeWithDevcieName(const QString& name)
{
    struct Device {
        const char* name;
        // Refers to an array it does not own; the arrays behind the static table's entries live as
        // long as the table.
        std::initializer_list<Size> sizes;
    };
    // Four names hold two blanks; "Apple TV" lists 970 x 540.
    static const Device kDevices[] = {
        {"iPhone", {{320, 240}, {480, 360}, {640, 480}, {720, 480}, {720, 576}, {1280, 720}, {1440, 1080},
                    {1920, 1080}, {3840, 2160}}},
        {"iPad", {{320, 240}, {640, 480}, {720, 480}, {720, 576}, {1280, 720}, {1440, 1080}, {1920, 1080},
                  {3840, 2160}, {4096, 2160}}},
        {"iPod", {{320, 240}, {640, 480}}},
        {"Android  Generic", {{320, 240}, {480, 360}, {640, 480}, {1280, 720}, {1920, 1080}, {3840, 2160}}},
        {"Samsung  Galaxy S", {{320, 240}, {480, 360}, {640, 480}, {720, 480}, {720, 576}, {1280, 720},
                               {1440, 1080}, {1920, 1080}, {3840, 2160}}},
        {"Apple TV 4K", {{320, 240}, {480, 360}, {640, 480}, {720, 480}, {720, 576}, {1280, 720}, {1440, 1080},
                         {1920, 1080}, {3840, 2160}, {4096, 2160}}},
        {"Apple TV", {{640, 480}, {720, 480}, {970, 540}, {1280, 720}, {1920, 1080}}},
        {"LG  1080p", {{320, 240}, {640, 480}, {720, 576}, {1280, 720}, {1440, 1080}, {1920, 1080}}},
        {"LG  4K", {{320, 240}, {640, 480}, {720, 576}, {1280, 720}, {1440, 1080}, {1920, 1080}, {3840, 2160}}},
        {"PSP", {{320, 240}, {352, 240}, {480, 272}, {720, 480}, {1280, 720}}},
        {"Xbox One", {{320, 240}, {640, 480}, {720, 576}, {1280, 720}, {1440, 1080}, {1920, 1080}, {3840, 2160}}},
        {"Playstation", {{720, 480}, {1280, 720}, {1920, 1080}}},
    };
    // Whole names are compared, so the order of entries does not matter: "Apple TV 4K" never stops
    // at "Apple TV". "LG 4K" with a single blank matches nothing and ends at "720P".
    for (const Device& d : kDevices)
        if (name == QLatin1String(d.name)) return pixelSizes(d.sizes);
    if (const auto sizes = platformSizes(name)) return *sizes;
    return names({"720P"});
}

QStringList EditorExport::videoQualitySizeWithSharePlatName(const QString& platName, const QString& scaleSize)
{
    // Only this pair drops "480P"; "Youtube" with "4:3" goes on to the platform table and keeps
    // it.
    if (platName == QLatin1String("Youtube") && scaleSize == QLatin1String("16:9"))
        return names({"720P", "1080P", "4K"});
    if (const auto sizes = platformSizes(platName)) return *sizes;
    // Devices are not looked up here, so "iPhone" gives "720P" alone.
    return names({"720P"});
}

// Separate from the platform size table: a platform added only there would get the default ratios
// at the end.
QStringList EditorExport::propertionFromName(const QString& name)
{
    if (name == QLatin1String("Vimeo")) return names({"1:1"});
    if (name == QLatin1String("Youtube") || name == QLatin1String("Bilibili")) return names({"4:3", "16:9"});
    if (name == QLatin1String("Instagram")) return names({"9:16", "16:9"});
    if (name == QLatin1String("Facebook")) return names({"4:3", "16:9", "9:16", "1:1", "21:9"});
    if (name == QLatin1String("Twitter")) return names({"9:16", "16:9", "1:1"});
    if (name == QLatin1String("Tiktok")) return names({"9:16"});
    return names({"4:3", "16:9"});
}
