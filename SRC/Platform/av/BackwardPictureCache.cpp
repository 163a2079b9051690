#include "av/BackwardPictureCache.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <vector>

#include <QLoggingCategory>
#include <QScopeGuard>

#include "av/FFmpegSupport.h"
#include "av/KeyFrameSeek.h"
#include "av/detail/StreamDecoding.h"
#include "foundation/CpuBudget.h"
#include "foundation/Dispatch.h"

Q_LOGGING_CATEGORY(lcBackward, "quellix.av.backward")

namespace {

constexpr int64_t kUnknownTick = std::numeric_limits<int64_t>::min();
// Decoder threads of the worker: as many as the process may use, within what frame threading gains from.
constexpr int kMaxDecodeThreads = 16;
// Pictures scaled at once, each by a job of its own on the global queue.
constexpr int kMaxScaleJobs = 8;

size_t pictureBytes(int width, int height)
{
    return size_t(width) * height + 2 * size_t((width + 1) / 2) * ((height + 1) / 2);
}

// One swscale context, remade when the sizes or the format change. One job at a time.
struct Scaler {
    ff::SwsPtr sws;
    int from[3] = {0, 0, -1}; // width, height, format it was made for
    int to[2] = {0, 0};

    // Scales `src` into a new 4:2:0 frame `dst` of width x height, keeping the samples' matrix and range.
    bool scale(const AVFrame* src, int width, int height, AVFrame* dst)
    {
        bool full = src->color_range == AVCOL_RANGE_JPEG;
        AVPixelFormat format = static_cast<AVPixelFormat>(src->format);
        if (format == AV_PIX_FMT_YUVJ420P) {
            format = AV_PIX_FMT_YUV420P;
            full = true;
        }
        if (!sws || from[0] != src->width || from[1] != src->height || from[2] != format || to[0] != width
            || to[1] != height) {
            sws.reset(sws_getContext(src->width, src->height, format, width, height, AV_PIX_FMT_YUV420P,
                                     SWS_FAST_BILINEAR, nullptr, nullptr, nullptr));
            if (!sws) {
                qCWarning(lcBackward) << "no scaling from" << av_get_pix_fmt_name(format);
                return false;
            }
            from[0] = src->width;
            from[1] = src->height;
            from[2] = format;
            to[0] = width;
            to[1] = height;
        }
        const int* coefficients = sws_getCoefficients(swsColorspaceOf(colorMatrixOfFrame(src)));
        sws_setColorspaceDetails(sws.get(), coefficients, full ? 1 : 0, coefficients, full ? 1 : 0, 0, 1 << 16,
                                 1 << 16);
        dst->format = AV_PIX_FMT_YUV420P;
        dst->width = width;
        dst->height = height;
        if (av_frame_get_buffer(dst, 0) < 0) return false;
        av_frame_copy_props(dst, src);
        dst->color_range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
        sws_scale(sws.get(), src->data, src->linesize, 0, src->height, dst->data, dst->linesize);
        return true;
    }
};

// Scalers for pictures scaled side by side on the global queue while the decoder goes on: at most as many
// jobs at once as there are scalers.
struct ScalerPool {
    explicit ScalerPool(int count) : room(count)
    {
        for (int i = 0; i < count; ++i) idle.push_back(std::make_unique<Scaler>());
    }
    DispatchSemaphore room;
    std::mutex mutex; // guards idle
    std::vector<std::unique_ptr<Scaler>> idle;

