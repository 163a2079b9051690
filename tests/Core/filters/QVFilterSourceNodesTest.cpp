/*
 * Checks how a filter source is chosen by its type number, written to and read from a parameter
 * map, copied, and turned into a render node. Two calls carry most of the tests:
 * fetchFilterObject, where a filter builds or refreshes its own node, and filterForFilterSource,
 * which is offered an existing node and answers with either that one or the filter's own. The
 * FilterNodes tests run with fake node classes that record the values pushed into them, so both
 * the choice and the pushes can be compared. The plain tests at the end build the real node
 * classes and read the values back from them.
 */
#include <typeinfo>

#include <gtest/gtest.h>

#include <QImage>

#include "FakeFilterNodes.h"
#include "decode/QVVideoGeneral.h"
#include "filters/QVCustomLookupFilter.h"
#include "filters/QVLightNessFilter.h"
#include "filters/QVLinearBlurFilter.h"
#include "filters/QVMaskFilter.h"
#include "filters/QVMetalImageCustomFilter.h"
#include "filters/QVMetalImageLinearBlurFilter.h"
#include "filters/QVMetalImageLookupFilter.h"
#include "filters/QVMetalImageStyliseFilters.h"
#include "filters/QVMetalImageWipeFilters.h"
#include "filters/QVMosaicFilter.h"
#include "filters/QVRadialBlurFilter.h"
#include "filters/QVVideoEffectFilters.h"
#include "model/QVFilterSource.h"

namespace {

// GoogleTest makes a new fixture object for each test, so the fakes exist before the body starts
// and go away after it. Plain TEST cases do not get them, which is why the tests that need real
// nodes do not use this fixture.
class FilterNodes : public ::testing::Test {
protected:
    FakeFilterNodeClasses fakes;
};

// Returns the base pointer type, so the result can be compared directly with the answer of
// filterForFilterSource. The fake() helper gets back to the recorded calls.
std::shared_ptr<QVMetalImageOutput> offered(const char* className)
{
    return FakeFilterNode::create(QLatin1String(className));
}

// Makes the GPU pipeline unavailable for one scope.
class WithoutMetal {
public:
    // The flag sits on the shared general object, so it affects every filter used while this
    // object lives. The destructor sets it to false and does not restore an earlier value, so
    // these scopes must not be nested.
    WithoutMetal() { QVVideoGeneral::defaultGeneral().setIsUseOpenGL(true); }
    ~WithoutMetal() { QVVideoGeneral::defaultGeneral().setIsUseOpenGL(false); }
};

} // namespace

TEST(QVFilterSource, ClassesByType)
{
    // The return type has to be spelled out: a lambda would otherwise return by value, and
    // std::type_info cannot be copied. The reference stays valid because typeid objects live until
    // the program ends.
    const auto classOf = [](qint32 type) -> const std::type_info& {
        switch (type) {
        case 23: return typeid(QVRadialBlurFilter);
        case 24: return typeid(QVLinearBlurFilter);
        case 25: return typeid(QVMaskFilter);
        case 28: return typeid(QVMosaicFilter);
        case 39: return typeid(QVLightNessFilter);
        case 46: return typeid(QVCustomLookupFilter);
        case 47: return typeid(QVVideoEffectFilterOpening01);
        case 48: return typeid(QVVideoEffectFilterOpening02);
        case 49: return typeid(QVVideoEffectFilterClosing);
        case 50: return typeid(QVVideoEffectFilterCrossOpening);
        case 51: return typeid(QVVideoEffectFilterShaking);
        default: return typeid(QVFilterSource);
        }
    };
    // The range runs past both ends of the known types and through the gaps between them, so -2,
    // 26 or 60 must fall back to the plain base class and still keep their number.
    for (qint32 type = -2; type <= 60; ++type) {
        SCOPED_TRACE(type);
        const auto made = QVFilterSource::filterWithType(type);
        // Applied to the dereferenced pointer, typeid gives the class of the object itself, not
        // the declared QVFilterSource.
        EXPECT_EQ(typeid(*made), classOf(type));
        EXPECT_EQ(made->filterType(), type);
        EXPECT_EQ(made->sourceType(), 5);
        const auto read = QVFilterSource::filterWithParameter(QVariantMap{{"filterType", type}});
        EXPECT_EQ(typeid(*read), classOf(type));
        EXPECT_EQ(read->filterType(), type);
        // Only a mosaic read from a document carries sub-type 8.
        EXPECT_EQ(read->subType(), type == 28 ? 8 : 0);
        EXPECT_EQ(made->subType(), 0);
        // The copy keeps the class.
        EXPECT_EQ(typeid(*made->copyFilter()), classOf(type));
    }
    // A type beyond 32 bits keeps its low 32 bits.
    EXPECT_EQ(QVFilterSource::filterWithParameter(QVariantMap{{"filterType", qlonglong(0x100000019)}})->filterType(), 25);
}

