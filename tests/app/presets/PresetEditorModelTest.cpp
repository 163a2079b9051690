/*
 * Drives the preset editor's model without a window, for the format, device and audio editors.
 * updateWithVideoParams() copies a preset, fills the lists of each field and replaces values the
 * lists do not offer. choose() and selectQuality() then change that copy, and the tests read it
 * back through videoParams() beside the text a field would show. Most cases start from a preset
 * whose values are offered and alter just the field under test. The last tests cover the
 * mode-dependent texts and distances, and the handlers that run when the editor is saved or
 * closed.
 */
#include "presets/PresetEditorModel.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTranslator>

#include "tasks/VideoParams.h"

namespace {

using Pop = PresetEditorPop;
using Kind = PresetEditorKind;

// Channel names shown in another language, so shown and stored texts differ.
class ChannelTranslator : public QTranslator {
public:
    // Returning a null string means "no translation here", so Qt falls back to the source text for
    // everything but the two channel names.
    QString translate(const char* context, const char* source, const char*, int) const override
    {
        if (QByteArray(context) != "Localizable") return {};
        if (QByteArray(source) == "Stereo") return QStringLiteral("Stéréo");
        if (QByteArray(source) == "Mono") return QStringLiteral("Monophonique");
        return {};
    }
    // No translation file is loaded, so the base class would report this translator as empty
    // although translate() does supply texts.
    bool isEmpty() const override { return false; }
};

// With the default arguments each value set here is one the lists offer, so opening the preset
// rewrites none of them. A test that expects a replacement has to put in an unoffered value
// itself.
std::shared_ptr<VideoParams> videoPreset(const char* format = "MP4", const char* codec = "H264")
{
    auto p = VideoParams::defaultParams();
    p->formatType = QString::fromLatin1(format);
    p->video_codes = QString::fromLatin1(codec);
    p->video_bitrates = QStringLiteral("5000");
    p->frame_rates = QStringLiteral("25");
    p->resolutions = QStringLiteral("HD 720P");
    p->setAudio_codes(QStringLiteral("AAC"));
    p->sample_rates = QStringLiteral("44100");
    p->channels = QStringLiteral("Stereo");
    p->audio_bitrates = QStringLiteral("128");
    p->name = QStringLiteral("Mine");
    return p;
}

// Only the format varies. 44100 and 128 are offered for the default MP3, but a format such as AMR
// forces other values.
std::shared_ptr<VideoParams> audioPreset(const char* format = "MP3")
{
    auto p = VideoParams::defaultParamsForAudio();
    p->formatType = QString::fromLatin1(format);
    p->sample_rates = QStringLiteral("44100");
    p->audio_bitrates = QStringLiteral("128");
    return p;
}

// The device editor takes its sizes from the preset itself, so that kind gets a list of two. The
// other kinds go without one.
std::shared_ptr<VideoParams> presetFor(Kind kind)
{
    if (kind == Kind::Audio) return audioPreset();
    auto p = videoPreset();
    if (kind == Kind::Device)
        p->customSizesArr = QStringList{QStringLiteral("{640, 480}"), QStringLiteral("{1280, 720}")};
    return p;
}

// Mirrors what the user sees in a field: the placeholder when the list is empty, otherwise the
// selected entry. An index at or past the end counts as no selection and gives an empty string.
QString shown(const PresetEditorModel& m, Pop pop)
{
    const PresetEditorChoice& c = m.choice(pop);
    if (c.items.isEmpty()) return c.placeholder;
    return c.indexOfSelected < c.items.size() ? c.items.at(c.indexOfSelected) : QString();
}

// Gives -1 for an entry that is not in the list. choose() ignores such an index, so a misspelt
// entry shows up as an unchanged value in the expectation that follows.
qint64 indexOf(const PresetEditorModel& m, Pop pop, const QString& entry)
{
    return m.choice(pop).items.indexOf(entry);
}

class PresetEditorModelKinds : public ::testing::TestWithParam<Kind> {};

} // namespace

// Runs each TEST_P below once for each of the three editors. Parts about video are skipped inside
// the tests for the audio one.
INSTANTIATE_TEST_SUITE_P(Editors, PresetEditorModelKinds, ::testing::Values(Kind::Format, Kind::Device, Kind::Audio));

