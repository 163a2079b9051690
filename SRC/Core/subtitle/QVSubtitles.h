#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

// A light reader of lyric, SRT and ASS files into line dictionaries {"beginTime", "endTime", "string",
// "subString", "speaker": "0"} (read them with ActivityInfo). Lines end with CR LF or a line feed alone. A file
// over the size or cue cap (IVSubtitleTextDetail.h) gives an empty list. Stateless class operations; any thread.
class QVSubtitles {
public:
    // By extension, compared without regard to case: "lrc", "srt", "ass"/"ssa"; any other (lrcx included)
    // gives an empty list.
    static QList<QVariantMap> fetchSubtitlesInfoWithFile(const QString& path);

    // UTF-8 only; the first line is skipped and every further line holding "]" is a timed line, which sets the
    // previous line's "endTime". The last line has no "endTime".
    static QList<QVariantMap> lyricInfoForLyricFile(const QString& path);
    // The SRT block rules of IVSubtitleSRT.
    static QList<QVariantMap> lyricInfoForSRTFile(const QString& path);
    // Every line that subtitleInfoWithAss reads; no section or format line is looked at.
    static QList<QVariantMap> lyricInfoForASSFile(const QString& path);

    // The same readers over a file's bytes.
    static QList<QVariantMap> lyricInfoForLyricData(const QByteArray& bytes);
    static QList<QVariantMap> lyricInfoForSRTData(const QByteArray& bytes);
    static QList<QVariantMap> lyricInfoForASSData(const QByteArray& bytes);

    // A "Dialogue: " line with at least nine commas, read in the fixed V4+ field order, override blocks
    // removed; nothing otherwise.
    static std::optional<QVariantMap> subtitleInfoWithAss(const QString& line);
};
