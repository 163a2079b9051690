/*
 * Checks how the records attached to a clip are written to dictionaries, read back and copied.
 * Several readers treat two inputs differently: an invalid QVariant leaves usable defaults, while
 * a present but empty map gives zeros and false for its absent keys. Round trips then show which
 * values are narrowed to float or rounded as text, and copies are changed or compared by pointer
 * to show that nested objects are not shared. Two further tests cover the transition tables and
 * the registry that picks the class of a filter.
 */
#include <gtest/gtest.h>

#include "ModelTestPrinters.h"
#include "model/QVAudioRenderParameter.h"
#include "model/QVBackgroundFilter.h"
#include "model/QVContainer.h"
#include "model/QVCropFilter.h"
#include "model/QVFilterSource.h"
#include "model/QVRenderParameter.h"
#include "model/QVSource.h"
#include "model/QVSourceInfo.h"
#include "model/QVTransformParameter.h"
#include "model/QVTransitionParameter.h"

namespace {
// Narrows a value to float and widens it again, which is what a double goes through when it is
// stored as float. For 0.1 the result is about 0.1000000015, so comparing a read value with plain
// 0.1 would fail.
double f(double v)
{
    return static_cast<double>(static_cast<float>(v));
}
} // namespace

TEST(QVSourceInfo, MissingEmptyAndFullDictionaries)
{
    const QVariantMap fresh = QVSourceInfo::create()->dictionaryOfParameter();
    EXPECT_EQ(fresh.value("fps").toDouble(), 25);
    EXPECT_EQ(fresh.value("videoCodec").toString(), QStringLiteral("H264"));
    EXPECT_EQ(fresh.value("audioCodec").toString(), QStringLiteral("AAC"));
    EXPECT_EQ(fresh.value("audioSampleRate").toInt(), 48000);
    EXPECT_EQ(fresh.value("audioChannel").toInt(), 2);
    EXPECT_EQ(fresh.value("videoBitRate").toInt(), 12500);
    EXPECT_EQ(fresh.value("audioBitRate").toInt(), 12800);
    EXPECT_EQ(fresh.value("originalSize").toString(), QStringLiteral("{0.000,0.000}"));
    // A name that was not set is left out of the dictionary, not written as an empty text.
    EXPECT_FALSE(fresh.contains("assetName"));
    EXPECT_TRUE(fresh.value("isContainAudio").toBool());

    // With no dictionary at all the defaults of a new record stay, here 25 fps.
    const auto none = QVSourceInfo::initWithParameterDictionary(QVariant());
    EXPECT_EQ(none->fps(), 25);
    // An empty map counts as data: fps falls to 0 and isContainAudio to false, although a new
    // record has 25 and true.
    const auto empty = QVSourceInfo::initWithParameterDictionary(QVariantMap());
    EXPECT_FALSE(empty->isContainAudio());
    EXPECT_EQ(empty->fps(), 0);
    EXPECT_TRUE(empty->videoCodec().isEmpty());
    EXPECT_EQ(empty->originalSize(), QSizeF(0, 0));

    auto full = QVSourceInfo::create();
    full->setOriginalSize(QSizeF(1920, 1080));
    full->setOriginalDuration(12.345678f);
    full->setAssetName(QStringLiteral("clip.mp4"));
    full->setFps(29.97f);
    const QVariantMap d = full->dictionaryOfParameter();
    EXPECT_EQ(d.value("originalSize").toString(), QStringLiteral("{1920.000,1080.000}"));
    const auto back = QVSourceInfo::initWithParameterDictionary(d);
    EXPECT_EQ(back->originalSize(), QSizeF(1920, 1080));
    EXPECT_EQ(back->originalDuration(), 12.345678f);
    EXPECT_EQ(back->assetName(), QStringLiteral("clip.mp4"));
    // Writing what was read gives the same dictionary again, so repeated saves do not drift.
    EXPECT_EQ(back->dictionaryOfParameter(), d);
    EXPECT_EQ(full->copy()->dictionaryOfParameter(), d);

    // Wrong kinds give zeros; sizes and counts that would size buffers are clamped.
    const auto hostile = QVSourceInfo::initWithParameterDictionary(
        QVariantMap{{"fps", QVariantList{1}}, {"audioChannel", 100000}, {"audioSampleRate", -5},
                    {"originalSize", QStringLiteral("{1e12,-40}")}, {"videoCodec", 7}});
    EXPECT_EQ(hostile->fps(), 0);
    EXPECT_EQ(hostile->audioChannel(), QVSourceInfo::kMaxChannels);
    EXPECT_EQ(hostile->audioSampleRate(), 0);
    // The width 1e12 is cut to 32768 and the height -40 is raised to 0.
    EXPECT_EQ(hostile->originalSize(), QSizeF(32768, 0));
    // QVariant itself would turn the number 7 into the text "7"; the reader takes a codec only
    // from a real text.
    EXPECT_TRUE(hostile->videoCodec().isEmpty());
}

