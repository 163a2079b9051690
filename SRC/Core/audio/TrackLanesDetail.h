#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QVAudioTrackRender;

namespace detail {

// Renders the tracks of a mix ahead, each on its own block of the global queue, into a ring of chunks per
// track, so the tracks run side by side without waiting for one another until the ring of one is full: a
// track that is slow for a moment (a clip's start, a decoder's read) holds up nobody while the others have
// room. A chunk is kBlocks reads of kBlockFrames frames of one track render, in order; the track's own
// state (clips, chains) moves on only through these reads.
//
// Owned by the project render and used under its lock, from one thread at a time. The track renders stay
// the caller's; a worker reads them only between the first takeChunk() after a quiesce() and the next
// quiesce() (or setTracks(), or the destructor), which waits for the chunk being rendered and stops the rest.
// A worker that gets no thread in time holds nobody up: takeChunk() renders a chunk that nobody started.
class TrackLanes {
public:
    static constexpr int64_t kBlockFrames = 1024;
    static constexpr int64_t kBlocks = 8;
    // Chunks a track may render ahead of the mix: two give a track room to fall behind by a chunk (a clip's
    // start with its pre-roll) while the others go on; more only hold more sound to throw away at a seek.
    static constexpr int64_t kChunks = 2;

    TrackLanes();
    // Quiesces.
    ~TrackLanes();
    TrackLanes(const TrackLanes&) = delete;
    TrackLanes& operator=(const TrackLanes&) = delete;

    // Quiesces and takes these tracks (none may be null).
    void setTracks(const std::vector<QVAudioTrackRender*>& tracks);
    // Waits for the chunks being rendered, stops the workers and throws away every chunk not taken. Each
    // track then stands at the end of what it rendered.
    void quiesce();
    // Nothing rendered or being rendered since the last quiesce(): the tracks stand where the mix is.
    bool idle() const;

    // The next chunk of every track, `channels` channels at `sampleRate` (the same for every call until the
    // next quiesce()): calls use(track, samples, written) for each track in track order, `written` holding
    // what each of the chunk's reads returned; then the workers go on.
    void takeChunk(int channels, int sampleRate, bool readSmooth, bool isRewind,
                   const std::function<void(size_t track, const float* samples, const int64_t* written)>& use);

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace detail
