/*
 * Checks the stored conversion record: defaults, map form, derived fields, description text,
 * output sizes and signature. fullInfo() supplies a filled map that the round-trip and clearing
 * tests read back through videoParamsWithInfo(). That reader works out supportVideo from the
 * format and bit rate, while updateWithInfo() takes the stored flag as it is. The audio codec is
 * filled in when first read, so tests that need the raw value ask storedAudioCodes() before
 * audio_codes(). Table-driven cases cover the rules with several branches.
 */
#include "tasks/VideoParams.h"

#include <gtest/gtest.h>

#include "export/QVConvertManager.h"

namespace {

// Values such as MKV, Mono and 192 differ from the defaults MP4, Stereo and 128, so a field that
// fell back to its default would show in the comparison.
QVariantMap fullInfo()
{
    VideoParams p;
    p.ID = 20210005;
    p.name = QStringLiteral("Mine");
    p.filePath = QStringLiteral("/out/a.mp4");
    p.duration = 12.5f;
    // This is above 4294967295, so it survives only if the size stays 64 bits wide through the
    // map.
    p.fileSize = 5000000000ULL;
    p.formatType = QStringLiteral("MKV");
    p.videoSize = QSizeF(1920, 1080);
    p.channels = QStringLiteral("Mono");
    p.numberOfChannel = 1;
    p.video_codes = QStringLiteral("H265");
    p.resolutions = QStringLiteral("HD 720P");
    p.frame_rates = QStringLiteral("25");
    p.video_bitrates = QStringLiteral("4000");
    p.setAudio_codes(QStringLiteral("MP3"));
    p.sample_rates = QStringLiteral("48000");
    p.audio_bitrates = QStringLiteral("192");
    return p.info();
}

} // namespace

TEST(VideoParamsTest, DefaultsAndDictionaryFormOfANewRecord)
{
    VideoParams p;
    EXPECT_EQ(p.formatType, QStringLiteral("MP4"));
    EXPECT_EQ(p.channels, QStringLiteral("Stereo"));
    EXPECT_EQ(p.audio_bitrates, QStringLiteral("128"));
    EXPECT_TRUE(p.supportVideo && p.supportAudio);
    EXPECT_EQ(p.ID, 0u);
    ASSERT_TRUE(p.name.has_value());
    EXPECT_TRUE(p.name->isEmpty());
    EXPECT_EQ(p.videoSize, QSizeF(0, 0));

    auto audio = VideoParams::defaultParamsForAudio();
    EXPECT_EQ(audio->formatType, QStringLiteral("MP3"));
    EXPECT_FALSE(audio->supportVideo);
    EXPECT_TRUE(audio->supportAudio);

    const QVariantMap info = p.info();
    // Unset fields are left out of the map, while the name, set but empty, keeps its key.
    for (const char* absent : {kVideoParamsFilePathKey, kVideoParamsVideoCodesKey, kVideoParamsResolutionsKey,
                               kVideoParamsFrameRatesKey, kVideoParamsVideoBitRatesKey, kVideoParamsSampleRatesKey})
        EXPECT_FALSE(info.contains(QLatin1String(absent))) << absent;
    // No codec was set on this record; info() still writes one, the first that the catalogue lists
    // for MP4.
    EXPECT_EQ(info.value(QLatin1String(kVideoParamsAudioCodesKey)).toString(),
              QVConvertManager::defaultManager().audioCodecWithFormat(QStringLiteral("MP4")).first());
    EXPECT_EQ(info.value(QLatin1String(kVideoParamsVideoSizeKey)).toString(), QStringLiteral("{0, 0}"));
    EXPECT_EQ(info.value(QLatin1String(kVideoParamsTitleKey)).toString(), QString());
    EXPECT_TRUE(info.contains(QLatin1String(kVideoParamsTitleKey)));

    EXPECT_EQ(VideoParams::defaultParamsForFileType(QStringLiteral("MOV"))->filePath,
              VideoParams::defaultConvertPath());
}

