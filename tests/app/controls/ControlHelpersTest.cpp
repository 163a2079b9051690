// The colour, collection, string and object helpers of the controls, table by table.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "controls/services/NSColorHexString.h"
#include "controls/services/NSObjectHelpers.h"
#include "controls/services/NSStringEncryption.h"
#include "controls/services/SafeCollections.h"
#include "foundation/Paths.h"

namespace {

QColor rgba8(int r, int g, int b, int a)
{
    return QColor(r, g, b, a);
}

// Compares in 8-bit steps: the texts name 8-bit components.
void expectColor(const QColor& actual, const QColor& expected, const char* text)
{
    // The trace puts the tested text into failure messages, because every call reports the same
    // four lines below.
    SCOPED_TRACE(text);
    EXPECT_EQ(actual.red(), expected.red());
    EXPECT_EQ(actual.green(), expected.green());
    EXPECT_EQ(actual.blue(), expected.blue());
    EXPECT_EQ(actual.alpha(), expected.alpha());
}

// Hash signs are dropped wherever they stand, so "3#6343#D" reads as 36343D. The remaining length
// picks the form: 3 digits are RGB, 4 ARGB, 6 RRGGBB and 8 AARRGGBB. A short form doubles each
// digit, so "a0b" gives AA, 00, BB, and "#8F00" gives alpha 0x88 with red 0xFF. Alpha comes first,
// which is why "80FF0000" is red at alpha 128.
TEST(NSColorHexString, TextsGiveTheirColoursAndOtherLengthsTransparentBlack)
{
    struct Case {
        const char* text;
        QColor color;
    };
    // "#0000" is transparent because its own alpha digit is 0, while "12345", the empty text and
    // "#1234567" are transparent because their lengths match no form.
    const Case cases[] = {
        {"#FFF", rgba8(255, 255, 255, 255)},  {"fff", rgba8(255, 255, 255, 255)},
        {"FFF", rgba8(255, 255, 255, 255)},   {"#0000", rgba8(0, 0, 0, 0)},
        {"80FF0000", rgba8(255, 0, 0, 128)},  {"#36343D", rgba8(0x36, 0x34, 0x3D, 255)},
        {"3#6343#D", rgba8(0x36, 0x34, 0x3D, 255)}, {"a0b", rgba8(0xAA, 0x00, 0xBB, 255)},
        {"#8F00", rgba8(0xFF, 0, 0, 0x88)},   {"12345", rgba8(0, 0, 0, 0)},
        {"", rgba8(0, 0, 0, 0)},              {"#1234567", rgba8(0, 0, 0, 0)},
    };
    for (const Case& c : cases) expectColor(NSColorHexString::colorWithHexString(QString::fromLatin1(c.text)), c.color, c.text);
}

// This overload takes the alpha from its argument: 0.2 * 255 is 51, and that holds even for
// "#80FF4A68", whose own alpha digits 80 are passed over. A length that fits no form comes back as
// an error, not as transparent black as in the one-argument overload.
TEST(NSColorHexString, GivenAlphaReplacesTheDigitsAndWrongLengthsReportTheError)
{
    QVResult<QColor> plain = NSColorHexString::colorWithHexString(QStringLiteral("#FF4A68"), 0.2);
    ASSERT_TRUE(plain.ok());
    expectColor(plain.value(), QColor(0xFF, 0x4A, 0x68, qRound(0.2 * 255)), "#FF4A68 at 0.2");
    QVResult<QColor> skipped = NSColorHexString::colorWithHexString(QStringLiteral("#80FF4A68"), 0.2);
    ASSERT_TRUE(skipped.ok());
    expectColor(skipped.value(), QColor(0xFF, 0x4A, 0x68, qRound(0.2 * 255)), "#80FF4A68 at 0.2");

    // Without the hash these have 5, 0, 1, 2, 7 and 9 digits, the lengths around the accepted 3,
    // 4, 6 and 8.
    for (const char* bad : {"#12345", "", "1", "12", "1234567", "123456789"}) {
        SCOPED_TRACE(bad);
        QVResult<QColor> r = NSColorHexString::colorWithHexString(QString::fromLatin1(bad), 1.0);
        // ASSERT, not EXPECT: the lines below read error(), which has a meaning only for a failed
        // result.
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().domain, QStringLiteral("Invalid color value"));
        // The message is compared in full, both spaces after "invalid." included, and quotes the
        // text as it was passed in, with its hash still there.
        EXPECT_EQ(r.error().localizedDescription(),
                  QStringLiteral("Color value %1 is invalid.  It should be a hex value of the form #RBG, #ARGB, "
                                 "#RRGGBB, or #AARRGGBB")
                      .arg(QString::fromLatin1(bad)));
    }
}

