/*
 * Compares the convert catalogue's answers with literal tables: the codecs, extensions, sizes and
 * rates of each format, and the arithmetic between quality, picture size, bit rate and file size.
 * The expected values are written out here and not derived from the catalogue, so a change to its
 * tables has to be repeated in these rows. Lists are written as text separated by bars and
 * compared in order, unless a test sorts them first. Two tests go beyond the tables: one lets
 * threads race for the shared instances, the other probes fixture files with FFmpeg and checks the
 * codec names.
 */
#include "export/QVConvertManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <latch>
#include <limits>
#include <thread>
#include <vector>

#include <QFile>
#include <QStringList>

#include "av/FFmpegSupport.h"
#include "CatalogueTestSupport.h"
#include "QVTestSupport.h"

namespace {

// The tests query one of the two shared instances through this. The concurrency test near the end
// checks that the other has equal format and device tables, so the results here speak for both.
QVConvertManager& cat() { return QVConvertManager::deafultManager(); }

using cataloguetest::readBack;
using cataloguetest::words;

// Each row is checked by two routes, the lookup methods and the raw dictionary entry, so the two
// cannot drift apart.
TEST(QVConvertManagerTest, VideoFormatTable)
{
    // The video and audio fields hold codec names in the order the catalogue must offer them;
    // other tests take the first as the default.
    struct Row {
        const char* format;
        const char* video;
        const char* audio;
        const char* extension;
    };
    // M4V offers no H265 on this platform (FFmpeg's ipod muxer cannot hold HEVC).
    const Row rows[] = {
        {"MP4", "H264|H265|MPEG-4", "AAC", "mp4"},
        {"MOV", "H264|H265|MPEG-4", "AAC|MP3", "mov"},
        {"M4V", "H264|MPEG-4", "AAC", "m4v"},
        {"MKV", "H264|MPEG-4", "AAC|AC-3|MP3", "mkv"},
        {"WMV", "WMV2", "WMAV2|WMAV1", "wmv"},
        {"AVI", "H264|MPEG-4", "MPEG Audio", "avi"},
        {"FLV", "FLV1|H264", "AAC", "flv"},
        {"F4V", "H264", "AAC", "f4v"},
        {"TS", "H264|MPEG2", "MPEG Audio", "ts"},
        {"MPEG-2", "MPEG2", "MPEG Audio", "mpeg"},
        {"MPEG-2 H263", "H263", "AAC", "avi"},
        {"Apple ProRes", "Apple ProRes 422|Apple ProRes 422 HQ|Apple ProRes 422 LT|Apple ProRes 422 Proxy",
         "Linear PCM", "mov"},
        {"3GP", "H263|MPEG-4", "AAC", "3gp"},
        {"VOB", "MPEG2", "AC3", "vob"},
        {"SWF", "FLV1|MJPEG", "MP3", "swf"},
        {"MPG", "MPEG1VIDEO|MPEG2VIDEO", "MP2", "mpg"},
        {"MTS", "H264", "AC3", "mts"},
    };
    QStringList names;
    for (const Row& r : rows) {
        const QString f = QString::fromLatin1(r.format);
        names << f;
        // Names the row in the failure text, as the expectations below share their line numbers
        // across all rows.
        SCOPED_TRACE(r.format);
        EXPECT_EQ(cat().videoCodecWithFormat(f), words(r.video));
        EXPECT_EQ(cat().audioCodecWithFormat(f), words(r.audio));
        EXPECT_EQ(cat().videoExtension(f), QString::fromLatin1(r.extension));
        // The dictionary holds the same three elements.
        const QVariantList entry = cat().formatDict().value(f).toList();
        // An assertion and not an expectation: the next lines index three elements, which a
        // shorter list would not have.
        ASSERT_EQ(entry.size(), 3);
        EXPECT_EQ(entry[0].toStringList(), words(r.video));
        EXPECT_EQ(entry[1].toStringList(), words(r.audio));
        EXPECT_EQ(entry[2].toString(), QString::fromLatin1(r.extension));
    }
    // Both sides are sorted, so this finds a missing or an additional format but does not fix the
    // order of videoFormat.
    QStringList listed = cat().videoFormat();
    listed.sort();
    names.sort();
    EXPECT_EQ(listed, names);
    EXPECT_EQ(cat().formatDict().size(), 17);
}

// Covers the 13 audio formats, whose order is fixed here, and the answers for names outside the
// video table.
TEST(QVConvertManagerTest, AudioFormatsAndUnknownNames)
{
    EXPECT_EQ(cat().audioFormat(), words("MP3|WMA|FLAC|AAC|M4A|OGG|MP2|WAV|AMR|AU|M4B|AIFF|WavPack"));
    // Audio formats and unknown names are not in the video table.
    for (const char* name : {"MP3", "WavPack", "mp4", "", "Nope"}) {
        // "mp4" is among the unknown names because the lookup is case-sensitive: only "MP4" is a
        // format.
        SCOPED_TRACE(name);
        EXPECT_TRUE(cat().videoCodecWithFormat(QString::fromLatin1(name)).isEmpty());
        EXPECT_TRUE(cat().audioCodecWithFormat(QString::fromLatin1(name)).isEmpty());
        // Asks for a null string and not merely an empty one; QString tells the two apart.
        EXPECT_TRUE(cat().videoExtension(QString::fromLatin1(name)).isNull());
    }
    // WavPack is the exception to the rule shown below it, by which an audio extension is the name
    // in lower case: "M4B" gives "m4b", and even the unknown "Anything" gives "anything".
    EXPECT_EQ(cat().audioExtension(QStringLiteral("WavPack")), QStringLiteral("wv"));
    EXPECT_EQ(cat().audioExtension(QStringLiteral("M4B")), QStringLiteral("m4b"));
    EXPECT_EQ(cat().audioExtension(QStringLiteral("Anything")), QStringLiteral("anything"));
    EXPECT_EQ(cat().videoExtension(QStringLiteral("MPEG-2 H263")), QStringLiteral("avi"));
    EXPECT_EQ(cat().videoExtension(QStringLiteral("Apple ProRes")), QStringLiteral("mov"));
}

// The static lists are checked first, then the instance methods against them.
TEST(QVConvertManagerTest, ExtensionLists)
{
    const QStringList video = QVConvertManager::videoFileExtensions();
    // The count is 2 because the AVI and "MPEG-2 H263" formats both use avi; in the same way MOV
    // and Apple ProRes share mov.
    EXPECT_EQ(video.count(QStringLiteral("avi")), 2);
    EXPECT_EQ(video.count(QStringLiteral("mov")), 2);
    EXPECT_EQ(video.count(QStringLiteral("mkv")), 1);
    // The list has two parts: 17 extensions taken from the formats, then these five, which no
    // format in the table writes. That makes the 22 checked below.
    EXPECT_EQ(video.mid(video.size() - 5), words("rm|rmvb|webm|asf|dat"));
    QStringList formatExtensions;
    for (const QString& f : cat().videoFormat()) formatExtensions << cat().videoExtension(f);
    EXPECT_EQ(video.mid(0, 17), formatExtensions); // in videoFormat order, duplicates kept
    EXPECT_EQ(video.size(), 22);

    EXPECT_EQ(QVConvertManager::audioFileExtensions(), words("mp3|wma|flac|aac|m4a|ogg|mp2|wav|amr|au|m4b|aiff|wv"));
    EXPECT_EQ(QVConvertManager::imageFileExtensions(), words("png|jpg|jpeg|gif"));

    // The instance operations answer the same lists.
    EXPECT_EQ(cat().supportVideoExtensions(), video);
    EXPECT_EQ(cat().supportAudioExtensions(), QVConvertManager::audioFileExtensions());
    EXPECT_EQ(QVConvertManager::defaultManager().imageFormat(), QVConvertManager::imageFileExtensions());
}

// A path and the codec found in the file together give the format name.
TEST(QVConvertManagerTest, FormatNameOfInputFile)
{
    struct Case {
        const char* path;
        const char* codec;
        const char* format;
    };
    // By default the name is the last extension in upper case, so "a.b.ts" gives "TS" and a file
    // without one gives an empty name. Certain codecs override this: mpeg becomes "MPG" with MPEG1
    // and "MPEG-2" with MPEG2, but stays "MPEG" with H264.
    const Case cases[] = {
        {"/m/a.mpeg", "MPEG1", "MPG"},
        {"/m/a.mpeg", "MPEG2", "MPEG-2"},
        {"/m/a.MPEG", "VP6", "MPEG"},
        {"/m/a.avi", "H263", "MPEG-2"},
        {"/m/a.avi", "MJPEG", "AVI"},
        {"/m/a.mov", "Apple ProRes 422", "Apple ProRes"},
        {"/m/a.mov", "Apple ProRes", "MOV"}, // the bare name does not qualify
        {"/m/a.mkv", "VP9", "MKV"},
        {"/m/a.mpeg", "H264", "MPEG"},
        {"/m/a.avi", "MPEG-4", "AVI"},
        {"/m/a.b.ts", "", "TS"},
        {"/m/noext", "H264", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.codec);
        EXPECT_EQ(cat().fetchVideoFormatWithPath(QString::fromLatin1(c.path), QString::fromLatin1(c.codec)),
                  QString::fromLatin1(c.format));
    }
}

// Only the exact name H263 forbids a custom size, and only MPEG1VIDEO and MPEG2VIDEO are shown to
// forbid a custom frame rate. The near misses "h263" and "MPEG2" and an empty name must stay
// allowed.
TEST(QVConvertManagerTest, CustomSizeAndFrameRateTests)
{
    EXPECT_FALSE(cat().canSupportCustomSize(QStringLiteral("H263")));
    for (const char* c : {"H264", "h263", "", "MPEG2"}) EXPECT_TRUE(cat().canSupportCustomSize(QString::fromLatin1(c))) << c;
    EXPECT_FALSE(cat().canSupportCustomFrameRate(QStringLiteral("MPEG1VIDEO")));
    EXPECT_FALSE(cat().canSupportCustomFrameRate(QStringLiteral("MPEG2VIDEO")));
    EXPECT_TRUE(cat().canSupportCustomFrameRate(QStringLiteral("MPEG2")));
    EXPECT_TRUE(cat().canSupportCustomFrameRate(QString()));
}

// The sizes depend on codec and format together: H263 has two in 3GP and five in "MPEG-2 H263".
TEST(QVConvertManagerTest, VideoSizes)
{
    struct Case {
        const char* codec;
        const char* format;
        const char* sizes;
    };
    const char* six = "720x1280 1280x720 1080x1920 1920x1080 2160x3840 3840x2160";
    // The rows below keep pointers into this string, so it has to outlive them and must not be
    // modified after the table is built.
    const std::string eight = std::string("320x480 480x320 ") + six;
    const Case cases[] = {
        {"H264", "MP4", eight.c_str()},
        {"H264", "mp4", eight.c_str()},
        {"H264", "swf", eight.c_str()}, // the format test is case-sensitive
        {"FLV1", "SWF", six},
        {"MPEG1VIDEO", "MPG", six},
        {"H263", "3GP", "128x96 176x144"},
        {"H263", "MPEG-2 H263", "128x96 176x144 352x288 704x576 1408x1152"},
        {"h263", "3GP", eight.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + c.format);
        // readBack turns the list into text such as "128x96 176x144", which keeps the rows
        // readable. The raw form is checked once, below.
        EXPECT_EQ(readBack(cat().videoSizes(QString::fromLatin1(c.codec), QString::fromLatin1(c.format))),
                  QString::fromLatin1(c.sizes));
    }
    // This is the stored form of an entry, which callers have to parse back into a size.
    EXPECT_EQ(cat().videoSizes(QStringLiteral("H264"), QStringLiteral("MP4")).first(), QStringLiteral("{320, 480}"));
}

// Frame rates depend on the codec alone, video bit rates on codec and format, and audio bit rates
// on neither.
TEST(QVConvertManagerTest, FrameRatesAndBitRates)
{
    for (const char* c : {"MPEG1VIDEO", "MPEG2VIDEO", "MPEG2"})
        EXPECT_EQ(cat().videoFrameRates(QString::fromLatin1(c)), words("24|25|30")) << c;
    EXPECT_EQ(cat().videoFrameRates(QStringLiteral("H264")), words("16|20|24|25|27|28|30"));
    // No codec means no frame rates, whereas the bit rate cases below expect the full list for an
    // empty codec and format.
    EXPECT_TRUE(cat().videoFrameRates(QString()).isEmpty());

    const QStringList ten = words("128|258|384|512|768|1200|1600|2400|3600|5000");
    // The full list extends the short one, so the first ten entries agree and the maximum rises
    // from 5000 to 35000.
    const QStringList all = ten + words("7500|10000|12000|16000|20000|28000|35000");
    struct Case {
        const char* codec;
        const char* format;
        bool full;
    };
    // "swf" and "Mpg" get the short list in spite of their case, so the format test here ignores
    // case, unlike the one for sizes. MPEG2 is limited in TS, but the different name MPEG2VIDEO is
    // not.
    const Case cases[] = {
        {"H264", "MP4", true}, {"H264", "swf", false}, {"H264", "Mpg", false}, {"WMV2", "WMV", false},
        {"MPEG2", "TS", false}, {"MPEG2VIDEO", "TS", true}, {"", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cat().videoBitRates(QString::fromLatin1(c.codec), QString::fromLatin1(c.format)), c.full ? all : ten)
            << c.codec << " " << c.format;
    EXPECT_EQ(cat().audioBitRates(), words("24|32|64|96|128|192|224|256"));
}

// First the lists by codec, then the narrower sample rates that apply inside certain containers.
TEST(QVConvertManagerTest, SampleRatesAndChannels)
{
    const QStringList five = words("16000|22050|32000|44100|48000");
    struct Case {
        const char* codec;
        const char* rates;
        const char* channels;
    };
    // MP2 and the AMR names leave a single choice for both lists, so a caller cannot rely on 44100
    // Hz or stereo being present for each codec.
    const Case cases[] = {
        {"MP2", "44100", "Stereo"},
        {"AMR_NB", "8000", "Mono"},
        {"AMR_WB", "8000", "Mono"},
        {"AMR", "8000", "Mono"},
        {"AC3", "32000|44100|48000", "Mono|Stereo"}, // FFmpeg's AC-3 encoder takes no lower rate
        {"AC-3", "32000|44100|48000", "Mono|Stereo"},
        {"AAC", "16000|22050|32000|44100|48000", "Mono|Stereo"},
        {"MPEG Audio", "16000|22050|32000|44100|48000", "Mono|Stereo"},
        {"WavPack", "16000|22050|32000|44100|48000", "Mono|Stereo"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codec);
        EXPECT_EQ(cat().sampleRates(QString::fromLatin1(c.codec)), words(c.rates));
        EXPECT_EQ(cat().channels(QString::fromLatin1(c.codec)), words(c.channels));
    }
    EXPECT_TRUE(cat().sampleRates(QString()).isEmpty());
    EXPECT_TRUE(cat().channels(QString()).isEmpty());

    // FLV and SWF reduce the rates to 44100, and the lower-case "flv" shows that case does not
    // matter here. F4V keeps all five, and AMR keeps its own 8000 in 3GP.
    EXPECT_EQ(cat().sampleRateWithAudioCodec(QStringLiteral("AAC"), QStringLiteral("flv")), words("44100"));
    EXPECT_EQ(cat().sampleRateWithAudioCodec(QStringLiteral("MP3"), QStringLiteral("SWF")), words("44100"));
    EXPECT_EQ(cat().sampleRateWithAudioCodec(QStringLiteral("AAC"), QStringLiteral("F4V")), five);
    EXPECT_EQ(cat().sampleRateWithAudioCodec(QStringLiteral("AMR"), QStringLiteral("3GP")), words("8000"));
}

// The reverse direction, from bit rate to quality, is tested in QualityFromBitRate; the two tables
// are not exact inverses of each other.
TEST(QVConvertManagerTest, BitRateFromQuality)
{
    struct Row {
        const char* format;
        const char* codec;
        // q0 to q3 are the kbit/s for qualities 0 to 3; fallback is the answer for a quality
        // outside that range.
        float q0, q1, q2, q3, fallback;
    };
    // The rows fall into a low-rate group (258 to 5000, or 3600 for MPEG-2), a standard group (768
    // to 35000) and the audio group (24 to 224). The fallback is not tied to the group: WMV gives
    // 2400, TS with MPEG2 768 and AVI with MPEG-4 5000. SWF with H264 and MP4 with WMV2 give 0
    // throughout, whereas MKV accepts any codec name shown.
    const Row rows[] = {
        {"WMV", "WMV2", 258, 768, 2400, 5000, 2400},
        {"WMV", "H264", 258, 768, 2400, 5000, 2400},
        {"TS", "MPEG2", 258, 768, 2400, 5000, 768},
        {"VOB", "MPEG2", 258, 768, 2400, 5000, 768},
        {"MTS", "H264", 258, 768, 2400, 5000, 768},
        {"AVI", "MPEG-4", 258, 768, 2400, 5000, 5000},
        {"SWF", "FLV1", 258, 768, 2400, 5000, 5000},
        {"SWF", "MJPEG", 258, 768, 2400, 5000, 768},
        {"SWF", "H264", 0, 0, 0, 0, 0},
        {"MPG", "MPEG1VIDEO", 258, 768, 2400, 5000, 5000},
        {"MPG", "H264", 258, 768, 2400, 5000, 5000},
        {"MPEG-2", "MPEG2", 258, 768, 2400, 3600, 3600},
        {"MP4", "MPEG-4", 768, 3600, 12000, 35000, 3600},
        {"M4V", "H265", 768, 3600, 12000, 35000, 3600},
        {"MP4", "WMV2", 0, 0, 0, 0, 0},
        {"TS", "H264", 768, 3600, 12000, 35000, 3600},
        {"VOB", "H264", 768, 3600, 12000, 35000, 3600},
        {"MTS", "MPEG2", 768, 3600, 12000, 35000, 3600},
        {"AVI", "H264", 768, 3600, 12000, 35000, 3600},
        {"MPEG-2", "H264", 768, 3600, 12000, 35000, 3600},
        {"MKV", "anything", 768, 3600, 12000, 35000, 3600},
        {"Apple ProRes", "", 768, 3600, 12000, 35000, 3600},
        {"MPEG-2 H263", "H263", 768, 3600, 12000, 35000, 3600},
        {"MP3", "MP3", 24, 96, 192, 224, 256},
        {"mp4", "H264", 24, 96, 192, 224, 256}, // not a format name: the audio row
        {"", "", 24, 96, 192, 224, 256},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.format) + " / " + r.codec);
        const QString f = QString::fromLatin1(r.format);
        const QString c = QString::fromLatin1(r.codec);
        // Exact comparison of floats works here because the values are whole numbers that a float
        // holds exactly.
        EXPECT_EQ(cat().KbpsFromQuality(0, f, c), r.q0);
        EXPECT_EQ(cat().KbpsFromQuality(1, f, c), r.q1);
        EXPECT_EQ(cat().KbpsFromQuality(2, f, c), r.q2);
        EXPECT_EQ(cat().KbpsFromQuality(3, f, c), r.q3);
        // 4 and -1 lie just outside the range on either side and must give the same fallback.
        EXPECT_EQ(cat().KbpsFromQuality(4, f, c), r.fallback);
        EXPECT_EQ(cat().KbpsFromQuality(-1, f, c), r.fallback);
    }
    EXPECT_EQ(cat().KbpsFromQuality(5, QStringLiteral("MP4"), QStringLiteral("H264")), 3600);

