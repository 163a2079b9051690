/*
 * Checks the text and image helpers: colours to and from hex text, hex and URL coding, email
 * checks, free file names and images made from pixel buffers. The tests share no state and mostly
 * call static functions with fixed input. Many cases sit at the edge of what is accepted, so they
 * record what bad input turns into: an error, an empty result or a fallback value.
 */
#include <gtest/gtest.h>

#include "ModelTestPrinters.h"
#include "av/PixelBuffer.h"
#include "model/QVColorHexString.h"
#include "model/QVImageExtensions.h"
#include "model/QVStringEncryption.h"

using S = QVStringEncryption;

// The digit count selects the layout, and in the short forms each digit is doubled: F80 becomes
// FF, 88, 00, so green is 0x88 = 136.
TEST(QVColorHexString, DigitLayouts)
{
    const auto orange = QVColorHexString::colorWithHexString(QStringLiteral("#F80"));
    ASSERT_TRUE(orange.ok());
    EXPECT_FLOAT_EQ(orange.value().redF(), 1.0f);
    EXPECT_FLOAT_EQ(orange.value().greenF(), 136 / 255.0f);
    EXPECT_FLOAT_EQ(orange.value().blueF(), 0.0f);
    // With eight digits alpha comes first, so 80 is the alpha of 128 and FF the red. The leading #
    // may be left out here, while isValidHexString below insists on it.
    const auto red = QVColorHexString::colorWithHexString(QStringLiteral("80FF0000"));
    ASSERT_TRUE(red.ok());
    EXPECT_EQ(red.value().red(), 255);
    EXPECT_EQ(red.value().alpha(), 128);
    EXPECT_EQ(QVColorHexString::colorWithHexString(QStringLiteral("#8f00")).value().alpha(), 0x88);
    const auto bad = QVColorHexString::colorWithHexString(QStringLiteral("12345"));
    ASSERT_FALSE(bad.ok());
    EXPECT_EQ(bad.error().domain, QStringLiteral("Invalid color value"));
    EXPECT_EQ(bad.error().localizedDescription(),
              QStringLiteral("Color value 12345 is invalid.  It should be a hex value of the form #RBG, #ARGB, "
                             "#RRGGBB, or #AARRGGBB"));
    // The text carries its own alpha of 0x80 = 128, and the argument of 0.5 does not halve it to
    // 64.
    EXPECT_EQ(QVColorHexString::colorWithHexString(QStringLiteral("80FF0000"), 0.5).value().alpha(), 128);
    EXPECT_TRUE(QVColorHexString::isValidHexString(QStringLiteral("#aBc123")));
    EXPECT_FALSE(QVColorHexString::isValidHexString(QStringLiteral("#abc12g")));
    EXPECT_FALSE(QVColorHexString::isValidHexString(QStringLiteral("abc")));
    EXPECT_EQ(QVColorHexString::arc4randomColor().alpha(), 255);
}

// Covers both directions. An invalid colour is written as black, with alpha 00 when alpha is asked
// for, and a CMYK colour is converted to RGB first.
TEST(QVStringEncryption, ColourAndHexTexts)
{
    EXPECT_EQ(S::hexStringWithColor(QColor(255, 0, 0), true), QStringLiteral("#FFFF0000"));
    EXPECT_EQ(S::hexStringWithColor(QColor(255, 0, 0, 128), false), QStringLiteral("#FF0000"));
    EXPECT_EQ(S::hexStringWithColor(QColor()), QStringLiteral("#000000"));
    EXPECT_EQ(S::hexStringWithColor(QColor(), true), QStringLiteral("#00000000"));
    EXPECT_EQ(S::hexStringWithColor(QColor::fromCmykF(0, 1, 1, 0)), QStringLiteral("#FF0000"));
    EXPECT_EQ(S::hexStringWithValue(0), QStringLiteral("0"));
    EXPECT_EQ(S::hexStringWithValue(-5), QStringLiteral("0"));
    EXPECT_EQ(S::hexStringWithValue(255), QStringLiteral("FF"));
    // The G counts as zero but keeps its place, so the result is 1 * 16 + 0 = 16 and not 1.
    EXPECT_EQ(S::valueWithHexString(QStringLiteral("1G")), 16);
    EXPECT_EQ(S::valueWithHexChar(QStringLiteral("b")), 11);
    EXPECT_EQ(S::valueWithHexChar(QStringLiteral("bb")), 0);
    // Values above 15 are limited to F; taking the remainder would give 42 % 16 = 10, an A.
    EXPECT_EQ(S::hexCharWithValue(42), QStringLiteral("F"));
    // Characters are written without padding to a common width: 41, E9 and 4E2D. Reading goes by
    // pairs, so the odd last digit in the next case is dropped.
    EXPECT_EQ(S::hexString(QString::fromUtf8("A\u00e9\u4e2d")), QStringLiteral("41E94E2D"));
    EXPECT_EQ(S::baseString(QStringLiteral("41E94")), QString::fromUtf8("A\u00e9"));
    EXPECT_EQ(S::baseString(QStringLiteral("4")), QString());
}