TEST(QVFilterSource, DictionaryFormAndItsLossyReads)
{
    auto filter = QVFilterSource::filterWithType(7);
    // 1.1 has no exact binary form, so a trip through single precision shows. The other fractions
    // used here, 2.5, 0.25 and 0.5, are exact in both precisions and come back unchanged.
    filter->setStartTime(1.1);
    filter->setDuration(2.5);
    filter->setTrackIndex(3);
    filter->setIntensity(0.25f);
    filter->setAspectRatio(0.5f);
    filter->setFilterHidden(true);
    const QVariantMap d = filter->filterParameter();
    // QVariantMap returns its keys sorted, so the expected list is alphabetical. It is also
    // complete: one more or one fewer key written by the base filter fails here.
    EXPECT_EQ(d.keys(), (QStringList{"aspectRatio", "duration", "filterHidden", "filterType", "intensity",
                                     "startTime", "trackIndex"}));
    EXPECT_EQ(d.value("startTime").toDouble(), 1.1); // written as a double
    const auto back = QVFilterSource::filterWithParameter(d);
    // Start and duration are read through single precision.
    EXPECT_EQ(back->startTime(), 1.100000023841858);
    EXPECT_EQ(back->duration(), 2.5);
    EXPECT_EQ(back->trackIndex(), 3);
    EXPECT_EQ(back->intensity(), 0.25f);
    EXPECT_EQ(back->aspectRatio(), 0.5f);
    EXPECT_TRUE(back->filterHidden());
    // A missing key reads 0, not init's value.
    const auto bare = QVFilterSource::filterWithParameter(QVariantMap{{"filterType", 3}});
    EXPECT_EQ(bare->intensity(), 0.0f);
    EXPECT_EQ(bare->aspectRatio(), 0.0f);
    EXPECT_FALSE(bare->filterHidden());
    // The type is written unsigned and read back as the same signed number.
    auto negative = QVFilterSource::filterWithType(-3);
    // Taken as 32 unsigned bits, -3 is 4294967293. Reading the same bits as a qint32 gives -3
    // again.
    EXPECT_EQ(QVFilterSource::filterWithParameter(negative->filterParameter())->filterType(), -3);
    // Not a dictionary: an empty one.
    EXPECT_EQ(QVFilterSource::filterWithParameter(QVariant(42))->filterType(), 0);
}

TEST_F(FilterNodes, BaseFilterBuildsOnceAndRefreshesItsIntensity)
{
    auto filter = QVFilterSource::filterWithType(5);
    const auto first = filter->fetchFilterObject();
    ASSERT_TRUE(fake(first));
    EXPECT_EQ(fake(first)->fakeClassName(), QStringLiteral("QVMetalImageCustomFilter05"));
    EXPECT_EQ(filter->filterObj(), first);
    // The new intensity is set after the node was built, so it can only reach the node through the
    // refresh in the next fetch.
    filter->setIntensity(0.4f);
    const auto second = filter->fetchFilterObject();
    EXPECT_EQ(second, first);
    // Stops the test here when nothing was recorded, because back() on an empty list is undefined.
    ASSERT_FALSE(fake(second)->calls.empty());
    EXPECT_EQ(fake(second)->calls.back().first, QStringLiteral("intensity"));
    EXPECT_EQ(fake(second)->calls.back().second.toFloat(), 0.4f);

    // Type 9 takes no intensity.
    auto blur = QVFilterSource::filterWithType(9);
    // Two fetches cover both the building and the refreshing path, and neither may push a value.
    const auto blurNode = blur->fetchFilterObject();
    blur->fetchFilterObject();
    EXPECT_TRUE(fake(blurNode)->calls.empty());

    // Types without a node give the last node (none).
    for (qint32 type : {0, 40, 45, 52, 99, -1}) {
        auto none = QVFilterSource::filterWithType(type);
        EXPECT_EQ(none->fetchFilterObject(), nullptr) << type;
        EXPECT_EQ(QVFilterSource::filterForFilterSource(none, nullptr), nullptr) << type;
    }
    // The base class of type 46 builds nothing either.
    auto plain46 = QVFilterSource::create();
    // Setting the number does not change the class. create() made a plain QVFilterSource, while
    // filterWithType(46) makes a QVCustomLookupFilter, which does build a node.
    plain46->setFilterType(46);
    EXPECT_EQ(plain46->fetchFilterObject(), nullptr);
}