TEST(QVTransitionParameter, ReadingRulesAndCopies)
{
    auto fresh = QVTransitionParameter::create();
    EXPECT_TRUE(fresh->isSupportTransition());
    EXPECT_FALSE(fresh->dictionaryOfParameter().contains("headTransition"));

    // Here an invalid QVariant does not give the state of a new object: transition support is off,
    // while create() turns it on.
    const auto none = QVTransitionParameter::initWithParameterDictionary(QVariant());
    EXPECT_FALSE(none->isSupportTransition());
    EXPECT_FALSE(none->headTransition());
    // A dictionary without a head transition still reads one, of type 0 and duration 0.
    const auto read = QVTransitionParameter::initWithParameterDictionary(fresh->dictionaryOfParameter());
    EXPECT_TRUE(read->isSupportTransition());
    // The reader makes a head transition even though the key is absent, so after reading, a null
    // pointer no longer tells that there was none.
    ASSERT_TRUE(read->headTransition());
    EXPECT_EQ(read->headTransition()->transitionType(), 0);
    EXPECT_FALSE(QVTransitionParameter::initWithParameterDictionary(QVariantMap())->isSupportTransition());

    auto tail = QVTransition::create();
    tail->setTransitionType(3);
    tail->setDuration(0.1);
    tail->setSourceLocationType(1);
    fresh->setTailTransition(tail);
    const auto back = QVTransitionParameter::initWithParameterDictionary(fresh->dictionaryOfParameter());
    // The duration passes through float on its way, so it comes back as f(0.1) and not as 0.1.
    EXPECT_EQ(back->tailTransition()->duration(), f(0.1));
    EXPECT_EQ(back->tailTransition()->sourceLocationType(), 1);
    const auto copy = fresh->copy();
    // The nested transition is duplicated, so editing the copy's tail leaves the original alone.
    EXPECT_NE(copy->tailTransition(), tail);
    EXPECT_EQ(copy->tailTransition()->transitionType(), 3);
    // Copying keeps an absent head absent, unlike the way through a dictionary.
    EXPECT_FALSE(copy->headTransition());
}

TEST(QVTransformParameter, PointTextsAndEmptyDictionary)
{
    auto t = QVTransformParameter::create();
    QVariantMap d = t->dictionaryOfParameter();
    // Points are written without fixed decimals, in contrast to the three decimals of
    // originalSize.
    EXPECT_EQ(d.value("scalePoint").toString(), QStringLiteral("{1, 1}"));
    EXPECT_TRUE(d.value("isSupportTransform").toBool());
    // 0.5 and 0.25 are exact in binary, so they can be compared directly after the trip through
    // text.
    t->setAnchorPoint(QPointF(0.5, 0.25));
    t->setRotate(1.3f);
    const auto back = QVTransformParameter::initWithParameterDictionary(t->dictionaryOfParameter());
    EXPECT_EQ(back->anchorPoint(), QPointF(0.5, 0.25));
    EXPECT_EQ(back->rotate(), 1.3f);

    // An empty map gives scale 0 and opacity 0, whereas the invalid QVariant below keeps the scale
    // at 1.
    const auto empty = QVTransformParameter::initWithParameterDictionary(QVariantMap());
    EXPECT_EQ(empty->scalePoint(), QPointF(0, 0));
    EXPECT_EQ(empty->opacity(), 0);
    EXPECT_FALSE(empty->isSupportTransform());
    EXPECT_EQ(QVTransformParameter::initWithParameterDictionary(QVariant())->scalePoint(), QPointF(1, 1));
}

