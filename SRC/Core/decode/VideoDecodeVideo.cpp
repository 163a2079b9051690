// The picture side of VideoDecode: decoding forward through held packets, seeking, and handing the current
// picture out as a DecodeFrame.

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "av/KeyFrameSeek.h"
#include "av/MediaInputGuard.h"
#include "av/PixelBuffer.h"
#include "decode/VideoDecode.h"
#include "decode/detail/DecodeLog.h"
#include "decode/detail/VideoDecodePrivate.h"
#include "foundation/CpuBudget.h"

namespace {

constexpr int kMaxSide = PixelBuffer::kMaxSide;
// Rows of pictures written by swscale start at this alignment: its vector stores run past the end of a row
// (and of the last row), so tightly packed rows would let one plane overwrite the next and the last row run
// past the allocation.
constexpr int kScaledRowAlign = 64;
// Bytes after the last row of pixels handed to swscale (it reads up to a vector past the end).
constexpr size_t kSourcePadding = 64;
// Conversions that bring chroma to 4:2:0 (from 4:4:4, 4:2:2 or RGB) filter it: the fast bilinear mode
// drops samples instead and aliases colour edges.
constexpr int kChromaScaleFlags = SWS_BILINEAR | SWS_ACCURATE_RND;
// Two frame times closer than this (seconds) are the same time: timestamps x time base carry rounding noise.
constexpr double kTimeTolerance = 1e-6;

AVPixelFormat limitedRangeTwin(AVPixelFormat f)
{
    switch (f) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: return f;
    }
}

bool isFullRangeFormat(AVPixelFormat f)
{
    return limitedRangeTwin(f) != f;
}

bool isHD(int w, int h)
{
    return w >= 1280 || h > 576;
}

// Output of RGB sources: the matrix their size implies, limited range.
void setRgbToYuvColour(SwsContext* s, ColorMatrix m)
{
    const int* table = sws_getCoefficients(swsColorspaceOf(m));
    sws_setColorspaceDetails(s, table, 1, table, 0, 0, 1 << 16, 1 << 16);
}

uint8_t* copyPlane(const uint8_t* src, size_t bytes)
{
    auto* dst = static_cast<uint8_t*>(av_malloc(bytes ? bytes : 1));
    if (dst && bytes) std::memcpy(dst, src, bytes);
    return dst;
}

// Scaler threads: one for each 1080p picture's worth of source pixels, up to the usable CPUs; a smaller
// picture converts faster on one thread than the hand-over to others costs.
int scalerThreadsFor(int width, int height)
{
    const int64_t perThread = int64_t(1920) * 1080;
    const auto wanted = int((int64_t(width) * height + perThread / 2) / perThread);
    return std::clamp(wanted, 1, CpuBudget::usableCpuCount());
}

// A scaler from `src` at w x h to planar 4:2:0 at outW x outH, its rows split into bands over its threads;
// null when the conversion is not possible.
ff::SwsPtr makeScaler(AVPixelFormat src, int w, int h, int outW, int outH)
{
    ff::SwsPtr sws(sws_alloc_context());
    if (!sws) return nullptr;
    SwsContext* c = sws.get();
    const bool set = av_opt_set_int(c, "srcw", w, 0) >= 0 && av_opt_set_int(c, "srch", h, 0) >= 0
                     && av_opt_set_pixel_fmt(c, "src_format", src, 0) >= 0 && av_opt_set_int(c, "dstw", outW, 0) >= 0
                     && av_opt_set_int(c, "dsth", outH, 0) >= 0
                     && av_opt_set_pixel_fmt(c, "dst_format", AV_PIX_FMT_YUV420P, 0) >= 0
                     && av_opt_set_int(c, "sws_flags", kChromaScaleFlags, 0) >= 0
                     && av_opt_set_int(c, "threads", scalerThreadsFor(w, h), 0) >= 0;
    if (!set || sws_init_context(c, nullptr, nullptr) < 0) return nullptr;
    return sws;
}