TEST_F(FilterNodes, LookupTypesGetTheirTableThenTheIntensity)
{
    for (qint32 type = 11; type <= 20; ++type) {
        SCOPED_TRACE(type);
        auto filter = QVFilterSource::filterWithType(type);
        filter->setIntensity(0.7f);
        // The raw pointer outlives the returned shared pointer only because the filter keeps its
        // node, so filter has to stay in scope while node is used.
        auto* node = fake(filter->fetchFilterObject());
        ASSERT_TRUE(node);
        // The exact order matters: the table goes in first, then the intensity. The indexes 0 and
        // 1 below rely on this check having passed.
        ASSERT_EQ(callNames(*node), (QStringList{"loogupImage", "intensity"}));
        const QImage table = node->calls[0].second.value<QImage>();
        EXPECT_EQ(table.size(), QSize(512, 512)) << "the bundle's table of the type";
        EXPECT_EQ(node->calls[1].second.toFloat(), 0.7f);
    }
    // Type 17's table is "BlueVelvet" (its display name is "Bluevelvet").
    EXPECT_EQ(QVFilterTypeTable::lookupName(17), QStringLiteral("BlueVelvet"));
    EXPECT_EQ(QVFilterTypeTable::lookupName(13), QStringLiteral("Malachite"));
    // Type 21 is the first one after the lookup range 11 to 20, so it has no table name.
    EXPECT_TRUE(QVFilterTypeTable::lookupName(21).isEmpty());
}

TEST_F(FilterNodes, DescriptionsMakeTheBaseBuildAnewEveryTime)
{
    auto filter = QVFilterSource::filterWithType(22);
    // A single parameter description is enough to turn off the reuse that type 5 shows above.
    filter->setCustomParameters({QVFilterSource::parameterDescription("depth", 0, 1, 0.5)});
    const auto a = filter->fetchFilterObject();
    const auto b = filter->fetchFilterObject();
    ASSERT_TRUE(a && b);
    // The first node is still held by a while the second is built, so two different addresses
    // really mean two nodes.
    EXPECT_NE(a, b);
    // The filter lets go of the first node and keeps the latest one.
    EXPECT_EQ(filter->filterObj(), b);
}

TEST_F(FilterNodes, WithoutMetalEveryRequestIsAFreshPassThrough)
{
    WithoutMetal off;
    auto filter = QVFilterSource::filterWithType(5);
    const auto a = filter->fetchFilterObject();
    const auto b = filter->fetchFilterObject();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // The pass-through node does not come from the fake classes, so fake() finds nothing in it.
    // The filter does not keep it either, which is why filterObj() stays null and a and b differ.
    EXPECT_FALSE(fake(a));
    EXPECT_EQ(filter->filterObj(), nullptr);
    // The kinds build their nodes all the same.
    auto shaking = QVFilterSource::filterWithType(51);
    EXPECT_TRUE(fake(shaking->fetchFilterObject()));
}

TEST_F(FilterNodes, CopyStartsWithoutANode)
{
    auto filter = QVFilterSource::filterWithType(3);
    filter->setIntensity(0.3f);
    filter->setAspectRatio(0.6f);
    filter->setFilterHidden(true);
    filter->setEffectDuration(4);
    // Gives the original a node first; otherwise the null filterObj() of the copy would prove
    // nothing.
    ASSERT_TRUE(filter->fetchFilterObject());
    const auto copy = filter->copyFilter();
    EXPECT_EQ(copy->filterObj(), nullptr);
    EXPECT_EQ(copy->filterType(), 3);
    EXPECT_EQ(copy->intensity(), 0.3f);
    EXPECT_EQ(copy->aspectRatio(), 0.6f);
    EXPECT_TRUE(copy->filterHidden());
    // The effect duration is not carried over: the 4 set above reads 0 in the copy.
    EXPECT_EQ(copy->effectDuration(), 0.0f);
    EXPECT_NE(copy->sourceID(), filter->sourceID());
    // With one node between them, each filter's refresh would overwrite the intensity of the
    // other, so the copy has to build its own.
    EXPECT_NE(copy->fetchFilterObject(), filter->filterObj());
}