TEST(QVSourceTransitions, ClassificationTables)
{
    // The loop covers the types 0 to 60, so the edges of the ranges are tested from both sides: 21
    // and 22, 59 and 60 for blends, 12 and 13, 21 and 22 for the reverse order. No type is both a
    // blend and a filter transition, and 0 is neither.
    for (qint32 type = 0; type <= 60; ++type) {
        SCOPED_TRACE(type);
        const bool blend = type == 3 || type == 4 || type == 5 || type == 6 || type == 11 || (type >= 22 && type <= 59);
        EXPECT_EQ(QVSource::isBlendTransition(type), blend);
        EXPECT_EQ(QVSource::isSupportReverseOrder(type), type < 13 || type > 21);
        EXPECT_EQ(QVSource::isFilterTransition(type), type == 1 || type == 2 || (type >= 7 && type <= 10));
        EXPECT_EQ(QVSource::enableOnlyHeadTransition(type), type != 4 && type != 10);
        EXPECT_EQ(QVSource::isCrossTransition(type), type == 3);
        EXPECT_EQ(QVSource::isOnlyLastTransition(type), type == 10);
    }
    auto a = QVSource::create();
    auto b = QVSource::create();
    // The cross, type 3, is given to both clips at progress 0.3: the outgoing one gets 0.3 and the
    // incoming one the rest, 1 - 0.3 = 0.7.
    EXPECT_EQ(QVSource::preTransitionTypeWithAsset(a.get(), b.get(), 3, 0.3), 3);
    EXPECT_EQ(QVSource::nextTransitionTypeWithAsset(a.get(), b.get(), 3, 0.3), 3);
    EXPECT_EQ(QVSource::preAspectWithAsset(a.get(), b.get(), 3, 0.3), 0.3);
    EXPECT_DOUBLE_EQ(QVSource::nextAspectWithAsset(a.get(), b.get(), 3, 0.3), 0.7);
    // At progress 1.0 the transition is over, so both sides get type 0 and aspect 1. The list
    // takes a filter transition, the cross, another blend and a type that is neither.
    for (qint32 type : {1, 3, 4, 13}) {
        EXPECT_EQ(QVSource::preTransitionTypeWithAsset(a.get(), b.get(), type, 1.0), 0);
        EXPECT_EQ(QVSource::nextTransitionTypeWithAsset(a.get(), b.get(), type, 1.0), 0);
        EXPECT_EQ(QVSource::preAspectWithAsset(a.get(), b.get(), type, 1.0), 1);
        EXPECT_EQ(QVSource::nextAspectWithAsset(a.get(), b.get(), type, 1.0), 1);
    }
    // A blend other than the cross gives the incoming clip nothing; a blend needs both clips.
    EXPECT_EQ(QVSource::nextTransitionTypeWithAsset(a.get(), b.get(), 4, 0.3), 0);
    EXPECT_EQ(QVSource::preTransitionTypeWithAsset(a.get(), nullptr, 4, 0.3), 0);
    // Type 1 is a filter transition and works on a single clip, so the absent neighbour does not
    // matter.
    EXPECT_EQ(QVSource::preTransitionTypeWithAsset(a.get(), nullptr, 1, 0.3), 1);
    // Without an outgoing clip the incoming side gets the progress itself, not 1 - 0.3; without an
    // incoming clip the result is 1.
    EXPECT_EQ(QVSource::nextAspectWithAsset(nullptr, b.get(), 3, 0.3), 0.3);
    EXPECT_EQ(QVSource::nextAspectWithAsset(a.get(), nullptr, 3, 0.3), 1);
}

TEST(QVAudioRenderParameter, MissingEmptyAndFullDictionaries)
{
    EXPECT_EQ(QVAudioRenderParameter::initWithParameterDictionary(QVariant())->volume(), 1.0f);
    const auto empty = QVAudioRenderParameter::initWithParameterDictionary(QVariantMap());
    EXPECT_EQ(empty->volume(), 0); // plays silent although not muted
    EXPECT_FALSE(empty->isMute());

    auto p = QVAudioRenderParameter::create();
    p->setS1KGain(2.7f);
    p->setS16KGain(-3.3f);
    p->setShiftDegree(-2.7f);
    p->setDenoiseLevel(3);
    p->setAudioPeakEffectType(11);
    p->setEnableEQFilter(true);
    const QVariantMap d = p->dictionaryOfParameter();
    // Pins the number of stored keys, so a parameter that is added to or dropped from the
    // dictionary has to be changed here too.
    EXPECT_EQ(d.size(), 18);
    const auto back = QVAudioRenderParameter::initWithParameterDictionary(d);
    EXPECT_EQ(back->s1KGain(), 2.7f);
    EXPECT_EQ(back->s16KGain(), -3.3f);
    EXPECT_EQ(back->denoiseLevel(), 3);
    EXPECT_EQ(back->audioPeakEffectType(), 11);
    EXPECT_EQ(back->dictionaryOfParameter(), d);
    auto copy = p->copy();
    // The copy is changed after it is made, and the original must keep its 2.7.
    copy->setS1KGain(0);
    EXPECT_EQ(p->s1KGain(), 2.7f);
}