    // Without a codec.
    EXPECT_EQ(cat().KbpsFromQuality(2, QStringLiteral("WMV")), 2400);
    // 9 is out of range, so this is the WMV fallback.
    EXPECT_EQ(cat().KbpsFromQuality(9, QStringLiteral("WMV")), 2400);
    EXPECT_EQ(cat().KbpsFromQuality(3, QStringLiteral("MPEG-2")), 3600);
    // With no codec SWF uses the standard group: quality 2 gives 12000, where FLV1 in SWF gives
    // 2400. MPG below likewise falls back to 3600 and not to 5000, but MPEG-2 above keeps its
    // low-rate value.
    EXPECT_EQ(cat().KbpsFromQuality(2, QStringLiteral("SWF")), 12000);
    EXPECT_EQ(cat().KbpsFromQuality(9, QStringLiteral("MPG")), 3600);
    EXPECT_EQ(cat().KbpsFromQuality(3, QStringLiteral("AAC")), 224);
    EXPECT_EQ(cat().KbpsFromQuality(9, QStringLiteral("iPhone")), 256); // no device rows here
}

// Checks the bounds b0, b1, b2, ceiling of a row at each edge and just above it.
void expectBounds(const QString& f, const QString& c, float b0, float b1, float b2, float ceiling)
{
    SCOPED_TRACE((f + QStringLiteral(" / ") + c).toStdString());
    // Fixes format and codec so that the lines below vary the bit rate alone. Note the argument
    // order: the bit rate stands between the two names.
    auto q = [&](float kbps) { return cat().qualityWithFormatType(f, kbps, c); };
    EXPECT_EQ(q(0), 0);
    EXPECT_EQ(q(b0), 0);
    // The next float above b0 is the smallest possible step, which proves that the bound itself
    // still belongs to quality 0. For MP4, 768 gives 0 and the float after it gives 1.
    EXPECT_EQ(q(std::nextafter(b0, 1e9f)), 1);
    EXPECT_EQ(q(b1), 1);
    EXPECT_EQ(q(b1 + 1), 2);
    EXPECT_EQ(q(b2), 2);
    EXPECT_EQ(q(b2 + 1), 3);
    EXPECT_EQ(q(ceiling), 3);
    // Above the ceiling the answer drops back to 1 and does not stay at the highest quality: for
    // MP4, 35000 gives 3 and 35001 gives 1.
    EXPECT_EQ(q(ceiling + 1), 1);
}