// A w x h planar 4:2:0 frame over a buffer of `pool` (rows kScaledRowAlign-aligned, with a tail for the
// scaler's stores past the last row); the pool is made, or remade for another size, first.
ff::FramePtr pooledPicture(std::unique_ptr<AVBufferPool, void (*)(AVBufferPool*)>& pool, size_t& poolBytes, int w, int h)
{
    const int size = av_image_get_buffer_size(AV_PIX_FMT_YUV420P, w, h, kScaledRowAlign);
    if (size <= 0) return nullptr;
    const size_t bytes = size_t(size) + kScaledRowAlign;
    if (!pool || poolBytes != bytes) {
        pool.reset(av_buffer_pool_init(bytes, nullptr));
        poolBytes = pool ? bytes : 0;
    }
    if (!pool) return nullptr;
    ff::FramePtr frame{av_frame_alloc()};
    if (!frame) return nullptr;
    frame->buf[0] = av_buffer_pool_get(pool.get());
    if (!frame->buf[0]
        || av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, AV_PIX_FMT_YUV420P, w, h, kScaledRowAlign)
               < 0)
        return nullptr;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = w;
    frame->height = h;
    return frame;
}

void setPlanes(DecodeFrame& r, uint8_t* const planes[3], const int lines[3])
{
    r.plane0 = planes[0];
    r.plane1 = planes[1];
    r.plane2 = planes[2];
    r.lineSize0 = lines[0];
    r.lineSize1 = lines[1];
    r.lineSize2 = lines[2];
}

// The frame's own duration, else one frame at the stream's rate (0.04 s without one).
double frameDurationOf(const AVFrame* f, double timeBase, double frameRate)
{
    if (f && f->pkt_duration > 0) return static_cast<double>(f->pkt_duration) * timeBase;
    return frameRate > 0 ? 1.0 / frameRate : 0.04;
}

} // namespace

double VideoDecode::pictureTime() const
{
    const AVFrame* f = d_->picture.get();
    if (!d_->hasPicture || f->best_effort_timestamp == AV_NOPTS_VALUE) return 0;
    return decode_detail::mediaTime(f->best_effort_timestamp, videoStartTime, videoTimeBase);
}

double VideoDecode::pictureDuration() const
{
    // A picture is shown until the next one starts; its packet duration only when that one is not known yet
    // (variable-rate files carry durations that do not match their timestamps).
    if (d_->hasPicture && d_->hasAhead) {
        const double next =
            decode_detail::mediaTime(d_->ahead->best_effort_timestamp, videoStartTime, videoTimeBase);
        const double d = next - pictureTime();
        if (d > kTimeTolerance) return d;
    }
    return frameDurationOf(d_->hasPicture ? d_->picture.get() : nullptr, videoTimeBase, frameRate);
}

int64_t VideoDecode::pictureTick() const
{
    const AVFrame* f = d_->picture.get();
    if (!d_->hasPicture || f->best_effort_timestamp == AV_NOPTS_VALUE) return 0;
    return f->best_effort_timestamp - videoStartTime;
}

int64_t VideoDecode::pictureEndTick() const
{
    const int64_t tick = pictureTick();
    if (d_->hasPicture && d_->hasAhead && d_->ahead->best_effort_timestamp - videoStartTime > tick)
        return d_->ahead->best_effort_timestamp - videoStartTime;
    return std::max(tick + 1, ticks_.tickAt(pictureTime() + pictureDuration()));
}

bool VideoDecode::pictureCovers(double m) const
{
    if (!d_->hasPicture) return false;
    const int64_t at = ticks_.tickAt(m);
    return pictureTick() <= at && at < pictureEndTick();
}

bool VideoDecode::frameAtTime(double t)
{
    currentFrameIndex = frameIndexForPlayTime(t);
    const double m = mediaTimeForPlayTime(t);
    if (pictureCovers(m)) return true;
    return decodeTo(m);
}

bool VideoDecode::nextFrame()
{
    currentFrameIndex += 1;
    const double m = mediaTimeForFrameIndex(currentFrameIndex);
    if (!d_->picture) return false;
    if (d_->hasPicture && ticks_.tickAt(m) < pictureEndTick()) return true;
    return decodeTo(m);
}

bool VideoDecode::decodeTo(double m)
{
    if (!d_->videoCodec) return false;
    videoBusy = true;
    const LoopResult r = decodeLoop(m, LoopOptions{});
    videoBusy = false;
    return r == LoopResult::Found;
}

bool VideoDecode::seek(double t, bool accurate)
{
    if (stopRequested) return false;
    return seekTo(accurate && !videoFailed, false, t);
}

