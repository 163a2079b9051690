#pragma once

#include <memory>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "subtitle/IVFontDatabase.h"
#include "subtitle/IVSubtitle.h"

class IVSubtitleASSAegisubProjectGarbage;
class IVSubtitleASSScriptInfo;
class IVSubtitleASSStyles;
class IVSubtitleItemASS;

// An Advanced SubStation Alpha document (ass and ssa files): its script information, editor state and style
// sections, the field names of its events and one IVSubtitleItemASS cue per "Dialogue: " line, with the
// styling of the override tags. Reads whole files or, as a media stream holds them, one header and then single
// event lines. Lines of a file end with CR LF or a line feed alone, those of a header handed over piecewise with
// CR LF only; lines are written with CR LF. A file over the size or cue cap (IVSubtitleTextDetail.h) reads as
// unreadable. Same ownership and thread rules as IVSubtitle.
class IVSubtitleASS : public IVSubtitle {
public:
    // An empty document of type 1 without sections, keys or cues.
    IVSubtitleASS() { type_ = kIVSubtitleTypeASS; }

    static std::shared_ptr<IVSubtitleASS> subtitleInfoWithASSFilePath(const QString& path);
    static std::shared_ptr<IVSubtitleASS> initWithASSFilePath(const QString& path);

    QString assFilePath() const { return assFilePath_; }
    void setAssFilePath(const QString& path) { assFilePath_ = path; }
    QString filePath() const override { return assFilePath_; }
    std::shared_ptr<IVSubtitleASSScriptInfo> scriptInfo() const { return scriptInfo_; }
    void setScriptInfo(std::shared_ptr<IVSubtitleASSScriptInfo> info) { scriptInfo_ = std::move(info); }
    std::shared_ptr<IVSubtitleASSAegisubProjectGarbage> apgInfo() const { return apgInfo_; }
    void setApgInfo(std::shared_ptr<IVSubtitleASSAegisubProjectGarbage> apg) { apgInfo_ = std::move(apg); }
    std::shared_ptr<IVSubtitleASSStyles> stylesInfo() const { return stylesInfo_; }
    void setStylesInfo(std::shared_ptr<IVSubtitleASSStyles> styles) { stylesInfo_ = std::move(styles); }
    // Field names of the events' "Format: " line, in file order; absent without such a line.
    const std::optional<QStringList>& keys() const { return keys_; }
    void setKeys(std::optional<QStringList> keys) { keys_ = std::move(keys); }

    // Reads `assFilePath` (encoding detected). An unreadable file leaves the document as it was.
    void decodeAss();
    // Reads bytes as decodeAss reads the file's.
    void decodeAssData(const QByteArray& bytes);

    // Reads the sections of a header; with an "[Events]" section, `keys` comes from its "Format: " line and
    // the cue list becomes a new empty list. Event lines inside the header are not read.
    void appendHeadInfoWithString(const QString& header);
    // Reads one event line into a cue and appends it; null when there are no keys, the line holds no
    // "Dialogue: ", it has fewer fields than the keys, or it repeats the last cue (same text, both times within
    // 0.01 s).
    std::shared_ptr<IVSubtitleItemASS> appendItemWithString(const QString& line);

    // The header up to the events' format line, without a final line end.
    QString headInfoString() const;
    // One event line without a line end; a cue that is not an ASS cue is written with the ASS defaults.
    QString stringForItem(const IVSubtitleItem& item) const;
    // The event line of the cue at `index`; empty when there is none.
    QString stringForIndex(qsizetype index) const;

    QString string() const override { return assString(); }
    QByteArray data() const override { return assData(); }
    QString assString() const override;

    // The installed members of a font family (full name, style name, weight, traits).
    static QList<IVFontMember> fontNamesWithFamilyName(const QString& familyName);

    // The ASS text of cues of another format: fresh sections with the timer at the last cue's end, and every
    // cue in the default style.
    static QString genericASSString(const IVSubtitleItemList& items);

private:
    // Reads a decoded file text; one over the cue cap leaves the document as it was.
    void decodeText(QStringView text);
    // The header text up to the events' format line (raises the script information's timer).
    QString header() const;

    std::shared_ptr<IVSubtitleASSScriptInfo> scriptInfo_;
    std::shared_ptr<IVSubtitleASSAegisubProjectGarbage> apgInfo_;
    std::shared_ptr<IVSubtitleASSStyles> stylesInfo_;
    QString assFilePath_;
    std::optional<QStringList> keys_;
};
