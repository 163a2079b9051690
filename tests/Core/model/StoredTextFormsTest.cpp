/*
 * Pins down the text forms in which colours, rectangles, sizes, times and digests are written, and
 * how leniently they are read back. Writers and readers are checked against fixed strings, so a
 * change in rounding, padding or digit order shows up here as a change of the stored form. One
 * test repeats some of the checks under a locale with a decimal comma, and the last ones cover
 * aspect fitting and boxing in values.
 */
#include <clocale>

#include <QLocale>

#include <gtest/gtest.h>

#include "QVTestSupport.h"
#include "model/QVStringExtensions.h"
#include "values/VAGeneral.h"

namespace {

TEST(StoredTextFormsTest, ProjectColoursWriteAlphaLastAndReadBackTruncated)
{
    QColor c;
    c.setRgbF(1.0f, 0.5f, 0.0f, 0.5f);
    // Channels are cut, not rounded: 0.5 x 255 = 127.5 becomes 127, or 7F. Alpha stands last,
    // unlike Qt's own #AARRGGBB form.
    EXPECT_EQ(VAGeneral::hexStringWithAlphaColor(c), QStringLiteral("#FF7F007F"));
    EXPECT_EQ(VAGeneral::hexStringWithColor(c), QStringLiteral("#FF7F00"));
    const QColor back = VAGeneral::colorWithHexString(QStringLiteral("#FF7F007F"));
    ASSERT_TRUE(back.isValid());
    EXPECT_FLOAT_EQ(back.redF(), 1.0f);
    EXPECT_NEAR(back.greenF(), 127 / 255.0, 1e-4);
    EXPECT_FLOAT_EQ(back.blueF(), 0.0f);
    EXPECT_NEAR(back.alphaF(), 127 / 255.0, 1e-4);
    EXPECT_TRUE(VAGeneral::hexStringWithColor(QColor()).isEmpty());
    EXPECT_EQ(VAGeneral::hexStringWithColor(QColor(0, 0, 0)), QStringLiteral("#000000"));
}

TEST(StoredTextFormsTest, ColourReaderAcceptsItsPrefixesAndRejectsShortTexts)
{
    // Blanks and prefixes are removed first, and at least six digits must then remain. Alpha is
    // read when there are exactly eight digits; with any other accepted length the colour is
    // opaque.
    struct Case {
        const char* text;
        bool valid;
        int r, g, b;
        double alpha;
    } cases[] = {
        {"  #ff7f00 \n", true, 255, 127, 0, 1.0},
        {"FF7F00", true, 255, 127, 0, 1.0},
        {"0XFF7F00", true, 255, 127, 0, 1.0},
        {"0x#FF7F00", true, 255, 127, 0, 1.0},
        {"FF7F00A", true, 255, 127, 0, 1.0},  // seven digits: alpha ignored
        {"FF7F0080", true, 255, 127, 0, 128 / 255.0},
        {"FF7F00801", true, 255, 127, 0, 1.0}, // nine: everything after the sixth ignored
        {"#FFF", false, 0, 0, 0, 0},
        {"#FFFFF", false, 0, 0, 0, 0},      // 5 left after "#"
        {"0X1234", false, 0, 0, 0, 0},      // 4 left after "0X"
        {"", false, 0, 0, 0, 0},
        {"ZZ7F00", true, 0, 127, 0, 1.0},   // a pair that starts with a non-hex digit reads 0
        {"F#7F00", true, 15, 127, 0, 1.0},  // a pair is read as far as it is hex
    };
    for (const Case& c : cases) {
        const QColor color = VAGeneral::colorWithHexString(QString::fromLatin1(c.text));
        EXPECT_EQ(color.isValid(), c.valid) << c.text;
        if (!c.valid || !color.isValid()) continue;
        EXPECT_EQ(color.red(), c.r) << c.text;
        EXPECT_EQ(color.green(), c.g) << c.text;
        EXPECT_EQ(color.blue(), c.b) << c.text;
        EXPECT_NEAR(color.alphaF(), c.alpha, 1e-4) << c.text;
    }
}

TEST(StoredTextFormsTest, HexDigitsHaveNoLeadingZerosAndAtMostNineDigits)
{
    EXPECT_EQ(VAGeneral::getHexByDecimal(0), QStringLiteral("0"));
    EXPECT_EQ(VAGeneral::getHexByDecimal(255), QStringLiteral("FF"));
    // The value has ten hex digits; the leading 1 is dropped and the low nine stay.
    EXPECT_EQ(VAGeneral::getHexByDecimal(0x123456789ALL), QStringLiteral("23456789A"));
    // 0.02 x 255 = 5.1 is cut to 5 and, unlike the digits above, padded to two places.
    EXPECT_EQ(VAGeneral::colorStringWithValue(0.02), QStringLiteral("05"));
    EXPECT_EQ(VAGeneral::colorStringWithValue(0.0), QStringLiteral("00"));
}

TEST(StoredTextFormsTest, RectanglesAndSizesWriteThreeDecimalsAndReadLeniently)
{
    EXPECT_EQ(QVStringExtensions::stringFromRect(QRectF(10, 20.5, 640, 360)),
              QStringLiteral("{10.000,20.500,640.000,360.000}"));
    EXPECT_EQ(QVStringExtensions::stringFromSize(QSizeF(1920, 1080.25)), QStringLiteral("{1920.000,1080.250}"));
    EXPECT_EQ(QVStringExtensions::rectValue(QStringLiteral("{10.000,20.500,640.000,360.000}")),
              QRectF(10, 20.5, 640, 360));

    // The text must split into exactly two numbers, or the whole size is zero. A part that does
    // not start as a number reads as 0 without spoiling the other one.
    struct SizeCase {
        const char* text;
        double w, h;
    } sizes[] = {
        {"640.000,360.000", 640, 360}, // no braces
        {"{ 640 , 360px}", 640, 360},  // leading blanks skipped, reading stops at "p"
        {"{abc,12}", 0, 12},
        {"{1,2,3}", 0, 0},
        {"{", 0, 0},
        {"", 0, 0},
        {"{1e3,2.5e-1}", 1000, 0.25},
    };
    for (const SizeCase& c : sizes) {
        const QSizeF s = QVStringExtensions::sizeValue(QString::fromLatin1(c.text));
        EXPECT_DOUBLE_EQ(s.width(), c.w) << c.text;
        EXPECT_DOUBLE_EQ(s.height(), c.h) << c.text;
    }
    EXPECT_EQ(QVStringExtensions::rectValue(QStringLiteral("{1,2,3}")), QRectF());
    // Single precision survives: 0.1 reads as the float nearest 0.1.
    EXPECT_EQ(QVStringExtensions::rectValue(QStringLiteral("{0.1,0,0,0}")).x(), double(0.1f));
}

TEST(StoredTextFormsTest, TextFormsIgnoreTheUsersLocale)
{
    const QVTest::DecimalCommaLocale german;
    if (!german.active()) GTEST_SKIP() << "no decimal-comma locale here (scripts/fixtures makes one with localedef)";
    // A decimal comma would clash with the comma between the numbers: 1,500 would read as two
    // values.
    EXPECT_EQ(QVStringExtensions::stringFromSize(QSizeF(1.5, 2)), QStringLiteral("{1.500,2.000}"));
    EXPECT_EQ(QVStringExtensions::sizeValue(QStringLiteral("{1.5,2}")), QSizeF(1.5, 2));
    EXPECT_EQ(VAGeneral::timeStringWithSeconds(1.5), QStringLiteral("00:00:01.5"));
}

TEST(StoredTextFormsTest, TimeTextRoundsTenthsAndCanReachTen)
{
    // The tenths are rounded on their own and not carried into the seconds, so 1.96 gives 9.6,
    // then 10, and the text ends in 01.10.
    struct Case {
        double seconds;
        const char* text;
    } cases[] = {
        {3723.44, "01:02:03.4"},
        {1.96, "00:00:01.10"},
        {0.0, "00:00:00.0"},
        {59.95, "00:00:59.10"},
        {36000.0, "10:00:00.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(VAGeneral::timeStringWithSeconds(c.seconds), QString::fromLatin1(c.text));
    // Not finite or huge values never reach an undefined conversion.
    EXPECT_EQ(VAGeneral::timeStringWithSeconds(std::nan("")), QStringLiteral("00:00:00.0"));
    EXPECT_FALSE(VAGeneral::timeStringWithSeconds(1e300).isEmpty());

    qint64 h = -1, m = -1, s = -1, f = -1;
    // The frame number is cut down: half a second at 25 frames a second is 12.5, which gives 12.
    // The outputs start at -1 to show that each one is written.
    VAGeneral::getTimeWithSecord(3723.5, 25, &h, &m, &s, &f);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(m, 2);
    EXPECT_EQ(s, 3);
    EXPECT_EQ(f, 12);
}

TEST(StoredTextFormsTest, DigestsAndFileStems)
{
    // The two spellings differ on a null text: md5String digests it as zero bytes, while MD5String
    // returns a null string. For abc they agree.
    EXPECT_EQ(QVStringExtensions::md5String(QString()), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_TRUE(QVStringExtensions::MD5String(QString()).isNull());
    EXPECT_EQ(QVStringExtensions::md5String(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(QVStringExtensions::MD5String(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    // Only the bytes before a NUL count.
    EXPECT_EQ(QVStringExtensions::md5String(QString::fromLatin1("abc\0def", 7)),
              QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));

    const QString stem = QVStringExtensions::fileName();
    const QStringList parts = stem.split(QLatin1Char('_'));
    ASSERT_EQ(parts.size(), 2);
    bool ok1 = false, ok2 = false;
    EXPECT_GT(parts[0].toLongLong(&ok1), 1600000000);
    const int r = parts[1].toInt(&ok2);
    // A failed conversion returns 0, which would pass the range check on the second part, so the
    // flags are needed.
    EXPECT_TRUE(ok1 && ok2);
    EXPECT_GE(r, 0);
    EXPECT_LT(r, 10000);
}

TEST(StoredTextFormsTest, FitRectKeepsWidthOrHeight)
{
    // A target ratio below the size's own keeps the width, 1600 / 1 = 1600 high; a ratio above it
    // keeps the height, 900 x 2 = 1800 wide. The result covers the given size in both cases.
    EXPECT_EQ(VAGeneral::fetchFitRectWithSize(QSizeF(1600, 900), 1.0, 16.0 / 9.0), QSizeF(1600, 1600));
    EXPECT_EQ(VAGeneral::fetchFitRectWithSize(QSizeF(1600, 900), 2.0, 16.0 / 9.0), QSizeF(1800, 900));
}

TEST(StoredTextFormsTest, SizesAndPointsBoxInValues)
{
    EXPECT_EQ(QVStringExtensions::CGSizeValue(QVStringExtensions::valueWithCGSize(QSizeF(3, 4))), QSizeF(3, 4));
    EXPECT_EQ(QVStringExtensions::point(QVStringExtensions::valueFromPoint(QPointF(1.5, -2))), QPointF(1.5, -2));
}

} // namespace