    std::unique_ptr<Scaler> take()
    {
        std::scoped_lock lock(mutex);
        auto s = std::move(idle.back());
        idle.pop_back();
        return s;
    }
    void give(std::unique_ptr<Scaler> s)
    {
        {
            std::scoped_lock lock(mutex);
            idle.push_back(std::move(s));
        }
        room.signal();
    }
};

void freeFrame(AVFrame* f)
{
    av_frame_free(&f);
}

// Makes `frame` the picture's (its planes and range); the picture owns it from then on.
void setFrame(BackwardPictureCache::Picture& pic, std::shared_ptr<AVFrame> frame)
{
    for (int i = 0; i < 3; ++i) {
        pic.planes[i] = frame->data[i];
        pic.strides[i] = frame->linesize[i];
    }
    pic.fullRange = frame->color_range == AVCOL_RANGE_JPEG;
    pic.frame = frame.get();
    pic.owner = std::move(frame);
}

double secondsUntil(std::chrono::steady_clock::time_point deadline)
{
    return std::max(0.0, std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count());
}

int64_t tickOf(const AVFrame* f)
{
    return f->best_effort_timestamp != AV_NOPTS_VALUE ? f->best_effort_timestamp : f->pts;
}

} // namespace

struct BackwardPictureCache::State {
    // Pictures of [low, high) in stream ticks, in increasing time; low is the first picture's tick.
    struct PictureGroup {
        int64_t low = 0;
        int64_t high = 0;
        std::deque<std::shared_ptr<Picture>> pictures;
        size_t bytes = 0;
        bool reachesStart = false; // decoded from the file's first key frame: no picture before it
    };

    // Set once by open(); the worker alone touches the demuxer, the decoder and the scaler afterwards.
    ff::InputContextPtr input;
    ff::CodecContextPtr codec;
    std::shared_ptr<ScalerPool> scalers;
    int stream = -1;
    double startTime = 0;
    double frameRate = 0;
    int maxWidth = kMaxWidth, maxHeight = kMaxHeight; // the largest picture kept
    // The stream's first packet: a group decoded from it has no picture before.
    int64_t firstDts = AV_NOPTS_VALUE;
    int64_t firstPos = -1;
    StreamTicks ticks;
    std::shared_ptr<DispatchQueue> queue;
    std::atomic<bool> stop{false};
    std::atomic<uint64_t> generation{0}; // a new one drops the group being decoded
    std::atomic<uint64_t> groupDecodes{0};

    // mutex guards the fields below.
    mutable std::mutex mutex;
    // Signalled whenever groups, atStart or working change; pictureAt waits on it without the lock.
    DispatchSemaphore changed{0};
    std::deque<PictureGroup> groups; // latest first: groups.front() holds the needle
    size_t bytes = 0;
    int64_t restartUpper = 0;          // with no group held, the worker decodes the pictures before this tick
    int64_t decodingKey = kUnknownTick; // key tick of the group the worker decodes, once its seek found it
    bool atStart = false;               // no picture before the earliest one held
    bool working = false;

    int64_t pendingUpperLocked() const { return groups.empty() ? restartUpper : groups.back().low; }
    void kickLocked(const std::shared_ptr<State>& self);
    void restartLocked(int64_t tick, const std::shared_ptr<State>& self);

    static void work(const std::shared_ptr<State>& self);
    // Decodes the pictures before `upper` from the key frame at or before it; false when dropped or stopped.
    // A target before the file's first key frame raises `upper` to take that key picture in.
    bool decodeGroup(int64_t& upper, uint64_t gen, PictureGroup& into);
};

void BackwardPictureCache::State::kickLocked(const std::shared_ptr<State>& self)
{
    if (working || stop || atStart || bytes > kMaxBytes / 2) return;
    working = true;
    queue->async([self] { work(self); });
}

void BackwardPictureCache::State::restartLocked(int64_t tick, const std::shared_ptr<State>& self)
{
    ++generation;
    groups.clear();
    bytes = 0;
    restartUpper = tick + 1; // the picture that covers the tick comes first
    decodingKey = kUnknownTick;
    atStart = false;
    kickLocked(self);
}