TEST(NSColorHexString, ComponentsAndShapeTest)
{
    // A single digit is doubled before scaling: "A" becomes AA, which is 170. Two digits are taken
    // as they are, so "0F" is 15.
    EXPECT_DOUBLE_EQ(NSColorHexString::colorComponentFrom(QStringLiteral("A"), 0, 1), 170 / 255.0);
    EXPECT_DOUBLE_EQ(NSColorHexString::colorComponentFrom(QStringLiteral("0F"), 0, 2), 15 / 255.0);
    // Reading stops at the first character that is no hex digit, so "1G" counts as 1 and not as
    // 16. NSStringEncryption::valueWithHexString treats the same text differently.
    EXPECT_DOUBLE_EQ(NSColorHexString::colorComponentFrom(QStringLiteral("1G"), 0, 2), 1 / 255.0);
    struct Case {
        const char* text;
        bool valid;
    };
    // The check looks at shape and not at digits: six letters Z pass, although they are not
    // hexadecimal. A blank is refused even when the count is right, as in "#12 456", which has six
    // characters after the hash.
    const Case cases[] = {{"#A1B2C3", true}, {"a1b2c3", true}, {"ZZZZZZ", true},  {"#12345", false},
                          {"123456#7", false}, {"12345", false}, {"#12 456", false}, {"1234567", false}};
    for (const Case& c : cases) EXPECT_EQ(NSColorHexString::isValidHexString(QString::fromLatin1(c.text)), c.valid) << c.text;
    // The colours are random, so the loop samples 20 of them and checks bounds instead of values:
    // full opacity, and no channel at 255.
    for (int i = 0; i < 20; ++i) {
        const QColor random = NSColorHexString::arc4randomColor();
        EXPECT_EQ(random.alpha(), 255);
        EXPECT_LE(std::max({random.red(), random.green(), random.blue()}), 254);
    }
}