bool VideoDecode::demuxerSeeks() const
{
    // The Flash demuxer has no seek of its own and its generic one lands on whatever it indexed so far.
    return !(d_->videoCodec && d_->videoCodec->codec_id == AV_CODEC_ID_FLV1
             && extension.compare(QLatin1String("swf"), Qt::CaseInsensitive) == 0);
}

bool VideoDecode::videoEnded() const
{
    // After a demuxer seek that brought no picture the current one is an earlier one, not the file's last.
    return d_->videoDrained && !d_->hasAhead && d_->hasPicture && !d_->sought;
}

bool VideoDecode::restartVideoInput()
{
    Private& d = *d_;
    MediaInputGuard::Options options;
    options.extra = {{QByteArrayLiteral("fflags"), QByteArrayLiteral("+genpts")}};
    auto opened = MediaInputGuard::open(d.videoPath, options);
    if (!opened) return false;
    ff::InputContextPtr input = std::move(opened).value();
    if (avformat_find_stream_info(input.get(), nullptr) < 0 || videoStreamIndex >= int(input->nb_streams))
        return false;
    if (d.audioFormat == d.videoFormat.get()) {
        d.audioFormat = input.get();
        if (d.audioCodec) avcodec_flush_buffers(d.audioCodec.get());
    }
    d.videoFormat = std::move(input);
    return true;
}

// Before a seek: no picture held, queued or decoded ahead, the decoder emptied.
void VideoDecode::Private::dropDecodedPictures()
{
    held.clear();
    toSend.clear();
    hasAhead = false;
    av_frame_unref(ahead.get());
    avcodec_flush_buffers(videoCodec.get());
    videoDrained = false;
    sought = true;
}

bool VideoDecode::seekDemuxer(double t, bool honourStop, const char* label)
{
    Private& d = *d_;
    if (!demuxerSeeks()) {
        // Forward, the pictures are decoded on to the time; backward, the file is read again from its start.
        if (d.hasPicture && !d.sought && ticks_.tickAt(std::max(0.0, t)) >= pictureTick()) return true;
        d.dropDecodedPictures();
        d.pendingKey.reset();
        d.leading = {};
        qCDebug(lcDecode) << label << "from the start";
        const bool restarted = restartVideoInput();
        d.awaitKey = !restarted;
        return restarted;
    }
    const double at = std::max(0.0, t);
    const int64_t ts = videoStartTime + ticks_.tickAt(at);
    d.dropDecodedPictures();
    d.awaitKey = false;
    auto stop = [this, honourStop] { return honourStop && stopRequested.load(); };
    ff::KeyFrameSeekResult r = ff::seekToKeyFrame(d.videoFormat.get(), videoStreamIndex, ts, stop);
    qCDebug(lcDecode) << label;
    demuxerSeeks_ += static_cast<uint64_t>(r.demuxerSeeks);
    d.pendingKey = std::move(r.keyPacket);
    d.leading = ff::LeadingPictures(r);
    // Without a key packet (interrupted, or none in the file) decoding starts again at the next one.
    if (!r.found()) d.awaitKey = true;
    return r.found();
}

bool VideoDecode::seekTo(bool accurate, bool ignoreStopRequest, double t)
{
    Private& d = *d_;
    // Without demuxer seeks a coarse seek would stop at the first picture decoded on the way.
    if (!demuxerSeeks()) accurate = true;
    if (!videoFailed && d.videoCodec) {
        if (!ignoreStopRequest && stopRequested) return false;
        // One owner drives the object from one queue, so no other decode loop can be running here.
        Q_ASSERT(!videoBusy);
        const double cur = d.hasPicture ? pictureTime() : 0;
        bool there = false;
        if (d.hasPicture)
            there = accurate ? pictureCovers(t) : std::fabs(cur - t) < 0.2;
        if (!there) {
            videoBusy = true;
            const bool before = d.hasPicture ? ticks_.tickAt(t) < pictureTick() : t < cur;
            if (!accurate || t - cur > 2.0 || before) {
                seekDemuxer(t, !ignoreStopRequest);
                if (!noAudio && d.audioCodec) avcodec_flush_buffers(d.audioCodec.get());
            }
            LoopOptions o;
            o.holdPackets = accurate;
            o.firstFrameEnds = !accurate;
            o.honourStop = !ignoreStopRequest;
            o.lastFrameAtEnd = true;
            const LoopResult r = decodeLoop(t, o);
            videoBusy = false;
            if (r == LoopResult::Stopped) return false;
        }
    }
    const bool haveAudio = d.audioFrame && d.audioCodec;
    if (haveAudio) resyncAudio(accurate, d.hasPicture ? pictureTime() : t);
    double cur = t;
    if (d.hasPicture) {
        cur = pictureTime();
    } else if (haveAudio) {
        const double a = currentAudioTime();
        if (std::isfinite(a)) cur = a;
    }
    currentFrameIndex = frameIndexForMediaTime(cur);
    return true;
}