// Runs each row through expectBounds, then checks single values and the inputs that belong to no
// range.
TEST(QVConvertManagerTest, QualityFromBitRate)
{
    struct Row {
        const char* format;
        const char* codec;
        // b0, b1 and b2 are the highest bit rates of qualities 0, 1 and 2; ceiling is the highest
        // of quality 3.
        float b0, b1, b2, ceiling;
    };
    // The bounds need not equal the bit rates of BitRateFromQuality. For MP3 the lowest bound is
    // 32 though quality 0 gives 24, and the ceiling is 256 though quality 3 gives 224.
    const Row rows[] = {
        {"WMV", "", 258, 768, 2400, 5000},
        {"TS", "MPEG2", 258, 768, 2400, 5000},
        {"VOB", "MPEG2", 258, 768, 2400, 5000},
        {"MTS", "H264", 258, 768, 2400, 5000},
        {"AVI", "MPEG-4", 258, 768, 2400, 5000},
        {"SWF", "FLV1", 258, 768, 2400, 5000},
        {"SWF", "MJPEG", 258, 768, 2400, 5000},
        {"MPG", "MPEG1VIDEO", 258, 768, 2400, 5000},
        {"MPG", "MPEG2VIDEO", 258, 768, 2400, 5000},
        {"MPEG-2", "MPEG2", 258, 768, 2400, 3600},
        {"MP4", "H264", 768, 3600, 12000, 35000},
        {"M4V", "WMV2", 768, 3600, 12000, 35000}, // a quality for any codec, though its bit rate is 0
        {"MPG", "H264", 768, 3600, 12000, 35000}, // low-rate bit rates but standard bounds
        {"TS", "H264", 768, 3600, 12000, 35000},
        {"Apple ProRes", "Apple ProRes 422", 768, 3600, 12000, 35000},
        {"MP3", "MP3", 32, 96, 192, 256},
        {"Nope", "H264", 32, 96, 192, 256},
    };
    for (const Row& r : rows)
        expectBounds(QString::fromLatin1(r.format), QString::fromLatin1(r.codec), r.b0, r.b1, r.b2, r.ceiling);

    EXPECT_EQ(cat().qualityWithFormatType(QStringLiteral("MP4"), 12000, QStringLiteral("H264")), 2);
    EXPECT_EQ(cat().qualityWithFormatType(QStringLiteral("MP4"), 12001, QStringLiteral("H264")), 3);
    EXPECT_EQ(cat().qualityWithFormatType(QStringLiteral("MP4"), 35001, QStringLiteral("H264")), 1);
    // 128 lies above the bound 96 and below 192, hence quality 2.
    EXPECT_EQ(cat().qualityWithFormatType(QStringLiteral("MP3"), 128, QStringLiteral("MP3")), 2);
    // SWF with H264 has no bounds to test: 0, 100 and a million all give 1, in keeping with the
    // bit rate of 0 for this pair.
    for (float kbps : {0.0f, 100.0f, 1e6f})
        EXPECT_EQ(cat().qualityWithFormatType(QStringLiteral("SWF"), kbps, QStringLiteral("H264")), 1);
    // A comparison with NaN is false, so the value fits none of the ranges and must end at the
    // same 1 as a rate above the ceiling.
    EXPECT_EQ(cat().qualityWithFormatType(QStringLiteral("MP4"), std::numeric_limits<float>::quiet_NaN(),
                                          QStringLiteral("H264")),
              1);
}