// A read outside the list gives a default-built element, and an edit outside it returns false and
// leaves the list as it was. The size checks between the steps confirm the second half.
TEST(SafeCollections, ReadsAndEditsOutOfBoundsChangeNothing)
{
    using namespace SafeCollections;
    QStringList items{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    EXPECT_EQ(objectAtIndex(items, 2), QStringLiteral("c"));
    EXPECT_EQ(objectAtIndex(items, 3), QString()); // a drop-down reading past its items shows ""
    // The largest unsigned index must be refused too; turned into a signed number it would be -1
    // and slip under a plain upper-bound check.
    EXPECT_EQ(objectAtIndex(items, ~0ULL), QString());
    EXPECT_EQ(objectAtIndex(QStringList{}, 0), QString());

    // Index 3 equals the size, which is still a valid place to insert: the element goes to the
    // end. After that the size is 4, so index 5 leaves a gap and is refused.
    EXPECT_TRUE(insertObject(items, QStringLiteral("d"), 3));
    EXPECT_EQ(items.last(), QStringLiteral("d"));
    EXPECT_FALSE(insertObject(items, QStringLiteral("x"), 5));
    // A null string stands for a missing object and is refused even though index 0 is valid.
    EXPECT_FALSE(insertObject(items, QString(), 0));
    EXPECT_EQ(items.size(), 4);

    // An empty range that starts exactly at the end is in bounds and succeeds without removing
    // anything.
    EXPECT_TRUE(removeObjectsInRange(items, {4, 0}));
    EXPECT_FALSE(removeObjectsInRange(items, {3, 2}));
    // Here location plus length wraps round to 1, so a bounds check that simply adds the two would
    // let this range through.
    EXPECT_FALSE(removeObjectsInRange(items, {~0ULL, 2}));
    EXPECT_EQ(items.size(), 4);
    EXPECT_TRUE(removeObjectsInRange(items, {1, 2}));
    EXPECT_EQ(items, (QStringList{QStringLiteral("a"), QStringLiteral("d")}));

    QList<int> numbers{1, 2, 1, 3, 1};
    // Removes the value 1 only where it lies within the range. Range {1, 3} covers indexes 1 to 3,
    // which hold 2, 1, 3, so the 1 at index 2 goes while those at both ends of the list stay.
    EXPECT_TRUE(removeObjectInRange(numbers, 1, {1, 3}));
    EXPECT_EQ(numbers, (QList<int>{1, 2, 3, 1}));
    // The list now has 4 elements, and a range from 3 with length 2 would need 5.
    EXPECT_FALSE(removeObjectInRange(numbers, 1, {3, 2}));
}

// Substrings tell two cases apart: a cut exactly at the end is a valid empty text, while a cut
// past the end gives no value. Searches behave differently, as they replace a range that does not
// fit instead of failing.
TEST(SafeCollections, SubstringsAndSearchesRepairTheirRanges)
{
    using namespace SafeCollections;
    const QString five = QStringLiteral("hello");
    EXPECT_EQ(substringFromIndex(five, 5), QString());
    EXPECT_EQ(substringFromIndex(five, 6), std::nullopt);
    EXPECT_EQ(substringToIndex(five, 5), five);
    EXPECT_EQ(substringToIndex(five, 6), std::nullopt); // a short version text read past its end
    EXPECT_EQ(substringWithRange(five, {5, 0}), QString());
    EXPECT_EQ(substringWithRange(five, {4, 2}), std::nullopt);
    EXPECT_EQ(substringWithRange(five, {1, 3}), QStringLiteral("ell"));

    // The range would end at 13 in a text of 5. Clipping it to {3, 2} would leave "lo" and miss
    // the "h", so a hit at 0 shows that the range was replaced by the whole text.
    EXPECT_EQ(rangeOfString(five, QStringLiteral("h"), {3, 10}), (Range{0, 1})); // whole text searched
    // This range ends exactly at 5 and is therefore kept: the search sees "ello" and finds
    // nothing.
    EXPECT_EQ(rangeOfString(five, QStringLiteral("h"), {1, 4}).location, kNotFound);
    // Searching for no text at all gives back the range {0, 5} and not kNotFound, so a caller
    // can't take a found location as proof of a match.
    EXPECT_EQ(rangeOfString(five, std::nullopt, {0, 5}), (Range{0, 5}));
    EXPECT_EQ(rangeOfString(five, QStringLiteral("LL"), {0, 5}, Qt::CaseInsensitive), (Range{2, 2}));

    QString text = QStringLiteral("ab");
    // Appending a null string leaves the text as it was.
    appendString(text, QString());
    appendString(text, QStringLiteral("c"));
    EXPECT_EQ(text, QStringLiteral("abc"));
}

// A null QVariant stands for a missing value and a null QString for a missing key. Setting with
// either is refused, and the value already stored under the key survives.
TEST(SafeCollections, DictionariesKeepValuesAndStopAtTheFirstMissingPair)
{
    using namespace SafeCollections;
    QVariantMap map{{QStringLiteral("k"), 1}};
    EXPECT_FALSE(setObject(map, QVariant(), QStringLiteral("k")));
    EXPECT_EQ(map.value(QStringLiteral("k")), QVariant(1));
    EXPECT_FALSE(setObject(map, 2, QString()));
    // Removing under a null key does nothing, so the entry "k" is still counted below.
    removeObjectForKey(map, QString());
    EXPECT_EQ(map.size(), 1);

    // The second value is missing, so building ends there: "c" is left out as well, although its
    // own pair is complete. A missing key, as in the next call, has the same effect.
    const QVariantMap stopped = dictionaryWithObjects({1, QVariant(), 3},
                                                      {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_EQ(stopped, (QVariantMap{{QStringLiteral("a"), 1}}));
    const QVariantMap nilKey = dictionaryWithObjects({1, 2, 3}, {QStringLiteral("a"), QString(), QStringLiteral("c")});
    EXPECT_EQ(nilKey.keys(), QStringList{QStringLiteral("a")});
    EXPECT_EQ(dictionaryWithObjects({1, 2}, {QStringLiteral("a"), QStringLiteral("b")}).size(), 2);
}

// In a query text, a part without "=" is dropped, and the others are split at their first "=", so
// the value of "c" keeps its second one. A value that is a JSON object arrives as a map, and the
// rest stay texts.
TEST(NSStringEncryption, QueryTextsHexNamesAndMail)
{
    const QVariantMap query = NSStringEncryption::urlPrase(QStringLiteral("a=1&b&c=x=y&j={\"n\":[1,2]}&a2=%41"));
    EXPECT_EQ(query.value(QStringLiteral("a")), QVariant(QStringLiteral("1")));
    EXPECT_FALSE(query.contains(QStringLiteral("b")));
    EXPECT_EQ(query.value(QStringLiteral("c")), QVariant(QStringLiteral("x=y")));
    EXPECT_EQ(query.value(QStringLiteral("j")).toMap().value(QStringLiteral("n")).toList().size(), 2);
    EXPECT_EQ(query.value(QStringLiteral("a2")), QVariant(QStringLiteral("%41"))); // not percent-decoded
    // When a key comes twice, the later value wins.
    EXPECT_EQ(NSStringEncryption::urlPrase(QStringLiteral("k=1&k=2")).value(QStringLiteral("k")), QVariant(QStringLiteral("2")));

    EXPECT_EQ(NSStringEncryption::hexStringWithValue(255), QStringLiteral("FF"));
    EXPECT_EQ(NSStringEncryption::hexStringWithValue(0), QStringLiteral("0"));
    // Negative numbers have no hex form here and give "0", the same text as zero.
    EXPECT_EQ(NSStringEncryption::hexStringWithValue(-5), QStringLiteral("0"));
    // A value above 15 is held at the highest digit, so 20 gives "F".
    EXPECT_EQ(NSStringEncryption::hexCharWithValue(20), QStringLiteral("F"));
    EXPECT_EQ(NSStringEncryption::valueWithHexString(QStringLiteral("ff")), 255);
    // A character that is no hex digit counts as 0 but keeps its place: 1 * 16 + 0 is 16.
    EXPECT_EQ(NSStringEncryption::valueWithHexString(QStringLiteral("1G")), 16);
    EXPECT_EQ(NSStringEncryption::hexString(QStringLiteral("A")), QStringLiteral("41"));
    // The hex text is built from UTF-16 units and not from UTF-8 bytes: the euro sign gives 20AC,
    // where its UTF-8 form would give E282AC.
    EXPECT_EQ(NSStringEncryption::hexString(QString(QChar(0x20AC))), QStringLiteral("20AC"));
    // Digits are read in pairs. "41" gives "A", and the odd "4" left at the end is dropped.
    EXPECT_EQ(NSStringEncryption::baseString(QStringLiteral("414")), QStringLiteral("A"));

    struct Name {
        const char* name;
        QStringList existing;
        const char* result;
    };
    // A taken name gets a number before its extension. When the name already ends in a number,
    // that number is counted up: "clip 1.mp4" tries 2, which is taken, and ends at 3 instead of
    // becoming "clip 1 1.mp4". A free name comes back as it is.
    const Name names[] = {
        {"clip.mp4", {QStringLiteral("clip.mp4")}, "clip 1.mp4"},
        {"clip 1.mp4", {QStringLiteral("clip 1.mp4"), QStringLiteral("clip 2.mp4")}, "clip 3.mp4"},
        {"data", {QStringLiteral("data")}, "data 1"},
        {"free.mov", {QStringLiteral("clip.mov")}, "free.mov"},
    };
    for (const Name& n : names)
        EXPECT_EQ(NSStringEncryption::validNameForContents(QString::fromLatin1(n.name), n.existing),
                  QString::fromLatin1(n.result))
            << n.name;

    // The address has to match from end to end, so blanks around it are not trimmed but refused.
    // The domain needs a dot, and a six-letter ending such as "museum" is refused.
    EXPECT_TRUE(NSStringEncryption::isValidEmail(QStringLiteral("ann.lee+x@mail.example.com")));
    EXPECT_FALSE(NSStringEncryption::isValidEmail(QStringLiteral("ann@example.museum")));
    EXPECT_FALSE(NSStringEncryption::isValidEmail(QStringLiteral(" ann@example.com")));
    EXPECT_FALSE(NSStringEncryption::isValidEmail(QStringLiteral("ann@example.com ")));
    EXPECT_FALSE(NSStringEncryption::isValidEmail(QStringLiteral("ann@com")));
}

TEST(NSStringEncryption, Base64AndDigests)
{
    const QString text = QStringLiteral("Grüße, 東京 €");
    const std::optional<QString> encoded = NSStringEncryption::base64EncodeString(text);
    // The optional is dereferenced just below, so an empty one has to end the test here.
    ASSERT_TRUE(encoded);
    EXPECT_EQ(*encoded, QString::fromLatin1(text.toUtf8().toBase64()));
    EXPECT_EQ(NSStringEncryption::base64DecodeString(*encoded), text);
    // The decoded bytes are 47 72 C3 and BC, so the two bytes of "ü" come from different groups of
    // four characters. The blanks have to go before the groups are formed.
    EXPECT_EQ(NSStringEncryption::base64DecodeString(QStringLiteral(" R3LD\n vA== ")), QString::fromUtf8("Gr\xc3\xbc")); // blanks skipped
    EXPECT_EQ(NSStringEncryption::base64EncodeString(QString()), std::nullopt);
    // Text that is not Base64 comes back unchanged, while valid Base64 whose bytes are not UTF-8
    // gives no value. A caller can't read a returned text as proof that something was decoded.
    EXPECT_EQ(NSStringEncryption::base64DecodeString(QStringLiteral("not base64!")), QStringLiteral("not base64!"));
    EXPECT_EQ(NSStringEncryption::base64DecodeString(QStringLiteral("/w==")), std::nullopt); // 0xFF is no UTF-8
    // The bytes are 61 00 62, so the "b" after the zero byte is lost.
    EXPECT_EQ(NSStringEncryption::base64DecodeString(QStringLiteral("YQBi")), QStringLiteral("a")); // up to the zero byte

    EXPECT_EQ(NSStringEncryption::MD5String(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(NSStringEncryption::MD5String(QString()), std::nullopt);
    // A blank becomes %20 and not a plus sign, and "&" is encoded, so the result can stand as one
    // value in a query.
    EXPECT_EQ(NSStringEncryption::URLEncode(QStringLiteral("a b&c")), QStringLiteral("a%20b%26c"));
}

// Nulls are removed from objects and arrays at each depth, but a container that becomes empty
// stays: "nested" is still there with no members. Removing an array element moves the later ones
// forward, so the object at index 2 of "list" is found at index 1.
TEST(NSObjectHelpers, NullsAreFilteredAllTheWayDown)
{
    const QJsonDocument doc = QJsonDocument::fromJson(
        R"({"gone": null, "list": [1, null, {"x": null, "y": 2}], "nested": {"only": null}, "keep": "v"})");
    const QJsonObject filtered = NSObjectHelpers::filterNullObject(QJsonValue(doc.object())).toObject();
    EXPECT_FALSE(filtered.contains(QStringLiteral("gone")));
    const QJsonArray list = filtered.value(QStringLiteral("list")).toArray();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(1).toObject().keys(), QStringList{QStringLiteral("y")});
    EXPECT_TRUE(filtered.value(QStringLiteral("nested")).toObject().isEmpty());
    EXPECT_TRUE(filtered.contains(QStringLiteral("nested")));
    EXPECT_EQ(filtered.value(QStringLiteral("keep")).toString(), QStringLiteral("v"));
    // A value that is no container passes through unchanged.
    EXPECT_EQ(NSObjectHelpers::filterNullObject(QJsonValue(5)), QJsonValue(5));

    // The same through the variant form parsed JSON takes.
    const QVariantMap variant = NSObjectHelpers::filterNullObject(doc.toVariant()).toMap();
    EXPECT_FALSE(variant.contains(QStringLiteral("gone")));
    EXPECT_EQ(variant.value(QStringLiteral("list")).toList().size(), 2);
    EXPECT_TRUE(variant.value(QStringLiteral("nested")).toMap().isEmpty());
    // A JSON null turned into a variant holds a null pointer value and counts as null, while a
    // default QVariant holds nothing and does not. QVariant::isNull() is true for both, so it
    // can't stand in for this check.
    EXPECT_TRUE(NSObjectHelpers::isNSNULL(QJsonValue(QJsonValue::Null).toVariant()));
    EXPECT_FALSE(NSObjectHelpers::isNSNULL(QVariant()));
}

// A path is inside when it is the home folder, lies below it or lies below the temporary folder.
// The comparison goes by whole folder names, so the home path with a "2" added is a different
// folder although the text begins the same.
TEST(NSObjectHelpers, SandboxPathsCompareWholeComponents)
{
    const QString home = QDir::homePath();
    EXPECT_TRUE(NSObjectHelpers::isSandboxPath(home));
    EXPECT_TRUE(NSObjectHelpers::isSandboxPath(home + QStringLiteral("/Videos/a.mp4")));
    EXPECT_FALSE(NSObjectHelpers::isSandboxPath(home + QStringLiteral("2/a.mp4")));
    // The ".." has to be resolved before comparing: the text starts with the home folder, but the
    // path leads to a folder beside it.
    EXPECT_FALSE(NSObjectHelpers::isSandboxPath(home + QStringLiteral("/../elsewhere/a.mp4")));
    // The home path also occurs inside this text, but not at its start.
    EXPECT_FALSE(NSObjectHelpers::isSandboxPath(QStringLiteral("/etc") + home));
    EXPECT_FALSE(NSObjectHelpers::isSandboxPath(QStringLiteral("relative/a.mp4")));
    EXPECT_TRUE(NSObjectHelpers::isSandboxPath(Paths::temporaryFolder() + QStringLiteral("/x")));
    EXPECT_TRUE(NSObjectHelpers::isSandboxURL(QUrl::fromLocalFile(home + QStringLiteral("/a b.mp4"))));
    EXPECT_FALSE(NSObjectHelpers::isSandboxURL(QUrl::fromLocalFile(home + QStringLiteral("x/a.mp4"))));

    int runs = 0;
    // The callback runs for a path outside the sandbox as well, and with either value of the flag.
    // Both runs are finished when the count is read.
    EXPECT_TRUE(NSObjectHelpers::accessFilePath(QStringLiteral("/mnt/other/a.mp4"), true, [&] { ++runs; }));
    EXPECT_TRUE(NSObjectHelpers::accessFileURL(QUrl::fromLocalFile(home), false, [&] { ++runs; }));
    EXPECT_EQ(runs, 2);
    // An empty callback gives false, even for a path inside the sandbox.
    EXPECT_FALSE(NSObjectHelpers::accessFilePath(home, false, {}));
}

} // namespace
