/*
 * Supplies fixed lists of lower-case video and image extensions, and derives a format label from a
 * file's extension and codec name. The lists are built on first use and then shared by reference.
 */
#include "decode/detail/CatalogueQueries.h"

#include <QFileInfo>

namespace decode_detail {

const QStringList& supportVideoExtensions()
{
    static const QStringList list = {
        QStringLiteral("mp4"), QStringLiteral("mov"),  QStringLiteral("m4v"),  QStringLiteral("mkv"),
        QStringLiteral("wmv"), QStringLiteral("avi"),  QStringLiteral("flv"),  QStringLiteral("f4v"),
        QStringLiteral("ts"),  QStringLiteral("mpeg"), QStringLiteral("avi"),  QStringLiteral("mov"),
        QStringLiteral("3gp"), QStringLiteral("vob"),  QStringLiteral("swf"),  QStringLiteral("mpg"),
        QStringLiteral("mts"), QStringLiteral("rm"),   QStringLiteral("rmvb"), QStringLiteral("webm"),
        QStringLiteral("asf"), QStringLiteral("dat"),
    };
    return list;
}

const QStringList& imageFormat()
{
    static const QStringList list = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                     QStringLiteral("gif")};
    return list;
}

// The upper-cased text after the last dot is the default answer, empty when there is none; codec
// names are matched case-sensitively and only override it in a few cases.
QString fetchVideoFormatWithPath(const QString& path, const QString& videoCodec)
{
    const QString e = QFileInfo(path).suffix().toUpper();
    if (videoCodec.isEmpty()) return e;
    if (videoCodec == QLatin1String("H264") || videoCodec == QLatin1String("MPEG-4")) return e;
    const QString prores = QStringLiteral("Apple ProRes");
    // Needs text beyond the family name: "Apple ProRes 422" in a .mov gives "Apple ProRes", while
    // the bare name gives "MOV".
    if (videoCodec.size() > prores.size() && videoCodec.contains(prores)) return prores;
    // Only the .mpeg suffix is refined by codec; a .mpg file with MPEG2 stays "MPG".
    if (e == QLatin1String("MPEG")) {
        if (videoCodec == QLatin1String("MPEG1")) return QStringLiteral("MPG");
        if (videoCodec == QLatin1String("MPEG2")) return QStringLiteral("MPEG-2");
        return e;
    }
    if (e == QLatin1String("AVI") && videoCodec == QLatin1String("H263")) return QStringLiteral("MPEG-2");
    return e;
}

} // namespace decode_detail