// The expected values fit width x height x fps x factor / 1000 with the fraction cut off, the
// factors being 0.045, 0.09 and 0.225 for qualities 0, 1 and 2. For 1920 x 1080 at 30 fps and
// quality 2 that is 13996.8, so 13996.
TEST(QVConvertManagerTest, BitRateFromPictureSize)
{
    EXPECT_EQ(cat().videoBitRateWithExportSize(QSizeF(1920, 1080), 30, 2), 13996);
    EXPECT_EQ(cat().videoBitRateWithExportSize(QSizeF(1920, 1080), 30, 1), 5598);
    EXPECT_EQ(cat().videoBitRateWithExportSize(QSizeF(1280, 720), 24, 1), 1990);
    EXPECT_EQ(cat().videoBitRateWithExportSize(QSizeF(1280, 720), 24, 0), 995);
    // Qualities outside 0 to 2 count as 2, on both sides of the range.
    EXPECT_EQ(cat().videoBitRateWithExportSize(QSizeF(1920, 1080), 30, 5), 13996);
    EXPECT_EQ(cat().videoBitRateWithExportSize(QSizeF(1920, 1080), 30, -1), 13996);
    EXPECT_EQ(cat().videoBitRateWithExportSize(QSizeF(0, 0), 30, 2), 0);
    // An infinite or NaN input has to be caught before the conversion to an integer, which C++
    // leaves undefined for such values; the agreed answer is 0.
    EXPECT_EQ(cat().videoBitRateWithExportSize(QSizeF(1920, 1080), std::numeric_limits<float>::infinity(), 2), 0);
    EXPECT_EQ(cat().videoBitRateWithExportSize(QSizeF(qQNaN(), 1080), 30, 2), 0);
}