// Values the lists offer are kept on opening; the others are replaced by the first entry (channels: the last).
TEST_P(PresetEditorModelKinds, OpeningKeepsOfferedValuesAndWritesBackOthers)
{
    const Kind kind = GetParam();
    const bool video = kind != Kind::Audio;
    {
        PresetEditorModel m(kind);
        m.updateWithVideoParams(presetFor(kind));
        EXPECT_EQ(m.videoParams()->audio_bitrates, QStringLiteral("128"));
        EXPECT_EQ(shown(m, Pop::AudioBitRate), QStringLiteral("128 kbps"));
        EXPECT_EQ(shown(m, Pop::SampleRate), QStringLiteral("44100 Hz"));
        if (video) {
            EXPECT_EQ(m.videoParams()->video_bitrates, QStringLiteral("5000"));
            EXPECT_EQ(shown(m, Pop::VideoBitRate), QStringLiteral("5000 kbps"));
            EXPECT_EQ(shown(m, Pop::FrameRate), QStringLiteral("25 FPS"));
            EXPECT_EQ(shown(m, Pop::VideoEncoder), QStringLiteral("H264"));
        }
    }
    // The second half starts from the same preset but with the channels unset and the rates moved
    // to values the lists do not hold, so every one of them has to be replaced.
    auto p = presetFor(kind);
    p->channels.reset();
    p->audio_bitrates = QStringLiteral("6000");
    p->sample_rates = QStringLiteral("11025");
    if (video) {
        p->video_bitrates = QStringLiteral("6000");
        p->frame_rates = QStringLiteral("29.97");
    }
    PresetEditorModel m(kind);
    m.updateWithVideoParams(p);
    const VideoParams& w = *m.videoParams();
    // The unset channels become "Stereo", the last entry, while the rates below take the first
    // entry of their lists: 24, 16000, 128 and 16.
    EXPECT_EQ(w.channels, QStringLiteral("Stereo"));
    EXPECT_EQ(shown(m, Pop::Channels), QStringLiteral("Stereo"));
    EXPECT_EQ(w.audio_bitrates, QStringLiteral("24"));
    EXPECT_EQ(w.sample_rates, QStringLiteral("16000"));
    EXPECT_EQ(shown(m, Pop::SampleRate), QStringLiteral("16000 Hz"));
    if (video) {
        EXPECT_EQ(w.video_bitrates, QStringLiteral("128"));
        EXPECT_EQ(shown(m, Pop::VideoBitRate), QStringLiteral("128 kbps"));
        EXPECT_EQ(w.frame_rates, QStringLiteral("16"));
        // The marks come from 6000 kbit/s (high for MP4/H264), read before the write-back to 128 (low).
        EXPECT_EQ(m.qualityMark(), PresetQualityMark::High);
    } else {
        // 6000 kbit/s lies above every audio band: medium.
        EXPECT_EQ(m.qualityMark(), PresetQualityMark::Medium);
    }
    // The caller's preset is untouched: the editor works on a copy.
    EXPECT_EQ(p->audio_bitrates, QStringLiteral("6000"));
    // The write-back filled in the channels of the working copy, so a value here would mean that
    // the copy shares its fields with the caller's preset.
    EXPECT_FALSE(p->channels);
}

