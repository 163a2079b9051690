#pragma once

#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringView>

#include "subtitle/IVSubtitle.h"
#include "subtitle/IVSubtitleLyricInfo.h"

// A lyric document (LRC and LRCX alike): reads the header tags and every timed line "[mm:ss.xx]text" into
// cues; a cue ends where the next timed line starts, the last one at kEndless. Lines end with CR LF or a line
// feed alone; lyric text is written with line feeds. A file over the size or cue cap (IVSubtitleTextDetail.h)
// reads as unreadable. Same ownership and thread rules as IVSubtitle.
class IVSubtitleLyric : public IVSubtitle {
public:
    // End time of a cue without a following timed line: 2^64 seconds, "to the end".
    static constexpr double kEndless = 18446744073709551616.0;

    // An empty document of type 3 without a header.
    IVSubtitleLyric() { type_ = kIVSubtitleTypeLRC; }

    static std::shared_ptr<IVSubtitleLyric> subtitleInfoWithLRCFilePath(const QString& path);
    static std::shared_ptr<IVSubtitleLyric> initWithLRCFilePath(const QString& path);

    QString lrcFilePath() const { return lrcFilePath_; }
    void setLrcFilePath(const QString& path) { lrcFilePath_ = path; }
    QString filePath() const override { return lrcFilePath_; }
    std::shared_ptr<IVSubtitleLyricInfo> titleInfo() const { return titleInfo_; }
    void setTitleInfo(std::shared_ptr<IVSubtitleLyricInfo> info) { titleInfo_ = std::move(info); }

    // (Re)reads `lrcFilePath` as UTF-8: the title becomes empty, the header and cue list new. A file that
    // cannot be read or is not UTF-8 leaves no cues and a header without encoding.
    void decodeLRC();
    // Reads bytes as decodeLRC reads the file's.
    void decodeLRCData(const QByteArray& bytes);

    QString string() const override { return lrcString(); }
    QByteArray data() const override { return lrcData(); }
    QString lrcString() const override { return lrcStringForItems(titleInfo_.get(), cues()); }

    // The lyric text of a header (null: every field absent) and cues: the encoding line, the ti/ar/al/by and
    // offset tags, one "[mm:ss.xx]text" line per cue, and the trailer "\noffset=<offset>\n".
    static QString lrcStringForItems(const IVSubtitleLyricInfo* header, const IVSubtitleItemList& items);

private:
    void decodeText(const std::optional<QString>& text);
    // The header and cues of a decoded text; false when it has more than kMaxSubtitleCues cues.
    bool readLines(QStringView text);

    std::shared_ptr<IVSubtitleLyricInfo> titleInfo_;
    QString lrcFilePath_;
};