// Sizes are in megabytes of 1000 x 1000 bytes: (2000 + 128) kbit/s x 600 s / 8 / 1000 = 159.6.
TEST(QVConvertManagerTest, SizeEstimateAndRecommendedBitRate)
{
    EXPECT_NEAR(cat().caculateExportingFileSizeWithVideoBiteRate(2000, 128, 600), 159.6, 1e-9);
    EXPECT_NEAR(cat().caculateExportingFileSizeWithVideoBiteRate(0, 128, 60), 0.96, 1e-9);
    EXPECT_NEAR(cat().caculateExportingFileSizeWithVideoBiteRate(5000, 0, 8), 5.0, 1e-9);
    EXPECT_EQ(cat().caculateExportingFileSizeWithVideoBiteRate(0, 0, 600), 0.0);
    // The inverse of the first case: 159.6 x 8000 / 600 = 2128 kbit/s in total, less 128 for audio
    // leaves 2000. The wider tolerance allows for float arithmetic.
    EXPECT_NEAR(cat().recommendBitRateWithTotalSize(159.6f, 600, 128), 2000.0f, 0.01f);
}

// Shows which keys a format's default settings contain and how the values are chosen from the
// lists tested above.
TEST(QVConvertManagerTest, DefaultConfiguration)
{
    // The whole map is compared, so an unexpected key fails too. Size and frame rate are absent
    // because H264 allows custom values for both.
    const QVariantMap mp4{
        {QStringLiteral("EncodeInfoVideoCodec"), QStringLiteral("H264")},
        // Middle size 1080 x 1920 at 24 fps, quality 1: 4478 (below the last bit rate, 35000).
        {QStringLiteral("EncodeInfoVideoBitRate"), QStringLiteral("4478")},
        {QStringLiteral("EncodeInfoAudioCodec"), QStringLiteral("AAC")},
        {QStringLiteral("EncodeInfoAudioBitRate"), QStringLiteral("128")},
        {QStringLiteral("EncodeInfoSample"), QStringLiteral("44100")},
        {QStringLiteral("EncodeInfoChannels"), QStringLiteral("Stereo")},
        {QStringLiteral("EncodeInfoFileExtension"), QStringLiteral("mp4")},
    };
    EXPECT_EQ(cat().defalutConfigurationInfoWithFormat(QStringLiteral("MP4")), mp4);

    // H263 allows no custom size: the whole size list; middle size 352 x 288 gives 218.
    const QVariantMap h263 = cat().defalutConfigurationInfoWithFormat(QStringLiteral("MPEG-2 H263"));
    // The value is the entire list to choose from, not a single size. The bit rate below is 352 x
    // 288 x 24 x 0.09 / 1000 = 218.97, cut to 218.
    EXPECT_EQ(h263.value(QStringLiteral("EncodeInfoVideoSize")).toStringList(),
              cat().videoSizes(QStringLiteral("H263"), QStringLiteral("MPEG-2 H263")));
    EXPECT_EQ(h263.value(QStringLiteral("EncodeInfoVideoBitRate")), QStringLiteral("218"));
    EXPECT_EQ(h263.value(QStringLiteral("EncodeInfoFileExtension")), QStringLiteral("avi"));

    // MPEG-1 allows no custom frame rate: the whole list; MP2 has only 44100 Hz and stereo.
    const QVariantMap mpg = cat().defalutConfigurationInfoWithFormat(QStringLiteral("MPG"));
    // Here the frame rate key is present and the size key absent, the reverse of H263. The middle
    // one of the six sizes is 1920 x 1080, which has the same area as 1080 x 1920 and so the same
    // 4478 as MP4.
    EXPECT_EQ(mpg.value(QStringLiteral("EncodeInfoFrameRate")).toStringList(), words("24|25|30"));
    EXPECT_FALSE(mpg.contains(QStringLiteral("EncodeInfoVideoSize")));
    EXPECT_EQ(mpg.value(QStringLiteral("EncodeInfoVideoBitRate")), QStringLiteral("4478"));
    EXPECT_EQ(mpg.value(QStringLiteral("EncodeInfoChannels")), QStringLiteral("Stereo"));

    const QVariantMap vob = cat().defalutConfigurationInfoWithFormat(QStringLiteral("VOB"));
    EXPECT_EQ(vob.value(QStringLiteral("EncodeInfoVideoBitRate")), QStringLiteral("4478"));
    EXPECT_EQ(vob.value(QStringLiteral("EncodeInfoSample")), QStringLiteral("44100"));

    // An audio format has no video keys at all. Rate and channel are the single choices AMR has,
    // in place of the usual 44100 and Stereo.
    const QVariantMap amr{
        {QStringLiteral("EncodeInfoAudioCodec"), QStringLiteral("AMR")},
        {QStringLiteral("EncodeInfoAudioBitRate"), QStringLiteral("128")},
        {QStringLiteral("EncodeInfoSample"), QStringLiteral("8000")},
        {QStringLiteral("EncodeInfoChannels"), QStringLiteral("Mono")},
        {QStringLiteral("EncodeInfoFileExtension"), QStringLiteral("amr")},
    };
    EXPECT_EQ(cat().defalutConfigurationInfoWithFormat(QStringLiteral("AMR")), amr);
    EXPECT_EQ(cat().defalutConfigurationInfoWithFormat(QStringLiteral("WavPack"))
                  .value(QStringLiteral("EncodeInfoFileExtension")),
              QStringLiteral("wv"));
    // An unknown format gives an empty map, not one with default values.
    EXPECT_TRUE(cat().defalutConfigurationInfoWithFormat(QStringLiteral("Nope")).isEmpty());
}