bool VideoDecode::seekVideo(double t, bool accurate)
{
    Private& d = *d_;
    if (!d.videoCodec || videoFailed || stopRequested) return false;
    Q_ASSERT(!videoBusy);
    if (!demuxerSeeks()) accurate = true;
    if (!pictureCovers(t) || d.sought) {
        videoBusy = true;
        seekDemuxer(t, true, "decode seek:2");
        LoopOptions o;
        o.holdPackets = accurate;
        o.firstFrameEnds = !accurate;
        o.honourStop = true;
        o.lastFrameAtEnd = true;
        const LoopResult r = decodeLoop(t, o);
        videoBusy = false;
        if (r == LoopResult::Stopped) return false;
    }
    currentFrameIndex = frameIndexForMediaTime(t);
    return true;
}

bool VideoDecode::seekIsCheaper(double m) const
{
    const Private& d = *d_;
    if (!d.videoCodec || !d.hasPicture || d.sought || !demuxerSeeks()) return false;
    const double cur = pictureTime();
    if (ticks_.tickAt(m) < pictureEndTick()) return false;
    if (m - cur > kDecodeAheadLimit) return true;
    // The next key frame after the picture. Index entries carry decode times, which run ahead of the
    // pictures' by the stream's reordering: a target within a few frames after one is decoded on to.
    constexpr double kReorderFrames = 4;
    AVStream* st = d.videoFormat->streams[videoStreamIndex];
    const int64_t after = videoStartTime + pictureTick() + 1;
    const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(st, after, 0);
    if (!key || !(key->flags & AVINDEX_KEYFRAME)) return false;
    const double keyTime = decode_detail::mediaTime(key->timestamp, videoStartTime, videoTimeBase);
    const double frame = frameRate > 0 ? 1.0 / frameRate : 0.04;
    return keyTime > cur && m >= keyTime + kReorderFrames * frame;
}

