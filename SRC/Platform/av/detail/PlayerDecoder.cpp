/*
 * Runs the decode loop of one player: it opens the file, then repeatedly copies the core's state
 * under its mutex, matches the sound output and picture converter to it, and performs one seek or
 * one small decoding step. Forward steps sort demuxed packets into a queue for each stream, decode
 * them and push pictures into the core's frame queue and samples into its ring. Backward steps ask
 * a BackwardPictureCache for one picture at a time. Work happens outside the mutex, so pushes
 * compare position generations and drop what belongs to an earlier position.
 */
#include "av/detail/PlayerDecoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include <QLoggingCategory>

#include "Platform/audio/AudioOutput.h"
#include "av/BackwardPictureCache.h"
#include "av/KeyFrameSeek.h"
#include "av/MediaAsset.h"

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

namespace av_detail {

// The sound output's data source: forwards the audio thread's pulls to the core. The decode thread destroys
// the output (which waits for a running pull) before the core can go away.
class PlayerAudioTap : public AudioOutputDataSource {
public:
    explicit PlayerAudioTap(PlayerCore& core) : core_(core) {}
    long fillAudioData(void* data, long frames, int channels) override
    {
        // The cast holds because syncAudioOutput asks for Float32 in the format it hands to the
        // output.
        return core_.fillAudio(static_cast<float*>(data), frames, channels);
    }

private:
    PlayerCore& core_;
};

namespace {

// Slack in seconds for comparing computed item times: with target 2.0 and no tolerance, a picture
// at 1.9999995 still counts as being on it.
constexpr double kEpsilon = 1e-6;

// Moves the reference into a new packet and leaves `from` blank, so the one packet_ can serve the
// next read without copying the payload.
ff::PacketPtr takePacket(AVPacket* from)
{
    ff::PacketPtr p = ff::makePacket();
    av_packet_move_ref(p.get(), from);
    return p;
}

} // namespace

PlayerDecoder::PlayerDecoder(PlayerCore& core) : core_(core) {}

PlayerDecoder::~PlayerDecoder() = default;

void PlayerDecoder::run()
{
    if (!open()) return;
    Snapshot s;
    while (waitForWork(s)) {
        // Both come before the seek: landing pushes pictures through the converter, and sound is
        // queued during a seek only if the output exists.
        syncAudioOutput(s.audioWanted);
        syncConverter(s);
        if (s.seek) {
            doSeek(*s.seek, s);
            // A seek can take long, so the next step starts from a new snapshot.
            continue;
        }
        // A step that found nothing to do sets idle_, which makes waitForWork sleep once instead
        // of handing out the same work at once.
        idle_ = !(s.direction > 0 ? forwardStep(s) : reverseWork());
    }
    if (audioOutput_) {
        audioOutput_->stop();
        audioOutput_.reset();
    }
}

// A stream whose decoder cannot be opened gets index -1 and the other plays alone; opening fails
// only when neither is left.
bool PlayerDecoder::open()
{
    auto opened = openInput(core_.path_, &core_.interrupted_);
    if (!opened) {
        core_.fail(opened.error());
        return false;
    }
    input_ = std::move(opened).value();
    startTime_ = containerStartTime(input_.get());
    videoStream_ = firstStreamIndex(input_.get(), MediaType::Video);
    audioStream_ = firstStreamIndex(input_.get(), MediaType::Audio);
    if (videoStream_ >= 0) {
        const AVStream* st = input_->streams[videoStream_];
        auto dec = openDecoder(st, kDecodeThreads);
        if (dec) {
            videoCodec_ = std::move(dec).value();
            videoTicks_ = videoTicksOf(st, startTime_);
        } else {
            qCInfo(lcPlayer) << "video not decodable in" << core_.path_ << dec.error().localizedDescription();
            videoStream_ = -1;
        }
    }
    if (audioStream_ >= 0) {
        auto dec = openDecoder(input_->streams[audioStream_], kDecodeThreads);
        if (dec) {
            audioCodec_ = std::move(dec).value();
            const int rate = audioCodec_->sample_rate;
            // Rates outside this range fall back to 48000, so 0 becomes 48000 while 44100 stays.
            // The converter made in syncAudioOutput resamples to the rate chosen here.
            audioRate_ = rate >= 8000 && rate <= 192000 ? rate : 48000;
            // Mono stays mono and everything else is delivered as stereo, so six channels become
            // two.
            audioChannels_ = audioCodec_->ch_layout.nb_channels == 1 ? 1 : 2;
        } else {
            qCInfo(lcPlayer) << "sound not decodable in" << core_.path_ << dec.error().localizedDescription();
            audioStream_ = -1;
        }
    }
    if (videoStream_ < 0 && audioStream_ < 0) {
        core_.fail(QVError::make(QStringLiteral("MediaPlayer"), 1, QStringLiteral("no playable stream")));
        return false;
    }
    for (unsigned i = 0; i < input_->nb_streams; ++i) {
        const int idx = static_cast<int>(i);
        // The demuxer drops packets of discarded streams itself. This includes a stream whose
        // decoder failed, as its index is -1 by now.
        if (idx != videoStream_ && idx != audioStream_) input_->streams[i]->discard = AVDISCARD_ALL;
    }
    core_.becomeReady(MediaAsset::describe(input_.get(), core_.path_), videoStream_ >= 0, audioStream_ >= 0);
    return true;
}

// Fills `s` under a single lock, so its values belong together. A seek takes precedence, then a
// change of sound or picture output, then decoding; false means quit.
bool PlayerDecoder::waitForWork(Snapshot& s)
{
    Deferred out;
    std::unique_lock lock(core_.mutex_);
    for (;;) {
        if (core_.quit_) return false;
        const double wake = core_.checkBoundsLocked(MediaPlayer::hostTimeNow(), out);
        if (!out.blocks.empty()) {
            // The blocks may call back into the player, so they run unlocked. Anything may have
            // changed meanwhile, hence the fresh start of the loop.
            lock.unlock();
            out.run();
            lock.lock();
            continue;
        }
        s.direction = core_.direction_;
        s.videoWanted = core_.videoWantedLocked() && videoCodec_ != nullptr;
        s.audioWanted = core_.audioWantedLocked() && audioCodec_ != nullptr;
        s.format = core_.outputFormat_;
        s.outputGeneration = core_.outputGeneration_;
        s.seek.reset();
        if (core_.pendingSeek_) {
            s.seek = core_.pendingSeek_;
            // Moving the request from pending to active under the same lock lets aborted()
            // recognise a newer seek by pendingSeek_ being set again.
            core_.activeSeek_ = core_.pendingSeek_;
            core_.pendingSeek_.reset();
            return true;
        }
        // The sound output has to be created or dropped. A failed creation is excluded, or this
        // would return at once every time and the thread would spin.
        if (s.audioWanted != (audioOutput_ != nullptr) && !(s.audioWanted && audioFailed_)) return true;
        if (s.videoWanted && s.outputGeneration != converterGeneration_) return true;
        if (!idle_ && hasWorkLocked(s)) return true;
        idle_ = false;
        double timeout = wake;
        // While the clock runs, pictures and sound fall due and make room without anybody
        // signalling cv_, so the thread looks again at least every kClockWake seconds.
        if (core_.clockRate_ != 0) timeout = std::min(timeout, kClockWake);
        // An infinite timeout means that time alone changes nothing, so only a signal wakes the
        // thread. The floor of 1 ms keeps a wake time of zero from becoming a busy loop.
        if (std::isfinite(timeout))
            core_.cv_.wait_for(lock, std::chrono::duration<double>(std::max(timeout, 0.001)));
        else
            core_.cv_.wait(lock);
    }
}

// Needs the mutex held, and changes the core as well: overdue pictures and sound are removed
// first, so the room judged below is the real one.
bool PlayerDecoder::hasWorkLocked(const Snapshot& s)
{
    const double now = MediaPlayer::hostTimeNow();
    const double t = core_.timeLocked(now);
    auto& frames = core_.frames_;
    // Pictures the clock has run past make room, whether or not anyone takes them.
    if (core_.clockRate_ != 0)
        while (frames.size() >= 2 && core_.dueLocked(frames[1], t)) frames.pop_front();
    // Off rate 1 nobody plays the sound; it is dropped as the clock passes it.
    if (core_.ringCount_ > 0 && std::fabs(core_.clockRate_ - 1.0) > 1e-6 && core_.clockRate_ != 0) {
        // With the clock at 10.0 and the ring starting at 9.5, 10.0 - 0.04 - 9.5 leaves 0.46 s,
        // about 22080 frames at 48000 Hz, to drop.
        const double behind = t - PlayerCore::kAudioMaxDrift - core_.ringTime_;
        if (behind > 0) core_.consumeRingLocked(static_cast<long>(behind * core_.ringRate_));
    }
    const bool videoRoom = frames.size() < PlayerCore::kVideoQueueFrames;
    // Backwards only pictures are decoded, so sound never counts as work.
    if (s.direction < 0) return s.videoWanted && videoRoom && !reverseAtStart_;
    const bool needVideo = s.videoWanted && !videoEnded_ && videoRoom;
    const bool needAudio = audioNeededLocked(s.audioWanted);
    if (!needVideo && !needAudio) return false;
    // With the demuxer waiting for room for pictures, sound alone cannot move it on.
    if (!needVideo && !demuxEnded_ && audioPackets_.empty() && leftover_.empty()
        && videoPackets_.size() >= kMaxQueuedPackets)
        return false;
    return true;
}

bool PlayerDecoder::hasLeftoverAudio() const
{
    // The offset counts frames but the vector holds samples: 1000 stereo samples are used up at
    // offset 500.
    return leftoverOffset_ * audioChannels_ < leftover_.size();
}

bool PlayerDecoder::audioNeededLocked(bool audioWanted) const
{
    // The channel check also guards the division below while no ring has been set up.
    if (!audioWanted || !audioOutput_ || core_.ringChannels_ <= 0) return false;
    const long capacity = static_cast<long>(core_.ring_.size()) / core_.ringChannels_;
    const long room = capacity - core_.ringCount_;
    // Sound already decoded goes in as soon as there is any room. Decoding more waits for a larger
    // gap, so the thread is not woken for a handful of samples.
    return hasLeftoverAudio() ? room > 0 : !audioEnded_ && room >= kAudioMinRoomSeconds * core_.ringRate_;
}

// Polled during long seeks so that quitting or a newer seek cuts them short. It takes the mutex,
// so a caller must not hold it.
bool PlayerDecoder::aborted() const
{
    std::scoped_lock lock(core_.mutex_);
    return core_.quit_ || core_.pendingSeek_.has_value();
}

void PlayerDecoder::syncConverter(const Snapshot& s)
{
    if (s.outputGeneration == converterGeneration_) return;
    converter_ = std::make_unique<VideoFrameConverter>(s.format);
    // pushVideoFrame compares this number with the core's, so a picture converted for a replaced
    // output never enters the queue.
    converterGeneration_ = s.outputGeneration;
}

void PlayerDecoder::syncAudioOutput(bool wanted)
{
    if (wanted && !audioOutput_ && !audioFailed_) {
        const AudioOutputFormat format{audioRate_, audioChannels_, SampleFormat::Float32};
        tap_ = std::make_shared<PlayerAudioTap>(core_);
        std::unique_ptr<AudioOutput> out = core_.audioFactory_ ? core_.audioFactory_(format, tap_)
                                                                : AudioOutput::create(format, tap_);
        if (!out) {
            qCWarning(lcPlayer) << "no sound output for" << core_.path_;
            // Remembered so that no further attempt is made; the pictures play on without sound.
            audioFailed_ = true;
            tap_.reset();
            return;
        }
        {
            std::scoped_lock lock(core_.mutex_);
            // The ring must be ready before play(), after which the audio thread may pull. At
            // 48000 Hz 0.75 s is 36000 frames, or 72000 floats in stereo; multiplying after the
            // cast keeps whole frames.
            core_.ring_.assign(static_cast<size_t>(PlayerCore::kAudioRingSeconds * audioRate_) * audioChannels_, 0.0f);
            core_.ringHead_ = 0;
            core_.ringCount_ = 0;
            core_.ringChannels_ = audioChannels_;
            core_.ringRate_ = audioRate_;
            core_.audioLatency_ = out->latency();
        }
        audioConverter_ = std::make_unique<AudioFrameConverter>(audioRate_, audioChannels_, SampleFormat::Float32);
        out->play();
        audioOutput_ = std::move(out);
    } else if (!wanted && audioOutput_) {
        // Done without the mutex: destroying the output waits for a running pull, and that pull
        // needs the mutex to read the ring.
        audioOutput_->stop();
        audioOutput_.reset();
        tap_.reset();
        std::scoped_lock lock(core_.mutex_);
        core_.ringCount_ = 0;
    }
    // Sound queued so far would be out of date when it is wanted again; unmuting repositions the
    // decoder, which reads it anew.
    if (!wanted) {
        audioPackets_.clear();
        leftover_.clear();
        leftoverOffset_ = 0;
    }
}

// --- repositioning

void PlayerDecoder::resetStreams()
{
    // Decoders keep reference pictures and delayed output. Without the flush, frames of the old
    // position would come out after the seek.
    if (videoCodec_) avcodec_flush_buffers(videoCodec_.get());
    if (audioCodec_) avcodec_flush_buffers(audioCodec_.get());
    if (audioConverter_) audioConverter_->reset();
    videoPackets_.clear();
    audioPackets_.clear();
    leftover_.clear();
    leftoverOffset_ = 0;
    demuxEnded_ = videoEnded_ = audioEnded_ = false;
    // The next sound takes its time from its own timestamp instead of continuing the old sample
    // count.
    audioAnchored_ = false;
    reverseAtStart_ = false;
    idle_ = false;
    std::scoped_lock lock(core_.mutex_);
    core_.reverseExhausted_ = false;
}

void PlayerDecoder::noteReverseExhausted()
{
    std::scoped_lock lock(core_.mutex_);
    if (core_.reverseExhausted_) return;
    // The clock stood at the earliest picture; it runs on from there to the start.
    core_.reclockLocked(MediaPlayer::hostTimeNow());
    // Set only after the reclock: with the floor already lifted, the clock would be anchored where
    // it would have run to, and jump.
    core_.reverseExhausted_ = true;
}

void PlayerDecoder::doSeek(const SeekRequest& request, const Snapshot& s)
{
    double target = 0;
    double before = request.before;
    double after = request.after;
    {
        std::scoped_lock lock(core_.mutex_);
        // An internal request uses the clock's present time, as play may have moved on since it
        // was made. A caller's time is limited to 0 up to the end.
        target = request.internal ? core_.timeLocked(MediaPlayer::hostTimeNow())
                                  : std::clamp(request.time, 0.0, core_.endTimeLocked());
        // The bump and the emptying of both queues share one lock, so nobody sees old pictures
        // under the new generation.
        positionGeneration_ = ++core_.positionGeneration_;
        core_.frames_.clear();
        core_.framesDirection_ = s.direction;
        core_.ringCount_ = 0;
    }
    if (request.internal) before = after = 0;
    resetStreams();
    double landing = target;
    if (s.direction > 0) {
        if (s.videoWanted) {
            // An aborted seek returns without landing; the loop then picks up the newer request or
            // quits.
            if (!seekVideoForward(target, before, after, s.audioWanted && audioOutput_, &landing)) return;
        } else {
            // With no picture to land on, moving the demuxer is enough. The sound stream leads if
            // it is wanted, otherwise whichever stream exists.
            const int stream = s.audioWanted ? audioStream_ : (videoStream_ >= 0 ? videoStream_ : audioStream_);
            seekBackward(input_.get(), stream, target, startTime_);
        }
        // The demuxer usually stops before the target; takeAudio cuts sound earlier than this, so
        // sound and picture start together.
        audioTrimBefore_ = landing;
        backward_.reset(); // its memory goes back
    } else {
        reverseNext_ = target;
        // The landing picture first, unless another seek or quitting comes; past the bound the seek lands
        // without it and the picture follows when it is decoded.
        const double until = MediaPlayer::hostTimeNow() + kReverseLandingWait;
        // Waits in slices of kClockWake, so aborted() is consulted between them.
        while (s.videoWanted && !reverseAtStart_ && !reverseStep(kClockWake) && MediaPlayer::hostTimeNow() < until)
            if (aborted()) return;
    }
    core_.landSeek(request, landing);
}

// Decodes from a key frame up to the picture to show, and returns false only when aborted. With
// 0.04 s pictures at 0.96, 1.00 and 1.04 and target 1.01, the one at 1.00 covers it and the clock
// lands on 1.01; with `before` at 0.02 the same picture is within the tolerance and the clock
// lands on 1.00.
bool PlayerDecoder::seekVideoForward(double target, double before, double after, bool audioWanted, double* landing)
{
    const AVStream* stream = input_->streams[videoStream_];
    const int64_t ts = videoTicks_.tickAt(std::max(0.0, target));
    ff::KeyFrameSeekResult key = ff::seekToKeyFrame(input_.get(), videoStream_, ts, [this] { return aborted(); });
    if (key.status == ff::KeyFrameSeekResult::Status::Aborted) return false;
    // Must precede the loop below, because it empties audioPackets_.
    resetStreams();
    if (audioWanted) {
        // The key frame search has already read these sound packets; losing them would leave a gap
        // after landing.
        for (ff::PacketPtr& p : key.others)
            if (p->stream_index == audioStream_) audioPackets_.push_back(std::move(p));
    }
    // A tolerance lets the seek land on any good picture near the target; damaged ones are passed over.
    const bool tolerant = before > 0 || after > 0;
    ff::LeadingPictures leading(key);
    ff::FramePtr previous = ff::makeFrame();
    double previousTime = 0, previousDuration = 0;
    bool havePrevious = false, landed = false;
    bool allTimed = true; // every picture decoded here carried its own time
    auto onFrame = [&](AVFrame* f) {
        // Leading pictures of an open group lack their references: never shown after a seek.
        if (!landed && leading.drop(f, tolerant)) return;
        double t = frameTime(f, stream, startTime_);
        const double d = frameDuration(f, stream);
        if (!std::isfinite(t)) allTimed = false;
        // A picture without a time is placed right after the one before it, or at 0 if it is the
        // first.
        if (!std::isfinite(t)) t = havePrevious ? previousTime + previousDuration : 0;
        lastVideoTime_ = t;
        if (landed) { // later frames of the same packet
            pushVideoFrame(f, t, d, 1, false);
            return;
        }
        if (t + kEpsilon >= target - before && t <= target + after + kEpsilon) {
            *landing = t; // a frame within the tolerance: land on it
            pushVideoFrame(f, t, d, 1, true);
            landed = true;
        } else if (videoTicks_.startsBy(t, target) && !videoTicks_.startsBy(t + d, target)) {
            *landing = target; // the frame that covers the target
            pushVideoFrame(f, t, d, 1, true);
            landed = true;
        } else if (!videoTicks_.startsBy(t, target)) {
            *landing = target;
            // This picture starts after the target and none before it reached that far, for
            // instance across a gap. The previous one is what stands at the target, so it is
            // shown, and this one follows as an ordinary picture.
            if (havePrevious) pushVideoFrame(previous.get(), previousTime, previousDuration, 1, true);
            pushVideoFrame(f, t, d, 1, !havePrevious);
            landed = true;
        } else {
            // The old picture is released first, since av_frame_move_ref expects an empty
            // destination. Moving keeps the picture alive while the decoder refills its frame.
            av_frame_unref(previous.get());
            av_frame_move_ref(previous.get(), f);
            previousTime = t;
            previousDuration = d;
            havePrevious = true;
        }
    };
    // The search has already consumed the key frame's packet, so it is decoded before reading on;
    // the pictures after it depend on it.
    ff::PacketPtr first = std::move(key.keyPacket);
    while (!landed) {
        if (aborted()) return false;
        if (first) {
            av_packet_move_ref(packet_.get(), first.get());
            first.reset();
        } else {
            const int rc = av_read_frame(input_.get(), packet_.get());
            if (rc == AVERROR(EAGAIN)) continue;
            if (rc < 0) {
                // The null packet drains the decoder, and one of the pictures it held back may
                // still be the landing one.
                decodePacket(videoCodec_.get(), nullptr, frame_.get(), onFrame);
                // If the last picture starts at 9.96 and lasts 0.04 s, a target of 12 lands at
                // 10.0.
                if (!landed) {
                    // Past the last picture: the last one is shown.
                    *landing = havePrevious ? std::min(target, previousTime + previousDuration) : target;
                    if (havePrevious) pushVideoFrame(previous.get(), previousTime, previousDuration, 1, true);
                    landed = true;
                }
                demuxEnded_ = true;
                videoEnded_ = true;
                core_.noteContentEnd(lastVideoTime_ + previousDuration);
                // Every picture from the key frame on was decoded, each with its time: without sound the file's
                // end is known, and play, which has nothing left to read, would never learn it.
                if (!audioCodec_ && havePrevious && allTimed) core_.noteContentComplete();
                break;
            }
        }
        if (packet_->stream_index == videoStream_) {
            decodePacket(videoCodec_.get(), packet_.get(), frame_.get(), onFrame);
            av_packet_unref(packet_.get());
        } else if (packet_->stream_index == audioStream_ && audioWanted) {
            queueAudioPacket();
        } else {
            av_packet_unref(packet_.get());
        }
    }
    return true;
}

// --- forwards

bool PlayerDecoder::forwardStep(const Snapshot& s)
{
    // Does one piece of work per call, so the loop can notice seeks in between. Waiting sound goes
    // first, then queued packets, then a read, and draining comes last.
    bool needVideo = false, needAudio = false;
    {
        std::scoped_lock lock(core_.mutex_);
        needVideo = s.videoWanted && !videoEnded_ && core_.frames_.size() < PlayerCore::kVideoQueueFrames;
        needAudio = audioNeededLocked(s.audioWanted);
    }
    if (needAudio && hasLeftoverAudio()) return pushLeftoverAudio();
    if (needVideo && !videoPackets_.empty()) {
        ff::PacketPtr p = std::move(videoPackets_.front());
        videoPackets_.pop_front();
        decodeVideo(p.get());
        return true;
    }
    if (needAudio && !audioPackets_.empty()) {
        ff::PacketPtr p = std::move(audioPackets_.front());
        audioPackets_.pop_front();
        decodeAudio(p.get());
        return true;
    }
    if (!needVideo && !needAudio) return false;
    if (!demuxEnded_) {
        // The picture queue and its packets are both full, so reading on in search of sound would
        // only pile up more; the clock has to make room first.
        if (!needVideo && videoPackets_.size() >= kMaxQueuedPackets) return false;
        readPacket(s.videoWanted, s.audioWanted && audioOutput_);
        return true;
    }
    if (needVideo) { // the demuxer is done: drain what the decoder holds back
        decodeVideo(nullptr);
        videoEnded_ = true;
        // Complete once every stream of the file was read to its end (a muted sound stream never is).
        if (!audioCodec_ || audioEnded_) core_.noteContentComplete();
        return true;
    }
    // Only sound is still needed here and its packets are used up, so the null packet brings out
    // what decoder and resampler hold back.
    decodeAudio(nullptr);
    audioEnded_ = true;
    core_.noteContentEnd(audioNextTime_);
    if (!videoCodec_ || videoEnded_) core_.noteContentComplete();
    return true;
}

void PlayerDecoder::readPacket(bool videoWanted, bool audioWanted)
{
    const int rc = av_read_frame(input_.get(), packet_.get());
    if (rc == AVERROR(EAGAIN)) return;
    if (rc < 0) {
        // A read error ends the stream just like a regular end, so what was read before still
        // plays out.
        if (rc != AVERROR_EOF) qCInfo(lcPlayer) << "read ended in" << core_.path_ << ff::errorText(rc);
        demuxEnded_ = true;
        return;
    }
    if (packet_->stream_index == videoStream_ && videoWanted) {
        videoPackets_.push_back(takePacket(packet_.get()));
    } else if (packet_->stream_index == audioStream_ && audioWanted) {
        queueAudioPacket();
    } else {
        av_packet_unref(packet_.get());
    }
}

void PlayerDecoder::queueAudioPacket()
{
    audioPackets_.push_back(takePacket(packet_.get()));
    if (audioPackets_.size() > kMaxQueuedPackets) audioPackets_.pop_front(); // a gap rather than a stall
}

void PlayerDecoder::decodeVideo(const AVPacket* packet)
{
    const AVStream* stream = input_->streams[videoStream_];
    decodePacket(videoCodec_.get(), packet, frame_.get(), [&](AVFrame* f) {
        double t = frameTime(f, stream, startTime_);
        const double d = frameDuration(f, stream);
        if (!std::isfinite(t)) t = lastVideoTime_ + d;
        lastVideoTime_ = t;
        // Noted before the push, which may drop the picture, so the content end is learned either
        // way.
        core_.noteContentEnd(t + d);
        pushVideoFrame(f, t, d, 1, false);
    });
}

// Conversion runs unlocked between two checks: whether the picture is worth converting, and
// whether it still belongs to the current position and output. `force` skips the first, so a
// landing picture is shown even if the clock has passed it.
void PlayerDecoder::pushVideoFrame(const AVFrame* frame, double time, double duration, int direction, bool force)
{
    if (!converter_) return;
    if (!force) {
        std::scoped_lock lock(core_.mutex_);
        // With the clock at 5.00 going forwards, a picture at 4.90 lasting 0.04 s ended at 4.94
        // and is skipped. If the queue is empty it is kept, so a slow decoder still shows
        // something.
        const double now = core_.timeLocked(MediaPlayer::hostTimeNow());
        // A picture the clock has already passed is not worth converting while another one is queued.
        const bool passed = direction > 0 ? core_.clockRate_ > 0 && time + duration < now - kEpsilon
                                          : core_.clockRate_ < 0 && now < time - kEpsilon;
        if (passed && !core_.frames_.empty()) return;
    }
    std::shared_ptr<PixelBuffer> buffer = converter_->convert(frame);
    if (!buffer) return;
    std::scoped_lock lock(core_.mutex_);
    if (positionGeneration_ != core_.positionGeneration_ || converterGeneration_ != core_.outputGeneration_) return;
    // Backwards the clock may stand at the earliest picture so far: it runs on from there, not from where it
    // would have been.
    if (direction < 0 && core_.clockRate_ < 0) core_.reclockLocked(MediaPlayer::hostTimeNow());
    core_.framesDirection_ = direction;
    core_.frames_.push_back(QueuedFrame{time, duration, std::move(buffer)});
}

void PlayerDecoder::decodeAudio(const AVPacket* packet)
{
    if (!audioConverter_) return;
    decodePacket(audioCodec_.get(), packet, frame_.get(), [&](AVFrame* f) { takeAudio(f); });
    if (!packet) takeAudio(nullptr); // what the resampler holds back
}

// Converts, dates and trims one piece of sound, then adds it to the waiting samples. A null frame
// fetches the resampler's tail, which continues the running count.
void PlayerDecoder::takeAudio(const AVFrame* frame)
{
    const int n = audioConverter_->convert(frame);
    if (n <= 0) return;
    if (frame) {
        const double t = av_detail::frameTime(frame, input_->streams[audioStream_], startTime_);
        // Time is counted in samples, 1024 frames at 48000 Hz being 0.0213 s, and a timestamp is
        // believed only when it differs by more than kAudioGapSeconds. This keeps rounded
        // timestamps from shifting the sound.
        if (!audioAnchored_ || (std::isfinite(t) && std::fabs(t - audioNextTime_) > kAudioGapSeconds)) {
            audioNextTime_ = std::isfinite(t) ? t : audioTrimBefore_;
            audioAnchored_ = true;
        }
    }
    if (!audioAnchored_) return;
    const double begin = audioNextTime_;
    audioNextTime_ += static_cast<double>(n) / audioRate_;
    long skip = 0;
    // If the seek landed at 2.0 and this piece begins at 1.99, 480 frames are skipped at 48000 Hz.
    // A piece wholly before the landing is dropped below, but audioNextTime_ has already moved
    // past it.
    if (begin < audioTrimBefore_) skip = std::llround((audioTrimBefore_ - begin) * audioRate_);
    if (skip >= n) return;
    // Append to what is still waiting; compact first once the consumed part dominates.
    if (leftoverOffset_ > 0 && leftoverOffset_ * audioChannels_ >= leftover_.size() / 2) {
        leftover_.erase(leftover_.begin(), leftover_.begin() + static_cast<long>(leftoverOffset_ * audioChannels_));
        leftoverOffset_ = 0;
    }
    // leftoverTime_ belongs to the first waiting frame, so it is set only when nothing waits;
    // otherwise the new samples simply follow on.
    if (!hasLeftoverAudio()) {
        leftover_.clear();
        leftoverOffset_ = 0;
        leftoverTime_ = begin + static_cast<double>(skip) / audioRate_;
    }
    const float* src = reinterpret_cast<const float*>(audioConverter_->data()) + skip * audioChannels_;
    leftover_.insert(leftover_.end(), src, src + (n - skip) * audioChannels_);
    pushLeftoverAudio();
}

bool PlayerDecoder::pushLeftoverAudio()
{
    const size_t available = leftover_.size() / audioChannels_ - leftoverOffset_;
    if (available == 0) return false;
    std::scoped_lock lock(core_.mutex_);
    // These samples belong to an earlier position or do not fit the ring's layout, so they are
    // discarded.
    if (positionGeneration_ != core_.positionGeneration_ || core_.ringChannels_ != audioChannels_) {
        leftover_.clear();
        leftoverOffset_ = 0;
        return false;
    }
    const size_t capacity = core_.ring_.size() / audioChannels_;
    const size_t room = capacity - static_cast<size_t>(core_.ringCount_);
    const size_t k = std::min(room, available);
    if (k == 0) return false;
    // An empty ring has no position of its own and takes that of the first frame put in.
    if (core_.ringCount_ == 0) core_.ringTime_ = leftoverTime_;
    size_t done = 0;
    while (done < k) {
        // With capacity 36000, head 30000 and 5000 frames held, writing starts at 35000, copies at
        // most 1000 frames to the end and continues at 0.
        const size_t at = (core_.ringHead_ + static_cast<size_t>(core_.ringCount_) + done) % capacity;
        const size_t run = std::min(k - done, capacity - at);
        std::memcpy(core_.ring_.data() + at * audioChannels_,
                    leftover_.data() + (leftoverOffset_ + done) * audioChannels_, run * audioChannels_ * sizeof(float));
        done += run;
    }
    core_.ringCount_ += static_cast<long>(k);
    leftoverOffset_ += k;
    leftoverTime_ += static_cast<double>(k) / audioRate_;
    return true;
}

// --- backwards

bool PlayerDecoder::reverseWork()
{
    {
        std::scoped_lock lock(core_.mutex_);
        if (core_.frames_.size() >= PlayerCore::kVideoQueueFrames) return false;
    }
    // Not ready yet: the thread comes back after the wait, and looks at the clock and at seeks meanwhile.
    reverseStep(kClockWake);
    // True even if no picture came, since reverseStep has already waited and a further sleep would
    // only add delay.
    return true;
}

// Fetches the picture covering reverseNext_, waiting up to `wait` seconds, and returns true only
// if one came. Stepping by ticks suits uneven durations: after a picture at tick 100 it asks for
// tick 99, which finds the one before it even if that began at tick 60.
bool PlayerDecoder::reverseStep(double wait)
{
    if (reverseAtStart_) return false;
    if (!backward_) {
        auto opened = BackwardPictureCache::open(core_.path_);
        if (!opened) {
            qCWarning(lcPlayer) << "no backward play of" << core_.path_ << opened.error().localizedDescription();
            reverseAtStart_ = true;
            // Reported as if the start had been reached; otherwise the clock would stay held at
            // the earliest picture, waiting for ones that cannot come.
            noteReverseExhausted();
            return false;
        }
        backward_ = std::move(opened).value();
    }
    const auto picture = backward_->pictureAt(reverseNext_, wait);
    if (!picture) return false;
    pushVideoFrame(picture->frame, picture->time, picture->duration, -1, false);
    // The next one is the picture that covers the tick before this one's.
    reverseNext_ = backward_->ticks().timeOfTick(picture->tick - 1);
    if (picture->first) {
        // Nothing lies before the first picture; the flag stops hasWorkLocked from asking until a
        // seek clears it.
        reverseAtStart_ = true;
        noteReverseExhausted();
    }
    return true;
}

} // namespace av_detail
