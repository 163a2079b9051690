/*
 * Keeps a preset record and the entries and positions of the editor's drop-downs in step. The
 * constructor loads the lists that do not depend on the preset; setting a record then rates its
 * quality and fills the other lists from the catalogue, replacing stored values that are not
 * offered. A pick in choose() or a quality button writes to the record and refills what depends on
 * it, and create() hands the record to the save handler. The record holds bare values such as
 * "128", while most lists show them with a unit, and the codec must be settled before the lists
 * that are asked with it.
 */
#include "presets/PresetEditorModel.h"

#include "controls/services/LocalizedText.h"
#include "controls/services/OptionalText.h"
#include "export/QVConvertManager.h"
#include "model/QVDictionaryValues.h"
#include "tasks/VideoParams.h"

using app_detail::localizedString;
using app_detail::orEmpty;

namespace {

// The leading space belongs to the suffix. The same constants build the entries, match stored
// values against them and are cut off again in choose(), so a changed text stays consistent in all
// three places.
const QString kFpsSuffix = QStringLiteral(" FPS");
const QString kKbpsSuffix = QStringLiteral(" kbps");
const QString kHzSuffix = QStringLiteral(" Hz");

QVConvertManager& catalogue() { return QVConvertManager::defaultManager(); }

// Order and count are kept, so a position in the shown list is also the position in the bare list.
QStringList withSuffix(const QStringList& values, const QString& suffix)
{
    QStringList out;
    out.reserve(values.size());
    for (const QString& v : values) out.append(v + suffix);
    return out;
}

// An entry less its suffix, removed only when the entry ends with it.
QString bare(const QString& entry, const QString& suffix)
{
    return entry.endsWith(suffix) ? entry.left(entry.size() - suffix.size()) : entry;
}

// A stored number text read as a 32-bit integer (its leading digits; 0 for none).
float kbpsValue(const std::optional<QString>& text)
{
    return text ? static_cast<float>(qvdict::toInt(QVariant(*text))) : 0.0f;
}

// The catalogue's levels 2 and 3 share the High mark; any level outside 0 to 3 leaves no button
// marked.
PresetQualityMark markForLevel(int level)
{
    switch (level) {
    case 0: return PresetQualityMark::Low;
    case 1: return PresetQualityMark::Medium;
    case 2:
    case 3: return PresetQualityMark::High;
    default: return PresetQualityMark::None;
    }
}

} // namespace

PresetEditorModel::PresetEditorModel(PresetEditorKind kind) : kind_(kind)
{
    // The bit-rate lists are filled here once; later fills only move the position in them.
    audioBitRates_ = catalogue().audioBitRates();
    at(PresetEditorPop::AudioBitRate).items = withSuffix(audioBitRates_, kKbpsSuffix);
    if (kind_ == PresetEditorKind::Audio) {
        at(PresetEditorPop::Format).items = catalogue().audioFormat();
        return;
    }
    at(PresetEditorPop::Format).items = catalogue().videoFormat();
    // Asked with no codec and no format: the full list, built once and kept whatever the preset holds.
    videoBitRates_ = catalogue().videoBitRates(QString(), QString());
    at(PresetEditorPop::VideoBitRate).items = withSuffix(videoBitRates_, kKbpsSuffix);
}

bool PresetEditorModel::hasPop(PresetEditorPop pop) const
{
    // An audio editor lacks the video encoder, size, frame rate and video bit rate. choose()
    // relies on this to ignore picks for them.
    if (kind_ != PresetEditorKind::Audio) return true;
    return pop == PresetEditorPop::Format || pop == PresetEditorPop::AudioEncoder ||
           pop == PresetEditorPop::Channels || pop == PresetEditorPop::SampleRate ||
           pop == PresetEditorPop::AudioBitRate;
}

void PresetEditorModel::updateWithVideoParams(const std::shared_ptr<VideoParams>& params)
{
    // Edits go to a copy, so the caller's record stays as it was if the user cancels. The audio
    // flag is read afterwards because it comes from the record just set.
    setVideoParams(params ? params->copy() : VideoParams::defaultParams());
    audioBoxVisible_ = videoParams_->supportAudio;
}