void BackwardPictureCache::State::work(const std::shared_ptr<State>& self)
{
    State& s = *self;
    std::unique_lock lock(s.mutex);
    for (;;) {
        if (s.stop || s.atStart || s.bytes > kMaxBytes / 2) {
            s.working = false;
            s.changed.signal();
            return;
        }
        int64_t upper = s.pendingUpperLocked();
        const uint64_t gen = s.generation;
        s.decodingKey = kUnknownTick;
        lock.unlock();
        PictureGroup group;
        const bool done = s.decodeGroup(upper, gen, group);
        lock.lock();
        s.decodingKey = kUnknownTick;
        if (!done || gen != s.generation) continue;
        if (group.pictures.empty()) {
            s.atStart = true;
        } else {
            group.high = upper;
            if (group.reachesStart) s.atStart = true;
            s.bytes += group.bytes;
            s.groups.push_back(std::move(group));
        }
        s.changed.signal();
    }
}

bool BackwardPictureCache::State::decodeGroup(int64_t& upper, uint64_t gen, PictureGroup& into)
{
    const auto dropped = [&] { return stop.load() || generation.load() != gen; };
    const AVStream* st = input->streams[stream];
    ff::KeyFrameSeekResult key = ff::seekToKeyFrame(input.get(), stream, upper - 1, dropped);
    if (key.status == ff::KeyFrameSeekResult::Status::Aborted) return false;
    avcodec_flush_buffers(codec.get());
    if (!key.found()) return true;
    const AVPacket* keyPacket = key.keyPacket.get();
    if (key.afterTarget || (keyPacket && firstDts != AV_NOPTS_VALUE && keyPacket->dts == firstDts)
        || (keyPacket && firstDts == AV_NOPTS_VALUE && firstPos >= 0 && keyPacket->pos == firstPos)) {
        into.reachesStart = true;
        if (key.afterTarget && key.keyTimestamp != AV_NOPTS_VALUE) upper = std::max(upper, key.keyTimestamp + 1);
    }
    // The pictures' size: the source fitted into the largest size, made smaller when the group would not fit
    // half of the bound at that size.
    const int srcW = std::max(2, codec->width), srcH = std::max(2, codec->height);
    double scale = std::min({1.0, double(maxWidth) / srcW, double(maxHeight) / srcH});
    const double tb = av_q2d(st->time_base);
    if (key.keyTimestamp != AV_NOPTS_VALUE && !key.keyTimestampEstimated && frameRate > 0 && tb > 0) {
        const double frames = std::ceil(double(upper - key.keyTimestamp) * tb * frameRate);
        if (frames >= 1) {
            const double fitPixels = double(kMaxBytes / 2) / frames / 1.5;
            const double pixels = std::max(double(kMinPixels), fitPixels);
            if (scale * scale * srcW * srcH > pixels) scale = std::sqrt(pixels / (double(srcW) * srcH));
        }
    }
    const int w = std::max(2, int(srcW * std::min(1.0, scale)) & ~1);
    const int h = std::max(2, int(srcH * std::min(1.0, scale)) & ~1);
    const size_t each = pictureBytes(w, h);
    const size_t limit = std::max<size_t>(1, kMaxBytes / 2 / each);
    {
        std::scoped_lock lock(mutex);
        if (generation.load() == gen) decodingKey = key.keyTimestamp != AV_NOPTS_VALUE ? key.keyTimestamp : upper - 1;
    }
    bool reached = false;
    // Every scaling job of this group has ended before it returns (the jobs hold the pictures they fill).
    const auto scaling = DispatchGroup::create();
    const auto waitForScaling = qScopeGuard([&] { scaling->wait(); });
    ff::LeadingPictures leading(key);
    ff::PacketPtr packet = ff::makePacket();
    ff::FramePtr scratch = ff::makeFrame();
    auto onFrame = [&](AVFrame* f) {
        if (reached) return;
        // Leading pictures of the key frame belong to the group before, which decodes them whole.
        if (leading.drop(f, false)) return;
        const int64_t tick = tickOf(f);
        if (tick == AV_NOPTS_VALUE) return;
        if (tick >= upper) {
            reached = true;
            return;
        }
        auto pic = std::make_shared<Picture>();
        pic->tick = tick;
        pic->time = av_detail::frameTime(f, st, startTime);
        pic->duration = av_detail::frameDuration(f, st);
        pic->width = w;
        pic->height = h;
        pic->matrix = colorMatrixOfFrame(f);
        std::shared_ptr<AVFrame> ref(av_frame_clone(f), freeFrame); // a reference, not a copy
        if (!ref) return;
        const AVPixelFormat format = static_cast<AVPixelFormat>(f->format);
        if ((format == AV_PIX_FMT_YUV420P || format == AV_PIX_FMT_YUVJ420P) && f->width == w && f->height == h) {
            // Already of its size: the decoded frame itself is kept.
            ref->format = AV_PIX_FMT_YUV420P;
            if (format == AV_PIX_FMT_YUVJ420P) ref->color_range = AVCOL_RANGE_JPEG;
            setFrame(*pic, std::move(ref));
        } else {
            scalers->room.wait();
            scaling->async(DispatchQueue::global(), [pool = scalers, pic, ref, w, h] {
                std::unique_ptr<Scaler> scaler = pool->take();
                std::shared_ptr<AVFrame> out(av_frame_alloc(), freeFrame);
                if (out && scaler->scale(ref.get(), w, h, out.get())) setFrame(*pic, std::move(out));
                pool->give(std::move(scaler));
            });
        }
        into.pictures.push_back(std::move(pic));
        into.bytes += each;
        if (into.pictures.size() > limit) { // the earliest ones wait for a group of their own
            into.pictures.pop_front();
            into.bytes -= each;
            into.reachesStart = false;
        }
    };
    ff::PacketPtr first = std::move(key.keyPacket);
    while (!reached) {
        if (dropped()) return false;
        if (first) {
            av_packet_move_ref(packet.get(), first.get());
            first.reset();
        } else {
            const int rc = av_read_frame(input.get(), packet.get());
            if (rc == AVERROR(EAGAIN)) continue;
            if (rc < 0) {
                av_detail::decodePacket(codec.get(), nullptr, scratch.get(), onFrame);
                break;
            }
        }
        if (packet->stream_index == stream) av_detail::decodePacket(codec.get(), packet.get(), scratch.get(), onFrame);
        av_packet_unref(packet.get());
    }
    scaling->wait();
    if (dropped()) return false;
    // A picture that could not be scaled is left out.
    for (auto it = into.pictures.begin(); it != into.pictures.end();) {
        if ((*it)->frame) {
            ++it;
        } else {
            it = into.pictures.erase(it);
            into.bytes -= each;
        }
    }
    if (!into.pictures.empty()) {
        into.low = into.pictures.front()->tick;
        ++groupDecodes;
    }
    return true;
}