TEST(PresetEditorModel, FixedBitRateListsAndSizesPerEditor)
{
    PresetEditorModel format(Kind::Format);
    // Built once from no codec and no format: all 17 rates even for an MPEG-2 preset.
    format.updateWithVideoParams(videoPreset("MPEG-2", "MPEG2"));
    const QStringList& rates = format.choice(Pop::VideoBitRate).items;
    // Fatal, because the entries are read by index right after it.
    ASSERT_EQ(rates.size(), 17);
    EXPECT_EQ(rates.at(1), QStringLiteral("258 kbps"));
    EXPECT_EQ(rates.last(), QStringLiteral("35000 kbps"));
    EXPECT_EQ(format.choice(Pop::AudioBitRate).items.size(), 8);
    // Sizes of a free-size codec are the named sizes; H263 takes the catalogue's pixel sizes.
    format.updateWithVideoParams(videoPreset());
    EXPECT_EQ(format.choice(Pop::Size).items.first(), QStringLiteral("Original"));
    EXPECT_EQ(shown(format, Pop::Size), QStringLiteral("HD 720P"));
    format.updateWithVideoParams(videoPreset("3GP", "H263"));
    // The preset came with "HD 720P", which H263 does not offer, so the size falls to the first
    // entry and is stored as "{128, 96}".
    EXPECT_EQ(format.choice(Pop::Size).items, (QStringList{QStringLiteral("{128, 96}"), QStringLiteral("{176, 144}")}));
    EXPECT_EQ(format.videoParams()->resolutions, QStringLiteral("{128, 96}"));

    PresetEditorModel device(Kind::Device);
    auto withSizes = presetFor(Kind::Device);
    // Picks the second of the two listed sizes, so the check on the shown text cannot pass by
    // merely showing the first entry.
    withSizes->resolutions = QStringLiteral("{1280, 720}");
    device.updateWithVideoParams(withSizes);
    EXPECT_EQ(device.choice(Pop::Size).items, *withSizes->customSizesArr);
    EXPECT_EQ(shown(device, Pop::Size), QStringLiteral("{1280, 720}"));
    // A preset read back from the file has no size list: its size is kept and shown.
    auto readBack = videoPreset();
    readBack->resolutions = QStringLiteral("{1920, 1080}");
    device.updateWithVideoParams(readBack);
    EXPECT_TRUE(device.choice(Pop::Size).items.isEmpty());
    EXPECT_EQ(device.videoParams()->resolutions, QStringLiteral("{1920, 1080}"));
    // With an empty list shown() returns the placeholder, so it is the placeholder that carries
    // the stored size here.
    EXPECT_EQ(shown(device, Pop::Size), QStringLiteral("{1920, 1080}"));

    PresetEditorModel audio(Kind::Audio);
    // The audio editor has no such field, yet asking for its choice is allowed and gives an empty
    // list.
    EXPECT_FALSE(audio.hasPop(Pop::VideoBitRate));
    EXPECT_TRUE(audio.choice(Pop::VideoBitRate).items.isEmpty());
    EXPECT_EQ(audio.choice(Pop::Format).items.size(), 13);
}

// A format the catalogue does not know (a device group name) clears the codecs; the audio codec reads back as
// the record's fallback, so the audio lists stay filled.
TEST(PresetEditorModel, UnknownFormatClearsTheCodecs)
{
    for (Kind kind : {Kind::Format, Kind::Device}) {
        SCOPED_TRACE(static_cast<int>(kind));
        PresetEditorModel m(kind);
        auto p = videoPreset("Phones");
        // Leaves the audio codec unset, so the "AAC" expected further down can come only from the
        // fallback in audio_codes().
        p->setAudio_codes(std::nullopt);
        m.updateWithVideoParams(p);
        const VideoParams& w = *m.videoParams();
        // The codec and the frame rate are cleared, not replaced by a first entry, since an
        // unknown format leaves their lists empty.
        EXPECT_FALSE(w.video_codes);
        EXPECT_FALSE(w.frame_rates);
        EXPECT_TRUE(m.choice(Pop::VideoEncoder).items.isEmpty());
        EXPECT_TRUE(m.choice(Pop::FrameRate).items.isEmpty());
        EXPECT_TRUE(m.choice(Pop::AudioEncoder).items.isEmpty());
        EXPECT_EQ(m.videoParams()->audio_codes(), QStringLiteral("AAC"));
        EXPECT_FALSE(m.choice(Pop::SampleRate).items.isEmpty());
        // The sample rates are filled for the fallback codec AAC, which offers 44100, so the
        // stored rate survives.
        EXPECT_EQ(w.sample_rates, QStringLiteral("44100"));
    }
}