VideoDecode::LoopResult VideoDecode::decodeLoop(double target, const LoopOptions& o)
{
    Private& d = *d_;
    AVCodecContext* ctx = d.videoCodec.get();
    AVFormatContext* fc = d.videoFormat.get();
    AVPacket* pkt = d.packet.get();
    AVFrame* scratch = d.scratch.get();

    // Held packets that turn out to be needed go to the decoder before anything read later.
    auto sendHeldLater = [&d] {
        while (!d.held.empty()) {
            d.toSend.push(d.held.front());
            d.held.pop();
        }
    };
    // Packet times in ticks from videoStartTime; AV_NOPTS_VALUE without one.
    auto decodeTick = [this](const AVPacket* p) {
        const int64_t ts = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        return ts == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : ts - videoStartTime;
    };
    auto presentationTick = [this, &decodeTick](const AVPacket* p) {
        return p->pts != AV_NOPTS_VALUE ? p->pts - videoStartTime : decodeTick(p);
    };
    auto adopt = [&d](AVFrame* f) {
        av_frame_unref(d.picture.get());
        av_frame_move_ref(d.picture.get(), f);
        d.hasPicture = true;
        d.sought = false;
    };

    // The picture for the target is the last frame that starts at or before it: frames that do are taken
    // one after another until one starts after it (kept as the frame ahead) or the file ends. The current
    // picture counts as the first of them unless a demuxer seek came in between.
    // Compared in ticks: a frame starts at or before the target when its tick is at or before the target's.
    const int64_t targetTick = ticks_.tickAt(target);
    bool candidate = d.hasPicture && !d.sought && pictureTick() <= targetTick;
    d.held.clear();
    int refusals = 0;
    for (;;) {
        // 1. Frames out of the decoder, the one already ahead first.
        for (;;) {
            if (d.hasAhead) {
                av_frame_move_ref(scratch, d.ahead.get());
                d.hasAhead = false;
            } else if (avcodec_receive_frame(ctx, scratch) == 0) {
                ++decodedFrames_;
                refusals = 0;
                if (scratch->best_effort_timestamp == AV_NOPTS_VALUE) {
                    // No timestamp at all: the frame follows the current picture.
                    const double after = d.hasPicture ? pictureTime() + pictureDuration() : 0;
                    scratch->best_effort_timestamp =
                        videoStartTime + static_cast<int64_t>(std::llround(after / videoTimeBase));
                }
            } else {
                break;
            }
            // After a seek: leading pictures of an open group (and, for a fast seek, damaged ones) are
            // dropped; the first picture kept ends the check. The player passes over the same ones.
            if (d.leading.drop(scratch, o.firstFrameEnds)) {
                av_frame_unref(scratch);
                continue;
            }
            if (o.firstFrameEnds) {
                adopt(scratch);
                sendHeldLater();
                return LoopResult::Found;
            }
            if (scratch->best_effort_timestamp - videoStartTime <= targetTick) {
                adopt(scratch);
                candidate = true;
                continue;
            }
            sendHeldLater();
            if (candidate) {
                av_frame_move_ref(d.ahead.get(), scratch);
                d.hasAhead = true;
            } else {
                adopt(scratch);  // nothing starts at or before the target: the first frame after it
            }
            return LoopResult::Found;
        }
        // 2. Packets waiting for the decoder, oldest first.
        if (!d.toSend.empty()) {
            const int rc = avcodec_send_packet(ctx, d.toSend.front());
            if (rc == AVERROR(EAGAIN) && ++refusals < 2) continue;  // its output is read first
            d.toSend.pop();  // taken, or refused for good: it leaves either way
            refusals = 0;
            continue;
        }
        if (d.videoDrained) {
            // The file ended: the last frame is the picture of any later time. A seek shows it; forward
            // decoding past its end reports the end.
            if (candidate && !d.sought
                && (o.lastFrameAtEnd || targetTick < pictureEndTick()))
                return LoopResult::Found;
            return LoopResult::EndOfFile;
        }
        if (o.honourStop && stopRequested) {
            // The packets read so far are lost to the decoder: start again at the next key packet.
            d.held.clear();
            d.pendingKey.reset();
            d.hasAhead = false;
            av_frame_unref(d.ahead.get());
            avcodec_flush_buffers(ctx);
            d.awaitKey = true;
            d.leading = {};
            return LoopResult::Stopped;
        }
        // 3. The next packet: the key packet a demuxer seek found, else the file's next.
        if (d.pendingKey) {
            av_packet_move_ref(pkt, d.pendingKey.get());
            d.pendingKey.reset();
        } else if (av_read_frame(fc, pkt) < 0) {
            if (!d.held.empty()) {
                sendHeldLater();
                continue;
            }
            avcodec_send_packet(ctx, nullptr);
            d.videoDrained = true;
            continue;
        }
        if (pkt->stream_index != videoStreamIndex) {
            av_packet_unref(pkt);
            continue;
        }
        if (d.awaitKey) {
            if (!(pkt->flags & AV_PKT_FLAG_KEY)) {
                av_packet_unref(pkt);
                continue;
            }
            d.awaitKey = false;
            d.leading = ff::LeadingPictures::forKeyPacket(pkt);
        }
        // A clean key packet shown at or before the target makes the held packets useless; the pictures
        // shown before it then lack their references. Decoding starts again at it: the decoder is flushed,
        // since going on from pictures whose successors it never got would hand out its held-back pictures
        // and damaged ones (open groups) with stale times; and the present picture no longer answers the
        // target, the key picture or one after it does.
        const int64_t shownTick = presentationTick(pkt);
        if (pkt->flags == AV_PKT_FLAG_KEY && shownTick != AV_NOPTS_VALUE && shownTick <= targetTick
            && !d.held.empty()) {
            d.held.clear();
            avcodec_flush_buffers(ctx);
            candidate = false;
            d.leading = ff::LeadingPictures::forKeyPacket(pkt);
        }
        const int64_t pt = decodeTick(pkt);
        if (o.holdPackets && pt != AV_NOPTS_VALUE && pt <= targetTick && pt + pkt->duration < targetTick) {
            if (d.held.full()) sendHeldLater();  // a very long run is decoded early rather than lost
            d.held.push(pkt);
            continue;
        }
        sendHeldLater();
        d.toSend.push(pkt);
    }
}

