/*
 * Turns the text of a style section into one style record and back. Reading first picks out the
 * format and style lines, then finds each value by the position of its name in the format line,
 * and member pointer tables send the colours, flags and integers to their fields. Writing lists
 * the values in the fixed key order instead, whatever order was read. Colours pass through the hex
 * helpers at the end in both directions, with blue first and red last in the text.
 */
#include "subtitle/IVSubtitleASSStyles.h"

#include <algorithm>
#include <cmath>

#include "subtitle/IVFontDatabase.h"
#include "subtitle/IVSubtitleTextDetail.h"
#include "values/VAGeneral.h"

using namespace subtitle_detail;

namespace {

QColor rgba(double r, double g, double b, double a)
{
    QColor c;
    c.setRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a));
    return c;
}

QString hexPair(double component)
{
    // NaN is replaced first because clamp would let it through, and rounding it to an integer
    // gives no defined result.
    const double c = std::isnan(component) ? 0.0 : std::clamp(component, 0.0, 1.0);
    // The width of 2 with a zero fill keeps every component at two digits: 0.2 gives 51 and "33",
    // 0.02 gives 5 and "05".
    return QStringLiteral("%1").arg(static_cast<int>(std::lround(c * 255)), 2, 16, QLatin1Char('0')).toUpper();
}


} // namespace

IVSubtitleASSStyles::IVSubtitleASSStyles()
    : font(IVFontDatabase::systemFont(IVFont::kStandardPointSize)), primaryColour(rgba(1, 1, 1, 0)),
      secondaryColour(rgba(0, 0, 0, 1)), outlineColour(rgba(0, 0, 0, 0.2))
{
}

// description() joins these names into its format line and lists its values in the same order, so
// a change here needs the same change there.
QStringList IVSubtitleASSStyles::allASSStylesKeys()
{
    return {QStringLiteral("Name"),        QStringLiteral("Fontname"),        QStringLiteral("Fontsize"),
            QStringLiteral("PrimaryColour"), QStringLiteral("SecondaryColour"), QStringLiteral("OutlineColour"),
            QStringLiteral("BackColour"),  QStringLiteral("Bold"),            QStringLiteral("Italic"),
            QStringLiteral("Underline"),   QStringLiteral("StrikeOut"),       QStringLiteral("ScaleX"),
            QStringLiteral("ScaleY"),      QStringLiteral("Spacing"),         QStringLiteral("Angle"),
            QStringLiteral("BorderStyle"), QStringLiteral("Outline"),         QStringLiteral("Shadow"),
            QStringLiteral("Alignment"),   QStringLiteral("MarginL"),         QStringLiteral("MarginR"),
            QStringLiteral("MarginV"),     QStringLiteral("Encoding")};
}

std::shared_ptr<IVSubtitleASSStyles> IVSubtitleASSStyles::stylesWithString(QStringView section, LineEnds ends)
{
    auto style = std::make_shared<IVSubtitleASSStyles>();
    // Only the last lines count: they are found first and split once.
    QStringView formatLine, styleLine;
    bool hasFormat = false, hasStyle = false;
    LineSplitter lines(section, ends);
    QStringView line;
    while (lines.next(&line)) {
        if (line.startsWith(QLatin1String("Format: "))) {
            // The 8 is the length of "Format: " with its space, as the 7 below is that of "Style:
            // ". The views point into the section's text, so nothing is copied until the split.
            formatLine = line.mid(8);
            hasFormat = true;
        } else if (line.startsWith(QLatin1String("Style: "))) {
            styleLine = line.mid(7);
            hasStyle = true;
        }
    }
    QStringList names, values;
    // Names are split at a comma with a space, values at a comma alone, just as description()
    // writes them. Spaces around a value therefore stay part of it.
    if (hasFormat) names = formatLine.toString().split(QStringLiteral(", "));
    if (hasStyle) values = styleLine.toString().split(u',');
    // The value of a field, or nothing when the format line lacks it or the style line is too short.
    const auto field = [&](const QString& key) -> std::optional<QString> {
        const qsizetype at = names.indexOf(key);
        // With "Format: Name, Fontname" and "Style: Main,Arial", the key "Fontname" is at 1 and
        // gives "Arial". If the style line were only "Main", index 1 would be past its end and the
        // field would keep its default.
        if (at < 0 || at >= values.size()) return std::nullopt;
        return values.at(at);
    };
    struct IntField {
        const char* key;
        qint32 IVSubtitleASSStyles::*member;
    };
    // A new integer field needs an entry here to be read, and also a place in allASSStylesKeys()
    // and in the value list of description() to be written.
    static const IntField kInts[] = {
        {"ScaleX", &IVSubtitleASSStyles::scaleX},   {"ScaleY", &IVSubtitleASSStyles::scaleY},
        {"Spacing", &IVSubtitleASSStyles::spacing}, {"Angle", &IVSubtitleASSStyles::angle},
        {"BorderStyle", &IVSubtitleASSStyles::borderStyle}, {"Outline", &IVSubtitleASSStyles::outline},
        {"Shadow", &IVSubtitleASSStyles::shadow},   {"Alignment", &IVSubtitleASSStyles::alignment},
        {"MarginL", &IVSubtitleASSStyles::marginL}, {"MarginR", &IVSubtitleASSStyles::marginR},
        {"MarginV", &IVSubtitleASSStyles::marginV}, {"Encoding", &IVSubtitleASSStyles::encoding}};
    struct BoolField {
        const char* key;
        bool IVSubtitleASSStyles::*member;
    };
    static const BoolField kBools[] = {{"Bold", &IVSubtitleASSStyles::bold},
                                       {"Italic", &IVSubtitleASSStyles::italic},
                                       {"Underline", &IVSubtitleASSStyles::underline},
                                       {"StrikeOut", &IVSubtitleASSStyles::strikeOut}};
    struct ColourField {
        const char* key;
        QColor IVSubtitleASSStyles::*member;
    };
    static const ColourField kColours[] = {{"PrimaryColour", &IVSubtitleASSStyles::primaryColour},
                                           {"SecondaryColour", &IVSubtitleASSStyles::secondaryColour},
                                           {"OutlineColour", &IVSubtitleASSStyles::outlineColour},
                                           {"BackColour", &IVSubtitleASSStyles::backColour}};

    if (const auto v = field(QStringLiteral("Name"))) style->name = *v;
    const auto fontName = field(QStringLiteral("Fontname"));
    const auto fontSize = field(QStringLiteral("Fontsize"));
    // A font is made only when both name and size are given. Either one alone leaves the default
    // font in place.
    if (fontName && fontSize && !fontName->isEmpty()) {
        const float size = floatValue(*fontSize);
        // A size of zero, infinity or NaN keeps the default font, name included.
        if (size != 0 && std::isfinite(size)) {
            IVFont font = IVFontDatabase::fontWithName(*fontName, size);
            // A name the database cannot supply falls back to the system font, still at the size
            // the style asks for.
            style->font = font.isNull() ? IVFontDatabase::systemFont(size) : font;
        }
    }
    // A colour field that is present replaces the default even when its text has no usable length:
    // an empty value becomes transparent black, not the default colour.
    for (const ColourField& f : kColours)
        if (const auto v = field(QLatin1String(f.key))) (*style).*f.member = colorWithHexString(*v);
    for (const BoolField& f : kBools)
        if (const auto v = field(QLatin1String(f.key))) (*style).*f.member = boolValue(*v);
    for (const IntField& f : kInts)
        if (const auto v = field(QLatin1String(f.key))) (*style).*f.member = intValue(*v);
    return style;
}