QVResult<std::unique_ptr<BackwardPictureCache>> BackwardPictureCache::open(const QString& path, TimeOrigin origin,
                                                                           QSize maxSize)
{
    auto state = std::make_shared<State>();
    auto opened = av_detail::openInput(path, &state->stop);
    if (!opened) return opened.error();
    state->input = std::move(opened).value();
    state->stream = av_detail::firstStreamIndex(state->input.get(), MediaType::Video);
    if (state->stream < 0)
        return QVError::make(QStringLiteral("BackwardPictureCache"), 1, QStringLiteral("no video stream"));
    const AVStream* st = state->input->streams[state->stream];
    auto dec = av_detail::openDecoder(st, kMaxDecodeThreads);
    if (!dec) return dec.error();
    state->codec = std::move(dec).value();
    for (unsigned i = 0; i < state->input->nb_streams; ++i)
        if (int(i) != state->stream) state->input->streams[i]->discard = AVDISCARD_ALL;
    state->startTime = av_detail::containerStartTime(state->input.get());
    if (origin == TimeOrigin::VideoStream && st->start_time != AV_NOPTS_VALUE)
        state->startTime = ff::toSeconds(st->start_time, st->time_base);
    state->ticks = av_detail::videoTicksOf(st, state->startTime);
    const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
    state->frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
    {
        ff::PacketPtr packet = ff::makePacket();
        while (av_read_frame(state->input.get(), packet.get()) >= 0) {
            const bool video = packet->stream_index == state->stream;
            if (video) {
                state->firstDts = packet->dts;
                state->firstPos = packet->pos;
            }
            av_packet_unref(packet.get());
            if (video) break;
        }
    }
    state->maxWidth = std::clamp(maxSize.width(), 2, kMaxWidth);
    state->maxHeight = std::clamp(maxSize.height(), 2, kMaxHeight);
    state->scalers = std::make_shared<ScalerPool>(std::clamp(CpuBudget::usableCpuCount(), 1, kMaxScaleJobs));
    state->queue = DispatchQueue::createSerial(QStringLiteral("backwardPictures"));
    return std::unique_ptr<BackwardPictureCache>(new BackwardPictureCache(std::move(state)));
}