DecodeFrame VideoDecode::currentFrame()
{
    DecodeFrame r;
    const AVFrame* f = d_->picture ? d_->picture.get() : nullptr;
    if (!f || !d_->hasPicture || (f->width == 0 && f->height == 0)) return r;
    r.rotation = rotation;
    r.startTime = r.time = pictureTime();
    r.duration = pictureDuration();
    r.width = static_cast<int32_t>(width);
    r.height = static_cast<int32_t>(height);
    const auto fmt = static_cast<AVPixelFormat>(f->format);
    r.colorMatrix = colorMatrixOfFrame(f);
    r.fullRange = f->color_range == AVCOL_RANGE_JPEG || isFullRangeFormat(fmt);
    if (r.width <= 0 || r.height <= 0 || r.width > kMaxSide || r.height > kMaxSide) return r;

    const AVCodecContext* ctx = d_->videoCodec.get();
    const bool planar420 = fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P;
    if (planar420 && std::fabs(ctx->width - width) < 1 && std::fabs(ctx->height - height) < 1
        && std::abs(f->linesize[0] - ctx->width) < 1 && f->width == r.width && f->height == r.height) {
        // Unpadded frames of the size at open: the decoder's own planes, held by a new reference to its
        // frame (no copy; the decoder never writes into a frame that is still referenced), else plane by plane
        // copies; all ceil(height / 2) chroma rows.
        r.separatePlanes = true;
        if (ff::FramePtr held{av_frame_clone(f)}) {
            uint8_t* const planes[3] = {held->data[0], held->data[1], held->data[2]};
            setPlanes(r, planes, held->linesize);
            r.frameRef = held.release();
            return r;
        }
        const size_t chromaRows = static_cast<size_t>(r.height + 1) / 2;
        uint8_t* const planes[3] = {copyPlane(f->data[0], static_cast<size_t>(r.height) * f->linesize[0]),
                                    copyPlane(f->data[1], chromaRows * f->linesize[1]),
                                    copyPlane(f->data[2], chromaRows * f->linesize[2])};
        setPlanes(r, planes, f->linesize);
        if (!r.plane0 || !r.plane1 || !r.plane2) {
            av_freep(&r.plane0);
            av_freep(&r.plane1);
            av_freep(&r.plane2);
        }
        return r;
    }

    // Any other layout or size: one scaling pass (threaded for large pictures) into a pooled 4:2:0 buffer of
    // the size at open, held as a frame of its own. YUV sources keep their matrix and range (full-range
    // formats are read as their limited twins, so no range change).
    const AVPixelFormat src = limitedRangeTwin(fmt);
    if (!d_->scaler || d_->scalerFormat != src || d_->scalerWidth != f->width || d_->scalerHeight != f->height
        || d_->scalerOutWidth != r.width || d_->scalerOutHeight != r.height) {
        d_->scaler = makeScaler(src, f->width, f->height, r.width, r.height);
        d_->scalerFormat = src, d_->scalerWidth = f->width, d_->scalerHeight = f->height;
        d_->scalerOutWidth = r.width, d_->scalerOutHeight = r.height;
    }
    SwsContext* s = d_->scaler.get();
    if (!s) return r;
    ff::FramePtr out = pooledPicture(d_->scaledPool, d_->scaledPoolBytes, r.width, r.height);
    if (!out) return r;
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(src);
    if (desc && (desc->flags & AV_PIX_FMT_FLAG_RGB)) {
        r.colorMatrix = isHD(r.width, r.height) ? ColorMatrix::BT709 : ColorMatrix::BT601;
        r.fullRange = false;
        setRgbToYuvColour(s, r.colorMatrix);
    }
    // The scaler reads the source in its configured format (a full-range twin as its limited format).
    ff::FramePtr in{av_frame_clone(f)};
    if (!in) return r;
    in->format = src;
    if (sws_scale_frame(s, out.get(), in.get()) < 0) return r;
    // One buffer starts at plane0 and holds all planes.
    setPlanes(r, out->data, out->linesize);
    r.separatePlanes = false;
    r.frameRef = out.release();
    return r;
}