// Offers one fake node to a filter of each listed type. A row tells whether that node is taken and
// exactly which values it receives, in order.
TEST_F(FilterNodes, ReuseTable)
{
    struct Row {
        qint32 type;
        const char* offeredClass;
        bool taken;
        QStringList pushed; // what the offered node receives
    };
    // Being taken and receiving values are separate matters. Type 9 takes its node without pushing
    // anything, while type 28 refuses the offered node after pushing eight values into it. Type 5
    // takes CustomFilter05 with one push but refuses CustomFilter06 and leaves it untouched.
    const Row rows[] = {
        {0, "QVMetalImageSwirlFilter", true, {}},
        {5, "QVMetalImageCustomFilter05", true, {"intensity"}},
        {5, "QVMetalImageCustomFilter06", false, {}},
        {10, "QVMetalImageCustomFilter10", true, {"intensity"}},
        {9, "QVMetalImageCustomFilter09", true, {}},
        {22, "QVMetalImageReliefFilter", true, {}},
        {22, "QVMetalImageSwirlFilter", false, {}},
        {27, "QVMetalImageMirrorFilter", true, {}},
        {38, "QVMetalImageVideoWallFilter", true, {}},
        {24, "QVMetalImageLinearBlurFilter", true, {"center", "angle", "strength", "width"}},
        {24, "QVMetalImageRadialBlurFilter", false, {}},
        {25, "QVMetalImageMaskFilter", true,
         {"maskImage", "x", "y", "scaleX", "scaleY", "blurStrength", "invertMask"}},
        {39, "QVMetalImageAdjustFilter", true, {"reset", "adjustBrightness"}},
        {28, "QVMetalImageMosaicFilter", false,
         {"strength", "alpha", "startX", "startY", "width", "height", "rotation", "mosaicType"}},
        {12, "QVMetalImageLookupFilter", false, {}},
        {23, "QVMetalImageRadialBlurFilter", false, {}},
        {47, "QVMetalImageOpening01", false, {}},
        {51, "QVMetalImageShakeFilter", false, {}},
        {42, "QVMetalImageOutput", false, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.type << " offered " << row.offeredClass);
        auto source = QVFilterSource::filterWithType(row.type);
        source->setIntensity(0.8f);
        const auto node = offered(row.offeredClass);
        const auto answer = QVFilterSource::filterForFilterSource(source, node);
        EXPECT_EQ(answer == node, row.taken);
        if (!row.taken) {
            // For type 42 both sides are null, because that type builds no node.
            EXPECT_EQ(answer, source->filterObj()) << "the filter's own node";
        }
        // Looks at the offered node even after a refusal, so a stray push into a node that belongs
        // elsewhere is caught.
        EXPECT_EQ(callNames(*fake(node)), row.pushed);
    }
    // A subclass of the row's class is taken too.
    auto five = QVFilterSource::filterWithType(5);
    // The second argument names the classes this fake also counts as, so the match cannot be a
    // plain comparison of class names.
    const auto sub = FakeFilterNode::create(QStringLiteral("SpecialFilter05"), {QStringLiteral("QVMetalImageCustomFilter05")});
    EXPECT_EQ(QVFilterSource::filterForFilterSource(five, sub), std::shared_ptr<QVMetalImageOutput>(sub));
    // No filter, no node; no offered node, the filter's own.
    EXPECT_EQ(QVFilterSource::filterForFilterSource(nullptr, sub), nullptr);
    auto relief = QVFilterSource::filterWithType(22);
    const auto built = QVFilterSource::filterForFilterSource(relief, nullptr);
    ASSERT_TRUE(fake(built));
    // The node built for lack of an offer is kept by the filter as its own.
    EXPECT_EQ(built, relief->filterObj());
}