// Calls both accessors from many threads at once and checks that each yields one instance whose
// tables are complete.
TEST(QVConvertManagerTest, SharedInstancesAreMadeOnceUnderConcurrentFirstUse)
{
    constexpr int kThreads = 16;
    // Holds the threads until all 16 have arrived, so that their calls overlap as closely as
    // possible instead of following thread creation.
    std::latch start(kThreads);
    // Sized in advance so that each thread writes only to its own slot; with no resizing and no
    // shared element, no lock is needed.
    std::vector<const QVConvertManager*> deafult(kThreads), dflt(kThreads);
    std::vector<qsizetype> formats(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            deafult[i] = &QVConvertManager::deafultManager();
            dflt[i] = &QVConvertManager::defaultManager();
            // Reads the tables straight after the call, so a thread handed a half-built instance
            // would show a sum other than 17 formats plus 5 devices.
            formats[i] = deafult[i]->formatDict().size() + dflt[i]->mobileDevices().size();
        });
    // The results may be read only after the joins, which make the threads' writes visible here.
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) {
        EXPECT_EQ(deafult[i], deafult[0]);
        EXPECT_EQ(dflt[i], dflt[0]);
        EXPECT_EQ(formats[i], 17 + 5);
    }
    // Two instances with equal tables.
    EXPECT_EQ(deafult[0]->formatDict(), dflt[0]->formatDict());
    EXPECT_EQ(deafult[0]->deviceDict(), dflt[0]->deviceDict());
}

