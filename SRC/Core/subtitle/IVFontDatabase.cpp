#include "subtitle/IVFontDatabase.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <fontconfig/fontconfig.h>

namespace {

// One installed face as copied out of fontconfig. Families and full names are lists because a font
// may carry several, for example one per language.
struct Face {
    QStringList families;
    QStringList fullNames;
    QString postscriptName;
    QString style;
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    int width = FC_WIDTH_NORMAL;
};

// Collects the values at index 0, 1, 2 and on until fontconfig reports no match. The returned
// pointers belong to the pattern, so the text is copied into QStrings.
QStringList strings(FcPattern* pattern, const char* object)
{
    QStringList out;
    FcChar8* value = nullptr;
    for (int i = 0; FcPatternGetString(pattern, object, i, &value) == FcResultMatch; ++i)
        out.append(QString::fromUtf8(reinterpret_cast<const char*>(value)));
    return out;
}

// The fallback also applies when the property holds something that is not a single number, such as
// a range.
int integer(FcPattern* pattern, const char* object, int fallback)
{
    int value = 0;
    return FcPatternGetInteger(pattern, object, 0, &value) == FcResultMatch ? value : fallback;
}

std::vector<Face> loadFaces()
{
    std::vector<Face> faces;
    // Without fontconfig the list stays empty, and faces() keeps that result for the rest of the
    // run.
    if (!FcInit()) return faces;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_STYLE, FC_FULLNAME, FC_POSTSCRIPT_NAME, FC_WEIGHT,
                                            FC_SLANT, FC_WIDTH, static_cast<char*>(nullptr));
    // A pattern without properties matches every font; the object set names the properties to be
    // filled in.
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    if (set) {
        for (int i = 0; i < set->nfont; ++i) {
            FcPattern* p = set->fonts[i];
            Face face;
            face.families = strings(p, FC_FAMILY);
            face.fullNames = strings(p, FC_FULLNAME);
            const QStringList ps = strings(p, FC_POSTSCRIPT_NAME);
            face.postscriptName = ps.isEmpty() ? QString() : ps.first();
            const QStringList styles = strings(p, FC_STYLE);
            face.style = styles.isEmpty() ? QString() : styles.first();
            face.weight = integer(p, FC_WEIGHT, FC_WEIGHT_REGULAR);
            face.slant = integer(p, FC_SLANT, FC_SLANT_ROMAN);
            face.width = integer(p, FC_WIDTH, FC_WIDTH_NORMAL);
            // Later code calls families.first() unchecked, so a face without a family must not
            // enter the list.
            if (face.families.isEmpty()) continue;
            // The same face can be listed from several files; the first one found is kept.
            const bool duplicate = std::any_of(faces.begin(), faces.end(), [&](const Face& f) {
                return f.postscriptName == face.postscriptName && f.style == face.style && f.families == face.families;
            });
            if (!duplicate) faces.push_back(std::move(face));
        }
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return faces;
}

const std::vector<Face>& faces()
{
    // Initialized once, even with several threads calling. The vector does not change afterwards,
    // so pointers to its faces stay valid; fonts installed later are not seen.
    static const std::vector<Face> all = loadFaces();
    return all;
}

// The name a family listing reports, which faceNamed can find again unless it is a family name
// used for want of any other.
QString memberName(const Face& face)
{
    if (!face.postscriptName.isEmpty()) return face.postscriptName;
    return face.fullNames.isEmpty() ? face.families.first() : face.fullNames.first();
}

// Exact, case-sensitive match on the PostScript name or any full name; the first face in list
// order wins.
const Face* faceNamed(const QString& name)
{
    for (const Face& face : faces())
        if (face.postscriptName == name || face.fullNames.contains(name)) return &face;
    return nullptr;
}

struct StandIn {
    const char* prefix;      // the proprietary name without spaces
    const char* family;      // the family that stands for it
    const char* postscript;  // PostScript name of that family's regular face
};

// Longer prefixes first, so "HelveticaNeue" is not read as "Helvetica" plus a style.
constexpr StandIn kStandIns[] = {
    {"HelveticaNeue", "Liberation Sans", "LiberationSans"}, {"Helvetica", "Liberation Sans", "LiberationSans"},
    {"Arial", "Liberation Sans", "LiberationSans"},         {"TimesNewRoman", "Liberation Serif", "LiberationSerif"},
    {"Times", "Liberation Serif", "LiberationSerif"},       {"CourierNew", "Liberation Mono", "LiberationMono"},
    {"Courier", "Liberation Mono", "LiberationMono"},
};

// Expects a name without spaces, as the table's prefixes have none. `rest` receives what follows
// the prefix, "-Light" for "HelveticaNeue-Light", and is left alone when nothing matches.
const StandIn* standInFor(const QString& compactName, QString* rest)
{
    for (const StandIn& s : kStandIns) {
        const QLatin1String prefix(s.prefix);
        if (compactName.startsWith(prefix)) {
            if (rest) *rest = compactName.mid(prefix.size());
            return &s;
        }
    }
    return nullptr;
}

// PostScript name of the stand-in face for a proprietary font name, empty when the name is not one.
QString standInPostscriptName(const QString& name)
{
    // "Arial-BoldItalicMT" leaves "-BoldItalicMT" after the prefix, then "BoldItalic", and ends as
    // "LiberationSans-BoldItalic". "Arial Bold" works as well, since the spaces go first and the
    // hyphen is optional.
    QString compact = name;
    compact.remove(u' ');
    QString rest;
    const StandIn* s = standInFor(compact, &rest);
    if (!s) return {};
    // The longer ending is tested first: cutting just "MT" from "TimesNewRomanPSMT" would leave
    // "PS", which is rejected below as an unknown style.
    if (rest.endsWith(QLatin1String("PSMT"))) rest.chop(4);
    else if (rest.endsWith(QLatin1String("MT"))) rest.chop(2);
    if (rest.startsWith(u'-')) rest.remove(0, 1);
    QString suffix;
    if (rest == QLatin1String("Bold")) suffix = QStringLiteral("-Bold");
    else if (rest == QLatin1String("Italic") || rest == QLatin1String("Oblique")) suffix = QStringLiteral("-Italic");
    else if (rest == QLatin1String("BoldItalic") || rest == QLatin1String("BoldOblique"))
        suffix = QStringLiteral("-BoldItalic");
    else if (!rest.isEmpty() && rest != QLatin1String("Regular") && rest != QLatin1String("Roman"))
        return {};
    return QLatin1String(s->postscript) + suffix;
}

} // namespace