void PresetEditorModel::setVideoParams(std::shared_ptr<VideoParams> params)
{
    // The given record is adopted, not copied, and the refresh below may already change it where a
    // value is not offered. Null gives the default preset.
    videoParams_ = params ? std::move(params) : VideoParams::defaultParams();
    nameFieldText_ = orEmpty(videoParams_->name);
    PresetEditorChoice& format = at(PresetEditorPop::Format);
    // -1 when the list lacks the format. Only the shown position reacts to that; the record's
    // format is not changed here.
    const qint64 found = format.items.indexOf(orEmpty(videoParams_->formatType));
    switch (kind_) {
    case PresetEditorKind::Format: // an unknown format shows an empty title
        format.indexOfSelected = found >= 0 ? found : format.items.size();
        break;
    case PresetEditorKind::Audio: format.indexOfSelected = found >= 0 ? found : 0; break;
    case PresetEditorKind::Device: break; // the format field changes only by the user's pick
    }
    refresh();
}

void PresetEditorModel::setIsCreateMode(bool isCreateMode) { isCreateMode_ = isCreateMode; }

QString PresetEditorModel::titleText() const { return localizedString(isCreateMode_ ? "Create" : "Edit"); }
QString PresetEditorModel::cancelText() const { return localizedString("Cancel"); }
QString PresetEditorModel::confirmText() const { return localizedString(isCreateMode_ ? "Create" : "Done"); }

// --- Filling

void PresetEditorModel::refresh()
{
    // The level comes from the values held before the lists may replace them.
    refreshQuality();
    fillAll();
}

void PresetEditorModel::refreshQuality()
{
    VideoParams& p = *videoParams_;
    const QString format = orEmpty(p.formatType);
    int level = 0;
    // The audio bit rate decides the level when there is no video to judge by, otherwise the video
    // bit rate does. A missing rate counts as 0.
    if (kind_ == PresetEditorKind::Audio || !p.supportVideo)
        level = catalogue().qualityWithFormatType(format, kbpsValue(p.audio_bitrates), p.audio_codes());
    else
        level = catalogue().qualityWithFormatType(format, kbpsValue(p.video_bitrates), orEmpty(p.video_codes));
    qualityMark_ = markForLevel(level);
}

void PresetEditorModel::fillAll()
{
    // Each encoder comes before the lists asked with its codec: fillVideoEncoder() also refills
    // frame rates and sizes, and fillAudioEncoder() must precede sample rates and channels. The
    // other way round, those lists would belong to the previous codec.
    if (kind_ != PresetEditorKind::Audio) {
        fillVideoEncoder();
        fillFixed(PresetEditorPop::VideoBitRate, videoBitRates_, kKbpsSuffix, videoParams_->video_bitrates);
    }
    fillAudioEncoder();
    fillSampleRates();
    fillChannels();
    fillFixed(PresetEditorPop::AudioBitRate, audioBitRates_, kKbpsSuffix, videoParams_->audio_bitrates);
}

// Rebuilds a list and makes the record agree with it. With "24" and "30" and the suffix " FPS", a
// stored "30" selects position 1, while a stored "25" selects position 0 and is overwritten with
// "24". An empty list clears the field unless keepWhenEmpty is set.
void PresetEditorModel::fill(PresetEditorPop pop, const QStringList& bareValues, const QString& suffix,
                             std::optional<QString>& field, bool keepWhenEmpty)
{
    PresetEditorChoice& c = at(pop);
    c.items = withSuffix(bareValues, suffix);
    c.indexOfSelected = 0;
    c.placeholder.clear();
    if (c.items.isEmpty()) {
        // The stored value stays in the record and is shown as the placeholder, since there is no
        // entry to show it.
        if (keepWhenEmpty)
            c.placeholder = orEmpty(field);
        else
            field.reset();
        return;
    }
    if (field) {
        const qint64 found = c.items.indexOf(*field + suffix);
        if (found >= 0) {
            c.indexOfSelected = found;
            return;
        }
    }
    // first() is valid here because both lists have the same length and the empty case has
    // returned above.
    field = bareValues.first();
}

