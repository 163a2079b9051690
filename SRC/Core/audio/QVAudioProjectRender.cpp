#include "Core/audio/QVAudioProjectRender.h"

#include <algorithm>
#include <mutex>
#include <type_traits>
#include <vector>

#include "Core/audio/AudioMixFunctions.h"
#include "Core/audio/QVAudioRenderInput.h"
#include "Core/audio/QVAudioTrackMixTools.h"
#include "Core/audio/QVAudioTrackRender.h"
#include "Core/audio/RunEachDetail.h"
#include "Core/audio/TrackLanesDetail.h"
#include "decode/QVAudioSourceDecoderCache.h"
#include "foundation/CpuBudget.h"
#include "model/QVProject.h"
#include "model/QVProjectSnapshot.h"
#include "values/AudioSampleFormat.h"

namespace {

// The rate of every render that decodes ahead (the player's).
constexpr int kReadSmoothSampleRate = 44100;
// Reads that wait for their samples (export) are served from a mix rendered ahead: every track renders its
// chunks on a worker of its own (detail::TrackLanes), in blocks of the player's read size (the volume stage
// ramps its key frames per block, so fades keep the shape they have in play), and the mix sums one chunk of
// every track at a time. A chunk is about 170 ms at 48 kHz: a hand-off then costs about a per cent of the
// chunk's work (with one chunk of four blocks per read the mix ran a tenth slower), and a seek throws away
// at most a few chunks.
constexpr int64_t kAheadBlockFrames = detail::TrackLanes::kBlockFrames;
constexpr int64_t kAheadBlocks = detail::TrackLanes::kBlocks;

} // namespace

struct QVAudioProjectRender::Impl {
    // Guards every field below and the track and clip renders they own.
    mutable std::mutex mutex;
    std::shared_ptr<QVProject> project;
    std::shared_ptr<const QVAudioRenderInput> input;
    std::vector<std::unique_ptr<QVAudioTrackRender>> trackRenders;
    std::vector<QVAudioTrackMixTools> mixTools;
    CMTime currentTime = make_audio_time(0);
    int sampleRate = 48000;
    int channels = 2;
    bool isRewind = false;
    bool readSmooth = true;
    std::vector<float> mix;                  // the float mix of a 16-bit or byte read
    std::vector<std::vector<float>> scratch; // one per further track, read side by side
    std::vector<int64_t> written;            // frames each track's reads gave (per block in a chunk)
    // The mix rendered ahead for reads at the position (only without readSmooth): aheadFrames frames of
    // aheadChannels at aheadRate from aheadStart in `ahead`, the lanes holding what follows. Frame
    // aheadStart is the sound at currentTime.
    std::vector<float> ahead;
    int64_t aheadStart = 0;
    int64_t aheadFrames = 0;
    int aheadChannels = 0;
    int aheadRate = 0;
    // The tracks' workers; the tracks stand at the end of what they rendered.
    detail::TrackLanes lanes;

    void setSampleRateLocked(int v)
    {
        sampleRate = readSmooth ? kReadSmoothSampleRate : v;
        for (auto& t : trackRenders) t->setSampleRate(sampleRate);
    }

    // New tracks and mixers from the input (the mixers start again at 1.0); each track placed at `at`.
    void rebuildLocked(CMTime at)
    {
        lanes.quiesce();
        aheadStart = aheadFrames = 0;
        trackRenders.clear();
        mixTools.clear();
        if (input && input->snapshot) {
            for (const QVTrackSnapshot& track : input->snapshot->tracks) {
                if ((track.trackType != 1 && track.trackType != 2) || track.clips.isEmpty()) continue;
                trackRenders.push_back(
                    QVAudioTrackRender::renderForTrackItem(input, &track, sampleRate, channels, readSmooth));
            }
        }
        mixTools.resize(trackRenders.size());
        std::vector<QVAudioTrackRender*> tracks;
        for (auto& t : trackRenders) {
            t->setIsRewind(isRewind);
            t->setCurrentTime(at);
            tracks.push_back(t.get());
        }
        lanes.setTracks(tracks);
    }

