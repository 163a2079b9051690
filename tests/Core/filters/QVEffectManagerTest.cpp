/*
 * Fixes the tables behind QVEffectManager: effect names and their numbers, the lists offered per
 * group, and the gains of the audio presets. The tests go through the shared instance returned by
 * defaultManager(). An unknown name or number gives a neutral answer, such as 0, "None", an empty
 * list or flat gains. Names are matched with their exact case, and a name's place in an offered
 * list need not be its number.
 */
#include "filters/QVEffectManager.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "model/QVAudioRenderParameter.h"

namespace {

QVEffectManager& m() { return QVEffectManager::defaultManager(); }

} // namespace

TEST(QVEffectManager, FilterNamesAndTypesBothWays)
{
    // The index is the filter type. "None" also fills the numbers that have no name, 26 to 28 and
    // 39 to 45, so it cannot be looked up backwards and the loop skips it; its reverse answer, 0,
    // is checked further down.
    const char* const byType[52] = {
        "None", "Water", "Classic", "B&W", "Vintage", "Forest", "Sand", "Gold", "Sky", "Blur", "Grass",
        "Licorice", "Basalt", "Malachite", "Gymnopedies", "Creek", "Kyoto", "Bluevelvet", "Velde", "Rosewood",
        "Thames", "Beautiful", "Relief", "Radialblur", "Linearblur", "Mask", "None", "None", "None", "Triangle",
        "Neon", "Ghost", "Swirl", "Fisheye", "Wave", "Whirlpool", "Glitch", "TVwall", "Videowall", "None", "None",
        "None", "None", "None", "None", "None", "CustomLookUp", "Wipe Down", "Wipe Right", "Closing",
        "Vertical Open", "Shaking"};
    for (qint32 type = 0; type < 52; ++type) {
        const QString name = QLatin1String(byType[type]);
        EXPECT_EQ(m().filterNameFromFilterType(type), name) << type;
        if (name != QLatin1String("None")) {
            EXPECT_EQ(m().videoTypeFilterWithName(name), type) << byType[type];
        }
    }
    for (qint32 type : {-1, 52, 99}) EXPECT_EQ(m().filterNameFromFilterType(type), QStringLiteral("None"));
    // The image name of type 17 and the names only the offered list knows have no type.
    for (const char* name : {"BlueVelvet", "Mosaic", "Flip", "Mirror", "None", "water", ""})
        EXPECT_EQ(m().videoTypeFilterWithName(QLatin1String(name)), 0) << name;
    EXPECT_EQ(m().videoTypeFilterWithName(QString()), 0);
}

TEST(QVEffectManager, OfferedListsHaveTheirSizesAndOrder)
{
    const QStringList filters = m().supportedEffectWithType(1);
    ASSERT_EQ(filters.size(), 37);
    EXPECT_EQ(filters.first(), QStringLiteral("Water"));
    EXPECT_EQ(filters.mid(24, 3), (QStringList{"Flip", "Mirror", "Mosaic"}));
    EXPECT_EQ(filters.last(), QStringLiteral("CustomLookUp"));
    for (const char* absent : {"Mask", "Glitch", "Shaking"}) EXPECT_FALSE(filters.contains(QLatin1String(absent)));
    EXPECT_EQ(m().supportedEffectWithType(2).size(), 58);
    EXPECT_EQ(m().supportedEffectWithType(3), (QStringList{"Pixel", "Round", "Hexagon", "Grainy"}));
    const QStringList animations = m().supportedEffectWithType(5);
    ASSERT_EQ(animations.size(), 26);
    EXPECT_EQ(animations.first(), QStringLiteral("BaseTypeNone"));
    EXPECT_EQ(animations[12], QStringLiteral("CycleTypeJumpUp"));
    EXPECT_EQ(animations.last(), QStringLiteral("ScrollDirectionTypeRight"));
    EXPECT_FALSE(animations.contains(QStringLiteral("CycleTypeNone")));
    const QStringList presets = m().supportedEffectWithType(6);
    ASSERT_EQ(presets.size(), 12);
    EXPECT_EQ(presets.last(), QStringLiteral("EQEffectCustom"));
    // Group 4 is a gap between 3 and 5 and gives an empty list, just as the numbers outside 1 to 6
    // do here.
    for (qint32 group : {0, 4, 7, -1}) EXPECT_TRUE(m().supportedEffectWithType(group).isEmpty()) << group;
    EXPECT_EQ(m().supportedVideoAnimationTypesWithName(),
              (QStringList{"Wipe Down", "Wipe Right", "Vertical Open", "Shaking", "Closing"}));
}

