#include "Core/audio/QVAudioTrackRender.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "Core/audio/QVAudioRenderInput.h"
#include "Core/audio/QVAudioSourceRender.h"
#include "model/QVAudioRenderParameter.h"
#include "model/QVProjectSnapshot.h"
#include "values/AudioSampleFormat.h"

namespace {

// How long before its start the next clip's render (reader and chain) is made and its chain pre-rolled: longer
// than any read, so the read that reaches the clip only renders, and long enough for a decoder that decodes
// ahead to open and fill its first blocks. Not at the present clip's start, which has its own first read.
constexpr double kPrepareLeadSeconds = 1.0;

} // namespace

std::unique_ptr<QVAudioTrackRender> QVAudioTrackRender::renderForTrackItem(
    std::shared_ptr<const QVAudioRenderInput> input, const QVTrackSnapshot* track, int sampleRate, int channels,
    bool readSmooth)
{
    std::unique_ptr<QVAudioTrackRender> r(new QVAudioTrackRender);
    r->input_ = std::move(input);
    r->track_ = track;
    r->sampleRate_ = sampleRate > 0 ? sampleRate : 48000;
    r->channels_ = channels > 0 ? channels : 2;
    r->readSmooth_ = readSmooth;
    return r;
}

QVAudioTrackRender::~QVAudioTrackRender() = default;

int64_t QVAudioTrackRender::layerIndex() const { return track_ ? track_->trackIndex : 0; }

bool QVAudioTrackRender::takesPart(const QVClipSnapshot& clip) const
{
    if (clip.sourceType != QVSource::kSourceTypeVideo && clip.sourceType != QVSource::kSourceTypeAudio) return false;
    if (clip.hidden) return false;
    if (clip.soundSettings && clip.soundSettings->isMute()) return false;
    // A video clip whose sound was split off to a clip of its own is silent.
    return !(clip.sourceType == QVSource::kSourceTypeVideo && clip.isSeparateAudio);
}

bool QVAudioTrackRender::refuses() const
{
    if (!track_ || track_->mute || !track_->visible) return true;
    return cur_.clip && cur_.clip->sourceType == QVSource::kSourceTypeVideo && cur_.clip->isSeparateAudio;
}

CMTime QVAudioTrackRender::clipLocal(const QVClipSnapshot* clip) const
{
    return currentTime_ - audio_time_from_seconds(clip ? clip->startTime : 0.0);
}

void QVAudioTrackRender::updateSources()
{
    // The renders of the three slots by clip, looked up when the slots are chosen again (on every read).
    std::array<std::pair<QString, std::shared_ptr<QVAudioSourceRender>>, 3> kept;
    size_t keptCount = 0;
    for (Slot* s : {&pre_, &cur_, &next_})
        if (s->clip && s->render) kept[keptCount++] = {s->clip->sourceID, std::move(s->render)};
    auto take = [&](const QString& id) {
        for (size_t i = 0; i < keptCount; ++i)
            if (kept[i].second && kept[i].first == id) return std::move(kept[i].second);
        return std::shared_ptr<QVAudioSourceRender>();
    };
    pre_ = cur_ = next_ = Slot{};

    const double t = currentTime_.seconds(); // NaN for an unset position: no clip matches
    if (track_ && !std::isnan(t)) {
        for (const auto& clip : track_->clips) {
            if (!clip || !takesPart(*clip)) continue;
            if (clip->endTime() <= t) pre_.clip = clip;
            else if (clip->startTime <= t) cur_.clip = clip;
            else {
                next_.clip = clip;
                break;
            }
        }
    }
    for (Slot* s : {&pre_, &cur_, &next_}) {
        if (!s->clip) continue;
        if (auto r = take(s->clip->sourceID)) {
            r->setCurrentTime(clipLocal(s->clip.get()));
            s->render = std::move(r);
        }
    }
    // Renders no slot keeps go first: their readers park their decoders, which the new renders below
    // check out again instead of opening the file once more.
    for (auto& k : kept) k.second.reset();
    for (Slot* s : {&pre_, &cur_}) makeRender(*s);
    // Playing forwards, the next clip's render is made once its start is near (or when a read reaches it).
    if (next_.clip && !next_.render && (isRewind_ || next_.clip->startTime - t <= kPrepareLeadSeconds))
        makeRender(next_);
}