TEST(PresetEditorModel, FormatFieldShowsThePresetsFormatPerEditor)
{
    PresetEditorModel format(Kind::Format);
    format.updateWithVideoParams(videoPreset("MKV"));
    EXPECT_EQ(shown(format, Pop::Format), QStringLiteral("MKV"));
    format.updateWithVideoParams(videoPreset("Phones"));
    // The format editor shows nothing for a format it does not know, although its list is filled.
    // The audio editor below shows "MP3" in the same case.
    EXPECT_EQ(shown(format, Pop::Format), QString());

    // The device editor's field moves only by the user's pick.
    PresetEditorModel device(Kind::Device);
    device.updateWithVideoParams(videoPreset("MKV"));
    EXPECT_EQ(shown(device, Pop::Format), device.choice(Pop::Format).items.first());

    PresetEditorModel audio(Kind::Audio);
    audio.updateWithVideoParams(audioPreset("FLAC"));
    EXPECT_EQ(shown(audio, Pop::Format), QStringLiteral("FLAC"));
    audio.updateWithVideoParams(audioPreset("Phones"));
    EXPECT_EQ(shown(audio, Pop::Format), QStringLiteral("MP3"));
}

// Picked entries are stored bare: no suffix, channel names unlocalised.
TEST_P(PresetEditorModelKinds, ChoicesStoreBareValues)
{
    ChannelTranslator translator;
    // Has to be in place before the preset is loaded, because that is when the model fills the
    // lists with the localised names.
    QCoreApplication::installTranslator(&translator);
    const Kind kind = GetParam();
    PresetEditorModel m(kind);
    m.updateWithVideoParams(presetFor(kind));
    // A stored "Stereo" matches its localised entry: nothing is written back.
    EXPECT_EQ(shown(m, Pop::Channels), QStringLiteral("Stéréo"));
    EXPECT_EQ(m.videoParams()->channels, QStringLiteral("Stereo"));

    // The entry is looked up by its shown name, but the model must store "Mono", otherwise a saved
    // preset would depend on the language it was edited in.
    m.choose(Pop::Channels, indexOf(m, Pop::Channels, QStringLiteral("Monophonique")));
    EXPECT_EQ(m.videoParams()->channels, QStringLiteral("Mono"));
    // The preset already has 44100, so the pick goes to 32000 first. Without that step the
    // expectation would hold even if choose() did nothing.
    m.choose(Pop::SampleRate, indexOf(m, Pop::SampleRate, QStringLiteral("32000 Hz")));
    m.choose(Pop::SampleRate, indexOf(m, Pop::SampleRate, QStringLiteral("44100 Hz")));
    EXPECT_EQ(m.videoParams()->sample_rates, QStringLiteral("44100"));
    m.choose(Pop::AudioBitRate, indexOf(m, Pop::AudioBitRate, QStringLiteral("224 kbps")));
    EXPECT_EQ(m.videoParams()->audio_bitrates, QStringLiteral("224"));
    if (kind != Kind::Audio) {
        m.choose(Pop::FrameRate, indexOf(m, Pop::FrameRate, QStringLiteral("30 FPS")));
        EXPECT_EQ(m.videoParams()->frame_rates, QStringLiteral("30"));
        m.choose(Pop::VideoBitRate, indexOf(m, Pop::VideoBitRate, QStringLiteral("20000 kbps")));
        EXPECT_EQ(m.videoParams()->video_bitrates, QStringLiteral("20000"));
        // In the video editors the mark follows the video bit rate, so 20000 gives High and 768
        // gives Low. The audio bit rate picked above has no part in it.
        EXPECT_EQ(m.qualityMark(), PresetQualityMark::High); // level 3 lights High
        m.choose(Pop::VideoBitRate, indexOf(m, Pop::VideoBitRate, QStringLiteral("768 kbps")));
        EXPECT_EQ(m.qualityMark(), PresetQualityMark::Low);
        // Read before the pick, so the expected text does not depend on what choose() does to the
        // list.
        const QString size = m.choice(Pop::Size).items.first();
        m.choose(Pop::Size, 0);
        EXPECT_EQ(m.videoParams()->resolutions, size);
    } else {
        EXPECT_EQ(m.qualityMark(), PresetQualityMark::High); // 224 kbit/s: level 3
    }
    // Out-of-range picks change nothing.
    const QVariantMap before = m.videoParams()->info();
    // 99 lies past the end of the list and -1 before its start. Comparing the whole info() map
    // shows that no other field was touched either.
    m.choose(Pop::SampleRate, 99);
    m.choose(Pop::Channels, -1);
    EXPECT_EQ(m.videoParams()->info(), before);
    // Must go before the test ends, as later tests expect the channel names in English and the
    // translator lives on this stack frame.
    QCoreApplication::removeTranslator(&translator);
}

