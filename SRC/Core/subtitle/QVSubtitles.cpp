#include "subtitle/QVSubtitles.h"

#include <QFileInfo>

#include "subtitle/IVSubtitleTextDetail.h"

using namespace subtitle_detail;

namespace {

const QString kBeginTime = QStringLiteral("beginTime");
const QString kEndTime = QStringLiteral("endTime");
const QString kString = QStringLiteral("string");
const QString kSubString = QStringLiteral("subString");
const QString kSpeaker = QStringLiteral("speaker");

// Fields of a V4+ event line before its text.
constexpr int kFieldsBeforeText = 9;

QList<QVariantMap> fromFile(const QString& path, QList<QVariantMap> (*reader)(const QByteArray&))
{
    const auto bytes = readFileBytes(path);
    return bytes ? reader(*bytes) : QList<QVariantMap>();
}

} // namespace

QList<QVariantMap> QVSubtitles::fetchSubtitlesInfoWithFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("lrc")) return lyricInfoForLyricFile(path);
    if (suffix == QLatin1String("srt")) return lyricInfoForSRTFile(path);
    if (suffix == QLatin1String("ass") || suffix == QLatin1String("ssa")) return lyricInfoForASSFile(path);
    return {};
}

QList<QVariantMap> QVSubtitles::lyricInfoForLyricFile(const QString& path)
{
    return fromFile(path, &lyricInfoForLyricData);
}

QList<QVariantMap> QVSubtitles::lyricInfoForSRTFile(const QString& path)
{
    return fromFile(path, &lyricInfoForSRTData);
}

QList<QVariantMap> QVSubtitles::lyricInfoForASSFile(const QString& path)
{
    return fromFile(path, &lyricInfoForASSData);
}

QList<QVariantMap> QVSubtitles::lyricInfoForLyricData(const QByteArray& bytes)
{
    QList<QVariantMap> out;
    const auto text = decodeUtf8(bytes);
    if (!text) return out;
    const QStringList lines = withCRLFLineEnds(*text).split(QStringLiteral("\r\n"));
    if (lines.size() < 2) return out;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QString& line = lines.at(n);
        const qsizetype close = line.indexOf(u']');
        if (close < 0) continue;
        const double time = timeValue(close > 1 ? QStringView(line).mid(1, close - 1) : QStringView());
        if (!out.isEmpty()) out.last().insert(kEndTime, time);
        out.append(QVariantMap{{kBeginTime, time}, {kString, line.mid(close + 1)}, {kSpeaker, QStringLiteral("0")}});
    }
    return out;
}

QList<QVariantMap> QVSubtitles::lyricInfoForSRTData(const QByteArray& bytes)
{
    QList<QVariantMap> out;
    const auto text = decodeDetectingEncoding(bytes);
    if (!text) return out;
    for (const SrtBlock& b : srtBlocks(withCRLFLineEnds(*text))) {
        out.append(QVariantMap{{kBeginTime, b.start},
                               {kEndTime, b.end},
                               {kString, b.text},
                               {kSubString, b.subText},
                               {kSpeaker, QStringLiteral("0")}});
    }
    return out;
}

QList<QVariantMap> QVSubtitles::lyricInfoForASSData(const QByteArray& bytes)
{
    QList<QVariantMap> out;
    const auto text = decodeDetectingEncoding(bytes);
    if (!text) return out;
    for (const QString& line : withCRLFLineEnds(*text).split(QStringLiteral("\r\n")))
        if (auto info = subtitleInfoWithAss(line)) out.append(std::move(*info));
    return out;
}

std::optional<QVariantMap> QVSubtitles::subtitleInfoWithAss(const QString& line)
{
    if (line.count(u',') < kFieldsBeforeText || !line.contains(QLatin1String("Dialogue: "))) return std::nullopt;
    const QString rest = line.mid(10);
    QStringList fields;
    qsizetype pos = 0;
    for (int i = 0; i < kFieldsBeforeText; ++i) {
        const qsizetype comma = rest.indexOf(u',', pos);
        // Commas counted in the first ten characters are not in the rest.
        if (comma < 0) return std::nullopt;
        fields.append(rest.mid(pos, comma - pos));
        pos = comma + 1;
    }
    const QStringList lines = withoutOverrideBlocks(rest.mid(pos)).split(QStringLiteral("\\N"));
    return QVariantMap{{kBeginTime, timeValue(fields.at(1))},
                       {kEndTime, timeValue(fields.at(2))},
                       {kString, lines.at(0)},
                       {kSubString, lines.size() > 1 ? lines.at(1) : QString(QLatin1String(""))},
                       {kSpeaker, QStringLiteral("0")}};
}