TEST(VideoParamsTest, DictionaryRoundTripKeepsEveryStoredField)
{
    auto p = VideoParams::videoParamsWithInfo(fullInfo());
    ASSERT_TRUE(p);
    EXPECT_EQ(p->info(), fullInfo());
    EXPECT_EQ(p->ID, 20210005u);
    EXPECT_EQ(p->fileSize, 5000000000ULL);
    EXPECT_FLOAT_EQ(p->duration, 12.5f);
    EXPECT_EQ(p->channels, QStringLiteral("Mono"));
    EXPECT_EQ(p->videoSize, QSizeF(1920, 1080));
    EXPECT_TRUE(p->supportVideo);

    EXPECT_FALSE(VideoParams::videoParamsWithInfo(std::nullopt));

    // Wrong-typed values read as unset or zero, never as garbage.
    QVariantMap wrong = fullInfo();
    wrong.insert(QLatin1String(kVideoParamsTitleKey), 42);
    wrong.insert(QLatin1String(kVideoParamsIDKey), QStringLiteral("x"));
    // Sizes are limited on reading: the width is held to at most 32768 and the negative height
    // becomes 0.
    wrong.insert(QLatin1String(kVideoParamsVideoSizeKey), QStringLiteral("{99999999, -5}"));
    auto w = VideoParams::videoParamsWithInfo(wrong);
    EXPECT_FALSE(w->name.has_value());
    EXPECT_EQ(w->ID, 0u);
    EXPECT_LE(w->videoSize.width(), 32768.0);
    EXPECT_EQ(w->videoSize.height(), 0.0);

    // The copy shares nothing and carries the size list and the ID.
    p->customSizesArr = QStringList{QStringLiteral("{1, 2}")};
    auto c = p->copy();
    EXPECT_NE(c.get(), p.get());
    EXPECT_EQ(c->customSizesArr, p->customSizesArr);
    EXPECT_EQ(c->ID, p->ID);
    c->name = QStringLiteral("other");
    EXPECT_EQ(p->name, QStringLiteral("Mine"));
}

TEST(VideoParamsTest, SupportVideoIsDerivedFromTheFormat)
{
    struct Case {
        const char* format;
        const char* videoBitRate;
        bool stored;
        bool expected;
    };
    // The flag from videoParamsWithInfo() ignores the stored one. MP4 counts as video by its name,
    // but ".MP4" does so only with a bit rate: "5000" gives true, none gives false. For WAV an
    // empty bit rate does not turn the flag on.
    const Case cases[] = {
        {"MP4", nullptr, false, true},         {"MP3", nullptr, true, false},
        {".MP4", "5000", false, true},         {".MP4", nullptr, false, false},
        {"Apple ProRes", nullptr, false, true}, {"MPEG-2", nullptr, false, true},
        {"WAV", "", true, false},
    };
    for (const Case& c : cases) {
        QVariantMap d{{QLatin1String(kVideoParamsFormatTypeKey), QString::fromLatin1(c.format)},
                      {QLatin1String(kVideoParamsSupportVideoKey), c.stored}};
        // A null pointer leaves the key out, while "" inserts it with empty text, so the two cases
        // stay distinct.
        if (c.videoBitRate) d.insert(QLatin1String(kVideoParamsVideoBitRatesKey), QString::fromLatin1(c.videoBitRate));
        EXPECT_EQ(VideoParams::videoParamsWithInfo(d)->supportVideo, c.expected) << c.format;
        VideoParams updated;
        updated.updateWithInfo(d);
        // updateWithInfo() copies the stored flag without deriving it, so MP4 stored as false
        // stays false here.
        EXPECT_EQ(updated.supportVideo, c.stored) << c.format;
    }
}

TEST(VideoParamsTest, UpdateWithAnEmptyDictionaryClearsEveryField)
{
    auto p = VideoParams::videoParamsWithInfo(fullInfo());
    // Keys missing from the map clear their fields; an update is a full replacement, not a merge.
    p->updateWithInfo({});
    // storedAudioCodes() reads the codec without filling it. Calling audio_codes() before this
    // check would set the field and make it fail.
    EXPECT_FALSE(p->formatType || p->name || p->filePath || p->channels || p->video_codes || p->resolutions ||
                 p->frame_rates || p->video_bitrates || p->storedAudioCodes() || p->sample_rates ||
                 p->audio_bitrates);
    EXPECT_EQ(p->ID, 0u);
    EXPECT_EQ(p->fileSize, 0u);
    EXPECT_EQ(p->numberOfChannel, 0);
    EXPECT_FALSE(p->supportVideo || p->supportAudio);
    EXPECT_EQ(p->videoSize, QSizeF(0, 0));
    // An unset codec of an audio record is filled from its format on first reading.
    EXPECT_EQ(p->audio_codes(), QStringLiteral("MP3"));
    // Once filled, the codec is kept: a later change of format does not work it out again.
    p->formatType = QStringLiteral("WAV");
    EXPECT_EQ(p->audio_codes(), QStringLiteral("MP3"));
}

