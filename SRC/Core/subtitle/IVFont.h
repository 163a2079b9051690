#pragma once

#include <QString>

// A font of the subtitle library: the name it was given (a PostScript or full name such as "ArialMT"), the
// family and style of the installed face that stands for it, and a point size. A default-made font is null
// ("no font"). Fonts are plain values, made by IVFontDatabase from installed faces or directly by name for
// built-in defaults; any thread.
class IVFont {
public:
    // Sizes that are not finite or not above 0 become kStandardPointSize; larger than kMaxPointSize are cut to it.
    static constexpr double kStandardPointSize = 13;
    static constexpr double kMaxPointSize = 4096;

    IVFont() = default;
    IVFont(QString fontName, QString familyName, QString styleName, double pointSize);

    bool isNull() const { return fontName_.isEmpty(); }
    // The full (PostScript) name, as it was asked for.
    QString fontName() const { return fontName_; }
    QString familyName() const { return familyName_; }
    QString styleName() const { return styleName_; }
    double pointSize() const { return pointSize_; }
    IVFont withPointSize(double pointSize) const;

    // The name marks a bold face ("Bold" or "Emphasized") or an italic one ("Italic").
    bool isBoldName() const;
    bool isItalicName() const;

    bool operator==(const IVFont& other) const = default;

private:
    QString fontName_;
    QString familyName_;
    QString styleName_;
    double pointSize_ = 0;
};
