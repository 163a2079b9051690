#pragma once

#include <optional>

#include <QColor>
#include <QString>

#include "subtitle/IVFont.h"
#include "subtitle/IVSubtitleItem.h"

// A cue of an ASS/SSA document: the event fields and the styling of its two lines read from override tags.
// Absent colours are invalid QColors, absent fonts null IVFonts. Same thread rules as IVSubtitleItem.
class IVSubtitleItemASS : public IVSubtitleItem {
public:
    std::optional<QString> style = QStringLiteral("*Default"); // event field "Style"; absent writes "*Default"
    QString name = QStringLiteral("NTP");                      // event field "Name"
    quint64 marginL = 0;
    quint64 marginR = 0;
    quint64 marginV = 0;
    QString effect;

    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor textColor;

    bool subBold = false;
    bool subItalic = false;
    bool subUnderline = false;
    QColor subTextColor;

    const IVFont& textFont() const { return textFont_; }
    // Also sets `bold` (the name holds "Bold" or "Emphasized") and `italic` (it holds "Italic"); a null font
    // clears both.
    void setTextFont(const IVFont& font);
    const IVFont& subTextFont() const { return subTextFont_; }
    // The same for the second line's `subBold` and `subItalic`.
    void setSubTextFont(const IVFont& font);

private:
    IVFont textFont_;
    IVFont subTextFont_;
};
