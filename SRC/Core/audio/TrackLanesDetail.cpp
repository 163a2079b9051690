#include "Core/audio/TrackLanesDetail.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>

#include "Core/audio/QVAudioTrackRender.h"
#include "Core/audio/RunEachDetail.h"
#include "foundation/Dispatch.h"

namespace detail {

static_assert(TrackLanes::kChunks >= 2, "a worker renders one chunk while the mix takes another");

struct TrackLanes::State {
    enum class Run { Idle, Queued, Running };
    struct Lane {
        QVAudioTrackRender* track = nullptr;
        // kChunks chunks of kBlocks x kBlockFrames frames, and what each read returned. A chunk's slot is
        // written only by whoever renders it (produced % kChunks) and read only by the mix after that
        // (consumed % kChunks), handed over through `produced` and `consumed` under the mutex.
        std::vector<float> samples;
        std::array<int64_t, kChunks * kBlocks> written{};
        // Guarded by `mutex`.
        int64_t produced = 0;
        int64_t consumed = 0;
        Run run = Run::Idle;
    };

    // Guards the fields below and each lane's counters and run state.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Lane> lanes; // resized only while no lane runs
    bool active = false;     // chunks rendered or being rendered since the last quiesce
    bool stop = false;
    int channels = 0;
    int sampleRate = 0;
    bool readSmooth = false;
    bool isRewind = false;

    int64_t chunkSamples() const { return kBlocks * kBlockFrames * channels; }

    // Renders the lane's chunk in `slot` (the caller owns the slot; no lock held).
    void render(Lane& lane, int64_t slot, int k, int r, bool smooth, bool rewind)
    {
        const int64_t blockSamples = kBlockFrames * k;
        float* dst = lane.samples.data() + slot * kBlocks * blockSamples;
        std::fill_n(dst, kBlocks * blockSamples, 0.0f);
        lane.track->setReadSmooth(smooth);
        lane.track->setIsRewind(rewind);
        for (int64_t b = 0; b < kBlocks; ++b)
            lane.written[static_cast<size_t>(slot * kBlocks + b)] =
                lane.track->readFloatSamples(dst + b * blockSamples, kBlockFrames, k, r);
    }

    // Marks the lanes with room and no worker as queued and lists them in `post`.
    void kickLocked(std::vector<size_t>& post)
    {
        post.clear();
        if (stop || !active) return;
        for (size_t i = 0; i < lanes.size(); ++i) {
            Lane& lane = lanes[i];
            if (lane.run == Run::Idle && lane.produced - lane.consumed < kChunks) {
                lane.run = Run::Queued;
                post.push_back(i);
            }
        }
    }

    static void post(const std::shared_ptr<State>& state, const std::vector<size_t>& lanes)
    {
        for (size_t i : lanes) DispatchQueue::global()->async([state, i] { state->work(i); });
    }

    // A worker: renders the lane's chunks while it has room; returns at once when the lane is no longer
    // queued (taken by the mix, stopped, or served by another worker).
    void work(size_t i)
    {
        std::unique_lock lock(mutex);
        if (i >= lanes.size() || lanes[i].run != Run::Queued) return;
        Lane& lane = lanes[i];
        lane.run = Run::Running;
        const RunEachSpreadScope spread; // the tracks already fill the CPUs
        for (;;) {
            if (stop || lane.produced - lane.consumed >= kChunks) {
                lane.run = Run::Idle;
                changed.notify_all();
                return;
            }
            const int64_t slot = lane.produced % kChunks;
            const int k = channels, r = sampleRate;
            const bool smooth = readSmooth, rewind = isRewind;
            lock.unlock();
            render(lane, slot, k, r, smooth, rewind);
            lock.lock();
            ++lane.produced;
            changed.notify_all();
        }
    }
};

TrackLanes::TrackLanes() : state_(std::make_shared<State>()) {}

TrackLanes::~TrackLanes() { quiesce(); }

void TrackLanes::setTracks(const std::vector<QVAudioTrackRender*>& tracks)
{
    quiesce();
    std::scoped_lock lock(state_->mutex);
    state_->lanes.clear();
    state_->lanes.resize(tracks.size());
    for (size_t i = 0; i < tracks.size(); ++i) state_->lanes[i].track = tracks[i];
}

void TrackLanes::quiesce()
{
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    if (!s.active) return;
    s.stop = true;
    for (auto& lane : s.lanes)
        if (lane.run == State::Run::Queued) lane.run = State::Run::Idle;
    // Only chunks being rendered are waited for; each ends with its track's reads.
    s.changed.wait(lock, [&] {
        return std::none_of(s.lanes.begin(), s.lanes.end(),
                            [](const State::Lane& l) { return l.run == State::Run::Running; });
    });
    for (auto& lane : s.lanes) lane.produced = lane.consumed = 0;
    s.stop = false;
    s.active = false;
}

bool TrackLanes::idle() const
{
    std::scoped_lock lock(state_->mutex);
    return !state_->active;
}

void TrackLanes::takeChunk(int channels, int sampleRate, bool readSmooth, bool isRewind,
                           const std::function<void(size_t, const float*, const int64_t*)>& use)
{
    State& s = *state_;
    std::vector<size_t> post;
    std::unique_lock lock(s.mutex);
    if (!s.active) {
        s.active = true;
        s.channels = channels;
        s.sampleRate = sampleRate;
        s.readSmooth = readSmooth;
        s.isRewind = isRewind;
        for (auto& lane : s.lanes) lane.samples.resize(static_cast<size_t>(kChunks * s.chunkSamples()));
    }
    s.kickLocked(post);
    lock.unlock();
    State::post(state_, post);
    lock.lock();
    for (auto& lane : s.lanes) {
        while (lane.produced == lane.consumed) {
            if (lane.run == State::Run::Running) {
                s.changed.wait(lock);
                continue;
            }
            // No worker has started on it: the chunk is rendered here.
            lane.run = State::Run::Running;
            const int64_t slot = lane.produced % kChunks;
            lock.unlock();
            {
                const RunEachSpreadScope spread;
                s.render(lane, slot, s.channels, s.sampleRate, s.readSmooth, s.isRewind);
            }
            lock.lock();
            ++lane.produced;
            lane.run = State::Run::Idle;
            s.changed.notify_all();
        }
    }
    lock.unlock();
    // The taken chunks' slots are not written until `consumed` moves on below.
    for (size_t i = 0; i < s.lanes.size(); ++i) {
        const State::Lane& lane = s.lanes[i];
        const int64_t slot = lane.consumed % kChunks;
        use(i, lane.samples.data() + slot * s.chunkSamples(), lane.written.data() + slot * kBlocks);
    }
    lock.lock();
    for (auto& lane : s.lanes) ++lane.consumed;
    s.kickLocked(post);
    lock.unlock();
    State::post(state_, post);
}

} // namespace detail