    // Something was rendered ahead of the position.
    bool aheadLocked() const { return aheadFrames > 0 || !lanes.idle(); }

    enum class Kind { Position, From, Range };

    // Throws away the mix rendered ahead; the tracks go back to `at` (where the sound continues).
    void dropAheadLocked(CMTime at)
    {
        if (!aheadLocked()) return;
        lanes.quiesce();
        aheadStart = aheadFrames = 0;
        for (auto& t : trackRenders) t->setCurrentTime(at);
    }

    // Takes the next chunk of every track into `ahead` (k channels at r Hz): track 0 as it is, the further
    // tracks mixed in block by block, in track order, as reads of one block each would.
    void renderAheadLocked(int k, int r)
    {
        const int64_t blockSamples = kAheadBlockFrames * k;
        const size_t samples = static_cast<size_t>(blockSamples * kAheadBlocks);
        if (ahead.size() < samples) ahead.resize(samples);
        std::fill_n(ahead.begin(), samples, 0.0f);
        lanes.takeChunk(k, r, readSmooth, isRewind, [&](size_t i, const float* chunk, const int64_t* written) {
            if (i == 0) {
                std::copy_n(chunk, samples, ahead.begin());
                return;
            }
            for (int64_t b = 0; b < kAheadBlocks; ++b) {
                const int64_t w = std::min(written[b], kAheadBlockFrames);
                if (w >= 1) mixTools[i].mixFloatBuffer(chunk + b * blockSamples, ahead.data() + b * blockSamples, w * k);
            }
        });
        aheadStart = 0;
        aheadFrames = kAheadBlockFrames * kAheadBlocks;
        aheadChannels = k;
        aheadRate = r;
    }

    // A read at the position from the mix rendered ahead (more rendered as it runs out).
    void readAheadLocked(float* out, int64_t frames, int k, int r)
    {
        if (aheadLocked() && (aheadChannels != k || aheadRate != r)) dropAheadLocked(currentTime);
        while (frames > 0) {
            if (aheadFrames == 0) renderAheadLocked(k, r);
            const int64_t m = std::min(frames, aheadFrames);
            std::copy_n(ahead.data() + aheadStart * k, m * k, out);
            out += m * k;
            frames -= m;
            aheadStart += m;
            aheadFrames -= m;
        }
    }

    // The mix into `out` (float, cleared here); returns N or 0. The tracks share nothing but the decoder
    // pool (which has its own lock), so they render side by side on the global queue, one track per worker,
    // while this thread holds the lock; the sums are then taken in track order, as a single thread would.
    int64_t mixLocked(float* out, int64_t frames, int k, int r, Kind kind, CMTime from, const CMTimeRange* range)
    {
        if (!readSmooth && kind != Kind::Range) {
            if (kind == Kind::From && !(from == currentTime)) {
                // The tracks stand at the end of what was rendered ahead; a seek from there is no seek
                // when the read goes on from that point.
                lanes.quiesce();
                aheadStart = aheadFrames = 0;
                for (auto& t : trackRenders) t->seekToTime(from);
                currentTime = from;
            }
            readAheadLocked(out, frames, k, r);
            currentTime = add_times_if_valid(currentTime, make_audio_time(audio_time_from_frames(frames, r).value));
            return frames;
        }
        dropAheadLocked(currentTime);
        const size_t n = trackRenders.size();
        const size_t samples = static_cast<size_t>(frames * k);
        std::fill_n(out, samples, 0.0f);
        if (scratch.size() < n) scratch.resize(n);
        written.assign(n, 0);
        auto readTrack = [&](int index) {
            const size_t i = static_cast<size_t>(index);
            QVAudioTrackRender& t = *trackRenders[i];
            t.setReadSmooth(readSmooth);
            t.setIsRewind(isRewind);
            float* dst = out;
            if (i > 0) {
                std::vector<float>& own = scratch[i];
                if (own.size() < samples) own.resize(samples);
                dst = own.data();
                std::fill_n(dst, samples, 0.0f);
            }
            if (kind == Kind::Position) written[i] = t.readFloatSamples(dst, frames, k, r);
            else if (kind == Kind::From) written[i] = t.readFloatSamples(dst, frames, k, r, from);
            else written[i] = t.readFloatSamples(dst, frames, k, r, *range);
        };
        detail::runEach(static_cast<int>(n), CpuBudget::usableCpuCount() - 1, readTrack);
        for (size_t i = 1; i < n; ++i)
            if (written[i] >= 1) mixTools[i].mixFloatBuffer(scratch[i].data(), out, std::min(written[i], frames) * k);
        if (kind == Kind::Position)
            currentTime = add_times_if_valid(currentTime, make_audio_time(audio_time_from_frames(frames, r).value));
        else if (kind == Kind::From)
            currentTime = add_times_if_valid(from, make_audio_time(audio_time_from_frames(frames, r).value));
        else
            currentTime = range->end();
        return frames;
    }