TEST_F(FilterNodes, CustomLookupIsTakenOnlyForTheSameTableFile)
{
    // The factory returns the base type, and the path setter is reached only through the subclass.
    auto source = std::dynamic_pointer_cast<QVCustomLookupFilter>(QVFilterSource::filterWithType(46));
    ASSERT_TRUE(source);
    source->setWannaLookUpPath(QStringLiteral("/tables/a.png"));
    source->setIntensity(0.5f);
    auto same = FakeFilterNode::create(QStringLiteral("QVMetalImageLookupFilter"));
    same->lookupPath = QStringLiteral("/tables/a.png");
    EXPECT_EQ(QVFilterSource::filterForFilterSource(source, same), std::shared_ptr<QVMetalImageOutput>(same));
    // A taken node already holds the right table, so only the intensity is pushed.
    EXPECT_EQ(callNames(*same), QStringList{"intensity"});

    auto other = FakeFilterNode::create(QStringLiteral("QVMetalImageLookupFilter"));
    other->lookupPath = QStringLiteral("/tables/b.png");
    // The class fits but the file differs, so the filter builds its own node with a.png, and the
    // node for b.png must stay untouched.
    const auto own = QVFilterSource::filterForFilterSource(source, other);
    EXPECT_NE(own, std::shared_ptr<QVMetalImageOutput>(other));
    ASSERT_TRUE(fake(own));
    EXPECT_EQ(fake(own)->lookupPath, QStringLiteral("/tables/a.png"));
    EXPECT_TRUE(other->calls.empty());

    // No path on either side never matches.
    source->setWannaLookUpPath(QString());
    // Two missing paths would compare equal, so equality alone is not enough for a match; the node
    // would be taken without a known table.
    auto empty = FakeFilterNode::create(QStringLiteral("QVMetalImageLookupFilter"));
    EXPECT_NE(QVFilterSource::filterForFilterSource(source, empty), std::shared_ptr<QVMetalImageOutput>(empty));
}

TEST_F(FilterNodes, MosaicOfferedNodeGetsTheValuesButTheOwnNodeIsReturned)
{
    auto mosaic = std::dynamic_pointer_cast<QVMosaicFilter>(QVFilterSource::filterWithType(28));
    mosaic->setRotation(30);
    const auto node = offered("QVMetalImageMosaicFilter");
    const auto answer = QVFilterSource::filterForFilterSource(mosaic, node);
    EXPECT_NE(answer, node);
    EXPECT_EQ(answer, mosaic->mosaicFilter());
    // The positions follow the order of the type 28 row in ReuseTable, counted from 0: rotation is
    // 6 and mosaicType is 7. The test never sets the mosaic type, so the 2 below is the value a
    // new filter starts with.
    EXPECT_EQ(fake(node)->calls[6].second.toFloat(), 30.0f);
    EXPECT_EQ(fake(node)->calls[7].second.toInt(), 2);
}

// Runs without the fixture, so real nodes are built. Each row covers the types from first to last,
// both ends included, for example 11 to 20 for the lookup node.
TEST(QVFilterTypeTable, EveryTypeBuildsItsNodeClass)
{
    // What a filter of each type builds with the real node classes (none: the type builds no node).
    struct Row {
        qint32 first, last;
        const char* node;
    };
    const Row rows[] = {
        {0, 0, nullptr},
        {1, 1, "QVMetalImageCustomFilter01"}, {2, 2, "QVMetalImageCustomFilter02"},
        {3, 3, "QVMetalImageCustomFilter03"}, {4, 4, "QVMetalImageCustomFilter04"},
        {5, 5, "QVMetalImageCustomFilter05"}, {6, 6, "QVMetalImageCustomFilter06"},
        {7, 7, "QVMetalImageCustomFilter07"}, {8, 8, "QVMetalImageCustomFilter08"},
        {9, 9, "QVMetalImageCustomFilter09"}, {10, 10, "QVMetalImageCustomFilter10"},
        {11, 20, "QVMetalImageLookupFilter"}, {21, 21, "QVMetalImageBeautifyCombineFilter"},
        {22, 22, "QVMetalImageReliefFilter"}, {23, 23, "QVMetalImageRadialBlurFilter"},
        {24, 24, "QVMetalImageLinearBlurFilter"}, {25, 25, "QVMetalImageMaskFilter"},
        {26, 26, "QVMetalImageFlipFilter"}, {27, 27, "QVMetalImageMirrorFilter"},
        {28, 28, "QVMetalImageMosaicFilter"}, {29, 29, "QVMetalImageTriangleFilter"},
        {30, 30, "QVMetalImageNeonFilter"}, {31, 31, "QVMetalImageGhostFilter"},
        {32, 32, "QVMetalImageSwirlFilter"}, {33, 33, "QVMetalImageFishEyeFilter"},
        {34, 34, "QVMetalImageWaveFilter"}, {35, 35, "QVMetalImageWhirlpoolFilter"},
        {36, 36, "QVMetalImageGlitchFilter"}, {37, 37, "QVMetalImageTVWallFilter"},
        {38, 38, "QVMetalImageVideoWallFilter"}, {39, 39, "QVMetalImageAdjustFilter"},
        {40, 45, nullptr}, {46, 46, "QVMetalImageLookupFilter"},
        {47, 47, "QVMetalImageOpening01"}, {48, 48, "QVMetalImageOpening02"},
        {49, 49, "QVMetalImageHorizontalClosing"}, {50, 50, "QVMetalImageVerticleOpeningFilter"},
        {51, 51, "QVMetalImageShakeFilter"},
        {52, 52, nullptr}, {-1, -1, nullptr},
    };
    for (const Row& row : rows) {
        for (qint32 type = row.first; type <= row.last; ++type) {
            // A filter made from its number and one read from a document must lead to the same
            // node class.
            for (const bool fromDocument : {false, true}) {
                const auto filter = fromDocument
                                        ? QVFilterSource::filterWithParameter(QVariantMap{{"filterType", type}, {"intensity", 0.5}})
                                        : QVFilterSource::filterWithType(type);
                const auto node = filter->fetchFilterObject();
                if (!row.node) {
                    EXPECT_EQ(node, nullptr) << type;
                    // Leaves only this way of making the filter; the other one is still tried for
                    // the same type.
                    continue;
                }
                // An ASSERT ends the whole test, because the next line dereferences the node.
                ASSERT_NE(node, nullptr) << type;
                EXPECT_EQ(node->className(), QLatin1String(row.node)) << type;
                // The node is kept: the next frame gets it back, also when it is offered.
                EXPECT_EQ(QVFilterSource::filterForFilterSource(filter, node), node) << type;
            }
        }
    }
    EXPECT_EQ(QVFilterTypeTable::unwiredTypes(), QVector<qint32>{});
}