// The codec names are keyed by FFmpeg's codec identifiers, whatever their numbers.
TEST(QVConvertManagerTest, CodecNamesOfProbedFiles)
{
    // A fixture, the kind of stream to look for in it and the catalogue name expected for that
    // stream's codec.
    struct Case {
        const char* fixture;
        AVMediaType type;
        const char* name;
    };
    const Case cases[] = {
        {"pattern.mp4", AVMEDIA_TYPE_VIDEO, "H264"}, {"pattern.mp4", AVMEDIA_TYPE_AUDIO, "AAC"},
        {"mono.wav", AVMEDIA_TYPE_AUDIO, "Linear PCM"}, {"odd161x91.mkv", AVMEDIA_TYPE_VIDEO, "MPEG-4"},
        {"mjpeg422.avi", AVMEDIA_TYPE_VIDEO, "MJPEG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        QV_REQUIRE_FIXTURE(path, QString::fromLatin1(c.fixture));
        AVFormatContext* raw = nullptr;
        // On failure there is no context to own, so the result is checked before the pointer is
        // handed to the smart pointer.
        ASSERT_EQ(avformat_open_input(&raw, QFile::encodeName(path).constData(), nullptr, nullptr), 0);
        ff::InputContextPtr input(raw);
        // Reads some packets to complete the codec parameters, which not each container states in
        // its header.
        ASSERT_GE(avformat_find_stream_info(input.get(), nullptr), 0);
        const int index = av_find_best_stream(input.get(), c.type, -1, -1, nullptr, 0);
        // A negative index means that the file has no such stream; the assertion keeps it from
        // being used as a subscript.
        ASSERT_GE(index, 0);
        EXPECT_EQ(QVConvertManager::codecString(input->streams[index]->codecpar->codec_id), QString::fromLatin1(c.name));
    }

    // Identifiers whose numbers moved since the table was first written.
    EXPECT_EQ(QVConvertManager::codecString(AV_CODEC_ID_AVRN), QStringLiteral("ARM"));
    EXPECT_EQ(QVConvertManager::codecString(AV_CODEC_ID_ADPCM_MTAF), QStringLiteral("MMF"));
    EXPECT_NE(QVConvertManager::codecString(32777), QStringLiteral("ARM"));
    EXPECT_EQ(QVConvertManager::codecString(AV_CODEC_ID_HEVC), QStringLiteral("H265"));
    EXPECT_EQ(QVConvertManager::codecString(AV_CODEC_ID_MP2), QStringLiteral("MPEG Audio"));
    // A codec without a catalogue name gives a null string, and so do the "none" identifier and a
    // negative number, so callers can test isNull.
    EXPECT_TRUE(QVConvertManager::codecString(AV_CODEC_ID_VP9).isNull());
    EXPECT_TRUE(QVConvertManager::codecString(AV_CODEC_ID_NONE).isNull());
    EXPECT_TRUE(QVConvertManager::codecString(-5).isNull());
}

} // namespace
