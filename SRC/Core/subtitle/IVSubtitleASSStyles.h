#pragma once

#include <memory>
#include <optional>

#include <QColor>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "subtitle/IVFont.h"
#include "subtitle/IVSubtitleTextDetail.h"

// One style of the "[V4+ Styles]" section of an ASS document, and the "&H" colour texts of the ASS format
// (hex pairs blue, green, red, with a leading transparency pair in the eight-digit form). A plain record with
// the format's defaults; absent colours are invalid QColors. Shared by its document; same thread rules.
class IVSubtitleASSStyles {
public:
    std::optional<QString> name = QStringLiteral("Default");
    IVFont font;                  // defaults to the system font at its standard size
    QColor primaryColour;         // white, alpha 0
    QColor secondaryColour;       // black, alpha 1
    QColor outlineColour;         // black, alpha 0.2
    QColor backColour;            // absent
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    qint32 scaleX = 100;
    qint32 scaleY = 100;
    qint32 spacing = 0;
    qint32 angle = 0;
    qint32 borderStyle = 1;
    qint32 outline = 2;
    qint32 shadow = 1;
    qint32 alignment = 2;
    qint32 marginL = 5;
    qint32 marginR = 5;
    qint32 marginV = 2;
    qint32 encoding = 134;

    IVSubtitleASSStyles();

    // The style of the section's last "Style: " line, its fields found by the names of the last "Format: "
    // line; fields the section lacks keep their defaults. Lines are CR LF separated unless `ends` says otherwise.
    static std::shared_ptr<IVSubtitleASSStyles> stylesWithString(
        QStringView section, subtitle_detail::LineEnds ends = subtitle_detail::LineEnds::CRLF);
    // The 23 field names of the V4+ style format, in order ("Fontname" and "Fontsize" as two).
    static QStringList allASSStylesKeys();
    // The section text: header, format line and one style line, ended by an empty line.
    QString description() const;

    // "&HBBGGRR" of a colour (components x 255 rounded; the alpha is not written); "&HFFFFFF" for none.
    static QString stringWithColor(const QColor& color);
    // Reads "&H" colour texts of 6 (BGR), 8 (ABGR, A a transparency), 3 or 4 (single digits) hex digits;
    // any other length gives transparent black.
    static QColor colorWithHexString(const QString& text);
    // The hex value of `length` characters at `start` (a single character doubled), divided by 255.
    static double colorComponentFrom(const QString& text, qsizetype start, qsizetype length);
};
