/*
 * Builds the extension lists from fixed arrays and picks the format name shown for an input video.
 * Each list call returns a fresh QStringList, so a caller may change its own. The name is the
 * upper-case extension unless the probed codec calls for another one; codec names are compared
 * with exact case.
 */
#include "model/QVFileExtensions.h"

#include <QFileInfo>

namespace {

// The extensions of the catalogue's 17 video formats, in its order (two formats write AVI and two MOV).
constexpr const char* kVideoFormatExtensions[] = {"mp4", "mov", "m4v", "mkv", "wmv", "avi", "flv", "f4v", "ts",
                                                  "mpeg", "avi", "mov", "3gp", "vob", "swf", "mpg", "mts"};
// Inputs that no output format writes.
constexpr const char* kVideoInputExtensions[] = {"rm", "rmvb", "webm", "asf", "dat"};
// The extensions of the catalogue's 13 audio formats, in its order.
constexpr const char* kAudioFormatExtensions[] = {"mp3", "wma", "flac", "aac", "m4a", "ogg", "mp2",
                                                  "wav", "amr", "au", "m4b", "aiff", "wv"};

bool isCodecOneOf(const QString& name, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (name == QLatin1String(n)) return true;
    return false;
}

} // namespace

QStringList QVFileExtensions::videoFileExtensions()
{
    QStringList list;
    for (const char* ext : kVideoFormatExtensions) list.append(QString::fromLatin1(ext));
    for (const char* ext : kVideoInputExtensions) list.append(QString::fromLatin1(ext));
    return list;
}

QStringList QVFileExtensions::audioFileExtensions()
{
    QStringList list;
    for (const char* ext : kAudioFormatExtensions) list.append(QString::fromLatin1(ext));
    return list;
}

QStringList QVFileExtensions::imageFileExtensions()
{
    return {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif")};
}

QString QVFileExtensions::fetchVideoFormatWithPath(const QString& path, const QString& videoCodec)
{
    // Only the part after the last dot counts, so "a.b.mov" gives "MOV"; a path without a dot
    // gives an empty name unless the ProRes rule applies.
    const QString ext = QFileInfo(path).suffix().toUpper();
    const QString& c = videoCodec;
    if (isCodecOneOf(c, {"H264", "MPEG-4"})) return ext;
    const QLatin1String proRes("Apple ProRes");
    // The codec must be longer than the bare name: "Apple ProRes 422" gives "Apple ProRes", while
    // exactly "Apple ProRes" goes on to the extension rules.
    if (c.size() > proRes.size() && c.contains(proRes)) return QStringLiteral("Apple ProRes");
    // The codec splits this extension: "a.mpeg" with MPEG1 gives "MPG", with MPEG2 "MPEG-2",
    // otherwise "MPEG".
    if (ext == QLatin1String("MPEG")) {
        if (c == QLatin1String("MPEG1")) return QStringLiteral("MPG");
        if (c == QLatin1String("MPEG2")) return QStringLiteral("MPEG-2");
        return ext;
    }
    if (ext == QLatin1String("AVI") && c == QLatin1String("H263")) return QStringLiteral("MPEG-2");
    return ext;
}
