// The device and site tables, through the catalogue's operations.
#include "export/QVDeviceTables.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "export/QVConvertManager.h"
#include "CatalogueTestSupport.h"

namespace {

// Shorthand for the shared catalogue. The tests only read from it, so their order does not matter.
QVConvertManager& mgr() { return QVConvertManager::defaultManager(); }

using cataloguetest::readBack;
using cataloguetest::words;

TEST(QVDeviceTablesTest, Dictionaries)
{
    // Each entry has three slots: a list of video codecs, a list of audio codecs and the file
    // extension. The codec lists stay nested as single values and are not flattened into the outer
    // list.
    const QVariantList all{words("H264|H265|MPEG-4"), words("AAC"), QStringLiteral("mp4")};
    const QVariantList h264{words("H264"), words("AAC"), QStringLiteral("mp4")};
    const QVariantMap sites = mgr().sharedWebsiteDict();
    // A QVariantMap returns its keys in ascending order, so the expected names are sorted by the
    // same string comparison before the two lists are compared.
    EXPECT_EQ(sites.keys(), [] {
        QStringList k = words("Youtube|Vimeo|Twitter|Skype|Instagram|FaceBook|Bilibili|WeChat");
        k.sort();
        return k;
    }());
    // Iterating over the map yields its values, not its keys, so this checks the entry behind
    // every site.
    for (const QVariant& entry : sites) EXPECT_EQ(entry.toList(), all);
    // The same site can differ between the two dictionaries: Vimeo and Youtube offer only H264
    // here but three codecs in the website dictionary. One cannot stand in for the other.
    const QVariantMap devices{{QStringLiteral("iPhone"), all}, {QStringLiteral("Bilibili"), all},
                             {QStringLiteral("Vimeo"), h264}, {QStringLiteral("Youtube"), h264}};
    EXPECT_EQ(mgr().deviceDict(), devices);
}

TEST(QVDeviceTablesTest, ListsAndClasses)
{
    // The double blanks in some names are part of the key. Lookups compare the exact text, so
    // collapsing them would change which entry is found.
    EXPECT_EQ(mgr().mobileDevices(), words("iPhone|iPad|iPod|Android  Generic|Samsung  Galaxy S"));
    EXPECT_EQ(mgr().desktopDevices(), words("Apple TV 4K|Apple TV|LG  1080P|LG  4K"));
    EXPECT_EQ(mgr().otherDevcies(), words("PSP|Xbox One|Playstation"));
    EXPECT_EQ(mgr().getSupportDevices(), words("Mobole|TV|Other"));
    EXPECT_TRUE(mgr().supportDevices().isEmpty());

    EXPECT_EQ(mgr().supportDevicesWithClassName(QStringLiteral("Mobile")), mgr().mobileDevices());
    EXPECT_EQ(mgr().supportDevicesWithClassName(QStringLiteral("TV")), mgr().desktopDevices());
    EXPECT_EQ(mgr().supportDevicesWithClassName(QStringLiteral("Other")), mgr().otherDevcies());
    // The lookup knows the class as Mobile; the spelling in the class list above matches nothing
    // and gives an empty list.
    EXPECT_TRUE(mgr().supportDevicesWithClassName(QStringLiteral("Mobole")).isEmpty());

    struct Case {
        const char* name;
        const char* className;
    };
    // Matching is exact in case and spacing: "LG  4K" with two blanks is a TV, while "LG 4K" with
    // one blank has no class.
    const Case cases[] = {{"iPod", "Mobile"}, {"LG  4K", "TV"}, {"Xbox One", "Other"},
                          {"Apple TV 4k", ""}, {"LG 4K", ""}, {"Youtube", ""}};
    for (const Case& c : cases) {
        const QString answer = mgr().classNameForDevcieName(QString::fromLatin1(c.name));
        EXPECT_EQ(answer, QString::fromLatin1(c.className)) << c.name;
        // Qt treats a null string and an empty one as equal, so the comparison above cannot tell
        // them apart. An unknown name must give an empty string that is not null.
        EXPECT_FALSE(answer.isNull()) << c.name;
    }
}

TEST(QVDeviceTablesTest, PerDeviceSuggestions)
{
    // Expected suggestions packed as text: sizes are separated by blanks in the form readBack
    // produces, the other lists by bars. Entries stay strings, which keeps rates such as 23.98
    // exact, and their order counts.
    struct Row {
        const char* name;
        const char* sizes;
        const char* fps;
        const char* videoKbps;
        const char* audioKbps;
    };
    // The lists from here on are shared by several rows, so editing one changes what every row
    // using it expects. A change for a single device belongs in that row as its own literal.
    const char* range = "20|21|22|23|24|25|26|27|28|29|30";
    const char* iPhoneSizes = "320x240 480x360 640x480 720x480 720x576 1280x720 1440x1080 1920x1080 3840x2160";
    // Differs from the iPhone sizes only by lacking 480x360; the TV sizes below also stop at
    // 1920x1080.
    const char* iPadSizes = "320x240 640x480 720x480 720x576 1280x720 1440x1080 1920x1080 3840x2160";
    const char* tvSizes = "320x240 640x480 720x480 720x576 1280x720 1440x1080 1920x1080";
    const char* youtubeSizes = "640x480 1280x720 1920x1080 2560x1440 3840x2160";
    const char* iPhoneVideo = "2000|4000|6000|8000|10000|20000";
    // The iPhone list with 1200 and 1500 put in front.
    const char* iPadVideo = "1200|1500|2000|4000|6000|8000|10000|20000";
    const char* vimeoVideo = "2000|5000|10000|20000|30000|35000";
    const char* iPhoneAudio = "96|128|160|192|256|320";
    const char* fourAudio = "96|128|160|192";
    const Row rows[] = {
        {"iPhone", iPhoneSizes, range, iPhoneVideo, iPhoneAudio},
        {"iPad", iPadSizes, "24|25|30|50|60", iPadVideo, iPhoneAudio},
        {"iPod", "320x240 640x480", "24|30", "512|900|1500|3000|4000", "64|80|96|128|160|192"},
        {"Android  Generic", "320x240 480x360 640x480 1280x720 1920x1080 3840x2160", range, "2000|4000|8000",
         fourAudio},
        {"Samsung  Galaxy S", iPhoneSizes, range, "2000|4000|6000|8000|10000|200000", iPhoneAudio},
        {"Apple TV 4k", "640x480 720x480 970x540 1280x720 1440x1080 1920x1080 3840x2160", "24|25|30|50|60", iPadVideo,
         iPhoneAudio},
        {"Apple TV", iPadSizes, "24|30", "900|1200|1500|2000|4000|6000|8000|10000", iPhoneAudio},
        {"LG  1080p", tvSizes, range, iPhoneVideo, iPhoneAudio},
        {"LG  4k", "320x240 640x480 720x480 970x540 1280x720 1440x1080 1920x1080 3840x2160", range, iPhoneVideo,
         iPhoneAudio},
        {"PSP", "320x240 352x240 480x272 720x480 1280x720", "24|30", "900|1500|4000", fourAudio},
        {"Xbox One", tvSizes, range, iPhoneVideo, iPhoneAudio},
        {"Playstation", "720x480 1280x720 1920x1080", "24", "2000|4000|6000", fourAudio},
        {"Vimeo", "640x480 640x360 1280x720 1920x1080 2560x1440 3840x2160", "23.98|24|25|29.97|30|50|59.94|60",
         vimeoVideo, "320"},
        {"Youtube", youtubeSizes, "24|25|30", vimeoVideo, "128|160|256"},
        {"Bilibili", "640x480 1280x720 1920x1080", range, vimeoVideo, iPhoneAudio},
        {"Instagram", youtubeSizes, "30", vimeoVideo, "96|128|160|192|256"},
        {"Facebook", "640x480 1280x720 1920x1080 3840x2160", range, vimeoVideo, "128|160|192|256|320"},
        {"Twitter", "720x1280 1280x720 1280x720", range, "5000|10000|20000|30000|35000", iPhoneAudio},
        {"Tiktok", "1080x1920 1280x720", range, vimeoVideo, iPhoneAudio},
        // Any other name, including the device list's own spellings of the same devices.
        {"Apple TV 4K", "1280x720", "24", "2000|4000|6000", "96|128|160|192|256"},
        {"LG  1080P", "1280x720", "24", "2000|4000|6000", "96|128|160|192|256"},
        {"", "1280x720", "24", "2000|4000|6000", "96|128|160|192|256"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const QString n = QString::fromLatin1(r.name);
        EXPECT_EQ(readBack(mgr().videoSizeWithDevcieName(n)), QString::fromLatin1(r.sizes));
        EXPECT_EQ(mgr().videoFPSWithDevcieName(n), words(r.fps));
        EXPECT_EQ(mgr().videoKbpsWithDevcieName(n), words(r.videoKbps));
        EXPECT_EQ(mgr().audioKbpsWithDevcieName(n), words(r.audioKbps));
        // Holds for every row, including the unknown names and the empty one, so the audio codec
        // does not depend on the device.
        EXPECT_EQ(mgr().audioCodeCWithDevcieName(n), words("AAC"));
    }
    // readBack hides how a size is stored, so one raw entry is checked as well: 320x240 is kept as
    // "{320, 240}", with braces, a comma and a blank.
    EXPECT_EQ(mgr().videoSizeWithDevcieName(QStringLiteral("iPod")).first(), QStringLiteral("{320, 240}"));
}

TEST(QVDeviceTablesTest, CodecsChannelsRatesAndAspects)
{
    // These codec lists are separate from the dictionaries: Vimeo has H264 alone in the device
    // dictionary but three codecs here, while iPhone has three there and one here.
    EXPECT_EQ(mgr().videoCodeCWithDeviceName(QStringLiteral("Vimeo")), words("H264|Apple ProRes 422 HQ|H265"));
    EXPECT_EQ(mgr().videoCodeCWithDeviceName(QStringLiteral("iPhone")), words("H264"));
    EXPECT_EQ(mgr().audioChannelWithDevcieName(QStringLiteral("PSP")), words("Stereo"));
    EXPECT_EQ(mgr().audioChannelWithDevcieName(QStringLiteral("iPhone")), words("Stereo|Mono"));
    // An unknown name gets the general pair of channel layouts, not an empty list.
    EXPECT_EQ(mgr().audioChannelWithDevcieName(QStringLiteral("Nope")), words("Stereo|Mono"));

    EXPECT_EQ(mgr().audioSampleRateWithDevcieName(QStringLiteral("Vimeo")), words("48000"));
    for (const char* n : {"Youtube", "Bilibili", "Instagram", "Facebook", "Twitter", "Tiktok"})
        EXPECT_EQ(mgr().audioSampleRateWithDevcieName(QString::fromLatin1(n)), words("44100")) << n;
    // Case decides here too: "Facebook" gets the single rate 44100, while "FaceBook", the spelling
    // of the website dictionary, falls through to the four general rates.
    for (const char* n : {"FaceBook", "iPhone", ""})
        EXPECT_EQ(mgr().audioSampleRateWithDevcieName(QString::fromLatin1(n)), words("22050|32000|44100|48000")) << n;

    // Order matters in these lists: Instagram and Tiktok put the upright 9:16 first.
    EXPECT_EQ(mgr().propertionFromName(QStringLiteral("Instagram")), words("9:16|16:9"));
    EXPECT_EQ(mgr().propertionFromName(QStringLiteral("Tiktok")), words("9:16|16:9"));
    EXPECT_EQ(mgr().propertionFromName(QStringLiteral("Youtube")), words("4:3|16:9"));
}

TEST(QVDeviceTablesTest, DeviceRowsOfTheQualityRules)
{
    // The rates expected for quality 0 to 3, and the one for any other number. In most rows the
    // fallback equals the rate of quality 1, but PSP falls back to 4000 and the audio row to 256,
    // so it needs its own column.
    struct KbpsRow {
        const char* name;
        float q0, q1, q2, q3, fallback;
    };
    const KbpsRow kbps[] = {
        {"iPhone", 2000, 6000, 10000, 20000, 6000},
        {"Samsung  Galaxy S", 2000, 6000, 10000, 20000, 6000},
        {"LG 1080P", 2000, 6000, 10000, 20000, 6000}, // this rule spells the TVs with one blank
        {"LG 4K", 2000, 6000, 10000, 20000, 6000},
        {"iPad", 1500, 4000, 8000, 20000, 4000},
        {"Apple TV 4k", 1500, 4000, 8000, 20000, 4000},
        {"iPod", 512, 900, 3000, 4000, 900},
        {"Android  Generic", 2000, 2000, 4000, 8000, 2000},
        {"Apple TV", 1200, 2000, 6000, 10000, 2000},
        {"PSP", 900, 900, 1500, 4000, 4000},
        {"Youtube", 2000, 10000, 30000, 35000, 10000},
        {"Vimeo", 2000, 10000, 30000, 35000, 10000},
        {"BiliBili", 2000, 10000, 30000, 35000, 10000},
        {"Bilibili", 24, 96, 192, 224, 256}, // not a row name: the audio row
        {"LG  1080P", 24, 96, 192, 224, 256},
    };
    for (const KbpsRow& r : kbps) {
        SCOPED_TRACE(r.name);
        const QString n = QString::fromLatin1(r.name);
        const QString codec = QStringLiteral("MPEG2"); // the codec plays no part
        EXPECT_EQ(mgr().KbpsFromQuality(0, n, codec), r.q0);
        EXPECT_EQ(mgr().KbpsFromQuality(1, n, codec), r.q1);
        EXPECT_EQ(mgr().KbpsFromQuality(2, n, codec), r.q2);
        EXPECT_EQ(mgr().KbpsFromQuality(3, n, codec), r.q3);
        // Seven stands for a quality outside 0 to 3: iPhone then gives 6000, as for quality 1, and
        // not the highest rate of 20000.
        EXPECT_EQ(mgr().KbpsFromQuality(7, n, codec), r.fallback);
    }

    // Upper bounds of quality 0, 1 and 2, followed by the highest rate that still counts as
    // quality 3. The bounds are inclusive, so a rate equal to one belongs to the lower quality.
    struct QualityRow {
        const char* name;
        float b0, b1, b2, ceiling;
    };
    // These bounds do not simply reverse the rates above. For iPhone, quality 1 gives 6000, but
    // 6000 lies between the bounds 4000 and 8000 and so reads back as quality 2. Changing one
    // table does not carry over to the other.
    const QualityRow quality[] = {
        {"iPhone", 2000, 4000, 8000, 20000},
        {"iPad", 1500, 4000, 8000, 20000},
        {"Apple TV 4k", 1500, 4000, 8000, 20000},
        {"Apple TV", 1500, 4000, 8000, 20000},
        {"iPod", 512, 900, 3000, 4000},
        {"Android  Generic", 1000, 2000, 4000, 8000},
        {"Samsung  Galaxy S", 2000, 6000, 10000, 20000},
        {"LG  1080P", 2000, 6000, 10000, 20000}, // and this one with two
        {"LG  4K", 2000, 6000, 10000, 20000},
        {"PSP", 100, 900, 1500, 4000},
        {"Youtube", 2000, 10000, 30000, 35000},
        {"Vimeo", 2000, 10000, 30000, 35000},
        {"BiliBili", 2000, 10000, 30000, 35000},
        {"LG 1080P", 32, 96, 192, 256},
        {"Apple TV 4K", 32, 96, 192, 256},
    };
    for (const QualityRow& r : quality) {
        SCOPED_TRACE(r.name);
        const QString n = QString::fromLatin1(r.name);
        auto q = [&](float x) { return mgr().qualityWithFormatType(n, x, QStringLiteral("H264")); };
        // Both sides of each bound are tried. For iPod, 512 gives 0 and 513 gives 1, 900 gives 1
        // and 901 gives 2, 3000 gives 2 and 3001 gives 3.
        EXPECT_EQ(q(r.b0), 0);
        EXPECT_EQ(q(r.b0 + 1), 1);
        EXPECT_EQ(q(r.b1), 1);
        EXPECT_EQ(q(r.b1 + 1), 2);
        EXPECT_EQ(q(r.b2), 2);
        EXPECT_EQ(q(r.b2 + 1), 3);
        EXPECT_EQ(q(r.ceiling), 3);
        // A rate over the ceiling is not held at 3 but drops to 1: for iPod 4000 is still quality
        // 3, while 4001 gives 1.
        EXPECT_EQ(q(r.ceiling + 1), 1);
    }
}

} // namespace
