#pragma once

#include <memory>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariantMap>

#include "subtitle/IVSubtitleItem.h"

class IVSubtitleASS;
class IVSubtitleLyric;
class IVSubtitleSRT;

using IVSubtitleItemList = QList<std::shared_ptr<IVSubtitleItem>>;

// Format type numbers of documents (`type`); a bare document has kIVSubtitleTypeNone.
inline constexpr qint32 kIVSubtitleTypeNone = 0;
inline constexpr qint32 kIVSubtitleTypeASS = 1;
inline constexpr qint32 kIVSubtitleTypeSRT = 2;
inline constexpr qint32 kIVSubtitleTypeLRC = 3;

// A subtitle or lyric document: an ordered list of timed cues and the fields common to every format. The
// format classes IVSubtitleSRT, IVSubtitleLyric and IVSubtitleASS derive from it; every document can be
// written in every format. Documents are held by std::shared_ptr (conversions to a document's own format
// answer the same object); whoever holds one owns it. No locks: a document is used from one thread at a time.
class IVSubtitle : public std::enable_shared_from_this<IVSubtitle> {
public:
    IVSubtitle() = default;
    virtual ~IVSubtitle() = default;
    IVSubtitle(const IVSubtitle&) = delete;
    IVSubtitle& operator=(const IVSubtitle&) = delete;

    // Opens the file by its extension, compared case-sensitively: "lrc"/"lrcx" lyric, "srt" SRT, "ass"/"ssa"
    // ASS; nothing for any other extension. The file is read at once; an unreadable one gives a document
    // without cues.
    static std::shared_ptr<IVSubtitle> subtitleInfoWithFilePath(const QString& path);

    qint32 type() const { return type_; }
    void setType(qint32 type) { type_ = type; }
    qint32 index() const { return index_; }
    void setIndex(qint32 index) { index_ = index; }
    qint32 stream_index() const { return streamIndex_; }
    void setStream_index(qint32 streamIndex) { streamIndex_ = streamIndex; }
    QString track() const { return track_; }
    void setTrack(const QString& track) { track_ = track; }
    // The file the document came from; each format class answers its own path.
    virtual QString filePath() const { return filePath_; }
    void setFilePath(const QString& path) { filePath_ = path; }
    QString title() const { return title_; }
    void setTitle(const QString& title) { title_ = title; }
    // Free for the caller; nothing in the subtitle library reads or writes it.
    QVariantMap& pramas() { return pramas_; }
    // The cues in file order, shared with whoever sets or reads them; null until a reader or a conversion
    // sets a list (treated as empty).
    std::shared_ptr<IVSubtitleItemList> items() const { return items_; }
    void setItems(std::shared_ptr<IVSubtitleItemList> items) { items_ = std::move(items); }

    // The first cue in list order with start <= time <= end, or null.
    std::shared_ptr<IVSubtitleItem> itemForTime(float time) const;

    // 1 ASS, 2 SRT, 3 LRC; any other type answers the document itself (or its own text and bytes).
    std::shared_ptr<IVSubtitle> subtitleForType(qint32 type);
    QString stringForType(qint32 type) const;
    QByteArray dataForType(qint32 type) const;

    // The same cues (times, layer and both lines) in another format; the document itself when it already is
    // of that format.
    std::shared_ptr<IVSubtitleASS> assSubtitle();
    std::shared_ptr<IVSubtitleSRT> srtSubtitle();
    std::shared_ptr<IVSubtitleLyric> lrcSubtitle();

    // The document's own format; nothing (a null text) on a bare document.
    virtual QString string() const { return {}; }
    virtual QByteArray data() const { return {}; }
    // Writers of each format; bytes are the UTF-8 encoding of the text. The ASS writer of an ASS document
    // raises its script information's timer to the last cue's end.
    virtual QString assString() const;
    virtual QByteArray assData() const { return assString().toUtf8(); }
    virtual QString srtString() const;
    virtual QByteArray srtData() const { return srtString().toUtf8(); }
    virtual QString lrcString() const;
    virtual QByteArray lrcData() const { return lrcString().toUtf8(); }

protected:
    // The cues, never null (an empty list when none is set).
    const IVSubtitleItemList& cues() const;
    // End of the last cue, 0 without cues.
    double lastCueEnd() const;

    qint32 type_ = kIVSubtitleTypeNone;
    std::shared_ptr<IVSubtitleItemList> items_;
    QString title_;

private:
    qint32 index_ = 0;
    qint32 streamIndex_ = 0;
    QString track_;
    QString filePath_;
    QVariantMap pramas_;
};
