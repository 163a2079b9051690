/*
 * Translates between effect names and numbers by scanning constant tables, and turns equaliser
 * presets into band gains. Lists offered to callers keep the order of their table, and name
 * lookups share one search that answers 0 when nothing matches. Filters are the exception: the
 * offered list is separate from the table that gives their types, so a change to one may need a
 * change to the other. Nothing is modified after construction, so calls need no order or lock.
 */
#include "filters/QVEffectManager.h"

#include <array>
#include <utility>

#include "filters/detail/EffectClipLog.h"
#include "model/QVAudioRenderParameter.h"

namespace {

// One table row. The numbers are 64-bit because the animation lookups return them so; the other
// lookups narrow them to 32 bits, which the small values here fit.
struct Named {
    const char* name;
    qint64 number;
};

// Returns the first row whose name matches. A result of 0 is ambiguous, since several tables also
// give 0 to a real name, such as "Pixel" or "BaseTypeNone"; a caller that must tell them apart has
// to check the name against the offered list.
template <size_t N>
qint64 numberOf(const std::array<Named, N>& table, const QString& name)
{
    for (const Named& entry : table)
        if (name == QLatin1String(entry.name)) return entry.number;
    return 0;
}

// Lists each row, so a table's declared size must equal its number of rows: a size too large would
// leave rows without a name, and they would appear here as empty strings.
template <size_t N>
QStringList namesOf(const std::array<Named, N>& table)
{
    QStringList names;
    names.reserve(int(N));
    for (const Named& entry : table) names << QLatin1String(entry.name);
    return names;
}

// Filter names by filter type; types 26 to 28 and 39 to 45 have none.
constexpr std::array<Named, 41> kFilterNames = {{
    {"Water", 1}, {"Classic", 2}, {"B&W", 3}, {"Vintage", 4}, {"Forest", 5}, {"Sand", 6}, {"Gold", 7}, {"Sky", 8},
    {"Blur", 9}, {"Grass", 10}, {"Licorice", 11}, {"Basalt", 12}, {"Malachite", 13}, {"Gymnopedies", 14},
    {"Creek", 15}, {"Kyoto", 16}, {"Bluevelvet", 17}, {"Velde", 18}, {"Rosewood", 19}, {"Thames", 20},
    {"Beautiful", 21}, {"Relief", 22}, {"Radialblur", 23}, {"Linearblur", 24}, {"Mask", 25}, {"Triangle", 29},
    {"Neon", 30}, {"Ghost", 31}, {"Swirl", 32}, {"Fisheye", 33}, {"Wave", 34}, {"Whirlpool", 35}, {"Glitch", 36},
    {"TVwall", 37}, {"Videowall", 38}, {"CustomLookUp", 46}, {"Wipe Down", 47}, {"Wipe Right", 48},
    {"Closing", 49}, {"Vertical Open", 50}, {"Shaking", 51},
}};

// The offered filter list: it names "Flip", "Mirror" and "Mosaic", which have no filter type, and leaves out
// "Mask", "Glitch" and the video effects, which have one.
constexpr std::array<const char*, 37> kFilterGroup = {
    "Water", "Classic", "B&W", "Vintage", "Forest", "Sand", "Gold", "Sky", "Blur", "Grass", "Licorice", "Basalt",
    "Malachite", "Gymnopedies", "Creek", "Kyoto", "Bluevelvet", "Velde", "Rosewood", "Thames", "Beautiful",
    "Relief", "Radialblur", "Linearblur", "Flip", "Mirror", "Mosaic", "Triangle", "Neon", "Ghost", "Swirl",
    "Fisheye", "Wave", "Whirlpool", "TVwall", "Videowall", "CustomLookUp"};

// The offered transitions with their types. Three names have no type (0), and "SquareSwire" (type 53) is
// offered after the four names of types 54 to 57.
constexpr std::array<Named, 58> kTransitions = {{
    {"FadeWhite", 1}, {"FadeBlack", 2}, {"Cross", 3}, {"Radial", 4}, {"LeftTranslate", 5},
    {"RightTranslate", 6}, {"MotionBlurX", 7}, {"MotionBlurY", 8}, {"GradientBlur", 9}, {"Circle", 10},
    {"Sector", 11}, {"WaterRipple", 12}, {"RotateBlur", 13}, {"BlurryCross1", 14}, {"BlurryCross2", 15},
    {"BlurryCross3", 16}, {"BlurryCross4", 17}, {"BlurryRoll1", 18}, {"BlurryRoll2", 19}, {"BlurryRoll3", 20},
    {"BlurryRoll4", 21}, {"ColMerge", 22}, {"ColSplit", 23}, {"ColSplit2", 24}, {"ColWhisk", 25},
    {"CrossWhisk", 0}, {"CrossShutter1", 27}, {"CrossShutter2", 28}, {"GridZoomIn", 29}, {"GridZoomOut", 30},
    {"MoveRectangle1", 31}, {"MoveRectangle2", 32}, {"PinWheel", 33}, {"LinearWipe", 34},
    {"LinearWipeDown", 35}, {"LinearWipeRight", 36}, {"SkewLeftMerge", 37}, {"SkewLeftSplit", 0},
    {"SkewRightMerge", 39}, {"SkewRightSplit", 40}, {"RowMerge", 41}, {"RowSplit", 42}, {"RowSplit2", 0},
    {"RowWhisk", 44}, {"RollAnticlockwise", 45}, {"RollClockwise", 46}, {"Evaporate1", 47}, {"Evaporate2", 48},
    {"Duplicate", 49}, {"PushLeft", 50}, {"Push", 51}, {"Squares", 52}, {"RoundZoomOut", 54},
    {"Round Zoom In", 55}, {"Fade", 56}, {"Wipe", 57}, {"SquareSwire", 53}, {"Bar", 58},
}};

// Numbers are not positions: "Grainy" is fourth in the list but has the number 4, not 3.
constexpr std::array<Named, 4> kMosaics = {{{"Pixel", 0}, {"Round", 1}, {"Hexagon", 2}, {"Grainy", 4}}};

constexpr std::array<Named, 12> kBasicAnimations = {{
    {"BaseTypeNone", 0}, {"BaseTypeAlpha", 1}, {"BaseTypeToRight", 2}, {"BaseTypeToLeft", 3}, {"BaseTypeToUP", 4},
    {"BaseTypeToDown", 5}, {"BaseTypeEnlarge", 6}, {"BaseTypeShrink", 7}, {"BaseTypeScrollRight", 8},
    {"BaseTypeScrollLeft", 9}, {"BaseTypeScrollUp", 10}, {"BaseTypeScrollDown", 11},
}};
// "CycleTypeNone" (0) is known by name but not offered.
constexpr std::array<Named, 10> kCycleAnimations = {{
    {"CycleTypeJumpUp", 1}, {"CycleTypePositiveRotateZ", 2}, {"CycleTypeReverseRotateZ", 3},
    {"CycleTypeRotateY", 4}, {"CycleTypeRotateX", 5}, {"CycleTypeSeesaw", 6}, {"CycleTypeShake", 7},
    {"CycleTypeHeartbeat", 8}, {"CycleTypeSwing", 9}, {"CycleTypeLight", 10},
}};
constexpr std::array<Named, 4> kDirections = {{
    {"ScrollDirectionTypeUp", 0}, {"ScrollDirectionTypeDown", 1}, {"ScrollDirectionTypeLeft", 2},
    {"ScrollDirectionTypeRight", 3},
}};

// The numbers from 1 up also choose the row of kPresetGains, so a preset added or moved here needs
// its gains at the matching place. "EQEffectDefault" has no row.
constexpr std::array<Named, 12> kEqualizerPresets = {{
    {"EQEffectDefault", 0}, {"EQEffectPop", 1}, {"EQEffectDance", 2}, {"EQEffectBlue", 3}, {"EQEffectClassic", 4},
    {"EQEffectJazz", 5}, {"EQEffectSlow", 6}, {"EQEffectElectronic", 7}, {"EQEffectRock", 8},
    {"EQEffectRural", 9}, {"EQEffectVocal", 10}, {"EQEffectCustom", 11},
}};
// Band gains of presets 1 to 11 (31 Hz to 16 kHz), in the unit of the sound settings' gains.
constexpr float kPresetGains[11][QVAudioRenderParameter::kBandCount] = {
    {3.5f, 2, 0, -3, -6, -6, -3, 0, 1, 2.5f},
    {3, 6, 8, 3, -2, 0, 4, 7, 9, 10},
    {3, 6, 8, -2, -6, 0, 4, 7, 9, 10},
    {0, 0, 0, 0, 0, 0, -6, -6, -6, -8},
    {0, 0, 1, 4, 4, 4, 0, 1, 3, 3},
    {5, 4, 2, 0, -2, 0, 3, 6, 7, 8},
    {6, 5, 0, -5, -4, 0, 6, 8, 8, 7},
    {7, 4, -4, 7, -2, 1, 5, 7, 9, 9},
    {5, 4.5f, 2.5f, -5.5f, 0.5f, 0.5f, -5.5f, 3, 7.5f, 4.5f},
    {-2, -1, -1, 0, 3, 4, 3, 0, 0, 1},
    {2, 5, 8, 2, 0, 0, 5, -3, -2, -8},
};

} // namespace

