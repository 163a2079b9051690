/*
 * Checks the small records that a project stores beside its clips, such as the aspect ratio,
 * background, brush, sketch and comments. Most tests write a record with dictionaryOfParameter,
 * read it back with initWithParameterDictionary and pin down which values survive. They also
 * separate three starting points that give different defaults: a record from create, one read from
 * a dictionary lacking keys, and one read from an invalid QVariant. The last test uses objects
 * shared by the whole process, so it puts the selection back to empty.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "ModelTestPrinters.h"
#include "QVTestSupport.h"
#include "model/QVAspectRatio.h"
#include "model/QVBrush.h"
#include "model/QVCommentPoint.h"
#include "model/QVPreviewLayerConfig.h"
#include "model/QVProject.h"
#include "model/QVProjectBackground.h"
#include "model/QVSketchParameter.h"
#include "model/QVSourceItemViewConfig.h"
#include "model/QVSourceMultiSelectManager.h"

TEST(QVAspectRatio, VideoSizeTable)
{
    // One row of input, with the size that videoSize must give for it.
    struct Case {
        qint64 resolution;
        qint64 aspect;
        double custom;
        QSizeF size;
    };
    // In each row the resolution decides the shorter side and the aspect decides the other.
    // Resolution 1 with aspect 4 gives 320 high and 320 / 3 * 4 = 426.67 wide. With aspect 0 the
    // custom value is width over height, so 0.5 turns 1080 into 1080 / 0.5 = 2160 high. The row
    // with 1.7777 must give exactly 1280, although 720 * 1.7777 is only 1279.944.
    const Case cases[] = {
        {5, 0, 1.0, QSizeF(1080, 1080)},    {4, 2, 1.0, QSizeF(1280, 720)},
        {5, 3, 1.0, QSizeF(1080, 1920)},    {1, 4, 1.0, QSizeF(320.0 / 3 * 4, 320)},
        {5, 0, 0.5, QSizeF(1080, 2160)},    {4, 12, 1.7777, QSizeF(1280, 720)},
        {2, 7, 1.0, QSizeF(480, 480)},      {2, 9, 1.0, QSizeF(480, 480)},
        {10, 10, 1.0, QSizeF(2160.0 / 9 * 21, 2160)}, {8, 6, 1.0, QSizeF(1920, 2880)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.resolution << "/" << c.aspect << "/" << c.custom);
        auto r = QVAspectRatio::create();
        r->setResolutionType(c.resolution);
        r->setAspectRatioType(c.aspect);
        r->setCustomAspect(c.custom);
        EXPECT_EQ(r->videoSize(), c.size);
    }
    EXPECT_DOUBLE_EQ(QVAspectRatio::create()->videoSize().width(), 1080);
    auto r = QVAspectRatio::create();
    // The setter caps the width: 4000 reads back as 2160.
    r->setBaseWidth(4000);
    EXPECT_EQ(r->baseWidth(), 2160);
    // The order matters here: setting the resolution type after the flag switches the custom size
    // off again.
    r->setIsCustomVideoSize(true);
    r->setResolutionType(0);
    EXPECT_FALSE(r->isCustomVideoSize());
    r->setVideoCreatSizeType(2);
    EXPECT_EQ(r->videoSize(), QSizeF(1280, 720));
    EXPECT_EQ(QVAspectRatio::fetchSizeWithCreatType(0), QSizeF(1080, 1920));
    // A type without a size gives 0 x 0 rather than a default.
    EXPECT_EQ(QVAspectRatio::fetchSizeWithCreatType(9), QSizeF(0, 0));
}

TEST(QVAspectRatio, StoredCustomFlagWinsAndWidthIsCapped)
{
    // The same pair of values that cleared the flag through the setters must keep it when read
    // from a dictionary, so reading can't simply call the setters in that order. The width of
    // 5000.7 is capped at 2160 on this path too.
    const QVariantMap d{{QStringLiteral("isCustomVideoSize"), true},
                        {QStringLiteral("resolutionType"), 0},
                        {QStringLiteral("baseWidth"), 5000.7},
                        {QStringLiteral("customVideoSize"), QStringLiteral("{640.000,360.000}")}};
    auto r = QVAspectRatio::initWithParameterDictionary(d);
    EXPECT_TRUE(r->isCustomVideoSize());
    EXPECT_EQ(r->baseWidth(), 2160);
    EXPECT_EQ(r->videoSize(), QSizeF(640, 360));
    // A second pass shows that the size also survives being written as text by the record itself,
    // not just in the hand-written form above.
    auto back = QVAspectRatio::initWithParameterDictionary(r->dictionaryOfParameter());
    EXPECT_EQ(back->videoSize(), QSizeF(640, 360));
    EXPECT_EQ(r->copy()->dictionaryOfParameter(), r->dictionaryOfParameter());
}

TEST(QVProjectBackground, ColourIsStoredWithoutAlphaAndTheImageNameIsFixed)
{
    // The new record is fully transparent, but six hex digits have no room for alpha, so one save
    // and read changes the colour.
    auto fresh = QVProjectBackground::create();
    EXPECT_EQ(fresh->color().alpha(), 0);
    const QVariantMap d = fresh->dictionaryOfParameter();
    EXPECT_EQ(d.value(QStringLiteral("color")).toString(), QStringLiteral("#000000"));
    auto back = QVProjectBackground::initWithParameterDictionary(d);
    EXPECT_EQ(back->color(), QColor(0, 0, 0, 255)); // a clear colour reads back opaque black
    // The stored name is ignored in favour of the fixed one, so a document can't point the image
    // at a path outside the project folder.
    auto other = QVProjectBackground::initWithParameterDictionary(
        QVariantMap{{QStringLiteral("backgroundImageName"), QStringLiteral("../other")}});
    EXPECT_EQ(other->backgroundImageName(), QStringLiteral("kPreviewBackgroundImage"));
    // Without a dictionary the colour stays invalid, which differs from both the transparent
    // colour of create and the opaque black read from text.
    EXPECT_FALSE(QVProjectBackground::initWithParameterDictionary(QVariant())->color().isValid());
}

TEST(QVProjectBackground, ImageFileInTheProjectFolder)
{
    const QString folder = QVTest::makeTempDir();
    auto bg = QVProjectBackground::create();
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(Qt::red);
    EXPECT_FALSE(bg->setImage(image)); // no folder yet
    bg->setProjectPath(folder);
    // The image is written to the folder at once, under the fixed name and without an extension.
    ASSERT_TRUE(bg->setImage(image));
    const QString file = folder + QStringLiteral("/kPreviewBackgroundImage");
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(bg->image().size(), QSize(8, 4));
    EXPECT_EQ(bg->image().pixelColor(0, 0), QColor(Qt::red));
    // A null image means removal: the call succeeds, the file goes and image() turns null.
    EXPECT_TRUE(bg->setImage(QImage()));
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(bg->image().isNull());
}

TEST(QVBrush, ToolsAreTextsAndDefaultOnFirstRead)
{
    auto item = QVBrushItem::create();
    // Numbers are stored as text with one decimal, so 0.75 becomes "0.8" and the original value is
    // lost.
    item->setOpacity(0.75);
    item->setBrushType(3);
    const QVariantMap d = item->dictionaryOfParameter();
    EXPECT_EQ(d.value(QStringLiteral("opacity")).toString(), QStringLiteral("0.8"));
    EXPECT_EQ(d.value(QStringLiteral("size")).toString(), QStringLiteral("10.0"));
    EXPECT_EQ(d.value(QStringLiteral("brushType")).toString(), QStringLiteral("3"));
    // The text is parsed at single precision, so the result equals 0.8f widened to double and not
    // the double 0.8.
    EXPECT_EQ(QVBrushItem::initWithParameterDictionary(d)->opacity(), static_cast<double>(0.8f));

    // A brush read without "pen" has a bare pen; one read from nothing hands out a default pen.
    auto partial = QVBrush::initWithParameterDictionary(QVariantMap{{QStringLiteral("marker"), d}});
    EXPECT_EQ(partial->pen()->size(), 0);
    EXPECT_TRUE(partial->pen()->colorHexString().isEmpty());
    EXPECT_EQ(partial->marker()->brushType(), 3);
    auto none = QVBrush::initWithParameterDictionary(QVariant());
    EXPECT_EQ(none->pen()->size(), 10);
    EXPECT_EQ(none->pen()->colorHexString(), QStringLiteral("ffffff"));
    // All five tools are written even though the record was read from nothing.
    EXPECT_EQ(none->dictionaryOfParameter().size(), 5);
    // A copy owns its tools, so changing a pen in one brush leaves the other alone.
    EXPECT_NE(none->copy()->pen(), none->pen());
}

TEST(QVSketchParameter, DefaultsAndKeys)
{
    auto s = QVSketchParameter::create();
    const QVariantMap d = s->dictionaryOfParameter();
    // Eight digits here, so this colour keeps its alpha, unlike that of the project background.
    EXPECT_EQ(d.value(QStringLiteral("brushColor")).toString(), QStringLiteral("#000000FF"));
    EXPECT_EQ(d.value(QStringLiteral("brushSize")).toDouble(), 32);
    // An empty dictionary and an invalid QVariant are different input: the first reads every
    // absent key as zero or invalid, the second keeps the defaults, such as the size of 32.
    auto empty = QVSketchParameter::initWithParameterDictionary(QVariantMap());
    EXPECT_EQ(empty->brushSize(), 0);
    EXPECT_FALSE(empty->brushColor().isValid());
    EXPECT_EQ(QVSketchParameter::initWithParameterDictionary(QVariant())->brushSize(), 32);
}

TEST(QVCommentPoint, CommentsKeepTheirOrderButNotTheStartTime)
{
    auto point = QVCommentPoint::create();
    point->setStartTime(4);
    point->setTrimTime(1.1f);
    for (const char* who : {"first", "second"}) {
        auto c = QVComment::create();
        c->setUserName(QString::fromLatin1(who));
        c->setStartTime(0.3f);
        // comments() gives access to the record's own list, so the append changes the point
        // itself.
        point->comments().append(c);
    }
    auto back = QVCommentPoint::initWithParameterDictionary(point->dictionaryOfParameter());
    // The start time of the point is not stored and reads back as 0, while that of each comment is
    // kept.
    EXPECT_EQ(back->startTime(), 0);
    EXPECT_EQ(back->trimTime(), 1.1f);
    ASSERT_EQ(back->comments().size(), 2);
    EXPECT_EQ(back->comments()[0]->userName(), QStringLiteral("first"));
    EXPECT_EQ(back->comments()[1]->startTime(), 0.3f);
    // copy() carries the start time of 4, which the dictionary drops, and clones each comment
    // instead of sharing it.
    auto copy = point->copy();
    EXPECT_NE(copy->comments()[0], point->comments()[0]);
    EXPECT_EQ(copy->startTime(), 4);
}

TEST(QVEditorConfig, SharedRecordsAndSelectionBounds)
{
    EXPECT_FALSE(QVProject::create()->previewLayerConfig()->isMusicInvisible());
    auto config = QVSourceItemViewConfig::defaultConfig();
    // Both calls must return the very same object, as the comparison is between pointers.
    EXPECT_EQ(config, QVSourceItemViewConfig::defaultConfig());
    EXPECT_EQ(config->frameNodeType(), 5);
    EXPECT_EQ(config->nodeOuterCircle(), QColor(0xC0, 0x4C, 0xF8));

    auto selection = QVSourceMultiSelectManager::sourceMultiSelectManager();
    EXPECT_EQ(selection, QVSourceMultiSelectManager::sourceMultiSelectManager());
    // The selection is set before reloadInfo, which works out the bounds from it. With nothing
    // selected both bounds are 0.
    selection->setCurrentSelectSources({});
    selection->reloadInfo();
    EXPECT_EQ(selection->minTrackIndex(), 0);
    EXPECT_EQ(selection->maxTrackIndex(), 0);
    QVSourceList picked;
    // The tracks are out of order so that neither the first nor the last clip gives both bounds. A
    // minimum of 1 also shows that the 0 from the empty selection is not carried over.
    for (qint64 track : {3, 1, 2}) {
        auto s = QVSource::create();
        s->setTrackIndex(track);
        picked.append(s);
    }
    selection->setCurrentSelectSources(picked);
    selection->reloadInfo();
    EXPECT_EQ(selection->minTrackIndex(), 1);
    EXPECT_EQ(selection->maxTrackIndex(), 3);
    // The manager outlives this test, so the clips are dropped from it here.
    selection->setCurrentSelectSources({});
}