void QVAudioTrackRender::makeRender(Slot& s)
{
    if (!s.clip) return;
    if (!s.render) {
        const float volume = input_->snapshot ? input_->snapshot->volume : 1.0f;
        s.render = QVAudioSourceRender::renderForSource(s.clip, sampleRate_, channels_, clipLocal(s.clip.get()),
                                                        readSmooth_, volume);
    }
    s.render->setIsRewind(isRewind_);
}

void QVAudioTrackRender::prepareNext(int64_t frames, int channels, int sampleRate)
{
    if (!next_.clip || isRewind_ || next_.clip->startTime - currentTime_.seconds() > kPrepareLeadSeconds) return;
    makeRender(next_);
    if (!next_.render->prepared()) next_.render->prepare(frames, channels, sampleRate);
}

void QVAudioTrackRender::setCurrentTime(CMTime t)
{
    currentTime_ = t;
    updateSources();
}

void QVAudioTrackRender::seekToTime(CMTime t)
{
    if (!(t == currentTime_)) setCurrentTime(t);
}

void QVAudioTrackRender::setIsRewind(bool v)
{
    isRewind_ = v;
    updateSources();
}

int64_t QVAudioTrackRender::readFloatSamples(float* buffer, int64_t frames, int channels, int sampleRate)
{
    if (refuses() || !buffer || frames <= 0) return 0;
    const int k = channels > 0 ? channels : channels_;
    const int r = sampleRate > 0 ? sampleRate : sampleRate_;
    const int64_t d = cur_.render ? std::max<int64_t>(0, cur_.render->readFloatSamples(buffer, frames, k, r)) : 0;
    if (d < frames && next_.clip) {
        // The frame of the next clip's start, truncated to whole frames.
        const int64_t g = frames_from_seconds(next_.clip->startTime - currentTime_.seconds(), r);
        if (g >= 0 && g < frames) {
            makeRender(next_);
            next_.render->readFloatSamples(buffer + g * k, frames - g, k, r);
        }
    }
    setCurrentTime(add_track_times_if_valid(currentTime_, make_track_time(audio_time_from_frames(frames, r).value)));
    // The next clip is made ready for reads like this one, after it: this read's sound is already out.
    prepareNext(frames, k, r);
    return frames;
}

int64_t QVAudioTrackRender::readFloatSamples(float* buffer, int64_t frames, int channels, int sampleRate,
                                             CMTime from)
{
    seekToTime(from);
    return readFloatSamples(buffer, frames, channels, sampleRate);
}

int64_t QVAudioTrackRender::readFloatSamples(float* buffer, int64_t frames, int channels, int sampleRate,
                                             const CMTimeRange& range)
{
    if (refuses() || !buffer || frames <= 0) return 0;
    const double span = range.duration.seconds();
    if (!(span > 0)) return 0;
    seekToTime(range.start);
    if (refuses()) return 0;
    const int k = channels > 0 ? channels : channels_;
    const int r = sampleRate > 0 ? sampleRate : sampleRate_;
    const CMTime rangeEnd = range.end();

    int64_t o = 0;
    if (cur_.render) {
        const CMTime from = cur_.render->currentTime();
        CMTime sub = cur_.render->duration() - from;
        if (range.duration < sub) sub = range.duration;
        const double f = std::clamp(sub.seconds() / span, 0.0, 1.0);
        const int64_t n = static_cast<int64_t>(f * static_cast<double>(frames));
        if (n > 0)
            o = std::max<int64_t>(0, cur_.render->readFloatSamples(buffer, n, k, r, CMTimeRange::make(from, sub)));
    }
    if (o < frames && next_.clip) {
        const CMTime nextStart = audio_time_from_seconds(next_.clip->startTime);
        if (nextStart < rangeEnd) {
            makeRender(next_);
            CMTime sub = rangeEnd - nextStart;
            const CMTime nextDuration = audio_time_from_seconds(next_.clip->duration);
            if (nextDuration < sub) sub = nextDuration;
            const int64_t p = std::max<int64_t>(
                o, static_cast<int64_t>((nextStart - range.start).seconds() * static_cast<double>(frames) / span));
            const int64_t n = std::min<int64_t>(
                static_cast<int64_t>(sub.seconds() * static_cast<double>(frames) / span), frames - p);
            if (n > 0 && p < frames)
                next_.render->readFloatSamples(buffer + p * k, n, k, r, CMTimeRange::make(make_audio_time(0), sub));
        }
    }
    setCurrentTime(rangeEnd);
    return frames;
}
