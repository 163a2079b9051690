/*
 * Answers, from a table and a few range tests, what the engine needs to know about a filter type
 * number: the class name of its node, which settings the base filter pushes into a new node, and
 * when an offered node may be reused. A number outside 0 to 51 gets an empty name, no settings and
 * a plain fetch. The ranges in settings and reuse are written apart from the rows, so a new type
 * means checking kLastType, kRows and those tests together.
 */
#include "filters/QVFilterTypeTable.h"

#include "filters/QVFilterNodeClasses.h"
#include "filters/detail/EngineBundleNames.h"

namespace {

constexpr qint32 kLastType = 51;

// Node classes of types 0 to 51 as the base filter builds them ("" for none); the kinds' own nodes are the
// second column.
struct Row {
    const char* node;
    const char* kindNode;
};
// The index is the type number, so the order of the rows must not change. Raising kLastType
// without adding a row would still compile, but the new row would hold null pointers, and
// kindNodeClassName reads through them.
constexpr Row kRows[kLastType + 1] = {
    {"", ""},                                                                    // 0
    {"QVMetalImageCustomFilter01", ""}, {"QVMetalImageCustomFilter02", ""},      // 1, 2
    {"QVMetalImageCustomFilter03", ""}, {"QVMetalImageCustomFilter04", ""},      // 3, 4
    {"QVMetalImageCustomFilter05", ""}, {"QVMetalImageCustomFilter06", ""},      // 5, 6
    {"QVMetalImageCustomFilter07", ""}, {"QVMetalImageCustomFilter08", ""},      // 7, 8
    {"QVMetalImageCustomFilter09", ""}, {"QVMetalImageCustomFilter10", ""},      // 9, 10
    {"QVMetalImageLookupFilter", ""}, {"QVMetalImageLookupFilter", ""},          // 11, 12
    {"QVMetalImageLookupFilter", ""}, {"QVMetalImageLookupFilter", ""},          // 13, 14
    {"QVMetalImageLookupFilter", ""}, {"QVMetalImageLookupFilter", ""},          // 15, 16
    {"QVMetalImageLookupFilter", ""}, {"QVMetalImageLookupFilter", ""},          // 17, 18
    {"QVMetalImageLookupFilter", ""}, {"QVMetalImageLookupFilter", ""},          // 19, 20
    {"QVMetalImageBeautifyCombineFilter", ""}, {"QVMetalImageReliefFilter", ""}, // 21, 22
    {"QVMetalImageRadialBlurFilter", "QVMetalImageRadialBlurFilter"},            // 23
    {"QVMetalImageLinearBlurFilter", "QVMetalImageLinearBlurFilter"},            // 24
    {"QVMetalImageMaskFilter", "QVMetalImageMaskFilter"},                        // 25
    {"QVMetalImageFlipFilter", ""}, {"QVMetalImageMirrorFilter", ""},            // 26, 27
    {"QVMetalImageMosaicFilter", "QVMetalImageMosaicFilter"},                    // 28
    {"QVMetalImageTriangleFilter", ""}, {"QVMetalImageNeonFilter", ""},          // 29, 30
    {"QVMetalImageGhostFilter", ""}, {"QVMetalImageSwirlFilter", ""},            // 31, 32
    {"QVMetalImageFishEyeFilter", ""}, {"QVMetalImageWaveFilter", ""},           // 33, 34
    {"QVMetalImageWhirlpoolFilter", ""}, {"QVMetalImageGlitchFilter", ""},       // 35, 36
    {"QVMetalImageTVWallFilter", ""}, {"QVMetalImageVideoWallFilter", ""},       // 37, 38
    {"QVMetalImageAdjustFilter", "QVMetalImageAdjustFilter"},                    // 39
    {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""}, {"", ""},                  // 40 to 45
    {"", "QVMetalImageLookupFilter"},                                            // 46
    {"QVMetalImageOpening01", "QVMetalImageOpening01"},                          // 47
    {"QVMetalImageOpening02", "QVMetalImageOpening02"},                          // 48
    {"QVMetalImageHorizontalClosing", "QVMetalImageHorizontalClosing"},          // 49
    {"QVMetalImageVerticleOpeningFilter", "QVMetalImageVerticleOpeningFilter"},  // 50
    {"QVMetalImageShakeFilter", "QVMetalImageShakeFilter"},                      // 51
};

// Negative numbers are tested too, as the type is signed and is used directly as an array index.
bool inTable(qint32 t) { return t >= 0 && t <= kLastType; }

} // namespace

QString QVFilterTypeTable::nodeClassName(qint32 filterType)
{
    return inTable(filterType) ? QLatin1String(kRows[filterType].node) : QString();
}

QString QVFilterTypeTable::kindNodeClassName(qint32 filterType)
{
    if (!inTable(filterType)) return {};
    const Row& row = kRows[filterType];
    // The kind's node wins and the base node is the fallback: type 46 gives
    // QVMetalImageLookupFilter from the second column, type 1 gives QVMetalImageCustomFilter01
    // from the first, and type 40 gives an empty name.
    return QLatin1String(*row.kindNode ? row.kindNode : row.node);
}

QVFilterTypeTable::Settings QVFilterTypeTable::settings(qint32 t)
{
    // Type 9 is left out because its node takes no values.
    if ((t >= 1 && t <= 8) || t == 10) return Settings::kIntensity;
    if (t >= 11 && t <= 20) return Settings::kLookupImageIntensity;
    return Settings::kNone;
}

QVFilterTypeTable::Reuse QVFilterTypeTable::reuse(qint32 t)
{
    if (t == 0) return Reuse::kAnyNode;
    if ((t >= 1 && t <= 8) || t == 10) return Reuse::kIntensity;
    if (t == 9 || t == 21 || t == 22 || t == 26 || t == 27 || (t >= 29 && t <= 38)) return Reuse::kSameClass;
    if (t == 24 || t == 25 || t == 39) return Reuse::kKindValues;
    if (t == 46) return Reuse::kLookupPath;
    // The values go into the offered node, but the node handed back is still the one the source
    // fetches.
    if (t == 28) return Reuse::kKindValuesFetch;
    return Reuse::kFetch; // 11 to 20, 23, 40 to 45, 47 to 51 and every other type
}

QString QVFilterTypeTable::lookupName(qint32 filterType)
{
    if (filterType < 11 || filterType > 20) return {};
    // Types 11 to 20 map to indexes 0 to 9, so type 14 reads entry 3; kLookupNames must hold at
    // least ten names.
    return QLatin1String(engine_bundle::kLookupNames[size_t(filterType - 11)]);
}

const QVector<QString>& QVFilterTypeTable::intensityNodeClasses()
{
    // Built once, on the first call; the returned reference stays valid for later callers.
    static const QVector<QString> classes = [] {
        QVector<QString> names;
        for (qint32 t = 1; t <= 10; ++t)
            if (t != 9) names << nodeClassName(t);
        // Added once, since types 11 to 20 share this class. With the nine names from the loop the
        // list has ten entries.
        names << QStringLiteral("QVMetalImageLookupFilter");
        return names;
    }();
    return classes;
}

QVector<qint32> QVFilterTypeTable::unwiredTypes()
{
    QVector<qint32> types;
    for (qint32 t = 0; t <= kLastType; ++t) {
        // Types without a node, such as 0 and 40 to 45, are not reported. A class shared by
        // several types is reported for each: without the lookup node the list would hold 11 to 20
        // and 46.
        const QString node = kindNodeClassName(t);
        if (!node.isEmpty() && !QVFilterNodeClasses::isRegistered(node)) types << t;
    }
    return types;
}
