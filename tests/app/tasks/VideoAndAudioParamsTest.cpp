/*
 * Checks the combined video and audio settings record: its lazily made ID, its map forms, its
 * signature and the bit rate it proposes. Settings go out through info() and come back through
 * videoParamsWithInfo() or updateWithInfo(), which differ in whether the source map is kept. Sizes
 * and rates are compared with the shared QVConvertManager catalogue rather than with fixed lists.
 */
#include "tasks/VideoAndAudioParams.h"

#include <gtest/gtest.h>

#include "export/QVConvertManager.h"
#include "tasks/VideoParams.h"

TEST(VideoAndAudioParamsTest, IdIsADateNumberGivenOnce)
{
    VideoAndAudioParams p;
    // storedID() must be read before ID(), since the first ID() call creates the number and later
    // calls return the same one.
    EXPECT_EQ(p.storedID(), 0u);
    const quint64 id = p.ID();
    EXPECT_EQ(QString::number(id).size(), 14);
    EXPECT_EQ(p.ID(), id);
    EXPECT_EQ(p.copy()->storedID(), id);
    EXPECT_EQ(p.info().value(kVideoParamsIDKey).toULongLong(), id);
    p.setID(42);
    EXPECT_EQ(p.ID(), 42u);
}

TEST(VideoAndAudioParamsTest, DictionaryForms)
{
    auto audio = VideoAndAudioParams::defaultParamsForAudio();
    audio->name = QStringLiteral("Mine");
    const QVariantMap info = audio->info();
    EXPECT_EQ(info.value(kVideoParamsVideoFormartKey).toString(), QString());
    // toString() gives empty text for a missing key too, so this check is what shows that the key
    // is written.
    EXPECT_TRUE(info.contains(kVideoParamsVideoFormartKey));
    EXPECT_EQ(info.value(kVideoParamsVideoBitRatesKey).toString(), QStringLiteral("5000000"));
    EXPECT_EQ(info.value(kVideoParamsTypeKey).toString(), QStringLiteral("MP3"));
    // The name set above is not written to the map, which is why the record read back has none.
    EXPECT_FALSE(info.contains(kVideoParamsTitleKey));
    EXPECT_FALSE(info.contains(kVideoParamsFormatTypeKey));

    auto read = VideoAndAudioParams::videoParamsWithInfo(info);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->infoDict, info);
    EXPECT_EQ(read->info(), info);
    EXPECT_FALSE(read->name.has_value());
    EXPECT_FALSE(VideoAndAudioParams::videoParamsWithInfo(std::nullopt));

    VideoAndAudioParams updated;
    updated.updateWithInfo({{kVideoParamsVideoSizeKey, "{1280, 720}"}, {kVideoParamsQualityIndexKey, 2}});
    EXPECT_EQ(updated.videoSize, QSizeF(1280, 720));
    EXPECT_EQ(updated.qualityIndex, 2);
    // Only videoParamsWithInfo() keeps the source map in infoDict; updateWithInfo() takes the
    // values and leaves it unset.
    EXPECT_FALSE(updated.infoDict.has_value());
    EXPECT_FALSE(updated.formatType.has_value());

    auto file = VideoAndAudioParams::defaultParamsForFileType(QStringLiteral("MOV"));
    EXPECT_TRUE(file->supportVideo && file->supportAudio);
    EXPECT_EQ(file->channels, QStringLiteral("Stereo"));
    EXPECT_FALSE(file->formatType.has_value());
}

TEST(VideoAndAudioParamsTest, SignatureSizesAndDefaultBitRate)
{
    VideoAndAudioParams a;
    a.formatType = QStringLiteral("MP4");
    a.videoFormart = QStringLiteral("H264");
    a.frame_rates = QStringLiteral("30");
    auto b = a.copy();
    b->video_bitrates = QStringLiteral("999");
    b->video_codes = QStringLiteral("H263"); // carried, not consulted
    EXPECT_EQ(a.allValuesInfoString(), b->allValuesInfoString());
    // The seven sizes follow videoFormart, still H264 here, although video_codes says H263.
    EXPECT_EQ(b->supportSizes().size(), 7);
    b->audio_bitrates = QStringLiteral("64");
    EXPECT_NE(a.allValuesInfoString(), b->allValuesInfoString());

    VideoAndAudioParams h263;
    h263.videoFormart = QStringLiteral("H263");
    h263.formatType = QStringLiteral("3GP");
    EXPECT_FALSE(h263.supportCustomOutputSize());
    EXPECT_EQ(h263.supportSizes(), QVConvertManager::defaultManager().videoSizes("H263", "3GP"));

    for (quint64 q : {0u, 1u, 2u}) EXPECT_TRUE(a.defaultVideoKPSForVideoSize({3, 3}, q).isEmpty());
    // The chosen rate is a listed one that reaches the estimate, higher quality never lower.
    auto& catalogue = QVConvertManager::defaultManager();
    const QStringList listed = catalogue.videoBitRates("H264", "MP4");
    qint64 previous = std::numeric_limits<qint64>::max();
    for (quint64 q : {0u, 1u, 2u}) {
        const qint64 bps = a.defaultVideoKPSForVideoSize({1920, 1080}, q).toLongLong();
        // The result is in bits per second and the list in thousands, so 5000000 is looked up as
        // 5000.
        EXPECT_TRUE(listed.contains(QString::number(bps / 1000))) << bps;
        // The catalogue counts quality the other way round: q = 0 asks it for 2 and q = 2 asks for
        // 0. The 30 matches the frame rate set on the record.
        const qint64 estimate = catalogue.videoBitRateWithExportSize({1920, 1080}, 30, 2 - int(q));
        // An estimate above the last listed rate cannot be reached by any choice, so the lower
        // bound is checked only up to there.
        if (estimate <= listed.last().toLongLong()) EXPECT_GE(bps / 1000, estimate);
        EXPECT_LE(bps, previous);
        previous = bps;
    }
}