    template <class T>
    int64_t read(T* buffer, int64_t frames, int k, int r, Kind kind, CMTime from, const CMTimeRange* range)
    {
        std::scoped_lock lock(mutex);
        if (k <= 0) k = channels;
        if (r <= 0) r = sampleRate;
        if (!buffer || frames <= 0 || r <= 0 || k <= 0) return 0;
        if constexpr (std::is_same_v<T, float>) {
            return mixLocked(buffer, frames, k, r, kind, from, range);
        } else {
            if (mix.size() < static_cast<size_t>(frames * k)) mix.resize(static_cast<size_t>(frames * k));
            const int64_t n = mixLocked(mix.data(), frames, k, r, kind, from, range);
            for (int64_t i = 0; i < frames * k; ++i) sample_from_float(mix[i], buffer[i]);
            return n;
        }
    }

    template <class Read>
    QByteArray data(int64_t frames, int k, int dataType, Read&& readInto)
    {
        if (k <= 0) k = channelsSafe();
        if (frames <= 0 || k <= 0 || !is_audio_data_type(dataType)) return {};
        QByteArray out(static_cast<qsizetype>(frames * k * dataType), '\0');
        if (dataType == kAudioDataTypeFloat) readInto(reinterpret_cast<float*>(out.data()), k);
        else if (dataType == kAudioDataTypeShort) readInto(reinterpret_cast<int16_t*>(out.data()), k);
        else readInto(reinterpret_cast<uint8_t*>(out.data()), k);
        return out;
    }

    int channelsSafe() const
    {
        std::scoped_lock lock(mutex);
        return channels;
    }
};

QVAudioProjectRender::QVAudioProjectRender() : d_(std::make_unique<Impl>()) {}

QVAudioProjectRender::~QVAudioProjectRender()
{
    d_->lanes.quiesce();
    d_->trackRenders.clear(); // the readers park their decoders first
    QVAudioSourceDecoderCache::defaultCache().clearAllDecoder();
}

std::shared_ptr<QVAudioProjectRender> QVAudioProjectRender::renderForProject(std::shared_ptr<QVProject> project,
                                                                             int sampleRate, int channels,
                                                                             bool readSmooth)
{
    auto r = std::make_shared<QVAudioProjectRender>();
    {
        std::scoped_lock lock(r->d_->mutex);
        r->d_->readSmooth = readSmooth;
        const int rate = sampleRate > 0 ? sampleRate : (project && project->sampleRate() > 0 ? project->sampleRate() : 48000);
        r->d_->setSampleRateLocked(rate);
        r->d_->channels = channels > 0 ? channels : (project && project->channels() > 0 ? project->channels() : 2);
    }
    r->setProject(std::move(project));
    return r;
}