TEST(PresetEditorModel, QualityButtonsSetTheBitRate)
{
    PresetEditorModel format(Kind::Format);
    format.updateWithVideoParams(videoPreset("MP4", "H264"));
    // For MP4 with H264 the High button sets 12000, Medium 3600 and Low 768. The bit rate field
    // has to move along with the stored value, and the mark is worked out again from it.
    format.selectQuality(PresetEditorModel::kHighQualityTag);
    EXPECT_EQ(format.videoParams()->video_bitrates, QStringLiteral("12000"));
    EXPECT_EQ(shown(format, Pop::VideoBitRate), QStringLiteral("12000 kbps"));
    EXPECT_EQ(format.qualityMark(), PresetQualityMark::High);
    format.selectQuality(PresetEditorModel::kLowQualityTag);
    EXPECT_EQ(format.videoParams()->video_bitrates, QStringLiteral("768"));
    EXPECT_EQ(format.qualityMark(), PresetQualityMark::Low);
    // Another tag only refreshes: an unoffered rate set behind the editor's back is written back.
    format.videoParams()->video_bitrates = QStringLiteral("7777");
    format.selectQuality(1234);
    EXPECT_EQ(format.videoParams()->video_bitrates, QStringLiteral("128"));
    EXPECT_EQ(format.qualityMark(), PresetQualityMark::High); // from 7777

    PresetEditorModel device(Kind::Device);
    device.updateWithVideoParams(presetFor(Kind::Device));
    device.selectQuality(PresetEditorModel::kMediumQualityTag);
    EXPECT_EQ(device.videoParams()->video_bitrates, QStringLiteral("3600"));
    EXPECT_EQ(device.qualityMark(), PresetQualityMark::Medium);

    struct Case {
        int tag;
        const char* kbps;
        PresetQualityMark mark;
    };
    const Case cases[] = {{PresetEditorModel::kHighQualityTag, "192", PresetQualityMark::High},
                          {PresetEditorModel::kMediumQualityTag, "96", PresetQualityMark::Medium},
                          {PresetEditorModel::kLowQualityTag, "24", PresetQualityMark::Low}};
    // A new model for each case starts again at 128 kbps, so no result depends on the button
    // pressed before it.
    for (const Case& c : cases) {
        PresetEditorModel audio(Kind::Audio);
        audio.updateWithVideoParams(audioPreset());
        audio.selectQuality(c.tag);
        EXPECT_EQ(audio.videoParams()->audio_bitrates, QString::fromLatin1(c.kbps));
        EXPECT_EQ(shown(audio, Pop::AudioBitRate), QString::fromLatin1(c.kbps) + QStringLiteral(" kbps"));
        EXPECT_EQ(audio.qualityMark(), c.mark);
    }
}