QString IVSubtitleASSStyles::description() const
{
    const IVFont shown = font.isNull() ? IVFontDatabase::systemFont(12) : font;
    // Without a font the line carries the system font's name but size 0, a size stylesWithString()
    // does not accept, so reading it back gives the default font.
    const double size = font.isNull() ? 0 : font.pointSize();
    const auto flag = [](bool b) { return b ? QStringLiteral("1") : QStringLiteral("0"); };
    QStringList fields{name.value_or(QStringLiteral("Default")),
                       shown.fontName(),
                       fixed(size, 0),
                       stringWithColor(primaryColour),
                       stringWithColor(secondaryColour),
                       stringWithColor(outlineColour),
                       stringWithColor(backColour),
                       flag(bold),
                       flag(italic),
                       flag(underline),
                       flag(strikeOut)};
    // These 12 values follow the 11 above and must keep the order of the keys from "ScaleX" to
    // "Encoding", since a reader matches them by position.
    for (qint32 v : {scaleX, scaleY, spacing, angle, borderStyle, outline, shadow, alignment, marginL, marginR,
                     marginV, encoding})
        fields.append(QString::number(v));
    return QStringLiteral("[V4+ Styles]\r\nFormat: ") + allASSStylesKeys().join(QStringLiteral(", "))
           + QStringLiteral("\r\nStyle: ") + fields.join(u',') + QStringLiteral("\r\n\r\n");
}

QString IVSubtitleASSStyles::stringWithColor(const QColor& color)
{
    if (!color.isValid()) return QStringLiteral("&HFFFFFF");
    // The conversion lets colours held in another model, such as HSV, be written by their red,
    // green and blue parts. Pure red becomes "&H0000FF".
    const QColor rgb = color.toRgb();
    return QStringLiteral("&H") + hexPair(rgb.blueF()) + hexPair(rgb.greenF()) + hexPair(rgb.redF());
}

double IVSubtitleASSStyles::colorComponentFrom(const QString& text, qsizetype start, qsizetype length)
{
    QString part = text.mid(start, length);
    // A single digit stands for a doubled pair, so "F" reads as "FF" and gives 1.0, and "8" reads
    // as "88", which is 136 / 255.
    if (part.size() == 1) part += part;
    int value = 0;
    for (QChar c : part) {
        const int d = VAGeneral::hexDigitValue(c);
        // Reading stops at the first character that is not a hex digit and keeps the value so far:
        // "1G" gives 1 / 255, and an empty part gives 0.
        if (d < 0) break;
        value = value * 16 + d;
    }
    return value / 255.0;
}

QColor IVSubtitleASSStyles::colorWithHexString(const QString& text)
{
    // The prefix goes before the length is taken, as the number of characters left decides the
    // form.
    const QString s = QString(text).remove(QLatin1String("&H")).toUpper();
    switch (s.size()) {
    case 6:
        // "&H0000FF" leaves "0000FF": red comes from position 4 and is full, green and blue are 0,
        // so the result is opaque red.
        return rgba(colorComponentFrom(s, 4, 2), colorComponentFrom(s, 2, 2), colorComponentFrom(s, 0, 2), 1);
    case 8:
        // The leading pair is a transparency, so it is inverted into an alpha: "00" gives 1
        // (opaque), "FF" gives 0 and "80" about 0.498.
        return rgba(colorComponentFrom(s, 6, 2), colorComponentFrom(s, 4, 2), colorComponentFrom(s, 2, 2),
                    1 - colorComponentFrom(s, 0, 2));
    case 3:
        return rgba(colorComponentFrom(s, 2, 1), colorComponentFrom(s, 1, 1), colorComponentFrom(s, 0, 1), 1);
    case 4:
        return rgba(colorComponentFrom(s, 3, 1), colorComponentFrom(s, 2, 1), colorComponentFrom(s, 1, 1), 1);
    default: return rgba(0, 0, 0, 0);
    }
}