std::shared_ptr<QVAudioProjectRender> QVAudioProjectRender::renderForInput(
    std::shared_ptr<const QVAudioRenderInput> input, int sampleRate, int channels, bool readSmooth)
{
    auto r = std::make_shared<QVAudioProjectRender>();
    {
        std::scoped_lock lock(r->d_->mutex);
        r->d_->readSmooth = readSmooth;
        const auto* s = input ? input->snapshot.get() : nullptr;
        r->d_->setSampleRateLocked(sampleRate > 0 ? sampleRate : (s && s->sampleRate > 0 ? s->sampleRate : 48000));
        r->d_->channels = channels > 0 ? channels : (s && s->channels > 0 ? s->channels : 2);
    }
    r->setInput(std::move(input));
    return r;
}

std::shared_ptr<QVProject> QVAudioProjectRender::project() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->project;
}

void QVAudioProjectRender::setProject(std::shared_ptr<QVProject> project)
{
    // Taken outside the lock: it may publish a snapshot (main thread) and must not hold up the audio thread.
    auto input = QVAudioRenderInput::fromProject(project.get());
    std::scoped_lock lock(d_->mutex);
    d_->project = std::move(project);
    d_->input = std::move(input);
    d_->rebuildLocked(d_->currentTime);
}

void QVAudioProjectRender::setInput(std::shared_ptr<const QVAudioRenderInput> input)
{
    std::scoped_lock lock(d_->mutex);
    d_->input = std::move(input);
    d_->rebuildLocked(d_->currentTime);
}

void QVAudioProjectRender::update()
{
    std::shared_ptr<QVProject> project = this->project();
    auto input = project ? QVAudioRenderInput::fromProject(project.get()) : nullptr;
    // Old renders are released after the lock: their readers park decoders in the pool.
    std::vector<std::unique_ptr<QVAudioTrackRender>> old;
    {
        std::scoped_lock lock(d_->mutex);
        if (input) d_->input = std::move(input);
        d_->lanes.quiesce();
        old.swap(d_->trackRenders);
        d_->rebuildLocked(d_->currentTime);
    }
}

CMTime QVAudioProjectRender::currentTime() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->currentTime;
}

void QVAudioProjectRender::setCurrentTime(CMTime t)
{
    std::scoped_lock lock(d_->mutex);
    if (t == d_->currentTime && d_->aheadLocked()) return; // the tracks stay where the mix runs on
    d_->lanes.quiesce();
    d_->aheadStart = d_->aheadFrames = 0;
    d_->currentTime = t;
    for (auto& tr : d_->trackRenders) tr->setCurrentTime(t);
}

void QVAudioProjectRender::seekToTime(CMTime t)
{
    std::scoped_lock lock(d_->mutex);
    if (t == d_->currentTime && d_->aheadLocked()) return;
    d_->lanes.quiesce();
    d_->aheadStart = d_->aheadFrames = 0; // the tracks stand at its end: seeking from there to t
    for (auto& tr : d_->trackRenders) {
        tr->setReadSmooth(d_->readSmooth);
        tr->seekToTime(t);
    }
    d_->currentTime = t;
}

bool QVAudioProjectRender::isRewind() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->isRewind;
}

void QVAudioProjectRender::setIsRewind(bool v)
{
    std::scoped_lock lock(d_->mutex);
    if (v != d_->isRewind) d_->dropAheadLocked(d_->currentTime);
    d_->isRewind = v;
    for (auto& tr : d_->trackRenders) tr->setIsRewind(v);
}

int QVAudioProjectRender::sampleRate() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->sampleRate;
}

void QVAudioProjectRender::setSampleRate(int v)
{
    std::scoped_lock lock(d_->mutex);
    d_->setSampleRateLocked(v);
}