// Does the same matching as fill() on a list that is already built, so only the position and the
// record change. A rate that is not offered is replaced by the first one.
void PresetEditorModel::fillFixed(PresetEditorPop pop, const QStringList& bareValues, const QString& suffix,
                                  std::optional<QString>& field)
{
    PresetEditorChoice& c = at(pop);
    const qint64 found = field ? c.items.indexOf(*field + suffix) : -1;
    if (found >= 0) {
        c.indexOfSelected = found;
        return;
    }
    c.indexOfSelected = 0;
    if (bareValues.isEmpty())
        field.reset();
    else
        field = bareValues.first();
}

void PresetEditorModel::fillVideoEncoder()
{
    VideoParams& p = *videoParams_;
    fill(PresetEditorPop::VideoEncoder, catalogue().videoCodecWithFormat(orEmpty(p.formatType)), QString(),
         p.video_codes);
    // Runs even if the codec stayed the same, because fill() may have replaced it and the sizes
    // and frame rates must match whatever the record now holds.
    videoEncodeChange();
}

void PresetEditorModel::videoEncodeChange()
{
    // Callers set video_codes first; the frame rates are looked up by it.
    VideoParams& p = *videoParams_;
    fill(PresetEditorPop::FrameRate, catalogue().videoFrameRates(orEmpty(p.video_codes)), kFpsSuffix,
         p.frame_rates);
    if (kind_ == PresetEditorKind::Device) {
        // The device sizes the preset came with; without them the stored size is kept and shown.
        fill(PresetEditorPop::Size, p.customSizesArr.value_or(QStringList()), QString(), p.resolutions, true);
    } else {
        fill(PresetEditorPop::Size, p.supportSizes(), QString(), p.resolutions);
    }
}

void PresetEditorModel::fillAudioEncoder()
{
    VideoParams& p = *videoParams_;
    if (kind_ == PresetEditorKind::Audio) {
        // The one encoder of an audio format is the format itself.
        const QString format = orEmpty(p.formatType);
        PresetEditorChoice& c = at(PresetEditorPop::AudioEncoder);
        c.items = QStringList{format};
        c.indexOfSelected = 0;
        // Written only when it differs, so an audio preset that already agrees is left alone.
        if (p.audio_codes() != format) p.setAudio_codes(format);
        return;
    }
    // The codec is reached through accessors, while fill() needs a variable to change, so it works
    // on this local and the result is written back below.
    std::optional<QString> codec = p.audio_codes();
    fill(PresetEditorPop::AudioEncoder, catalogue().audioCodecWithFormat(orEmpty(p.formatType)), QString(), codec);
    // A cleared codec reads back as the record's fallback, so the lists below stay filled.
    p.setAudio_codes(codec);
}

void PresetEditorModel::fillSampleRates()
{
    VideoParams& p = *videoParams_;
    // Looked up by audio codec, so this must run after each change of it. A stored "44100" matches
    // the entry "44100 Hz".
    fill(PresetEditorPop::SampleRate, catalogue().sampleRates(p.audio_codes()), kHzSuffix, p.sample_rates);
}

void PresetEditorModel::fillChannels()
{
    VideoParams& p = *videoParams_;
    // Keeps the untranslated names in the order of the translated entries. The record stores the
    // untranslated name, and choose() uses the position to get back to it.
    audioChannleArr_ = catalogue().channels(p.audio_codes());
    PresetEditorChoice& c = at(PresetEditorPop::Channels);
    c.items.clear();
    for (const QString& name : audioChannleArr_) c.items.append(localizedString(name));
    c.indexOfSelected = 0;
    // Both sides are translated before the comparison, since the entries hold translated text.
    const qint64 found = p.channels ? c.items.indexOf(localizedString(*p.channels)) : -1;
    if (found >= 0) {
        c.indexOfSelected = found;
        return;
    }
    // Not offered: the last name ("Stereo" of "Mono", "Stereo"), not the first.
    if (audioChannleArr_.isEmpty()) {
        p.channels.reset();
        return;
    }
    p.channels = audioChannleArr_.last();
    c.indexOfSelected = audioChannleArr_.size() - 1;
}

// --- Choices

