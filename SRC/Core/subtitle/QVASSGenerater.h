#pragma once

#include <QColor>
#include <QString>

#include "subtitle/IVFont.h"

class QVProjectSubtitle;

// Builds an ASS subtitle file in memory (a fixed script information block, one style, the events format line
// and the event lines its caller adds) and writes it into the private temporary folder, so that it can be
// handed to the media library as a subtitle stream. A plain value owned by its caller; one thread at a time.
class QVASSGenerater {
public:
    // Header for "ArialMT" at 54 points, white, alignment 2; language "en".
    QVASSGenerater();
    // Header for the subtitle's font (its size times `scale` when the scale is above 0) and colour, alignment
    // 2; the subtitle's own alignment is not used.
    static QVASSGenerater initWithProjectSubtitle(const QVProjectSubtitle& subtitle);

    // Appends a header: script information (384 x 288), the style and the events format line, whose fields
    // begin with "Marked".
    void addHeaderWithFont(const IVFont& font, const QColor& color, qint32 alignment);
    // Appends a complete event line and CR LF.
    void addSubtitle(const QString& line);
    // Writes the text atomically to a new file "<seconds since 1970>_<0..9999>.ass" in the "ASS" folder of
    // the private temporary folder; a name already taken is never replaced. On success `outputPath` names the
    // file; on failure it stays empty and false is answered.
    bool end();

    QString language() const { return language_; }
    void setLanguage(const QString& language) { language_ = language; }
    QString outputPath() const { return outputPath_; }
    QString assContent() const { return assContent_; }

private:
    struct Empty {};
    explicit QVASSGenerater(Empty) {}

    QString assContent_;
    QString language_ = QStringLiteral("en");
    QString outputPath_;
};