BackwardPictureCache::BackwardPictureCache(std::shared_ptr<State> state) : state_(std::move(state)) {}

BackwardPictureCache::~BackwardPictureCache()
{
    // The worker holds the state until its step ends; the demuxer's reads give up at once.
    state_->stop = true;
    state_->changed.signal();
}

const StreamTicks& BackwardPictureCache::ticks() const
{
    return state_->ticks;
}

std::shared_ptr<const BackwardPictureCache::Picture> BackwardPictureCache::pictureAt(double t, double wait)
{
    State& s = *state_;
    const int64_t wanted = s.ticks.tickAt(t);
    const auto deadline = std::chrono::steady_clock::now()
                          + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::max(0.0, wait)));
    std::unique_lock lock(s.mutex);
    bool restarted = false;
    const auto restart = [&] {
        if (restarted) return;
        s.restartLocked(wanted, state_);
        restarted = true;
    };
    for (;;) {
        if (s.stop) return nullptr;
        int64_t tick = wanted;
        // Before the file's first picture: that one.
        if (s.atStart && !s.groups.empty() && tick < s.groups.back().low) tick = s.groups.back().low;
        if (!s.groups.empty() && tick >= s.groups.front().high) restart(); // ahead of everything held
        size_t g = 0;
        while (g < s.groups.size() && tick < s.groups[g].low) ++g;
        if (g < s.groups.size() && tick < s.groups[g].high) {
            // The groups and pictures after it lie behind the needle.
            for (size_t k = 0; k < g; ++k) {
                s.bytes -= s.groups.front().bytes;
                s.groups.pop_front();
            }
            State::PictureGroup& group = s.groups.front();
            while (group.pictures.size() > 1 && group.pictures.back()->tick > tick) {
                const size_t each = pictureBytes(group.pictures.back()->width, group.pictures.back()->height);
                group.pictures.pop_back();
                group.bytes -= each;
                s.bytes -= each;
            }
            auto out = std::make_shared<Picture>(*group.pictures.back());
            out->first = s.atStart && s.groups.size() == 1 && group.pictures.size() == 1;
            s.kickLocked(state_);
            return out;
        }
        if (!s.groups.empty()) {
            // Everything held lies after the needle: the worker goes on before the earliest of it.
            s.restartUpper = s.groups.back().low;
            s.groups.clear();
            s.bytes = 0;
        }
        if (s.atStart && tick < s.restartUpper) { // no picture of the file starts by t
            lock.unlock();
            s.changed.wait(secondsUntil(deadline));
            return nullptr;
        }
        if (tick >= s.restartUpper) {
            restart();
        } else if (s.working && s.decodingKey != kUnknownTick && tick < s.decodingKey) {
            restart(); // the group being decoded starts after t: skipping to t decodes less
        }
        s.kickLocked(state_);
        lock.unlock();
        const bool woken = s.changed.wait(secondsUntil(deadline));
        lock.lock();
        if (!woken) {
            size_t k = 0;
            while (k < s.groups.size() && tick < s.groups[k].low) ++k;
            if (k == s.groups.size() || tick >= s.groups[k].high) return nullptr;
        }
    }
}

uint64_t BackwardPictureCache::groupDecodes() const
{
    return state_->groupDecodes.load();
}

size_t BackwardPictureCache::heldBytes() const
{
    std::scoped_lock lock(state_->mutex);
    return state_->bytes;
}