TEST(PresetEditorModel, FormatChoiceRenamesAndRebuilds)
{
    for (Kind kind : {Kind::Format, Kind::Device}) {
        SCOPED_TRACE(static_cast<int>(kind));
        PresetEditorModel m(kind);
        // H265 is offered for MP4 but not for MKV, so the change of format also has to replace the
        // codec.
        auto p = videoPreset("MP4", "H265");
        p->video_bitrates = QStringLiteral("768"); // low
        m.updateWithVideoParams(p);
        m.setIsCreateMode(true);
        // Picking a format in create mode overwrites the name, even one the user has typed.
        m.setNameFieldText(QStringLiteral("typed by the user"));
        m.choose(Pop::Format, indexOf(m, Pop::Format, QStringLiteral("MKV")));
        const VideoParams& w = *m.videoParams();
        EXPECT_EQ(m.nameFieldText(), QStringLiteral("MKV-custom-"));
        EXPECT_EQ(w.formatType, QStringLiteral("MKV"));
        EXPECT_EQ(shown(m, Pop::Format), QStringLiteral("MKV"));
        EXPECT_EQ(w.video_codes, QStringLiteral("H264")); // MKV offers no H265
        EXPECT_EQ(m.choice(Pop::VideoEncoder).items, (QStringList{QStringLiteral("H264"), QStringLiteral("MPEG-4")}));
        // The other lists are rebuilt for the new format as well: three audio encoders and seven
        // frame rates for MKV.
        EXPECT_EQ(m.choice(Pop::AudioEncoder).items.size(), 3);
        EXPECT_EQ(m.choice(Pop::FrameRate).items.size(), 7);
    }
    // From a device group name: picking a format fills the empty lists.
    PresetEditorModel device(Kind::Device);
    // "Phones" is unknown to the catalogue, so the device editor starts with cleared codecs and
    // empty lists. The pick of MPG has to supply a codec, a frame rate and an audio codec, while
    // 44100 is still offered and kept.
    device.updateWithVideoParams(videoPreset("Phones"));
    device.choose(Pop::Format, indexOf(device, Pop::Format, QStringLiteral("MPG")));
    EXPECT_EQ(device.videoParams()->video_codes, QStringLiteral("MPEG1VIDEO"));
    EXPECT_EQ(device.videoParams()->frame_rates, QStringLiteral("24"));
    EXPECT_EQ(device.videoParams()->audio_codes(), QStringLiteral("MP2"));
    EXPECT_EQ(device.videoParams()->sample_rates, QStringLiteral("44100"));

    PresetEditorModel audio(Kind::Audio);
    audio.updateWithVideoParams(audioPreset("MP3"));
    audio.setIsCreateMode(true);
    // AMR offers a single encoder, and neither 44100 nor stereo fits it. One pick therefore
    // changes the codec, the sample rate (to 8000) and the channels (to "Mono").
    audio.choose(Pop::Format, indexOf(audio, Pop::Format, QStringLiteral("AMR")));
    VideoParams& w = *audio.videoParams();
    EXPECT_EQ(w.audio_codes(), QStringLiteral("AMR"));
    EXPECT_EQ(audio.choice(Pop::AudioEncoder).items, QStringList{QStringLiteral("AMR")});
    EXPECT_EQ(w.sample_rates, QStringLiteral("8000"));
    EXPECT_EQ(w.channels, QStringLiteral("Mono"));
    EXPECT_EQ(shown(audio, Pop::Channels), QStringLiteral("Mono"));
    EXPECT_EQ(audio.nameFieldText(), QStringLiteral("AMR-custom-"));
}

// Choosing an audio encoder refills the sample rates and channels for it.
TEST(PresetEditorModel, AudioEncoderChoiceRefillsItsLists)
{
    for (Kind kind : {Kind::Format, Kind::Device}) {
        SCOPED_TRACE(static_cast<int>(kind));
        PresetEditorModel m(kind);
        auto p = videoPreset("MKV");
        // 16000 is offered for AAC but not for AC-3, so the switch of encoder must replace it.
        p->sample_rates = QStringLiteral("16000");
        m.updateWithVideoParams(p);
        // Makes sure the rate was not already replaced on opening, as the checks after the switch
        // would then prove nothing.
        ASSERT_EQ(m.videoParams()->sample_rates, QStringLiteral("16000"));
        m.choose(Pop::AudioEncoder, indexOf(m, Pop::AudioEncoder, QStringLiteral("AC-3")));
        EXPECT_EQ(m.videoParams()->audio_codes(), QStringLiteral("AC-3"));
        EXPECT_EQ(m.choice(Pop::SampleRate).items.size(), 3);
        // AC-3 has three rates, of which 32000 is the first, and that becomes the stored and the
        // shown value.
        EXPECT_EQ(m.videoParams()->sample_rates, QStringLiteral("32000"));
        EXPECT_EQ(shown(m, Pop::SampleRate), QStringLiteral("32000 Hz"));
        EXPECT_EQ(m.videoParams()->channels, QStringLiteral("Stereo"));
        // Back to AAC: the offered 32000 is kept.
        m.choose(Pop::AudioEncoder, indexOf(m, Pop::AudioEncoder, QStringLiteral("AAC")));
        EXPECT_EQ(m.choice(Pop::SampleRate).items.size(), 5);
        // The earlier 16000 is not brought back: the model keeps the current value if the list
        // offers it and holds no memory of the one it replaced.
        EXPECT_EQ(m.videoParams()->sample_rates, QStringLiteral("32000"));
    }
}