void PresetEditorModel::choose(PresetEditorPop pop, qint64 i)
{
    // The range test also turns away every pick on an empty list.
    if (!hasPop(pop) || i < 0 || i >= choice(pop).items.size()) return;
    at(pop).indexOfSelected = i;
    VideoParams& p = *videoParams_;
    const QString entry = choice(pop).items.at(i);
    switch (pop) {
    case PresetEditorPop::Format:
        // Set before the refill, which asks the catalogue for the encoders of this format.
        p.formatType = entry;
        // Picking "MP4" proposes "MP4-custom-" and replaces the text shown so far. The record's
        // own name changes only in create().
        nameFieldText_ = QStringLiteral("%1-custom-").arg(entry);
        if (kind_ == PresetEditorKind::Format)
            fillAll(); // the marks stay as they are
        else
            refresh();
        break;
    case PresetEditorPop::VideoEncoder:
        // The codec has to be stored first, because the lists refilled next are looked up by it.
        p.video_codes = entry;
        videoEncodeChange();
        break;
    case PresetEditorPop::Size: p.resolutions = entry; break;
    case PresetEditorPop::FrameRate: p.frame_rates = bare(entry, kFpsSuffix); break;
    case PresetEditorPop::VideoBitRate:
        // "1500 kbps" is stored as "1500", and the refresh then moves the quality mark to fit the
        // new rate.
        p.video_bitrates = bare(entry, kKbpsSuffix);
        refresh();
        break;
    case PresetEditorPop::AudioEncoder:
        p.setAudio_codes(entry);
        // Sample rates and channels follow the new codec at once, so a preset never holds what its codec
        // cannot encode (AMR at 44100 Hz stereo).
        if (kind_ != PresetEditorKind::Audio) {
            fillSampleRates();
            fillChannels();
        }
        break;
    case PresetEditorPop::Channels:
        // The entry is translated text, so the name to store is taken from the untranslated list
        // at the same position.
        if (i < audioChannleArr_.size()) p.channels = audioChannleArr_.at(i);
        break;
    case PresetEditorPop::SampleRate: p.sample_rates = bare(entry, kHzSuffix); break;
    case PresetEditorPop::AudioBitRate:
        p.audio_bitrates = bare(entry, kKbpsSuffix);
        // In the other editors the audio bit rate leaves the mark alone.
        if (kind_ == PresetEditorKind::Audio) refresh();
        break;
    }
}

void PresetEditorModel::selectQuality(int tag)
{
    // Stays -1 for an unknown tag; the rates are then left alone and only the refresh runs.
    int level = -1;
    if (tag == kHighQualityTag) level = 2;
    if (tag == kMediumQualityTag) level = 1;
    if (tag == kLowQualityTag) level = 0;
    if (level >= 0) {
        VideoParams& p = *videoParams_;
        const QString format = orEmpty(p.formatType);
        if (kind_ == PresetEditorKind::Audio) {
            const float kbps = catalogue().KbpsFromQuality(level, format, p.audio_codes());
            // Written without decimals so that it can match a list entry: 192.0 becomes "192" and
            // is found as "192 kbps".
            p.audio_bitrates = QString::asprintf("%.0f", static_cast<double>(kbps));
        } else {
            const float kbps = catalogue().KbpsFromQuality(level, format, orEmpty(p.video_codes));
            p.video_bitrates = QString::asprintf("%.0f", static_cast<double>(kbps));
        }
    }
    // The mark is worked out again from the stored rate, not taken from the button. A rate missing
    // from the list is replaced by the first one only after that.
    refresh();
}

// --- Ends of an opening

void PresetEditorModel::create(const QString& typedName)
{
    // The typed name is stored as given, even when empty, and before the save handler sees the
    // record.
    videoParams_->name = typedName;
    // Copies: a handler may replace the handlers while it runs.
    const SaveHandle save = savehandle_;
    const DisapperHandle dismiss = disapperHandle_;
    // The handler receives the record itself, not a copy, and runs before the dismissal. Either
    // handler may be unset.
    if (save) save(videoParams_);
    if (dismiss) dismiss();
}

void PresetEditorModel::cancelCreate()
{
    // Copied for the same reason as in create(). The save handler is not called, so the edits go
    // nowhere.
    const DisapperHandle dismiss = disapperHandle_;
    if (dismiss) dismiss();
}

// Closing the window counts as Cancel, so the dismissal handler runs on this way out too.
void PresetEditorModel::windowShouldClose() { cancelCreate(); }