TEST(QVStringEncryption, URLCodingAndEmail)
{
    EXPECT_EQ(S::URLEncode(QString::fromUtf8("a b&c=d/\u00e9~")), QStringLiteral("a%20b%26c%3Dd%2F%C3%A9~"));
    EXPECT_EQ(S::URLDecode(QStringLiteral("a%20b%26%C3%A9")).value(), QString::fromUtf8("a b&\u00e9"));
    // C3 only opens a two-byte UTF-8 sequence, so alone it decodes to no text; zz fails earlier,
    // as it is not hex.
    EXPECT_FALSE(S::URLDecode(QStringLiteral("%C3")).has_value());
    EXPECT_FALSE(S::URLDecode(QStringLiteral("%zz")).has_value());
    EXPECT_EQ(S::UTF8Encode(QStringLiteral("a b/c?d")), QStringLiteral("a%20b/c?d"));
    EXPECT_TRUE(S::isValidEmail(QStringLiteral("someone.x@mail.example.com")));
    EXPECT_FALSE(S::isValidEmail(QStringLiteral("someone@example.c")));
    EXPECT_FALSE(S::isValidEmail(QStringLiteral("x someone@example.com")));
}

TEST(QVStringEncryption, UniqueNames)
{
    EXPECT_EQ(S::validNameForContents(QStringLiteral("clip.mp4"), {"clip.mp4", "clip 1.mp4"}),
              QStringLiteral("clip 2.mp4"));
    // An existing number is taken off and counting starts again at 1, so 1 and 2 are skipped here.
    // In the next case 1 is free and is used, although it is lower than the number asked for.
    EXPECT_EQ(S::validNameForContents(QStringLiteral("clip 2.mp4"), {"clip 1.mp4", "clip 2.mp4"}),
              QStringLiteral("clip 3.mp4"));
    EXPECT_EQ(S::validNameForContents(QStringLiteral("clip 2.mp4"), {"clip 2.mp4"}), QStringLiteral("clip 1.mp4"));
    EXPECT_EQ(S::validNameForContents(QStringLiteral("free.mp4"), {"clip.mp4"}), QStringLiteral("free.mp4"));
    EXPECT_EQ(S::validNameForContents(QStringLiteral("notes"), {"notes"}, QStringLiteral("_")), QStringLiteral("notes_1"));
}

TEST(QVImageExtensions, PixelBuffersAndFonts)
{
    auto bgra = PixelBuffer::create(kPixelFormat32BGRA, 3, 2);
    ASSERT_TRUE(bgra);
    // Only the first pixel is set, in the byte order B, G, R, alpha. Its alpha of 0 must come out
    // as 255, or the picture would be transparent.
    uint8_t* row = bgra->baseAddressOfPlane(0);
    row[0] = 10; // B
    row[1] = 20; // G
    row[2] = 30; // R
    row[3] = 0;  // alpha, ignored
    const QImage image = QVImageExtensions::imageFromPixelBuffer(*bgra);
    ASSERT_EQ(image.size(), QSize(3, 2));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(30, 20, 10, 255));
    // Planar buffers are not rows of 32-bit pixels.
    auto yuv = PixelBuffer::create(kPixelFormat420YpCbCr8Planar, 4, 4);
    ASSERT_TRUE(yuv);
    EXPECT_TRUE(QVImageExtensions::imageFromPixelBuffer(*yuv).isNull());
    EXPECT_TRUE(QVImageExtensions::imageWithContentsOfFile(QStringLiteral("/nonexistent.png")).isNull());
    EXPECT_FALSE(QVImageExtensions::SFRegularFontWithSize(13).has_value());
}