// Values are set before the first fetch here, so they have to reach the real node while it is
// being built and not by a later refresh.
TEST(QVFilterTypeTable, RealNodesTakeTheValuesOfTheirFilters)
{
    auto five = QVFilterSource::filterWithType(5);
    five->setIntensity(0.4f);
    // The cast yields null for another class, and the pointer stays valid because five holds on to
    // the node.
    auto* preset = dynamic_cast<QVMetalImageCustomFilter05*>(five->fetchFilterObject().get());
    ASSERT_NE(preset, nullptr);
    EXPECT_FLOAT_EQ(preset->intensity(), 0.4f);

    auto blur = std::dynamic_pointer_cast<QVLinearBlurFilter>(QVFilterSource::filterWithType(24));
    ASSERT_TRUE(blur);
    blur->setAngle(30);
    blur->setStrength(7);
    auto* linear = dynamic_cast<QVMetalImageLinearBlurFilter*>(blur->fetchFilterObject().get());
    ASSERT_NE(linear, nullptr);
    EXPECT_FLOAT_EQ(linear->angle(), 30.0f);
    EXPECT_EQ(linear->strength(), 7);

    auto mosaic = std::dynamic_pointer_cast<QVMosaicFilter>(QVFilterSource::filterWithType(28));
    ASSERT_TRUE(mosaic);
    mosaic->setMosaicType(2);
    mosaic->setAlpha(40);
    auto* tiles = dynamic_cast<QVMetalImageMosaicFilter*>(mosaic->fetchFilterObject().get());
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->mosaicType, 2);
    EXPECT_FLOAT_EQ(tiles->alpha, 40.0f);

    auto wipe = QVFilterSource::filterWithType(47);
    // For a video effect the aspect ratio is the value handed to the node, where the preset above
    // gets its intensity.
    wipe->setAspectRatio(0.25f);
    auto* opening = dynamic_cast<QVMetalImageOpening01*>(wipe->fetchFilterObject().get());
    ASSERT_NE(opening, nullptr);
    EXPECT_FLOAT_EQ(opening->aspectRatio(), 0.25f);

    // A lookup type whose table is in the bundle gets its picture.
    auto malachite = QVFilterSource::filterWithType(13);
    auto* lookup = dynamic_cast<QVMetalImageLookupFilter*>(malachite->fetchFilterObject().get());
    ASSERT_NE(lookup, nullptr);
    EXPECT_FALSE(lookup->loogupImage().isNull());
}