int QVAudioProjectRender::channels() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->channels;
}

void QVAudioProjectRender::setChannels(int v)
{
    std::scoped_lock lock(d_->mutex);
    d_->channels = v;
    for (auto& tr : d_->trackRenders) tr->setChannels(v);
}

bool QVAudioProjectRender::readSmooth() const
{
    std::scoped_lock lock(d_->mutex);
    return d_->readSmooth;
}

int QVAudioProjectRender::trackCount() const
{
    std::scoped_lock lock(d_->mutex);
    return static_cast<int>(d_->trackRenders.size());
}

float QVAudioProjectRender::mixerScale(int track) const
{
    std::scoped_lock lock(d_->mutex);
    if (track < 0 || track >= static_cast<int>(d_->mixTools.size())) return 1.0f;
    return d_->mixTools[static_cast<size_t>(track)].scale();
}

int64_t QVAudioProjectRender::readFloatSamples(float* b, int64_t n, int k, int r)
{
    return d_->read(b, n, k, r, Impl::Kind::Position, CMTime{}, nullptr);
}
int64_t QVAudioProjectRender::readShortSamples(int16_t* b, int64_t n, int k, int r)
{
    return d_->read(b, n, k, r, Impl::Kind::Position, CMTime{}, nullptr);
}
int64_t QVAudioProjectRender::readByteSamples(uint8_t* b, int64_t n, int k, int r)
{
    return d_->read(b, n, k, r, Impl::Kind::Position, CMTime{}, nullptr);
}
int64_t QVAudioProjectRender::readFloatSamples(float* b, int64_t n, int k, int r, CMTime from)
{
    return d_->read(b, n, k, r, Impl::Kind::From, from, nullptr);
}
int64_t QVAudioProjectRender::readShortSamples(int16_t* b, int64_t n, int k, int r, CMTime from)
{
    return d_->read(b, n, k, r, Impl::Kind::From, from, nullptr);
}
int64_t QVAudioProjectRender::readByteSamples(uint8_t* b, int64_t n, int k, int r, CMTime from)
{
    return d_->read(b, n, k, r, Impl::Kind::From, from, nullptr);
}
int64_t QVAudioProjectRender::readFloatSamples(float* b, int64_t n, int k, int r, const CMTimeRange& range)
{
    return d_->read(b, n, k, r, Impl::Kind::Range, CMTime{}, &range);
}
int64_t QVAudioProjectRender::readShortSamples(int16_t* b, int64_t n, int k, int r, const CMTimeRange& range)
{
    return d_->read(b, n, k, r, Impl::Kind::Range, CMTime{}, &range);
}
int64_t QVAudioProjectRender::readByteSamples(uint8_t* b, int64_t n, int k, int r, const CMTimeRange& range)
{
    return d_->read(b, n, k, r, Impl::Kind::Range, CMTime{}, &range);
}

QByteArray QVAudioProjectRender::nextDataForSampleFrames(int64_t frames, int channels, int sampleRate, int dataType)
{
    return d_->data(frames, channels, dataType, [&](auto* p, int k) {
        d_->read(p, frames, k, sampleRate, Impl::Kind::Position, CMTime{}, nullptr);
    });
}

QByteArray QVAudioProjectRender::dataForSampleFrames(int64_t frames, int channels, int sampleRate, CMTime from,
                                                     int dataType)
{
    return d_->data(frames, channels, dataType,
                    [&](auto* p, int k) { d_->read(p, frames, k, sampleRate, Impl::Kind::From, from, nullptr); });
}

QByteArray QVAudioProjectRender::dataForSampleFrames(int64_t frames, int channels, int sampleRate,
                                                     const CMTimeRange& range, int dataType)
{
    return d_->data(frames, channels, dataType, [&](auto* p, int k) {
        d_->read(p, frames, k, sampleRate, Impl::Kind::Range, CMTime{}, &range);
    });
}