TEST(PresetEditorModel, ModesAndLayoutValues)
{
    PresetEditorModel m(Kind::Format);
    // Before a preset is loaded the model is in edit mode, with the format row hidden.
    EXPECT_FALSE(m.isCreateMode());
    EXPECT_EQ(m.titleText(), QStringLiteral("Edit"));
    EXPECT_EQ(m.confirmText(), QStringLiteral("Done"));
    EXPECT_EQ(m.cancelText(), QStringLiteral("Cancel"));
    EXPECT_FALSE(m.formatRowVisible());
    EXPECT_EQ(m.nameViewTopConst(), 40);
    m.setIsCreateMode(true);
    EXPECT_EQ(m.titleText(), QStringLiteral("Create"));
    EXPECT_EQ(m.confirmText(), QStringLiteral("Create"));
    EXPECT_TRUE(m.formatRowVisible());
    // The format row needs 36 more above the name, 76 instead of 40. The window heights in the
    // layout test differ by the same 36 between create and edit, 677 against 641.
    EXPECT_EQ(m.nameViewTopConst(), 76);

    m.updateWithVideoParams(videoPreset());
    EXPECT_TRUE(m.audioBoxVisible());
    EXPECT_EQ(m.videoBGBottomConst(), 202);
    auto silent = videoPreset();
    silent->supportAudio = false;
    m.updateWithVideoParams(silent);
    EXPECT_FALSE(m.audioBoxVisible());
    // Without the audio box the video box moves down by 159, from 202 to 43.
    EXPECT_EQ(m.videoBGBottomConst(), 43);

    // No preset: the record defaults.
    m.updateWithVideoParams(nullptr);
    EXPECT_EQ(m.videoParams()->formatType, QStringLiteral("MP4"));
    EXPECT_EQ(m.videoParams()->channels, QStringLiteral("Stereo"));
    EXPECT_EQ(m.videoParams()->audio_bitrates, QStringLiteral("128"));
    EXPECT_EQ(m.nameFieldText(), QString());
}

TEST(PresetEditorModel, EndsRunSaveThenDismissOnce)
{
    PresetEditorModel m(Kind::Format);
    QStringList calls;
    std::shared_ptr<VideoParams> saved;
    // Both handlers add to one list, so the test sees how often each one ran and also in which
    // order.
    m.setSavehandle([&](const std::shared_ptr<VideoParams>& p) {
        calls << QStringLiteral("save");
        saved = p;
    });
    m.setDisapperHandle([&] { calls << QStringLiteral("dismiss"); });

    auto original = videoPreset();
    m.updateWithVideoParams(original);
    // Writes the name into the working copy, hands that copy to the save handler and then
    // dismisses. Saving has to come first, while the editor still stands.
    m.create(QStringLiteral("Renamed"));
    EXPECT_EQ(calls, (QStringList{QStringLiteral("save"), QStringLiteral("dismiss")}));
    ASSERT_TRUE(saved);
    // The saved preset is another object with the same ID, so the receiver can match it to the
    // original, whose name stays "Mine".
    EXPECT_NE(saved, original);
    EXPECT_EQ(saved->name, QStringLiteral("Renamed"));
    EXPECT_EQ(saved->ID, original->ID);
    EXPECT_EQ(original->name, QStringLiteral("Mine"));

    calls.clear();
    // Loads the original again, so the second round does not start from the renamed copy.
    m.updateWithVideoParams(original);
    m.create(QString());
    EXPECT_EQ(saved->name, QString()); // an empty name is handed over as typed
    // Cancelling and closing the window each dismiss without saving. After one create() the list
    // therefore holds one save and three dismissals.
    m.cancelCreate();
    m.windowShouldClose();
    EXPECT_EQ(calls, (QStringList{QStringLiteral("save"), QStringLiteral("dismiss"), QStringLiteral("dismiss"),
                                  QStringLiteral("dismiss")}));

    // Without handlers nothing happens.
    PresetEditorModel bare(Kind::Audio);
    bare.updateWithVideoParams(audioPreset());
    bare.create(QStringLiteral("x"));
    bare.cancelCreate();
    // The name is stored in the working copy even when there is no handler to receive it.
    EXPECT_EQ(bare.videoParams()->name, QStringLiteral("x"));
}
