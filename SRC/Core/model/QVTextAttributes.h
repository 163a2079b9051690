#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// The attributes a text clip's text is drawn with (the seven of its style that reach the glyphs): colour,
// kern, font, paragraph (alignment, line breaking by characters, line spacing), stroke width and colour, and
// the underline style. Plain value; any thread (drawing and measuring with the font need a GUI application).
struct QVTextAttributes {
    QColor foregroundColor;           // the clear colour when the style has none
    double kern = 0;                  // points added after each character
    QFont font;                       // family and point size (already scaled)
    qint64 alignment = 0;             // 0 left, 1 right, 2 centre, 3 justified, 4 natural (left)
    bool lineBreakByCharacters = true;
    double lineSpacing = 0;           // points between lines
    double strokeWidth = 0;           // per cent of the font size; negative: filled and outlined
    QColor strokeColor;               // the clear colour when the style has none
    QString underlineStyle = QStringLiteral("0"); // "1" underlined, "0" not

    // The font with the kern applied as letter spacing, as it is measured and drawn.
    QFont drawingFont() const;
    Qt::Alignment qtAlignment() const;
};

// A text with the attributes it is drawn with.
struct QVAttributedString {
    QString text;
    QVTextAttributes attributes;
};
