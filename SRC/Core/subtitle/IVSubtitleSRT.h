#pragma once

#include <memory>

#include <QByteArray>
#include <QString>
#include <QStringView>

#include "subtitle/IVSubtitle.h"

// A SubRip document: reads an SRT file into cues and writes cues as SRT text. Blocks are separated by an
// empty line; lines end with CR LF or a line feed alone and are written with CR LF. A file over the size or
// cue cap (IVSubtitleTextDetail.h) reads as unreadable. Same ownership and thread rules as IVSubtitle.
class IVSubtitleSRT : public IVSubtitle {
public:
    // An empty document of type 2.
    IVSubtitleSRT() { type_ = kIVSubtitleTypeSRT; }

    static std::shared_ptr<IVSubtitleSRT> subtitleInfoWithSRTFilePath(const QString& path);
    // Type 2, `srtFilePath` set and the file read at once.
    static std::shared_ptr<IVSubtitleSRT> initWithSRTFilePath(const QString& path);

    QString srtFilePath() const { return srtFilePath_; }
    void setSrtFilePath(const QString& path) { srtFilePath_ = path; }
    QString filePath() const override { return srtFilePath_; }

    // (Re)reads `srtFilePath`: the title becomes the file name without its extension and the cue list a new
    // list of the file's well-formed blocks (empty when the file cannot be read or decoded).
    void decodeSRT();
    // Reads bytes as decodeSRT reads the file's, keeping the title.
    void decodeSRTData(const QByteArray& bytes);

    QString string() const override { return srtString(); }
    QByteArray data() const override { return srtData(); }
    QString srtString() const override { return srtStringForItems(cues()); }

    // The SRT text of any cues: numbered from 1, "HH:MM:SS,mmm --> HH:MM:SS,mmm", the text, the second line
    // when there is one, and an empty line, every line ended by CR LF.
    static QString srtStringForItems(const IVSubtitleItemList& items);

private:
    void decodeText(QStringView text);

    QString srtFilePath_;
};
