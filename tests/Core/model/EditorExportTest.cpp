/*
 * Checks the lookups that turn codec, container, device, sharing-platform and aspect names into
 * the size and ratio choices of an export, plus the starting state of a fresh export record. Apart
 * from the record check, the cases call static functions with literal names and share no state
 * here, so their order does not matter. A size is text in one of two forms, a label such as 720P
 * or a pair such as {128, 96}, and the list comparisons cover spelling and order alike.
 */
#include "model/EditorExport.h"

#include <gtest/gtest.h>

namespace {

// Builds the expected value as a QStringList so that EXPECT_EQ compares whole lists: a missing
// entry, an extra one or a changed order fails.
QStringList list(std::initializer_list<const char*> names)
{
    QStringList out;
    for (const char* n : names) out.append(QString::fromLatin1(n));
    return out;
}

} // namespace

TEST(EditorExport, NewRecordStartsOnVideoWithEmptyChoices)
{
    const auto record = EditorExport::create();
    EXPECT_EQ(record->selectedExportType(), QStringLiteral("Video"));
    EXPECT_TRUE(record->exportFilePath().isEmpty());
    EXPECT_TRUE(record->exportFileName().isEmpty());
    EXPECT_FALSE(record->videoExportParams());
    EXPECT_FALSE(record->shareExportParams());
}

TEST(EditorExport, SizeTypeNames)
{
    // The codes have gaps: 3, 6, 9, 11 and -1 give an empty string, while 0 is a real entry, so an
    // unknown code must not fall back to Custom.
    const std::pair<qint64, const char*> cases[] = {{0, "Custom"}, {1, "320P"}, {2, "480P"}, {3, ""},
                                                    {4, "720P"},   {5, "1080P"}, {6, ""},    {9, ""},
                                                    {10, "4K"},    {11, ""},     {-1, ""}};
    for (const auto& [type, name] : cases) EXPECT_EQ(EditorExport::stringFromSizeType(type), QLatin1String(name)) << type;
}

TEST(EditorExport, SizesByCodecAndFormat)
{
    EXPECT_EQ(EditorExport::videoQualitySizesWithCodec(QStringLiteral("H263"), QStringLiteral("3GP")),
              list({"{128, 96}", "{176, 144}"}));
    EXPECT_EQ(EditorExport::videoQualitySizesWithCodec(QStringLiteral("H263"), QStringLiteral("AVI")),
              list({"{128, 96}", "{176, 144}", "{352, 288}", "{704, 576}", "{1408, 1152}"}));
    EXPECT_EQ(EditorExport::videoQualitySizesWithCodec(QStringLiteral("H264"), QStringLiteral("MP4")),
              list({"320P", "480P", "720P", "1080P", "4K"}));
    // The SWF and MPG lists start at 720P, unlike the MP4 list above, which also offers 320P and
    // 480P.
    EXPECT_EQ(EditorExport::videoQualitySizesWithCodec(QStringLiteral("FLV1"), QStringLiteral("SWF")),
              list({"720P", "1080P", "4K"}));
    EXPECT_EQ(EditorExport::videoQualitySizesWithCodec(QStringLiteral("MPEG1VIDEO"), QStringLiteral("MPG")),
              list({"720P", "1080P", "4K"}));
    // Exact case: "swf" is not "SWF".
    EXPECT_EQ(EditorExport::videoQualitySizesWithCodec(QStringLiteral("FLV1"), QStringLiteral("swf")).size(), 5);
}

TEST(EditorExport, DeviceNamesAreExactKeys)
{
    const QStringList tv4k = EditorExport::videoQualitySizeWithDevcieName(QStringLiteral("Apple TV 4K"));
    // Stops the test on a wrong count, because last() must not be called on an empty list.
    ASSERT_EQ(tv4k.size(), 10);
    EXPECT_EQ(tv4k.last(), QStringLiteral("{4096, 2160}"));
    EXPECT_EQ(EditorExport::videoQualitySizeWithDevcieName(QStringLiteral("Apple TV")).at(2),
              QStringLiteral("{970, 540}"));
    // The two spaces belong to the key; the same names with one space are among the misses below.
    EXPECT_EQ(EditorExport::videoQualitySizeWithDevcieName(QStringLiteral("Android  Generic")).size(), 6);
    EXPECT_EQ(EditorExport::videoQualitySizeWithDevcieName(QStringLiteral("LG  4K")).size(), 7);
    // A miss gives the single entry 720P, not an empty list. Case counts too, as 4k against 4K
    // shows.
    for (const char* notAKey : {"Apple TV 4k", "Android Generic", "Samsung Galaxy S", "LG 1080p", "LG 4K", ""})
        EXPECT_EQ(EditorExport::videoQualitySizeWithDevcieName(QString::fromLatin1(notAKey)), list({"720P"}))
            << notAKey;
    EXPECT_EQ(EditorExport::videoQualitySizeWithDevcieName(QStringLiteral("Youtube")),
              list({"480P", "720P", "1080P", "4K"}));
    // This equals the answer for a miss, so the line alone does not show whether Twitter is a key.
    EXPECT_EQ(EditorExport::videoQualitySizeWithDevcieName(QStringLiteral("Twitter")), list({"720P"}));
    EXPECT_EQ(EditorExport::videoQualitySizeWithDevcieName(QStringLiteral("Playstation")),
              list({"{720, 480}", "{1280, 720}", "{1920, 1080}"}));
}

TEST(EditorExport, SharingPlatformsAndAspects)
{
    // For Youtube, 16:9 leaves out 480P, which 4:3 keeps.
    EXPECT_EQ(EditorExport::videoQualitySizeWithSharePlatName(QStringLiteral("Youtube"), QStringLiteral("16:9")),
              list({"720P", "1080P", "4K"}));
    EXPECT_EQ(EditorExport::videoQualitySizeWithSharePlatName(QStringLiteral("Youtube"), QStringLiteral("4:3")),
              list({"480P", "720P", "1080P", "4K"}));
    // The aspect matters only for Youtube.
    EXPECT_EQ(EditorExport::videoQualitySizeWithSharePlatName(QStringLiteral("Vimeo"), QStringLiteral("16:9")),
              list({"480P", "720P", "1080P", "4K"}));
    EXPECT_EQ(EditorExport::videoQualitySizeWithSharePlatName(QStringLiteral("Facebook"), QString()),
              list({"320P", "480P", "720P", "1080P"}));
    EXPECT_EQ(EditorExport::videoQualitySizeWithSharePlatName(QStringLiteral("youtube"), QStringLiteral("16:9")),
              list({"720P"}));

    EXPECT_EQ(EditorExport::propertionFromName(QStringLiteral("Facebook")),
              list({"4:3", "16:9", "9:16", "1:1", "21:9"}));
    EXPECT_EQ(EditorExport::propertionFromName(QStringLiteral("Vimeo")), list({"1:1"}));
    EXPECT_EQ(EditorExport::propertionFromName(QStringLiteral("Tiktok")), list({"9:16"}));
    EXPECT_EQ(EditorExport::propertionFromName(QStringLiteral("Myspace")), list({"4:3", "16:9"}));
}