TEST(QVEffectManager, TransitionTypesFollowTheirPositionsWithTheExceptions)
{
    const QStringList names = m().supportedEffectWithType(2);
    QSet<qint32> types;
    for (int i = 0; i < names.size(); ++i) {
        const qint32 type = m().transitionTypeWithName(names[i]);
        if (type) types.insert(type);
        // Positions count from 1, so 0 stays free to mean no transition. Position 52 gives 52,
        // positions 53 to 56 give 54 to 57, and the number skipped there, 53, goes to position 57;
        // position 58 is regular again.
        const int position = i + 1;
        if (position == 26 || position == 38 || position == 43)
            EXPECT_EQ(type, 0) << names[i].toStdString();
        else if (position >= 53 && position <= 56)
            EXPECT_EQ(type, position + 1) << names[i].toStdString();
        else if (position == 57)
            EXPECT_EQ(type, 53);
        else
            EXPECT_EQ(type, position) << names[i].toStdString();
    }
    // The 58 names less the three that give 0 leave 55, and counting them in a set proves that no
    // two of these names share a type.
    EXPECT_EQ(types.size(), 55);
    EXPECT_EQ(m().transitionTypeWithName(QStringLiteral("SquareSwire")), 53);
    EXPECT_EQ(m().transitionTypeWithName(QStringLiteral("Fade")), 56);
    EXPECT_EQ(m().transitionTypeWithName(QStringLiteral("CrossWhisk")), 0);
    EXPECT_EQ(m().transitionTypeWithName(QStringLiteral("round zoom in")), 0);
    EXPECT_EQ(m().transitionTypeWithName(QStringLiteral("Round Zoom In")), 55);
}

TEST(QVEffectManager, MosaicAnimationAndPresetNumbers)
{
    struct Case {
        // A lambda without captures converts to this plain function pointer only if its return
        // type is exactly qint64, hence the explicit return type in some rows of the table.
        qint64 (*lookup)(const QString&);
        const char* name;
        qint64 number;
    };
    // Hexagon is third in the offered mosaic list but has number 2, so these numbers cannot be
    // derived from list positions. BaseTypeToUP is known and BaseTypeToUp is not, as the spelling
    // must match to the letter.
    const Case cases[] = {
        {[](const QString& n) -> qint64 { return m().mosaicTypeWithName(n); }, "Grainy", 4},
        {[](const QString& n) -> qint64 { return m().mosaicTypeWithName(n); }, "Hexagon", 2},
        {[](const QString& n) -> qint64 { return m().mosaicTypeWithName(n); }, "Square", 0},
        {[](const QString& n) { return m().basicTypeWithName(n); }, "BaseTypeScrollDown", 11},
        {[](const QString& n) { return m().basicTypeWithName(n); }, "BaseTypeToUP", 4},
        {[](const QString& n) { return m().basicTypeWithName(n); }, "BaseTypeToUp", 0},
        {[](const QString& n) { return m().cycleTypeWithName(n); }, "CycleTypeNone", 0},
        {[](const QString& n) { return m().cycleTypeWithName(n); }, "CycleTypeLight", 10},
        {[](const QString& n) { return m().directionTypeWithName(n); }, "ScrollDirectionTypeRight", 3},
        {[](const QString& n) { return m().directionTypeWithName(n); }, "ScrollDirectionTypeDown", 1},
        {[](const QString& n) -> qint64 { return m().effectTypeWithName(n); }, "EQEffectRural", 9},
        {[](const QString& n) -> qint64 { return m().effectTypeWithName(n); }, "EQEffectNone", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.lookup(QLatin1String(c.name)), c.number) << c.name;
}

TEST(QVEffectManager, VideoEffectsAndIntensityTypes)
{
    for (qint32 type = -1; type <= 60; ++type)
        EXPECT_EQ(m().isSupportVideioAnimationWithType(type), type >= 47 && type <= 51) << type;
    // Order counts in this comparison: 46 stands between 10 and 11, and 9 is absent.
    EXPECT_EQ(m().supportIntensityArray(),
              (QVector<qint32>{1, 2, 3, 4, 5, 6, 7, 8, 10, 46, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
}

TEST(QVEffectManager, PresetGains)
{
    // A number without a preset, such as 12 or -3, keeps its value in audioPeakEffectType() and
    // gets zero gains; it is not turned into 0.
    for (qint32 preset : {0, 12, -3}) {
        const auto p = m().paramsWithEffectType(preset);
        EXPECT_EQ(p->audioPeakEffectType(), preset);
        for (int band = 0; band < QVAudioRenderParameter::kBandCount; ++band) EXPECT_EQ(p->gain(band), 0.0f);
    }
    const auto custom = m().paramsWithEffectType(11);
    EXPECT_EQ(custom->audioPeakEffectType(), 11);
    const float customRow[] = {2, 5, 8, 2, 0, 0, 5, -3, -2, -8};
    for (int band = 0; band < 10; ++band) EXPECT_EQ(custom->gain(band), customRow[band]) << band;
    const auto pop = m().paramsWithEffectType(1);
    EXPECT_EQ(pop->s31Gain(), 3.5f);
    EXPECT_EQ(pop->s16KGain(), 2.5f);
    const auto rural = m().paramsWithEffectType(9);
    EXPECT_EQ(rural->s250Gain(), -5.5f);
    EXPECT_EQ(rural->s8KGain(), 7.5f);
    // Each call makes its own settings.
    EXPECT_NE(m().paramsWithEffectType(1), pop);
}

TEST(QVEffectManager, SharedInstanceIsOneAcrossThreads)
{
    std::vector<QVEffectManager*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // The vector has its final size before the threads start and each thread writes one slot of
    // its own, so no lock is needed. i is captured by value because the loop goes on changing it.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &QVEffectManager::defaultManager(); });
    // Joining comes before reading seen, as the join is what makes the threads' writes visible
    // here.
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, &QVEffectManager::defaultManager());
}