TEST(QVRenderParameter, MissingAndEmptyDictionaries)
{
    const auto none = QVRenderParameter::initWithParameterDictionary(QVariant());
    EXPECT_EQ(none->highlight(), 1.0);
    EXPECT_EQ(none->colorTemp(), 5000);
    EXPECT_TRUE(none->isSupportFilter());

    const auto empty = QVRenderParameter::initWithParameterDictionary(QVariantMap());
    EXPECT_EQ(empty->highlight(), 0);
    EXPECT_EQ(empty->colorTemp(), 0);
    EXPECT_FALSE(empty->isSupportFilter());
    EXPECT_TRUE(empty->filters().isEmpty());
    // Even from an empty map the nested filters exist: the crop covers the whole unit square, not
    // an empty rectangle, and the background has no valid colour.
    EXPECT_EQ(empty->cropFilter()->cropRect(), QRectF(0, 0, 1, 1));
    EXPECT_EQ(empty->mirrorType(), 0);
    EXPECT_FALSE(empty->backgroundFilter()->color().isValid());
    EXPECT_TRUE(empty->removeBGFilter());
}

TEST(QVRenderParameter, MirrorBitsAndOlderKeys)
{
    auto p = QVRenderParameter::create();
    // The mirror type is a set of two bits, 1 for horizontal and 2 for vertical. Adding vertical
    // to 1 gives 3, and clearing horizontal leaves 2.
    p->setMirrorType(1);
    p->setIsVerticalMirror(true);
    EXPECT_EQ(p->mirrorType(), 3);
    p->setIsHorizontalMirror(false);
    EXPECT_EQ(p->mirrorType(), 2);

    // When the older isMirror key is present it wins over mirrorType: the result is 1 although 2
    // is stored beside it.
    EXPECT_EQ(QVRenderParameter::initWithParameterDictionary(QVariantMap{{"isMirror", true}, {"mirrorType", 2}})
                  ->mirrorType(),
              1);
    auto blur = QVFilterSource::filterWithType(23);
    blur->setIntensity(0.5f);
    // An older dictionary may hold a single filterType beside the list. It is read as a filter of
    // its own and put first, so 28 is followed by the two list entries 23 and 39.
    const QVariantMap stored{{"filterType", 28},
                             {"filters", QVariantList{blur->filterParameter(), QVariantMap{{"filterType", 39}}}}};
    const auto read = QVRenderParameter::initWithParameterDictionary(stored);
    ASSERT_EQ(read->filters().size(), 3);
    EXPECT_EQ(read->filters()[0]->filterType(), 28);
    EXPECT_EQ(read->filters()[1]->filterType(), 23);
    EXPECT_EQ(read->filters()[1]->intensity(), 0.5f);
    EXPECT_EQ(read->filters()[2]->filterType(), 39);
    // The entry for 39 stores nothing but its type, so the source type 5 is supplied while
    // reading.
    EXPECT_EQ(read->filters()[2]->sourceType(), 5);
}