TEST(VideoParamsTest, DescriptionTexts)
{
    struct Case {
        const char* format;
        const char* name;
        bool video;
        const char* sampleRate;
        const char* videoBitRate;
        const char* channels;
        const char* audioBitRate;
        const char* expected;
    };
    // Audio records show format, channels and audio rate and ignore the name. Video records show
    // name, format and video rate, but a missing sample rate turns the rate into "Auto", even with
    // 5000 set. With an empty audio bit rate the format takes the place of the name, giving
    // "MOV(MOV, 800kps)".
    const Case cases[] = {
        {"MP3", "High", false, "44100", nullptr, "Stereo", "128", "MP3(Stereo, 128kbps)"},
        {"MP4", "Original", true, "44100", "5000", "Stereo", "128", "Original(MP4, 5000kps)"},
        {"WAV", "x", false, nullptr, nullptr, "Mono", "256", "WAV(Mono, 256kbps)"},
        {"MKV", "Mine", true, nullptr, "5000", "Stereo", "128", "Mine(MKV, Auto)"},
        {"MOV", "Mine", true, "48000", "800", "Stereo", "", "MOV(MOV, 800kps)"},
    };
    for (const Case& c : cases) {
        VideoParams p;
        p.formatType = QString::fromLatin1(c.format);
        p.name = QString::fromLatin1(c.name);
        p.supportVideo = c.video;
        // The cast to Text gives both branches a common type, as a plain QString and nullopt would
        // not compile together.
        p.sample_rates = c.sampleRate ? VideoParams::Text(QString::fromLatin1(c.sampleRate)) : std::nullopt;
        p.video_bitrates = c.videoBitRate ? VideoParams::Text(QString::fromLatin1(c.videoBitRate)) : std::nullopt;
        p.channels = QString::fromLatin1(c.channels);
        p.audio_bitrates = QString::fromLatin1(c.audioBitRate);
        EXPECT_EQ(p.description(), QString::fromLatin1(c.expected));
    }
}

TEST(VideoParamsTest, OutputSizesAndNamedSizes)
{
    struct Case {
        const char* resolution;
        QSizeF input;
        QSizeF expected;
    };
    // Named heights keep the input's shape: 1920 * 320 / 1080 is 568.9, so 569, and 480 gives 853.
    // Portrait input puts 720 on the width. A zero side falls back to 1280 or 720, so {0, 480}
    // becomes 1280 by 480. Explicit sizes ignore the input's shape and are limited to 0 through
    // 32768; unreadable text gives 0 by 0.
    const Case cases[] = {
        {"Original", {0, 480}, {1280, 480}},     {"HD 720P", {0, 0}, {1280, 720}},
        {"320P", {1920, 1080}, {569, 320}},      {"1280*720", {640, 480}, {1280, 720}},
        {"4K Video", {640, 360}, {3840, 2160}},  {"HD 480P", {1920, 1080}, {853, 480}},
        {"HD 720P", {1080, 1920}, {720, 1280}},  {"{1280, 720}", {1, 1}, {1280, 720}},
        {"nonsense", {1920, 1080}, {0, 0}},      {"99999999*-3", {1, 1}, {32768, 0}},
    };
    for (const Case& c : cases) {
        VideoParams p;
        p.resolutions = QString::fromLatin1(c.resolution);
        // Both arguments get the same size, so these rows do not tell which one a result is based
        // on.
        EXPECT_EQ(p.outputSizeForVideoSize(c.input, c.input), c.expected) << c.resolution;
    }
    VideoParams unset;
    EXPECT_EQ(unset.outputSizeForVideoSize({}, {1920, 1080}), QSizeF(0, 0));

    // 640 * 16 / 9 is 1137.8, yet the width expected is 1137, not the rounded 1138.
    EXPECT_EQ(VideoParams::sizeFromKVideoSizeString(QStringLiteral("HD 640P")), QSizeF(1137, 640));
    // Unknown, empty and unset names fall back to 1280 by 720 here, whereas
    // outputSizeForVideoSize() gives 0 by 0 for unknown or unset text.
    for (const VideoParams::Text& other : {VideoParams::Text(QStringLiteral("Custom")),
                                           VideoParams::Text(QString()), VideoParams::Text()})
        EXPECT_EQ(VideoParams::sizeFromKVideoSizeString(other), QSizeF(1280, 720));
}

TEST(VideoParamsTest, OfferedSizesAndSignature)
{
    VideoParams p;
    p.video_codes = QStringLiteral("H263");
    p.formatType = QStringLiteral("3GP");
    EXPECT_FALSE(p.supportCustomOutputSize());
    EXPECT_EQ(p.supportSizes().size(), 2);
    // The format is still 3GP; changing the codec alone lifts the limit from two sizes to seven.
    p.video_codes = QStringLiteral("H264");
    EXPECT_EQ(p.supportSizes(), (QStringList{"Original", "4K Video", "HD 1080P", "HD 720P", "HD 640P", "HD 480P",
                                             "320P"}));

    VideoParams a;
    a.video_bitrates = QStringLiteral("5000");
    a.sample_rates = QStringLiteral("44100");
    auto b = a.copy();
    // Codec, resolution and frame rate are not part of the signature, so records differing only in
    // these compare as equal. It joins format, video rate, channels, sample rate and audio rate,
    // with MP4, Stereo and 128 coming from the defaults.
    b->video_codes = QStringLiteral("H265");
    b->resolutions = QStringLiteral("HD 720P");
    b->frame_rates = QStringLiteral("60");
    EXPECT_EQ(a.allValuesInfoString(), b->allValuesInfoString());
    EXPECT_EQ(a.allValuesInfoString(), QStringLiteral("MP4-5000-Stereo-44100-128"));
    b->audio_bitrates = QStringLiteral("192");
    EXPECT_NE(a.allValuesInfoString(), b->allValuesInfoString());
}
