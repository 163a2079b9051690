#pragma once

#include <QList>
#include <QString>

#include "subtitle/IVFont.h"

// One installed member of a font family.
struct IVFontMember {
    enum Trait { Italic = 1, Bold = 2 };
    QString fontName;  // full (PostScript) name, usable with IVFontDatabase::fontWithName
    QString styleName; // such as "Bold Italic"
    int weight = 0;    // fontconfig weight (80 regular, 200 bold)
    int traits = 0;    // Trait bits
};

// The installed fonts, read once from fontconfig (no GUI application needed). Names of the common
// proprietary faces that subtitle files and stored projects use (Arial, Helvetica, Helvetica Neue, Times,
// Times New Roman, Courier, Courier New, with their Bold/Italic/Oblique forms and the "MT"/"PSMT" suffixes)
// are served by the metric-compatible Liberation faces; such a font keeps the name it was asked for.
// Stateless class operations; any thread.
class IVFontDatabase {
public:
    // The installed font whose PostScript or full name is exactly `name`, or its stand-in; null when none.
    static IVFont fontWithName(const QString& name, double pointSize);
    // The face standing for the system font: "LiberationSans", whether or not it is installed.
    static IVFont systemFont(double pointSize);
    // The installed members of the family (or of its stand-in family), regular widths first, then by weight
    // and slant.
    static QList<IVFontMember> fontNamesWithFamilyName(const QString& familyName);
};
