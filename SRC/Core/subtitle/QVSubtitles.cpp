/*
 * Turns lyric, SRT and ASS text into lists of line dictionaries. Each public reader pairs an
 * encoding with one of the line readers and hands both to fromFile or fromData, which get the
 * decoded text and run the reader over it; when no text comes back the list is empty. A reader
 * asks roomForCue before it adds a line and gives up what it has gathered when refused, so a
 * caller gets the whole list or none of it. Nothing is kept between calls.
 */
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
const QString kSpeakerValue = QStringLiteral("0");

// Fields of a V4+ event line before its text.
constexpr int kFieldsBeforeText = 9;

// A "Dialogue: " line read in the fixed V4+ field order, as subtitleInfoWithAss answers it.
std::optional<QVariantMap> assLine(QStringView line)
{
    // The marker is ten characters long, so on a line that opens with it the rest begins at the
    // first field.
    if (line.count(u',') < kFieldsBeforeText || !line.contains(QLatin1String("Dialogue: "))) return std::nullopt;
    const QStringView rest = line.mid(10);
    QList<QStringView> fields;
    qsizetype pos = 0;
    for (int i = 0; i < kFieldsBeforeText; ++i) {
        const qsizetype comma = rest.indexOf(u',', pos);
        // Commas counted in the first ten characters are not in the rest.
        if (comma < 0) return std::nullopt;
        // For "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,,Hi, you" the nine fields end at
        // the comma before "Hi", field 1 is the start and field 2 the end. The text is whatever
        // follows, so it keeps its own commas: "Hi, you".
        fields.append(rest.mid(pos, comma - pos));
        pos = comma + 1;
    }
    // The separator is a backslash and a capital N as written in the file, not a line feed. split
    // gives at least one piece even for an empty text, so at(0) exists; pieces after the second
    // are not kept.
    const QStringList lines = withoutOverrideBlocks(rest.mid(pos)).split(QStringLiteral("\\N"));
    return QVariantMap{{kBeginTime, timeValue(fields.at(1))},
                       {kEndTime, timeValue(fields.at(2))},
                       {kString, lines.at(0)},
                       {kSubString, lines.size() > 1 ? lines.at(1) : QString(QLatin1String(""))},
                       {kSpeaker, kSpeakerValue}};
}

// The line readers over decoded text; `source` names the file (empty for bytes handed over directly) in the
// log line of a text over the cue cap, which reads as an empty list.
QList<QVariantMap> lyricLines(QStringView text, const QString& source)
{
    QList<QVariantMap> out;
    LineSplitter lines(text);
    QStringView line;
    lines.next(&line);
    // A text without a line end is one line, the skipped first one.
    if (!lines.lineEnded()) return out;
    while (lines.next(&line)) {
        const qsizetype close = line.indexOf(u']');
        if (close < 0) continue;
        if (!roomForCue(out.size(), source)) return {};
        // "[00:12.50]Hello" has its bracket at index 9, so the eight characters from index 1,
        // "00:12.50", are the time. The first character is passed over whatever it is, and with
        // nothing between it and the bracket timeValue gets an empty view.
        const double time = timeValue(close > 1 ? line.mid(1, close - 1) : QStringView());
        // This has to come before the append, while last() is still the previous line.
        if (!out.isEmpty()) out.last().insert(kEndTime, time);
        // Only the first "]" divides the line, so a second time tag stays in the text. Unlike the
        // SRT and ASS dictionaries, these have no "subString".
        out.append(QVariantMap{
            {kBeginTime, time}, {kString, line.mid(close + 1).toString()}, {kSpeaker, kSpeakerValue}});
    }
    return out;
}

QList<QVariantMap> srtLines(QStringView text, const QString& source)
{
    QList<QVariantMap> out;
    SrtBlockReader blocks(text);
    SrtBlock b;
    while (blocks.next(&b)) {
        if (!roomForCue(out.size(), source)) return {};
        // The texts are given up here, so b must not be read again until blocks.next has filled it
        // anew.
        out.append(QVariantMap{{kBeginTime, b.start},
                               {kEndTime, b.end},
                               {kString, std::move(b.text)},
                               {kSubString, std::move(b.subText)},
                               {kSpeaker, kSpeakerValue}});
    }
    return out;
}

QList<QVariantMap> assLines(QStringView text, const QString& source)
{
    QList<QVariantMap> out;
    LineSplitter lines(text);
    QStringView line;
    while (lines.next(&line)) {
        auto info = assLine(line);
        if (!info) continue;
        // Asked only after the line has proved to be an event, so headers and style lines do not
        // count towards the cap.
        if (!roomForCue(out.size(), source)) return {};
        out.append(std::move(*info));
    }
    return out;
}

using LineReader = QList<QVariantMap> (*)(QStringView, const QString&);

// The path goes to the reader as well, where it serves only to name the file to roomForCue.
QList<QVariantMap> fromFile(const QString& path, TextEncoding encoding, LineReader reader)
{
    const auto text = readFileText(path, encoding);
    return text ? reader(*text, path) : QList<QVariantMap>();
}

QList<QVariantMap> fromData(const QByteArray& bytes, TextEncoding encoding, LineReader reader)
{
    const auto text = encoding == TextEncoding::Utf8 ? decodeUtf8(bytes) : decodeDetectingEncoding(bytes);
    return text ? reader(*text, QString()) : QList<QVariantMap>();
}

} // namespace

QList<QVariantMap> QVSubtitles::fetchSubtitlesInfoWithFile(const QString& path)
{
    // suffix() is the part after the last dot, so "song.en.SRT" is read as SRT. The content is not
    // looked at.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("lrc")) return lyricInfoForLyricFile(path);
    if (suffix == QLatin1String("srt")) return lyricInfoForSRTFile(path);
    if (suffix == QLatin1String("ass") || suffix == QLatin1String("ssa")) return lyricInfoForASSFile(path);
    return {};
}

QList<QVariantMap> QVSubtitles::lyricInfoForLyricFile(const QString& path)
{
    return fromFile(path, TextEncoding::Utf8, &lyricLines);
}

QList<QVariantMap> QVSubtitles::lyricInfoForSRTFile(const QString& path)
{
    return fromFile(path, TextEncoding::Detected, &srtLines);
}

QList<QVariantMap> QVSubtitles::lyricInfoForASSFile(const QString& path)
{
    return fromFile(path, TextEncoding::Detected, &assLines);
}

// The three data readers must keep the same encoding and line reader as their file counterparts.
QList<QVariantMap> QVSubtitles::lyricInfoForLyricData(const QByteArray& bytes)
{
    return fromData(bytes, TextEncoding::Utf8, &lyricLines);
}

QList<QVariantMap> QVSubtitles::lyricInfoForSRTData(const QByteArray& bytes)
{
    return fromData(bytes, TextEncoding::Detected, &srtLines);
}

QList<QVariantMap> QVSubtitles::lyricInfoForASSData(const QByteArray& bytes)
{
    return fromData(bytes, TextEncoding::Detected, &assLines);
}

std::optional<QVariantMap> QVSubtitles::subtitleInfoWithAss(const QString& line)
{
    // The dictionary holds texts of its own, not views into the line.
    return assLine(line);
}