TEST(QVRenderParameter, WriteReadAndIndependentCopies)
{
    auto p = QVRenderParameter::create();
    p->setHue(0.123456789);
    p->setIsSupportHue(true);
    // Unlike the hue switch this one is numeric, which is why it is compared with 1.0 and not
    // tested as a bool.
    p->setIsSupportColorTemp(1);
    p->setColorTemp(6500.5);
    p->cropFilter()->setCropType(2);
    p->cropFilter()->setCropRect(QRectF(0.1234, 0.2, 0.5, 0.6));
    p->backgroundFilter()->setColor(QColor(255, 0, 0, 128));
    p->backgroundFilter()->setBlurRadius(12.5);
    p->setFilters({QVFilterSource::filterWithType(46)});
    const auto back = QVRenderParameter::initWithParameterDictionary(p->dictionaryOfParameter());
    // Hue has more digits than a float holds, so the narrowed value is expected; 6500.5 and 12.5
    // below fit a float exactly and are compared as they are.
    EXPECT_EQ(back->hue(), f(0.123456789));
    EXPECT_EQ(back->isSupportColorTemp(), 1.0);
    EXPECT_EQ(back->colorTemp(), 6500.5);
    EXPECT_EQ(back->cropFilter()->cropType(), 2);
    EXPECT_NEAR(back->cropFilter()->cropRect().x(), 0.123, 1e-6); // three decimals
    EXPECT_EQ(back->backgroundFilter()->blurRadius(), 12.5);
    EXPECT_EQ(back->backgroundFilter()->color().alpha(), 128);
    EXPECT_EQ(back->filters().size(), 1);

    const auto copy = p->copy();
    // Crop, background and list filters must be new objects. A shared pointer to the same one
    // would let the edits below reach the original.
    EXPECT_NE(copy->cropFilter(), p->cropFilter());
    EXPECT_NE(copy->backgroundFilter(), p->backgroundFilter());
    ASSERT_EQ(copy->filters().size(), 1);
    EXPECT_NE(copy->filters()[0], p->filters()[0]);
    EXPECT_EQ(copy->filters()[0]->filterType(), 46);
    copy->cropFilter()->setCropType(0);
    copy->backgroundFilter()->setBlurRadius(0);
    EXPECT_EQ(p->cropFilter()->cropType(), 2);
    EXPECT_EQ(p->backgroundFilter()->blurRadius(), 12.5);
    EXPECT_EQ(copy->dictionaryOfParameter().value("hue"), p->dictionaryOfParameter().value("hue"));
}

TEST(QVFilterSource, FactoryAndCopiesByRegisteredClass)
{
    struct Mosaic : QVFilterSource {
        // copyFilter can return a Mosaic because the new object is made by this override; without
        // it the copy would not have the derived type.
        std::shared_ptr<QVSource> makeInstance() const override { return QVSource::create<Mosaic>(); }
    };
    // The registry is static and outlasts the test, so type 28 is unregistered further down;
    // otherwise later filters of that type would still come out as Mosaic.
    QVFilterSource::registerFilterClass(28, [] { return QVSource::create<Mosaic>(); });
    const auto read = QVFilterSource::filterWithParameter(
        QVariantMap{{"filterType", 28}, {"startTime", 1234.56789}, {"trackIndex", 2}, {"filterHidden", true}});
    EXPECT_TRUE(dynamic_cast<Mosaic*>(read.get()));
    // This is the float nearest to 1234.56789, widened back to double.
    EXPECT_EQ(read->startTime(), 1234.56787109375);
    EXPECT_EQ(read->intensity(), 0); // a present dictionary without "intensity"
    const auto copy = read->copyFilter();
    EXPECT_TRUE(dynamic_cast<Mosaic*>(copy.get()));
    EXPECT_EQ(copy->trackIndex(), 2);
    EXPECT_TRUE(copy->filterHidden());
    // A copied filter gets an id of its own, so the two can be told apart in a project.
    EXPECT_NE(copy->sourceID(), read->sourceID());
    QVFilterSource::unregisterFilterClass(28);
    EXPECT_FALSE(dynamic_cast<Mosaic*>(QVFilterSource::filterWithType(28).get()));
    EXPECT_EQ(QVFilterSource::create()->intensity(), 1.0f);
    // A parameter that is not a dictionary still yields a filter and not a null pointer.
    EXPECT_TRUE(QVFilterSource::filterWithParameter(QStringLiteral("junk")));
}

TEST(QVContainer, DictionaryAndCopy)
{
    EXPECT_EQ(QVContainer::initWithParameterDictionary(QVariant())->index(), 0);
    auto c = QVContainer::create();
    c->setIndex(4);
    c->setTitle(QStringLiteral("Intro"));
    const auto back = QVContainer::initWithParameterDictionary(c->dictionaryOfParameter());
    EXPECT_EQ(back->index(), 4);
    EXPECT_EQ(back->title(), QStringLiteral("Intro"));
    // The description was not set before writing and reads back as empty text.
    EXPECT_TRUE(back->describe().isEmpty());
    // A number stored as text is accepted for the index, so "7" becomes 7.
    EXPECT_EQ(QVContainer::initWithParameterDictionary(QVariantMap{{"index", QStringLiteral("7")}})->index(), 7);
    const auto copy = c->copy();
    EXPECT_NE(copy, c);
    EXPECT_EQ(copy->dictionaryOfParameter(), c->dictionaryOfParameter());
}