IVFont IVFontDatabase::fontWithName(const QString& name, double pointSize)
{
    // An empty name would otherwise match a face that has no PostScript name.
    if (name.isEmpty()) return {};
    const Face* face = faceNamed(name);
    if (!face) {
        const QString standIn = standInPostscriptName(name);
        if (!standIn.isEmpty()) face = faceNamed(standIn);
    }
    if (!face) return {};
    // The font keeps the name asked for but takes family and style from the face found: "ArialMT"
    // may come back with the family "Liberation Sans".
    return IVFont(name, face->families.first(), face->style, pointSize);
}

// Built by name without a lookup, so it is not null even when that face is not installed.
IVFont IVFontDatabase::systemFont(double pointSize)
{
    return IVFont(QStringLiteral("LiberationSans"), QStringLiteral("Liberation Sans"), QStringLiteral("Regular"),
                  pointSize);
}

QList<IVFontMember> IVFontDatabase::fontNamesWithFamilyName(const QString& familyName)
{
    QString family = familyName;
    QString compact = familyName;
    compact.remove(u' ');
    QString rest;
    const bool installed = std::any_of(faces().begin(), faces().end(),
                                       [&](const Face& f) { return f.families.contains(familyName); });
    if (!installed) {
        const StandIn* s = standInFor(compact, &rest);
        // Just the bare family name is replaced: "Times New Roman" leaves no rest, while "Arial
        // Black" leaves "Black" and gives an empty list.
        if (!s || !rest.isEmpty()) return {};
        family = QLatin1String(s->family);
    }
    std::vector<const Face*> members;
    for (const Face& face : faces())
        if (face.families.contains(family)) members.push_back(&face);
    // Normal width comes first, then widths by their distance from it in either direction, so 75
    // and 125 tie around 100. Weight and slant decide next, and the name makes the order of equal
    // faces predictable.
    std::sort(members.begin(), members.end(), [](const Face* a, const Face* b) {
        const int wa = std::abs(a->width - FC_WIDTH_NORMAL), wb = std::abs(b->width - FC_WIDTH_NORMAL);
        if (wa != wb) return wa < wb;
        if (a->weight != b->weight) return a->weight < b->weight;
        if (a->slant != b->slant) return a->slant < b->slant;
        return memberName(*a) < memberName(*b);
    });
    QList<IVFontMember> out;
    for (const Face* face : members) {
        IVFontMember m;
        m.fontName = memberName(*face);
        m.styleName = face->style;
        m.weight = face->weight;
        // Oblique faces count as italic too. Weights below FC_WEIGHT_BOLD, such as semibold, do
        // not get the bold trait.
        m.traits = (face->slant != FC_SLANT_ROMAN ? IVFontMember::Italic : 0)
                   | (face->weight >= FC_WEIGHT_BOLD ? IVFontMember::Bold : 0);
        out.append(m);
    }
    return out;
}
