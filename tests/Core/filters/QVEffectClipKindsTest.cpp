/*
 * Exercises the effect kinds built by QVFilterSource: settings put on a filter must survive
 * filterParameter() followed by filterWithParameter(), and also copyFilter(), apart from the few
 * named in the tests. Stored paths are resolved again on reading, so a path that names no picture
 * falls back to a bundled file of the same name or to none. The node test sets up
 * FakeFilterNodeClasses to see which calls a filter makes on its node, while the lightness test at
 * the end renders through the node it fetches. The templates made, readBack and copied save the
 * tests the cast to the concrete kind.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "BlurFilterTestSupport.h"
#include "FakeFilterNodes.h"
#include "filters/QVCustomLookupFilter.h"
#include "filters/QVEngineBundle.h"
#include "filters/QVLightNessFilter.h"
#include "filters/QVLinearBlurFilter.h"
#include "filters/QVMaskFilter.h"
#include "filters/QVMosaicFilter.h"
#include "filters/QVRadialBlurFilter.h"
#include "filters/QVVideoEffectFilters.h"
#include "model/QVRemoveBackgroundFilter.h"
#include "model/QVTransformParameter.h"

namespace {

// A type that maps to another class fails here and yields null. EXPECT is used because the fatal
// ASSERT macros cannot stand in a function that returns a value.
template <class T>
std::shared_ptr<T> made(qint32 type)
{
    auto filter = std::dynamic_pointer_cast<T>(QVFilterSource::filterWithType(type));
    EXPECT_TRUE(filter) << type;
    return filter;
}

// Sends the settings through the map form and back. The kind is chosen from the map alone, so a
// null result means that its filterType led to another class or to no filter.
template <class T>
std::shared_ptr<T> readBack(const QVFilterSource& filter)
{
    auto back = std::dynamic_pointer_cast<T>(QVFilterSource::filterWithParameter(filter.filterParameter()));
    EXPECT_TRUE(back);
    return back;
}

// Goes through copyFilter() rather than the map, so settings that are not stored can still turn up
// in the result, as the mask type does.
template <class T>
std::shared_ptr<T> copied(const QVFilterSource& filter)
{
    auto copy = std::dynamic_pointer_cast<T>(filter.copyFilter());
    EXPECT_TRUE(copy);
    return copy;
}

// The position in this list is the index used with customParameters().at() further down, so the
// order matters to the comparison.
QStringList parameterNames(const QVFilterSource& filter)
{
    QStringList names;
    for (const QVariant& d : filter.customParameters()) names << d.toMap().value("parameter").toString();
    return names;
}

QString bundleMaskClipPath()
{
    return QVEngineBundle::pathForBundleFile(QStringLiteral("Masks/8.png"));
}

} // namespace

TEST(QVEffectClipKinds, MosaicKeepsItsValuesButNotItsRotation)
{
    auto mosaic = QVMosaicFilter::create();
    EXPECT_EQ(mosaic->filterType(), 28);
    mosaic->setRotation(45);
    mosaic->setMosaicType(4);
    mosaic->setBaseFrame(QRectF(10, 20, 300, 200));
    mosaic->transformParameter()->setScalePoint(QPointF(1.5, 0.5));
    const auto back = readBack<QVMosaicFilter>(*mosaic);
    ASSERT_TRUE(back);
    // The geometry, strength and alpha were not set above, so these are the defaults after a trip
    // through the map. The floats are compared exactly, so nothing may be rounded on the way.
    EXPECT_EQ(back->startX(), 0.1f);
    EXPECT_EQ(back->startY(), 0.1f);
    EXPECT_EQ(back->width(), 0.1f);
    EXPECT_EQ(back->height(), 0.1f);
    EXPECT_EQ(back->strength(), 32.0f);
    EXPECT_EQ(back->alpha(), 100.0f);
    EXPECT_EQ(back->mosaicType(), 4);
    EXPECT_EQ(back->baseFrame(), QRectF(10, 20, 300, 200));
    EXPECT_EQ(back->transformParameter()->scalePoint(), QPointF(1.5, 0.5));
    EXPECT_EQ(back->subType(), 8);
    // The rotation is neither stored nor copied.
    EXPECT_EQ(back->rotation(), 0.0f);
    const auto copy = copied<QVMosaicFilter>(*mosaic);
    EXPECT_EQ(copy->rotation(), 0.0f);
    EXPECT_EQ(copy->mosaicType(), 4);
    EXPECT_EQ(copy->baseFrame(), QRectF(10, 20, 300, 200));
    EXPECT_EQ(copy->transformParameter()->scalePoint(), QPointF(1.5, 0.5));
    // A stored frame out of every sane range is kept within the stored extent.
    QVariantMap hostile = mosaic->filterParameter();
    // The frame travels as text, so numbers far beyond a real picture can be given; the width of
    // 1e30 must come back as at most 32768.
    hostile["baseFrame"] = QStringLiteral("{1e30,-1e30,1e30,1e30}");
    const auto clamped = QVFilterSource::filterWithParameter(hostile);
    EXPECT_LE(clamped->baseFrame().width(), 32768.0);
}

TEST(QVEffectClipKinds, BlursRoundTripAndCopy)
{
    auto linear = made<QVLinearBlurFilter>(24);
    EXPECT_EQ(linear->center(), QPointF(0.5, 0.5));
    EXPECT_EQ(linear->strength(), 60);
    linear->setCenter(QPointF(0.25, 0.75));
    linear->setAngle(30.5f);
    linear->setWidth(1.25f);
    linear->setStrength(17);
    EXPECT_EQ(linear->filterParameter().value("center").toString(), QStringLiteral("{0.25, 0.75}"));
    for (const auto& b : {readBack<QVLinearBlurFilter>(*linear), copied<QVLinearBlurFilter>(*linear)}) {
        EXPECT_EQ(b->center(), QPointF(0.25, 0.75));
        EXPECT_EQ(b->angle(), 30.5f);
        EXPECT_EQ(b->width(), 1.25f);
        EXPECT_EQ(b->strength(), 17);
    }
    auto radial = made<QVRadialBlurFilter>(23);
    radial->setCenter(QPointF(0.1, 0.2));
    radial->setRadius(0.75f);
    radial->setStrength(5);
    for (const auto& b : {readBack<QVRadialBlurFilter>(*radial), copied<QVRadialBlurFilter>(*radial)}) {
        EXPECT_EQ(b->center(), QPointF(0.1, 0.2));
        EXPECT_EQ(b->radius(), 0.75f);
        EXPECT_EQ(b->strength(), 5);
    }
    // Missing keys read 0: the centre (0, 0), strength 0.
    const auto bare = std::dynamic_pointer_cast<QVRadialBlurFilter>(
        QVFilterSource::filterWithParameter(QVariantMap{{"filterType", 23}}));
    EXPECT_EQ(bare->center(), QPointF(0, 0));
    EXPECT_EQ(bare->strength(), 0);
}

TEST(QVEffectClipKinds, MaskStartsWithTheDefaultMaskAndKeepsItWithoutAStoredPath)
{
    const QImage bundleMask = QVEngineBundle::imageWithContentsOfFile(bundleMaskClipPath());
    // If the bundle picture could not be read, two null images would have equal sizes and the size
    // check below would prove nothing.
    ASSERT_FALSE(bundleMask.isNull());
    auto mask = made<QVMaskFilter>(25);
    EXPECT_EQ(mask->maskImage().size(), bundleMask.size());
    EXPECT_EQ(mask->scaleX(), 1.0f);
    EXPECT_EQ(mask->blurStrength(), 2.0f);
    mask->setX(-0.5f);
    mask->setY(0.25f);
    mask->setScaleX(0.5f);
    mask->setScaleY(0.75f);
    mask->setBlurStrength(3.5f);
    mask->setInvertMask(true);
    mask->setMaskType(2);
    // No path has been set, so the map must leave the key out; the filter read back then keeps the
    // default mask instead of resolving a path.
    EXPECT_FALSE(mask->filterParameter().contains("maskStoredImagePath"));
    const auto back = readBack<QVMaskFilter>(*mask);
    EXPECT_FALSE(back->maskImage().isNull());
    EXPECT_EQ(back->x(), -0.5f);
    EXPECT_EQ(back->scaleY(), 0.75f);
    EXPECT_EQ(back->blurStrength(), 3.5f);
    EXPECT_TRUE(back->invertMask());
    EXPECT_EQ(back->maskType(), 0) << "the mask type is not stored";
    // A copy holds the same picture and copies the mask type.
    QImage own(8, 8, QImage::Format_Grayscale8);
    own.fill(200);
    mask->setMaskImage(own);
    const auto copy = copied<QVMaskFilter>(*mask);
    // Equal cache keys mean that both QImage objects share one block of pixels, so copying the
    // filter does not duplicate the picture.
    EXPECT_EQ(copy->maskImage().cacheKey(), own.cacheKey());
    EXPECT_EQ(copy->maskType(), 2);
    EXPECT_TRUE(copy->invertMask());
}

TEST(QVEffectClipKinds, MaskPathsThatNameNoPictureAreFoundAgainByNameOrDropped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString own = dir.filePath(QStringLiteral("own.png"));
    QImage picture(6, 4, QImage::Format_Grayscale8);
    picture.fill(90);
    ASSERT_TRUE(picture.save(own));
    // This file has the name of a bundled picture but holds text, so a lookup that merely tested
    // for existence would accept it.
    const QString notPicture = dir.filePath(QStringLiteral("snow.png"));
    {
        QFile f(notPicture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("text");
    }
    const QString bundleSnow = QVEngineBundle::pathForBundleFile(QStringLiteral("snow.png"));
    // The expected results below rest on this file; an empty path here would turn a failed lookup
    // into a match.
    ASSERT_FALSE(bundleSnow.isEmpty());
    struct Case {
        QString stored;
        QString resolved; // empty: none
    };
    // The last four must resolve to nothing: a name with no bundled counterpart, a path ending in
    // "..", a directory, and /dev/zero, a device that exists but never ends when read.
    const Case cases[] = {
        {own, own},
        {QStringLiteral("/moved/away/snow.png"), bundleSnow},
        {QStringLiteral("/moved/away/snow"), bundleSnow}, // no "png" in the name: looked up with the type
        {notPicture, bundleSnow},                         // not a picture: found again by its name
        {QStringLiteral("/moved/away/nothing.png"), QString()},
        {QStringLiteral("/etc/.."), QString()},
        {dir.path(), QString()},
        {QStringLiteral("/dev/zero"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        QVariantMap d = QVFilterSource::filterWithType(25)->filterParameter();
        d["maskStoredImagePath"] = c.stored;
        const auto read = std::dynamic_pointer_cast<QVMaskFilter>(QVFilterSource::filterWithParameter(d));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->maskStoredImagePath(), c.resolved);
        // Path and picture must agree: with no resolved path, the default mask may not stay in
        // place either.
        EXPECT_EQ(read->maskImage().isNull(), c.resolved.isEmpty());
    }
    auto mask = QVMaskFilter::create();
    // Setting the path on a live filter makes its picture available through maskImage(), without a
    // trip through the map.
    mask->setMaskStoredImagePath(own);
    EXPECT_EQ(mask->maskImage().size(), QSize(6, 4));
    EXPECT_EQ(mask->filterParameter().value("maskStoredImagePath").toString(), own);
}

TEST(QVEffectClipKinds, CustomLookupPathsAndIntensity)
{
    auto lookup = made<QVCustomLookupFilter>(46);
    EXPECT_EQ(lookup->wannaLookUpPath(), QVEngineBundle::lookupImagePath(QStringLiteral("Basalt")));
    EXPECT_FALSE(lookup->wannaLookUpPath().isEmpty());
    EXPECT_EQ(lookup->intensity(), 1.0f);

    // A table under the home folder is written with "~" and read back as the same absolute path.
    const QString home = QDir::homePath();
    ASSERT_TRUE(QDir(home).mkpath(QStringLiteral("tables")));
    const QString table = home + QStringLiteral("/tables/mine.png");
    QImage picture(4, 4, QImage::Format_RGBA8888);
    picture.fill(Qt::gray);
    ASSERT_TRUE(picture.save(table));
    lookup->setWannaLookUpPath(table);
    lookup->setIntensity(0.6f);
    const QVariantMap d = lookup->filterParameter();
    EXPECT_EQ(d.value("wannaLookUpPath").toString(), QStringLiteral("~/tables/mine.png"));
    const auto back = readBack<QVCustomLookupFilter>(*lookup);
    EXPECT_EQ(back->wannaLookUpPath(), table);
    EXPECT_EQ(back->intensity(), 0.6f);

    // A stored intensity of 0 (or none) reads 1.0.
    QVariantMap zero = d;
    // Because 0 and a missing key read alike, an intensity of 0 does not survive the map form.
    zero["intensity"] = 0.0;
    EXPECT_EQ(QVFilterSource::filterWithParameter(zero)->intensity(), 1.0f);
    zero.remove("intensity");
    EXPECT_EQ(QVFilterSource::filterWithParameter(zero)->intensity(), 1.0f);

    // Paths that name no picture: found again by name in the resources, else none.
    const QString basalt = QVEngineBundle::lookupImagePath(QStringLiteral("Basalt"));
    // The match rests on the file name lookup_Basalt.png, whatever folder comes before it, with or
    // without a leading "~".
    EXPECT_EQ(QVCustomLookupFilter::resolvedLookUpPath(QStringLiteral("/Other/Machine/lookup_Basalt.png")), basalt);
    EXPECT_EQ(QVCustomLookupFilter::resolvedLookUpPath(QStringLiteral("~/gone/lookup_Basalt.png")), basalt);
    EXPECT_TRUE(QVCustomLookupFilter::resolvedLookUpPath(QStringLiteral("/gone/other.png")).isEmpty());
    EXPECT_TRUE(QVCustomLookupFilter::resolvedLookUpPath(QString()).isEmpty());
    EXPECT_TRUE(QVCustomLookupFilter::resolvedLookUpPath(home).isEmpty()) << "a folder is not a table";

    const auto copy = copied<QVCustomLookupFilter>(*lookup);
    EXPECT_EQ(copy->wannaLookUpPath(), table);
    EXPECT_EQ(copy->intensity(), 0.6f);
}

TEST(QVEffectClipKinds, KindsKeepOneNodeAndPushTheirValuesInOrder)
{
    FakeFilterNodeClasses fakes;
    auto lightness = made<QVLightNessFilter>(39);
    lightness->setLightness(0.5f);
    const auto node = lightness->fetchFilterObject();
    // The first request provides the node, and later ones return the same node after pushing the
    // values again; adjustFilter() and filterObj() lead to that node too.
    EXPECT_EQ(lightness->fetchFilterObject(), node);
    EXPECT_EQ(lightness->adjustFilter(), node);
    EXPECT_EQ(lightness->filterObj(), node);
    // Every request starts from a reset: one brightness step of 0.5, not two.
    EXPECT_EQ(fake(node)->brightnessSteps, std::vector<float>{0.5f});

    auto shaking = made<QVVideoEffectFilterShaking>(51);
    EXPECT_EQ(shaking->aspectRatio(), 0.0f);
    shaking->updateVideoEffectAspectRatio(0.25f);
    const auto shake = shaking->fetchFilterObject();
    ASSERT_TRUE(fake(shake));
    EXPECT_EQ(fake(shake)->fakeClassName(), QStringLiteral("QVMetalImageShakeFilter"));
    EXPECT_EQ(fake(shake)->calls.back().second.toFloat(), 0.25f);
    // The base filter ignores the progress setter.
    auto plain = QVFilterSource::filterWithType(5);
    plain->updateVideoEffectAspectRatio(0.25f);
    // The value stays at 1.0, whereas the shaking filter starts at 0.0 and takes the new value.
    EXPECT_EQ(plain->aspectRatio(), 1.0f);

    const struct {
        qint32 type;
        const char* node;
    } effects[] = {{47, "QVMetalImageOpening01"},
                   {48, "QVMetalImageOpening02"},
                   {49, "QVMetalImageHorizontalClosing"},
                   {50, "QVMetalImageVerticleOpeningFilter"}};
    for (const auto& e : effects) {
        auto effect = QVFilterSource::filterWithType(e.type);
        effect->updateVideoEffectAspectRatio(0.75f);
        const auto n = effect->fetchFilterObject();
        ASSERT_TRUE(fake(n)) << e.type;
        EXPECT_EQ(fake(n)->fakeClassName(), QLatin1String(e.node));
        // Comparing the whole list also proves that aspectRatio was pushed once and that no other
        // call was recorded.
        EXPECT_EQ(callNames(*fake(n)), QStringList{"aspectRatio"});
    }

    auto lookup = made<QVCustomLookupFilter>(46);
    lookup->setIntensity(0.3f);
    const auto table = lookup->fetchFilterObject();
    // The path is pushed before the intensity, and the list comparison fixes that order. The
    // spelling loogupImagePath is the recorded call name, so it must match to the letter.
    EXPECT_EQ(callNames(*fake(table)), (QStringList{"loogupImagePath", "intensity"}));
    EXPECT_EQ(fake(table)->lookupPath, lookup->wannaLookUpPath());

    // A copy builds a node of its own.
    const auto copy = lightness->copyFilter();
    EXPECT_EQ(copy->filterObj(), nullptr);
    // node is still held here, so its address cannot have been reused, and different pointers do
    // mean different nodes.
    EXPECT_NE(copy->fetchFilterObject(), node);

    // The remove-background settings build nothing.
    auto keying = QVRemoveBackgroundFilter::create();
    EXPECT_EQ(keying->fetchFilterObject(), nullptr);
}

TEST(QVEffectClipKinds, ParameterDescriptions)
{
    auto keying = QVRemoveBackgroundFilter::create();
    keying->setTolerance(0.4f);
    keying->setAlphaChannel(true);
    const struct {
        std::shared_ptr<QVFilterSource> filter;
        QStringList names;
    } cases[] = {
        {QVFilterSource::filterWithType(24), {"CenterX", "CenterY", "Width", "Angle", "Strength"}},
        {QVFilterSource::filterWithType(23), {"CenterX", "CenterY", "Radius", "Strength"}},
        {QVFilterSource::filterWithType(25), {"x", "y", "scaleX", "scaleY", "blurStrength", "invertMask"}},
        {QVFilterSource::filterWithType(28), {"rotation", "alpha", "strength", "startX", "startY", "width", "height"}},
        {QVFilterSource::filterWithType(39), {"lightness"}},
        {QVFilterSource::filterWithType(46), {"lightness"}},
        {QVFilterSource::filterWithType(47), {}},
        {QVFilterSource::filterWithType(5), {}},
        {keying, {"offset", "tolerance", "edgeThickNess", "edgeFeather", "alphaChannel"}},
    };
    for (const auto& c : cases) EXPECT_EQ(parameterNames(*c.filter), c.names) << c.filter->filterType();

    // Index 4 is "Strength" in the name list for type 24 above; 60 is the value a new linear blur
    // starts with.
    const QVariantMap strength = QVFilterSource::filterWithType(24)->customParameters().at(4).toMap();
    EXPECT_EQ(strength.value("minValue").toDouble(), 0.0);
    EXPECT_EQ(strength.value("maxValue").toDouble(), 100.0);
    EXPECT_EQ(strength.value("currentValue").toDouble(), 60.0);
    const QVariantMap tolerance = keying->customParameters().at(1).toMap();
    EXPECT_EQ(tolerance.value("minValue").toDouble(), -1.0);
    // Read as a float because 0.4f widened to double is not equal to the double 0.4.
    EXPECT_EQ(tolerance.value("currentValue").toFloat(), 0.4f);
    EXPECT_EQ(keying->customParameters().at(4).toMap().value("currentValue").toDouble(), 1.0);
    // The custom lookup's lightness is always described at 0.
    EXPECT_EQ(QVFilterSource::filterWithType(46)->customParameters().at(0).toMap().value("currentValue").toDouble(), 0.0);

    // The keying settings are copied, all but the colour.
    keying->setColor(Qt::green);
    keying->setEdgeFeather(0.2f);
    auto copy = std::dynamic_pointer_cast<QVRemoveBackgroundFilter>(keying->copyFilter());
    EXPECT_EQ(copy->tolerance(), 0.4f);
    EXPECT_EQ(copy->edgeFeather(), 0.2f);
    EXPECT_TRUE(copy->alphaChannel());
    // A default-constructed QColor is invalid, so this shows that the green set above did not
    // reach the copy.
    EXPECT_FALSE(copy->color().isValid());
}

namespace {

// Collects the warnings logged while it lives.
class WarningLog {
public:
    // qInstallMessageHandler returns the handler it replaces, which is kept so that the destructor
    // can put it back. Nested instances must therefore be destroyed in reverse order of creation.
    WarningLog() { previous_ = qInstallMessageHandler(&WarningLog::handle); }
    ~WarningLog() { qInstallMessageHandler(previous_); }
    // The list belongs to the program, not to one instance, so lines from an earlier log stay
    // until the caller clears them. It is static because the handler is a plain function pointer
    // with no object to write to.
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }

private:
    // Warnings are stored and not passed on to the previous handler, and messages of other types
    // are dropped while the log is installed.
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg) lines() << text;
    }
    QtMessageHandler previous_ = nullptr;
};

} // namespace

// A mask picture named by a document is read by the filters' one picture reader: one larger than 8192 x 8192
// is refused before its pixels are decoded, with the reason in the log, and the clip keeps no mask; a picture
// within the limit is read.
TEST(QVEffectClipKinds, AnOversizedMaskPictureNamedByADocumentIsRefused)
{
    const QString dir = QVTest::makeTempDir(QStringLiteral("bigmask"));
    const QString big = dir + QStringLiteral("/crafted.png"), fits = dir + QStringLiteral("/fits.png");
    {
        // The area equals that of the limit, 16384 * 4096 = 8192 * 8192 = 67108864 pixels, so the
        // picture is too large by its width alone. A check for more pixels than 8192 x 8192 would
        // let it pass.
        QImage huge(16384, 4096, QImage::Format_Mono); // one bit a pixel: 8 MB to write, 256 MB as texels
        huge.fill(1);
        ASSERT_TRUE(huge.save(big));
        QImage small(64, 32, QImage::Format_RGB32);
        small.fill(Qt::white);
        ASSERT_TRUE(small.save(fits));
    }
    auto mask = made<QVMaskFilter>(25);
    // Installed after the files are written and the filter is made, so that warnings from the
    // set-up are not collected.
    WarningLog log;
    WarningLog::lines().clear();
    QVariantMap document = mask->filterParameter();
    document.insert(QStringLiteral("maskStoredImagePath"), big);
    auto read = std::dynamic_pointer_cast<QVMaskFilter>(QVFilterSource::filterWithParameter(document));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->maskImage().isNull()) << "no mask from the crafted picture";
    EXPECT_TRUE(WarningLog::lines().join('\n').contains(QStringLiteral("16384 x 4096, larger than 8192 x 8192")))
        << WarningLog::lines().join('\n').toStdString();
    EXPECT_TRUE(QVEngineBundle::imageWithContentsOfFile(big).isNull());

    read->setMaskStoredImagePath(fits);
    EXPECT_EQ(read->maskImage().size(), QSize(64, 32));
}

// The lightness kind starts every request from a neutral adjust node: at 1.0 a picture comes out as it went
// in (a new adjust node holds a preset's brightness and contrast, which the kind clears).
TEST(QVEffectClipKinds, LightnessOneLeavesThePictureAsItIs)
{
    auto lightness = made<QVLightNessFilter>(39);
    lightness->setLightness(1.0f);
    const auto node = lightness->fetchFilterObject();
    ASSERT_TRUE(node);
    const auto picture = filtertest::scene(40, 30);
    // Rendered before the next request, because that request changes the settings of this same
    // node.
    const auto out = filtertest::render(node, picture);
    ASSERT_FALSE(out.empty());
    // A difference of 1 is allowed for rounding on the way through the node.
    EXPECT_LE(filtertest::maxDifference(out, picture), 1);
    lightness->setLightness(1.3f);
    // The node is the same one as before, so the reset made by a request must come before the new
    // value is pushed, not after it.
    ASSERT_EQ(lightness->fetchFilterObject(), node);
    EXPECT_GT(filtertest::maxDifference(filtertest::render(node, picture), picture), 20) << "other values still show";
}