void VideoDecode::releaseFrame(DecodeFrame& r)
{
    const bool picture = r.type == DecodeFrameType::YUV420 || r.type == DecodeFrameType::TwoPlanes;
    if (r.frameRef) {
        ff::FramePtr held{static_cast<AVFrame*>(r.frameRef)}; // dropped here
        r.frameRef = nullptr;
    } else if (r.ownsMemory) {
        if (r.width > 0 && picture && r.plane0) {
            av_free(r.plane0);
            if (r.separatePlanes) {
                av_free(r.plane1);
                av_free(r.plane2);
            }
        }
    } else if (r.width > 0) {
        if (r.type == DecodeFrameType::PixelBuffer && r.data) {
            if (pixelBufferHook) pixelBufferHook(r.data, 1);
        } else if (r.type == DecodeFrameType::YUV420 && r.plane0) {
            std::free(r.plane0);
            if (r.separatePlanes) {
                std::free(r.plane1);
                std::free(r.plane2);
            }
        }
    }
    // Whatever was given back is gone: a second release of the same record does nothing.
    if (picture || r.type == DecodeFrameType::PixelBuffer) {
        r.plane0 = r.plane1 = r.plane2 = nullptr;
        if (r.type == DecodeFrameType::PixelBuffer) r.data = nullptr;
    }
}

std::shared_ptr<const void> VideoDecode::holdPictureMemory(const DecodeFrame& frame)
{
    if (!frame.frameRef) return nullptr;
    AVFrame* held = av_frame_clone(static_cast<const AVFrame*>(frame.frameRef));
    if (!held) return nullptr;
    return std::shared_ptr<const void>(held, [](const void* p) {
        AVFrame* f = static_cast<AVFrame*>(const_cast<void*>(p));
        av_frame_free(&f);
    });
}

DecodeFrame VideoDecode::imageToYUV(const uint8_t* rgba, float width, float height)
{
    DecodeFrame r;
    r.width = static_cast<int32_t>(width);
    r.height = static_cast<int32_t>(height);
    r.ownsMemory = true;
    r.separatePlanes = false;
    if (!rgba || r.width <= 0 || r.height <= 0 || r.width > kMaxSide || r.height > kMaxSide) return r;
    uint8_t* dst[4] = {nullptr, nullptr, nullptr, nullptr};
    int dstLines[4] = {0, 0, 0, 0};
    if (av_image_alloc(dst, dstLines, r.width, r.height, AV_PIX_FMT_YUV420P, kScaledRowAlign) < 0) return r;
    // swscale reads pixels in pairs and, on narrow pictures, whole vectors past the end of the last row: the
    // caller's pixels are copied into rows of an even width (an odd width repeats its last column) followed
    // by a padding tail, so every read stays inside memory of ours.
    const int evenWidth = r.width + (r.width % 2);
    const int srcStride = 4 * evenWidth;
    std::vector<uint8_t> padded(static_cast<size_t>(srcStride) * r.height + kSourcePadding);
    for (int y = 0; y < r.height; ++y) {
        const uint8_t* in = rgba + static_cast<size_t>(y) * 4 * r.width;
        uint8_t* out = padded.data() + static_cast<size_t>(y) * srcStride;
        std::memcpy(out, in, 4 * static_cast<size_t>(r.width));
        if (evenWidth != r.width) std::memcpy(out + 4 * r.width, in + 4 * (r.width - 1), 4);
    }
    const uint8_t* srcRows = padded.data();
    ff::SwsPtr s(sws_getContext(r.width, r.height, AV_PIX_FMT_RGBA, r.width, r.height, AV_PIX_FMT_YUV420P,
                                kChromaScaleFlags, nullptr, nullptr, nullptr));
    if (!s) {
        av_freep(&dst[0]);
        return r;
    }
    r.colorMatrix = isHD(r.width, r.height) ? ColorMatrix::BT709 : ColorMatrix::BT601;
    r.fullRange = false;
    setRgbToYuvColour(s.get(), r.colorMatrix);
    const uint8_t* src[4] = {srcRows, nullptr, nullptr, nullptr};
    const int srcLines[4] = {srcStride, 0, 0, 0};
    sws_scale(s.get(), src, srcLines, 0, r.height, dst, dstLines);
    setPlanes(r, dst, dstLines);
    return r;
}
