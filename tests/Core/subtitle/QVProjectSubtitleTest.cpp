/*
 * Checks the subtitle settings a project stores: file path, font, colour, opacity and alignment,
 * and the subtitle document loaded from the path. Settings come in as a dictionary through
 * initWithParameterDictionary and go out through dictionaryOfParameter; one test sends them
 * through a real property list in between. The document is loaded along with the dictionary or in
 * the background, in which case model() hands it over. Missing, unknown and damaged values each
 * have a defined result, and a missing dictionary differs from an empty one.
 */
#include "subtitle/QVProjectSubtitle.h"

#include <cmath>

#include <gtest/gtest.h>

#include "SubtitleTestSupport.h"
#include "foundation/PropertyList.h"
#include "subtitle/IVFontDatabase.h"
#include "subtitle/IVSubtitle.h"

namespace {

// The dictionary as the project document stores it: written to a property list and read back.
QVariant throughPropertyList(const QVariantMap& map, PropertyListFormat format)
{
    // Uses non-fatal checks because the function returns a value, which GoogleTest's fatal ones do
    // not allow. If reading fails, the invalid variant returned counts as an absent dictionary, so
    // the caller gets a bare object.
    const QString path = QVTest::makeTempDir() + QStringLiteral("/data.plist");
    EXPECT_TRUE(PropertyList::writeFile(path, QVariantMap{{QStringLiteral("subtitle"), map}}, format).ok());
    const auto read = PropertyList::readFile(path);
    EXPECT_TRUE(read.ok());
    return read.ok() ? read.value().toMap().value(QStringLiteral("subtitle")) : QVariant();
}

TEST(QVProjectSubtitle, plainConstructorHasTheDefaults)
{
    const QVProjectSubtitle subtitle;
    EXPECT_TRUE(subtitle.filePath().isEmpty());
    EXPECT_EQ(subtitle.model(), nullptr);
    EXPECT_EQ(subtitle.font().fontName(), QStringLiteral("ArialMT"));
    EXPECT_EQ(subtitle.font().pointSize(), 30.0);
    EXPECT_EQ(subtitle.color(), QColor::fromRgbF(1, 1, 1, 1));
    EXPECT_EQ(subtitle.alpha(), 1.0f);
    EXPECT_EQ(subtitle.alignmentType(), 2);
    EXPECT_EQ(subtitle.scale(), 0.0f);
    const QVariantMap stored = subtitle.dictionaryOfParameter();
    // Colours are stored as red, green, blue and alpha, two hex digits each.
    EXPECT_EQ(stored.value(QStringLiteral("color")).toString(), QStringLiteral("#FFFFFFFF"));
    EXPECT_EQ(stored.value(QStringLiteral("fontName")).toString(), QStringLiteral("ArialMT"));
    EXPECT_EQ(stored.value(QStringLiteral("fontSize")).toDouble(), 30.0);
    // An empty path is left out instead of being stored as an empty string.
    EXPECT_FALSE(stored.contains(QStringLiteral("filePath")));
}

// Anything that is not a dictionary gives an object without the constructor's defaults: no font,
// no colour, and an opacity of 0 instead of 1.
TEST(QVProjectSubtitle, absentDictionaryGivesTheBareObject)
{
    for (const QVariant& absent : {QVariant(), QVariant(QStringLiteral("not a dictionary")), QVariant(QVariantList{})}) {
        const auto subtitle = QVProjectSubtitle::initWithParameterDictionary(absent);
        ASSERT_NE(subtitle, nullptr);
        EXPECT_TRUE(subtitle->font().isNull());
        EXPECT_FALSE(subtitle->color().isValid());
        EXPECT_EQ(subtitle->alpha(), 0.0f);
        EXPECT_EQ(subtitle->alignmentType(), 0);
        // Font name, colour and path are left out when unset, while the three numbers are written
        // even when they are zero.
        EXPECT_EQ(subtitle->dictionaryOfParameter(),
                  (QVariantMap{{QStringLiteral("fontSize"), 0.0},
                               {QStringLiteral("alignmentType"), 0u},
                               {QStringLiteral("alphaValue"), 0.0f}}));
    }
}

TEST(QVProjectSubtitle, readsEachKeyOfTheStoredDictionary)
{
    // An empty dictionary is still a dictionary, so it gets the opacity default that the bare
    // object lacks.
    const auto empty = QVProjectSubtitle::initWithParameterDictionary(QVariantMap{});
    EXPECT_EQ(empty->alpha(), 1.0f); // a missing "alphaValue" means fully opaque
    EXPECT_EQ(QVProjectSubtitle::initWithParameterDictionary(QVariantMap{{QStringLiteral("alphaValue"), 0}})->alpha(), 0.0f);

    // Six digits mean an opaque colour, eight add the alpha at the end, and the hash sign is
    // optional. The three-digit short form is not accepted.
    const struct {
        const char* text;
        QColor colour;
    } colours[] = {{"#FF000080", QColor::fromRgbF(1, 0, 0, 128 / 255.0f)}, {"#FF0000", QColor::fromRgbF(1, 0, 0, 1)},
                   {"ff0000", QColor::fromRgbF(1, 0, 0, 1)},               {"FFF", QColor()},
                   {"", QColor()}};
    for (const auto& c : colours) {
        const auto s = QVProjectSubtitle::initWithParameterDictionary(
            QVariantMap{{QStringLiteral("color"), QString::fromLatin1(c.text)}});
        EXPECT_EQ(s->color().isValid(), c.colour.isValid()) << c.text;
        // An invalid colour has no components worth comparing, so validity alone is checked for
        // those cases.
        if (c.colour.isValid()) {
            EXPECT_EQ(s->color().rgba64(), c.colour.rgba64()) << c.text;
        }
    }

    // Returns the font by value, so it outlives the temporary settings object it is read from.
    const auto fonts = [](const QVariantMap& map) { return QVProjectSubtitle::initWithParameterDictionary(map)->font(); };
    EXPECT_EQ(fonts({{QStringLiteral("fontName"), QStringLiteral("LiberationSerif-Italic")}, {QStringLiteral("fontSize"), 24.5}}),
              IVFontDatabase::fontWithName(QStringLiteral("LiberationSerif-Italic"), 24.5));
    // A name without a size falls back to the standard size.
    EXPECT_EQ(fonts({{QStringLiteral("fontName"), QStringLiteral("ArialMT")}}).pointSize(), IVFont::kStandardPointSize);
    // An unknown name gives no font rather than a substitute, and a size without a name is not
    // enough for one either.
    EXPECT_TRUE(fonts({{QStringLiteral("fontName"), QStringLiteral("NoSuchFont-Regular")}, {QStringLiteral("fontSize"), 20}}).isNull());
    EXPECT_TRUE(fonts({{QStringLiteral("fontSize"), 20}}).isNull());

    const auto aligned = QVProjectSubtitle::initWithParameterDictionary(QVariantMap{{QStringLiteral("alignmentType"), 8u}});
    EXPECT_EQ(aligned->alignmentType(), 8);
}

TEST(QVProjectSubtitle, subtitleFileIsLoadedWithTheDictionary)
{
    const QString srt = SubtitleTest::writeFile(QStringLiteral("a.srt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n\r\n");
    const auto loaded = QVProjectSubtitle::initWithParameterDictionary(QVariantMap{{QStringLiteral("filePath"), srt}});
    ASSERT_NE(loaded->model(), nullptr);
    EXPECT_EQ(loaded->model()->type(), 2);
    EXPECT_EQ(loaded->model()->items()->size(), 1);

    const QString gone = QVTest::makeTempDir() + QStringLiteral("/gone.srt");
    const auto missing = QVProjectSubtitle::initWithParameterDictionary(QVariantMap{{QStringLiteral("filePath"), gone}});
    // The extension decides whether there is a document; a missing file only leaves it empty. The
    // path is kept, so saving the project again does not lose it.
    ASSERT_NE(missing->model(), nullptr);
    EXPECT_EQ(missing->model()->type(), 2);
    EXPECT_TRUE(missing->model()->items()->isEmpty());
    EXPECT_EQ(missing->dictionaryOfParameter().value(QStringLiteral("filePath")).toString(), gone);

    const auto text = QVProjectSubtitle::initWithParameterDictionary(
        QVariantMap{{QStringLiteral("filePath"), QStringLiteral("/some/notes.txt")}});
    // An extension without a reader gives no document, yet the path still stays.
    EXPECT_EQ(text->model(), nullptr);
    EXPECT_EQ(text->filePath(), QStringLiteral("/some/notes.txt"));
}

TEST(QVProjectSubtitle, aBackgroundLoadHandsTheDocumentToModel)
{
    const QString srt = SubtitleTest::writeFile(QStringLiteral("a.srt"), "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n\r\n");
    const QVariantMap stored{{QStringLiteral("filePath"), srt}, {QStringLiteral("alphaValue"), 0.5}};
    const auto background =
        QVProjectSubtitle::initWithParameterDictionary(stored, QVProjectSubtitle::ModelLoad::Background);
    // Everything but the document is there at once.
    EXPECT_EQ(background->filePath(), srt);
    EXPECT_EQ(background->alpha(), 0.5f);
    EXPECT_EQ(background->dictionaryOfParameter().value(QStringLiteral("filePath")).toString(), srt);
    // Called straight after the construction, so the read may still be running; the finished
    // document has to come back all the same.
    const auto model = background->model();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->type(), 2);
    ASSERT_EQ(model->items()->size(), 1);
    EXPECT_EQ(model->items()->at(0)->text, QStringLiteral("Hi"));
    EXPECT_EQ(background->model(), model); // taken over once

    // A path set or a model given while the read is under way wins over it.
    const QString lrc = SubtitleTest::writeFile(QStringLiteral("b.lrc"), "utf8\n[00:01.50]La\n");
    const auto replaced = QVProjectSubtitle::initWithParameterDictionary(stored, QVProjectSubtitle::ModelLoad::Background);
    // The new path has a different format on purpose: type 3 below proves that the SRT read
    // started earlier did not take its place.
    replaced->setFilePath(lrc);
    ASSERT_NE(replaced->model(), nullptr);
    EXPECT_EQ(replaced->model()->type(), 3);
    const auto given = QVProjectSubtitle::initWithParameterDictionary(stored, QVProjectSubtitle::ModelLoad::Background);
    // Setting null counts as giving a model, so the result of the running read must not appear
    // afterwards.
    given->setModel(nullptr);
    EXPECT_EQ(given->model(), nullptr);

    const auto none = QVProjectSubtitle::initWithParameterDictionary(
        QVariantMap{{QStringLiteral("filePath"), QStringLiteral("/some/notes.txt")}}, QVProjectSubtitle::ModelLoad::Background);
    // With no reader for the extension there is nothing to wait for, and model() gives null in
    // this mode as well.
    EXPECT_EQ(none->model(), nullptr);
}

TEST(QVProjectSubtitle, roundTripsThroughTheProjectDocumentInAnyLocale)
{
    // A decimal comma could creep into the numbers if they were written or read through the
    // locale; 36.5 and 0.75 would show it.
    SubtitleTest::GermanLocale german;
    EXPECT_TRUE(german.cLocaleActive());
    QVProjectSubtitle subtitle;
    subtitle.setFilePath(SubtitleTest::writeFile(QStringLiteral("lyrics.lrc"), "utf8\n[00:01.50]La\n"));
    subtitle.setFont(IVFontDatabase::fontWithName(QStringLiteral("LiberationSans-Bold"), 36.5));
    // Half of 255 is 127.5, which lies between two stored steps and so shows that the writer cuts
    // off (7F) instead of rounding up (80).
    subtitle.setColor(QColor::fromRgbF(0.5, 0, 0, 1));
    subtitle.setAlpha(0.75f);
    subtitle.setAlignmentType(1);
    // Set to something other than the default so that its loss on the way through the dictionary
    // can be seen.
    subtitle.setScale(1.5f);
    const QVariantMap stored = subtitle.dictionaryOfParameter();
    EXPECT_EQ(stored.value(QStringLiteral("color")).toString(), QStringLiteral("#7F0000FF"));

    // Both formats have to bring back the same values, although XML carries numbers as text and
    // binary does not.
    for (PropertyListFormat format : {PropertyListFormat::XML, PropertyListFormat::Binary}) {
        const auto back = QVProjectSubtitle::initWithParameterDictionary(throughPropertyList(stored, format));
        EXPECT_EQ(back->filePath(), subtitle.filePath());
        ASSERT_NE(back->model(), nullptr);
        EXPECT_EQ(back->model()->items()->at(0)->start, 1.5);
        EXPECT_EQ(back->font(), subtitle.font());
        EXPECT_EQ(back->color().rgba64(), QColor(127, 0, 0, 255).rgba64()); // stored truncated to 7F
        EXPECT_EQ(back->alpha(), 0.75f);
        EXPECT_EQ(back->alignmentType(), 1);
        EXPECT_EQ(back->scale(), 0.0f); // never stored
        // Storing again gives the same dictionary, so the colour is cut down once and does not get
        // darker with each save.
        EXPECT_EQ(back->dictionaryOfParameter(), stored);
    }
}

TEST(QVProjectSubtitle, corruptedValuesNeverOverflow)
{
    // Wrong types are not converted: the number 42 gives no path and a list gives no colour.
    // Numbers out of range are brought to a limit instead: 1e20 becomes the largest 32-bit
    // alignment, and 1e300 as a size and 1e99999 as an opacity become infinite.
    const auto s = QVProjectSubtitle::initWithParameterDictionary(QVariantMap{
        {QStringLiteral("filePath"), 42},
        {QStringLiteral("color"), QVariantList{}},
        {QStringLiteral("fontName"), QStringLiteral("LiberationSans")},
        {QStringLiteral("fontSize"), 1e300},
        {QStringLiteral("alignmentType"), 1e20},
        {QStringLiteral("alphaValue"), QStringLiteral("1e99999")},
    });
    EXPECT_TRUE(s->filePath().isEmpty());
    EXPECT_FALSE(s->color().isValid());
    EXPECT_EQ(s->font().pointSize(), IVFont::kStandardPointSize); // an infinite size is no usable size
    EXPECT_EQ(s->alignmentType(), std::numeric_limits<qint32>::max());
    EXPECT_TRUE(std::isinf(s->alpha()));
    const auto text = QVProjectSubtitle::initWithParameterDictionary(
        QVariantMap{{QStringLiteral("alignmentType"), QStringLiteral(" -3x")}, {QStringLiteral("fontSize"), QStringLiteral("12")}});
    // Text is read as a number as far as it goes: the leading space is skipped and the x ends it.
    EXPECT_EQ(text->alignmentType(), -3);
}

} // namespace