QVEffectManager& QVEffectManager::defaultManager()
{
    static QVEffectManager shared; // made once, also under concurrent first calls
    return shared;
}

QStringList QVEffectManager::supportedEffectWithType(qint32 group) const
{
    switch (group) {
    // "Flip", "Mirror" and "Mosaic" come back from here, yet videoTypeFilterWithName gives 0 for
    // them.
    case kGroupFilter: {
        QStringList names;
        for (const char* name : kFilterGroup) names << QLatin1String(name);
        return names;
    }
    case kGroupTransition: return namesOf(kTransitions);
    case kGroupMosaic: return namesOf(kMosaics);
    // The three tables number their rows independently: "BaseTypeAlpha", "CycleTypeJumpUp" and
    // "ScrollDirectionTypeDown" are all 1. A name from this joined list must therefore go to the
    // lookup of its own kind, which its prefix tells.
    case kGroupAnimation: return namesOf(kBasicAnimations) + namesOf(kCycleAnimations) + namesOf(kDirections);
    case kGroupEqualizer: return namesOf(kEqualizerPresets);
    default: return {};
    }
}

QStringList QVEffectManager::supportedVideoAnimationTypesWithName() const
{
    // This order is not that of the types, which run 47, 48, 50, 51, 49, so a position in the list
    // can't be turned into a type by adding 47.
    return {QStringLiteral("Wipe Down"), QStringLiteral("Wipe Right"), QStringLiteral("Vertical Open"),
            QStringLiteral("Shaking"), QStringLiteral("Closing")};
}

bool QVEffectManager::isSupportVideioAnimationWithType(qint32 filterType) const
{
    // Relies on the video effects having consecutive types in kFilterNames; one added outside this
    // range would need a change here.
    return filterType >= 47 && filterType <= 51;
}

qint32 QVEffectManager::videoTypeFilterWithName(const QString& name) const
{
    qCDebug(lcEffectClips).noquote() << QStringLiteral("取FilterTYpeName %1").arg(name);
    return qint32(numberOf(kFilterNames, name));
}

// The reverse of videoTypeFilterWithName for types in the table. "None" is not a row there, so
// looking it up again gives 0: type 26 becomes "None" and then 0.
QString QVEffectManager::filterNameFromFilterType(qint32 filterType) const
{
    for (const Named& entry : kFilterNames)
        if (entry.number == filterType) return QLatin1String(entry.name);
    return QStringLiteral("None");
}

// 0 stands for an unknown name and also for the offered "CrossWhisk", "SkewLeftSplit" and
// "RowSplit2".
qint32 QVEffectManager::transitionTypeWithName(const QString& name) const
{
    return qint32(numberOf(kTransitions, name));
}

qint32 QVEffectManager::mosaicTypeWithName(const QString& name) const { return qint32(numberOf(kMosaics, name)); }

qint64 QVEffectManager::basicTypeWithName(const QString& name) const { return numberOf(kBasicAnimations, name); }

qint64 QVEffectManager::cycleTypeWithName(const QString& name) const
{
    // "CycleTypeNone" and unknown names alike give 0.
    return numberOf(kCycleAnimations, name);
}

// 0 is also the number of "ScrollDirectionTypeUp", so an unknown name reads as upward scrolling.
qint64 QVEffectManager::directionTypeWithName(const QString& name) const { return numberOf(kDirections, name); }

qint32 QVEffectManager::effectTypeWithName(const QString& name) const
{
    return qint32(numberOf(kEqualizerPresets, name));
}

std::shared_ptr<QVAudioRenderParameter> QVEffectManager::paramsWithEffectType(qint32 preset) const
{
    auto params = QVAudioRenderParameter::create();
    params->setAudioPeakEffectType(preset);
    // Row preset - 1 holds the gains: preset 9 reads row 8, where band 3 is -5.5. The range test
    // guards the table index, so presets such as 0 or 12 give ten zero gains, though the number is
    // still stored as passed.
    for (int band = 0; band < QVAudioRenderParameter::kBandCount; ++band)
        params->setGain(band, preset >= 1 && preset <= 11 ? kPresetGains[preset - 1][band] : 0.0f);
    return params;
}

QVector<qint32> QVEffectManager::supportIntensityArray() const
{
    // The order is deliberate data, not ascending: 46, the custom lookup, stands between 10 and
    // 11, and 9, the blur, is absent. Search it linearly.
    return {1, 2, 3, 4, 5, 6, 7, 8, 10, 46, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
}
