// The sound side of VideoDecode: opening the audio stream on its own demuxer, the resampler to 16-bit
// interleaved samples at the target format, moving the sound next to the picture after a seek, and reading
// blocks of sound forwards and backwards.

#include <vector>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "av/KeyFrameSeek.h"
#include "av/MediaInputGuard.h"
#include "decode/VideoDecode.h"
#include "decode/detail/DecodeLog.h"
#include "decode/detail/VideoDecodePrivate.h"

namespace {

QString tagValue(const AVDictionaryEntry* e)
{
    return e && e->value ? QString::fromUtf8(e->value) : QString();
}

// An open decoder for the sound stream, its channel layout made explicit (`channels` when it has none).
ff::CodecContextPtr openSoundCodec(const AVStream* st, int channels)
{
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return nullptr;
    ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return nullptr;
    ctx->pkt_timebase = st->time_base;
    ctx->skip_loop_filter = AVDISCARD_DEFAULT;
    ctx->skip_idct = AVDISCARD_DEFAULT;
    ctx->skip_frame = AVDISCARD_DEFAULT;
    ctx->thread_count = 2;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;

    if (codec->id != AV_CODEC_ID_AMR_NB) {
        if (ctx->sample_rate == 0) ctx->sample_rate = 44100;
        if (ctx->ch_layout.nb_channels == 0 && channels > 0) {
            av_channel_layout_uninit(&ctx->ch_layout);
            av_channel_layout_default(&ctx->ch_layout, channels);
        } else if (ctx->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int n = ctx->ch_layout.nb_channels;
            av_channel_layout_uninit(&ctx->ch_layout);
            av_channel_layout_default(&ctx->ch_layout, n);
        }
    }
    return ctx;
}

} // namespace

bool VideoDecode::openAudioStream(const QString& path)
{
    if (shareFormatContext) {
        d_->audioFormat = d_->videoFormat.get();
    } else {
        auto opened = MediaInputGuard::open(path);
        if (!opened) {
            qCDebug(lcDecode) << "检查数据流失败" << opened.error().localizedDescription();
            return false;
        }
        d_->audioFormatOwned = std::move(opened).value();
        AVFormatContext* fc = d_->audioFormatOwned.get();
        if (avformat_find_stream_info(fc, nullptr) < 0) {
            qCDebug(lcDecode) << "检查数据流失败";
            d_->audioFormatOwned.reset();
            return false;
        }
        d_->audioFormat = fc;
    }
    AVFormatContext* fc = d_->audioFormat;

    const AVDictionaryEntry* tag = nullptr;
    while ((tag = av_dict_get(fc->metadata, "", tag, AV_DICT_IGNORE_SUFFIX))) {
        qCDebug(lcDecode, "Tag:%s , Value: %s", tag->key, tag->value);
        const QByteArray key(tag->key);
        if (key == "artist") artist = tagValue(tag);
        else if (key == "title") title = tagValue(tag);
        else if (key == "album") album = tagValue(tag);
        else if (key == "TYER") year = tagValue(tag);
        else if (key == "Tagging time") taggingTime = tagValue(tag);
    }
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        const AVStream* st = fc->streams[i];
        if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) {
            if (st->attached_pic.data && st->attached_pic.size > 0)
                coverPicture = QByteArray(reinterpret_cast<const char*>(st->attached_pic.data), st->attached_pic.size);
            break;
        }
    }

    const int index = decode_detail::findStream(fc, AVMEDIA_TYPE_AUDIO);
    if (index < 0 || !openAudioDecoder(index)) return false;
    audioStreamIndex = index;
    // The sound's own demuxer reads nothing else.
    if (!shareFormatContext)
        for (unsigned i = 0; i < fc->nb_streams; ++i)
            if (static_cast<int>(i) != index) fc->streams[i]->discard = AVDISCARD_ALL;
    return true;
}

bool VideoDecode::openAudioDecoder(int streamIndex)
{
    AVFormatContext* fc = d_->audioFormat;
    const AVStream* st = fc->streams[streamIndex];
    ff::CodecContextPtr ctx = openSoundCodec(st, targetChannels);
    if (!ctx) return false;

    // Without a resampler (a target of 0 channels or 0 Hz, or a format it refuses) sound is passed through.
    SwrContext* swr = nullptr;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, targetChannels);
    const AVSampleFormat outFormat = floatSamples ? AV_SAMPLE_FMT_FLT : AV_SAMPLE_FMT_S16;
    if (targetChannels > 0 && targetSampleRate > 0
        && swr_alloc_set_opts2(&swr, &outLayout, outFormat, targetSampleRate, &ctx->ch_layout, ctx->sample_fmt,
                               ctx->sample_rate, 0, nullptr) == 0
        // Mono spread over several channels keeps its level in each (the default mix lowers it by 3 dB).
        && (ctx->ch_layout.nb_channels != 1 || targetChannels < 2
            || swr_set_matrix(swr, std::vector<double>(targetChannels, 1.0).data(), 1) == 0)
        && swr_init(swr) == 0) {
        d_->resampler.reset(swr);
    } else {
        swr_free(&swr);
        qCDebug(lcDecode) << "no resampler: sound passes through in its own format";
    }
    av_channel_layout_uninit(&outLayout);

    d_->audioFrame = ff::makeFrame();
    d_->audioScratch = ff::makeFrame();
    d_->audioPacket = ff::makePacket();
    if (!d_->audioFrame || !d_->audioScratch || !d_->audioPacket) {
        d_->resampler.reset();
        return false;
    }
    streamTiming(st, nullptr, &audioTimeBase, 0.004);
    audioStartTime = decode_detail::streamStartTime(fc, st, audioStartTime);
    AVFrame* f = d_->audioFrame.get();
    f->best_effort_timestamp = audioStartTime;
    f->pts = audioStartTime;
    f->pkt_dts = 0;
    f->sample_rate = ctx->sample_rate;
    f->format = ctx->sample_fmt;
    av_channel_layout_copy(&f->ch_layout, &ctx->ch_layout);
    d_->audioCodec = std::move(ctx);
    return true;
}

void VideoDecode::closeAudio()
{
    d_->resampler.reset();
    d_->audioFrame.reset();
    d_->audioScratch.reset();
    d_->audioPacket.reset();
    d_->pendingAudio.clear();
    d_->audioCodec.reset();
    d_->audioFormat = nullptr;  // not owned when shared with the video side
    d_->audioFormatOwned.reset();
}

double VideoDecode::currentAudioTime() const
{
    if (!d_->audioFrame || !d_->audioCodec || d_->audioFrame->best_effort_timestamp == AV_NOPTS_VALUE)
        return std::numeric_limits<double>::quiet_NaN();
    return decode_detail::mediaTime(d_->audioFrame->best_effort_timestamp, audioStartTime, audioTimeBase);
}

void VideoDecode::resyncAudio(bool accurate, double ref)
{
    if (!d_->audioFrame || !d_->audioCodec || !d_->audioFormat || audioStreamIndex < 0) return;
    AVFrame* af = d_->audioFrame.get();
    const double audioCur = decode_detail::mediaTime(af->best_effort_timestamp, audioStartTime, audioTimeBase);
    // The tolerance is the picture's duration in video ticks read in audio ticks, as the render expects.
    const double tolerance =
        d_->hasPicture ? static_cast<double>(d_->picture->pkt_duration) * audioTimeBase : 0.0;
    if (tolerance > std::fabs(audioCur - ref)) return;

    audioBusy = true;
    const double target = std::max(0.0, ref);
    if (seekAudioBefore(target, target)) {
        if (accurate)
            decodeAudioCovering(target);
        else
            decodeNextAudioFrame();
    }
    audioBusy = false;
}

// ---- reading sound ----

namespace {

// Sound decoded before the wanted time after a seek (seconds): covers AAC's overlapping frame and the
// frames other lossy decoders need to converge.
constexpr double kAudioPreroll = 0.1;
// Opus after a seek: its 80 ms pre-roll (Matroska's SeekPreRoll) makes the sound listenable, but FFmpeg's
// decoder predicts each frame's band energies from the frame before and reaches the samples of a decode
// from the start only after about 200 ms (at 100 ms a 0.25 full-scale tone is still off by 300 steps of
// 16 bits, about 8 % in level). Reversed sound is made of such blocks, each decoded after its own seek.
constexpr double kOpusPreroll = 0.25;
// Two sound times closer than this (seconds, below one sample at 48 kHz) are the same.
constexpr double kAudioTimeTolerance = 1e-6;

double frameDuration(const AVFrame* f, double timeBase)
{
    return static_cast<double>(f->pkt_duration) * timeBase;
}

// Drops the first `samples` sample frames of a decoded frame by moving its data pointers (the buffers stay
// referenced by the frame).
void trimLeadingSamples(AVFrame* f, int samples)
{
    const auto fmt = static_cast<AVSampleFormat>(f->format);
    const int bps = av_get_bytes_per_sample(fmt);
    const int channels = f->ch_layout.nb_channels;
    if (bps <= 0 || channels <= 0 || samples <= 0 || samples >= f->nb_samples) return;
    const bool planar = av_sample_fmt_is_planar(fmt);
    const size_t offset = static_cast<size_t>(samples) * bps * (planar ? 1 : channels);
    const int planes = planar ? channels : 1;
    for (int i = 0; i < planes; ++i) {
        f->extended_data[i] += offset;
        if (f->extended_data != f->data && i < AV_NUM_DATA_POINTERS) f->data[i] += offset;
    }
    f->nb_samples -= samples;
}

// Reverses `frames` sample frames of `frameBytes` bytes each, in place.
void reverseSampleFrames(uint8_t* data, int frames, size_t frameBytes)
{
    uint8_t tmp[8 * 64];
    if (frameBytes == 0 || frameBytes > sizeof tmp) return;
    for (int i = 0, j = frames - 1; i < j; ++i, --j) {
        uint8_t* a = data + static_cast<size_t>(i) * frameBytes;
        uint8_t* b = data + static_cast<size_t>(j) * frameBytes;
        std::memcpy(tmp, a, frameBytes);
        std::memcpy(a, b, frameBytes);
        std::memcpy(b, tmp, frameBytes);
    }
}

DecodeFrame soundRecord(DecodeFrameType type)
{
    DecodeFrame r;
    r.type = type;
    r.ownsMemory = true;
    r.separatePlanes = false;
    return r;
}

} // namespace

bool VideoDecode::decodeNextAudioFrame()
{
    AVPacket* pkt = d_->audioPacket.get();
    AVFrame* scratch = d_->audioScratch.get();
    AVCodecContext* ctx = d_->audioCodec.get();
    for (;;) {
        if (avcodec_receive_frame(ctx, scratch) == 0) {
            noteFirstAudioFrame(scratch);
            av_frame_unref(d_->audioFrame.get());
            av_frame_move_ref(d_->audioFrame.get(), scratch);
            return true;
        }
        if (!d_->pendingAudio.empty()) {
            av_packet_move_ref(pkt, d_->pendingAudio.front().get());
            d_->pendingAudio.pop_front();
        } else if (av_read_frame(d_->audioFormat, pkt) < 0) {
            return false;
        }
        if (pkt->stream_index != audioStreamIndex) {
            av_packet_unref(pkt);
            continue;
        }
        if (!d_->firstAudioPacketSent) {
            d_->firstAudioPacketSent = true;
            d_->firstAudioPacketPts = pkt->pts;
            d_->awaitFirstAudioFrame = pkt->pts != AV_NOPTS_VALUE;
        } else if (pkt->pts != AV_NOPTS_VALUE && pkt->pts == d_->firstAudioPacketPts) {
            d_->restartedAtFirstPacket = true;
        }
        const int rc = avcodec_send_packet(ctx, pkt);
        av_packet_unref(pkt);
        if (rc < 0 && rc != AVERROR(EAGAIN) && rc != AVERROR_INVALIDDATA) return false;
        // A packet the decoder cannot read is skipped: reading goes on with the next one.
    }
}

void VideoDecode::noteFirstAudioFrame(AVFrame* f)
{
    Private& d = *d_;
    if (d.awaitFirstAudioFrame) {
        d.awaitFirstAudioFrame = false;
        d.firstAudioFramePts = f->pts;
        d.firstAudioFrameDuration = f->pkt_duration;
        d.firstAudioFrameSamples = f->nb_samples;
        return;
    }
    if (!d.restartedAtFirstPacket) return;
    d.restartedAtFirstPacket = false;
    // Decoding started again from the first packet after a seek: the decoder keeps the leading samples it
    // dropped after open, which would play as sound before the start (and reversed, as a block of its own).
    if (f->pts != d.firstAudioPacketPts || d.firstAudioFramePts == f->pts || f->nb_samples <= d.firstAudioFrameSamples)
        return;
    trimLeadingSamples(f, f->nb_samples - d.firstAudioFrameSamples);
    f->pts = f->best_effort_timestamp = d.firstAudioFramePts;
    f->pkt_duration = d.firstAudioFrameDuration;
}

bool VideoDecode::seekAudioBefore(double m, double blockStart)
{
    // Demuxers land after the time (MPEG-TS) or on a page that starts well before it (Ogg); the shared key
    // packet search puts the first packet at or before it, a preroll earlier so that decoders that need the
    // frames before (AAC overlap, Opus convergence) have them. Lossless intra-only sound (PCM, FLAC) needs
    // none (lossy codecs marked intra-only still overlap their frames), and PCM demuxers cut packets where
    // the seek lands: seeking to where the wanted block most likely starts keeps the blocks it had.
    const AVCodecDescriptor* desc = avcodec_descriptor_get(d_->audioCodec->codec_id);
    const bool independent =
        desc && (desc->props & AV_CODEC_PROP_INTRA_ONLY) && (desc->props & AV_CODEC_PROP_LOSSLESS);
    const double preroll = d_->audioCodec->codec_id == AV_CODEC_ID_OPUS ? kOpusPreroll : kAudioPreroll;
    double from = std::max(0.0, independent ? std::min(m, blockStart) : m - preroll);
    d_->pendingAudio.clear();
    for (double back = 1;; back *= 2) {
        const int64_t ts = decode_detail::streamTimestamp(from, audioStartTime, audioTimeBase);
        ff::KeyFrameSeekResult r = ff::seekToKeyFrame(d_->audioFormat, audioStreamIndex, ts);
        if (!r.found()) {
            avcodec_flush_buffers(d_->audioCodec.get());
            return false;
        }
        // From the first packet, a decoder as fresh as after open gives the samples of the first forward
        // decode: a flush leaves some decoders' overlap from the last frame decoded (AC-3's delay line),
        // which would sound in the first block where no pre-roll comes before it.
        ff::CodecContextPtr fresh;
        if (d_->firstAudioPacketSent && r.keyPacket->pts != AV_NOPTS_VALUE
            && r.keyPacket->pts == d_->firstAudioPacketPts)
            fresh = openSoundCodec(d_->audioFormat->streams[audioStreamIndex], targetChannels);
        if (fresh)
            d_->audioCodec = std::move(fresh);
        else
            avcodec_flush_buffers(d_->audioCodec.get());
        d_->pendingAudio.push_back(std::move(r.keyPacket));
        // The Ogg demuxer, landing inside a page whose times it cannot work out (the last one), leaves them
        // out or makes them up near the target, one tick apart (the next packet tells): then seek further
        // back, from where times are real, and decode forward.
        const AVPacket* key = d_->pendingAudio.front().get();
        ff::PacketPtr next = ff::makePacket();
        while (av_read_frame(d_->audioFormat, next.get()) >= 0) {
            if (next->stream_index == audioStreamIndex) break;
            av_packet_unref(next.get());
        }
        const bool timeless = key->pts == AV_NOPTS_VALUE && key->dts == AV_NOPTS_VALUE;
        const bool madeUp = timeless
                            || (next->stream_index == audioStreamIndex && next->size > 0 && key->duration > 1
                                && key->pts != AV_NOPTS_VALUE && next->pts != AV_NOPTS_VALUE
                                && next->pts - key->pts < key->duration / 2);
        if (next->size > 0 && next->stream_index == audioStreamIndex) d_->pendingAudio.push_back(std::move(next));
        if (!madeUp || from <= 0) return true;
        d_->pendingAudio.clear();
        from = std::max(0.0, from - back);
    }
}

bool VideoDecode::decodeAudioCovering(double m, double before)
{
    AVFrame* af = d_->audioFrame.get();
    // The last frame that starts before `before`, for times that fall between two frames (containers that
    // round timestamps to milliseconds leave such gaps).
    ff::FramePtr previous;
    for (;;) {
        if (!decodeNextAudioFrame()) return false;
        const double cur = decode_detail::mediaTime(af->best_effort_timestamp, audioStartTime, audioTimeBase);
        if (cur >= before - kAudioTimeTolerance) {
            if (!previous) return true; // the caller sees that nothing starts before `before`
            av_frame_unref(af);
            av_frame_move_ref(af, previous.get());
            return true;
        }
        if (m < cur + frameDuration(af, audioTimeBase) - kAudioTimeTolerance) return true;
        if (std::isfinite(before)) {
            if (!previous) previous = ff::makeFrame();
            av_frame_unref(previous.get());
            av_frame_ref(previous.get(), af);
        }
    }
}

void* VideoDecode::copyAudioFrameSamples(size_t maxBytes, size_t* bytes) const
{
    const AVFrame* f = d_->audioFrame.get();
    *bytes = 0;
    const auto fmt = static_cast<AVSampleFormat>(f->format);
    const int channels = f->ch_layout.nb_channels;
    const int bps = av_get_bytes_per_sample(fmt) > 0 ? av_get_bytes_per_sample(fmt) : 2;
    if (!f->extended_data || !f->extended_data[0] || f->nb_samples <= 0 || channels <= 0) return nullptr;
    const size_t frameBytes = static_cast<size_t>(channels) * bps;
    const size_t size = frameBytes * f->nb_samples;
    if (size > maxBytes) return nullptr;
    auto* out = static_cast<uint8_t*>(std::malloc(size));
    if (!out) return nullptr;
    if (!av_sample_fmt_is_planar(fmt)) {
        std::memcpy(out, f->extended_data[0], size);
    } else {
        // One plane per channel: interleaved here, so the block holds every channel the record claims.
        for (int c = 0; c < channels; ++c) {
            const uint8_t* plane = f->extended_data[c];
            for (int i = 0; i < f->nb_samples; ++i)
                std::memcpy(out + i * frameBytes + static_cast<size_t>(c) * bps, plane + static_cast<size_t>(i) * bps, bps);
        }
    }
    *bytes = size;
    return out;
}

std::vector<DecodeFrame> VideoDecode::readAudio(bool reverse)
{
    if (!d_->audioFrame || !d_->audioCodec) return {};
    const AVFrame* f = d_->audioFrame.get();
    if (reverse) {
        // The block before the current one: the frame that covers the tick just before its start. Nothing
        // before the start of the sound (and nothing before the primed frame of a fresh open).
        if (f->best_effort_timestamp == AV_NOPTS_VALUE || f->best_effort_timestamp <= audioStartTime) return {};
        const double m = static_cast<double>(f->best_effort_timestamp - 1 - audioStartTime) * audioTimeBase;
        return decodeAudioAt(true, playTimeForMediaTime(m));
    }
    int64_t ts = f->best_effort_timestamp - audioStartTime;
    ts += f->pkt_duration;
    return decodeAudioAt(reverse, playTimeForMediaTime(static_cast<double>(ts) * audioTimeBase));
}

std::vector<DecodeFrame> VideoDecode::decodeAudioAt(bool reverse, double t)
{
    if (audioBusy || audioStreamIndex < 0 || !d_->audioFrame || !d_->audioFormat || !d_->audioCodec) return {};
    const double m = mediaTimeForPlayTime(t);
    AVFrame* af = d_->audioFrame.get();
    double cur = decode_detail::mediaTime(af->best_effort_timestamp, audioStartTime, audioTimeBase);
    const double dur = frameDuration(af, audioTimeBase);
    if (!(cur <= m && m < cur + dur - kAudioTimeTolerance)) {
        audioBusy = true;
        bool decoded = false;
        if (m < cur || m >= cur + 1.5 * dur) {
            // After a demuxer seek the frames are decoded forward up to the one that covers the time.
            // Backwards the wanted block most likely has the current one's length.
            const double blockStart = reverse ? cur - dur : m;
            decoded = seekAudioBefore(m, blockStart) && decodeAudioCovering(m, reverse ? cur : std::numeric_limits<double>::infinity());
        } else {
            decoded = decodeNextAudioFrame();
        }
        audioBusy = false;
        if (!decoded) return {};
        const double before = cur;
        cur = decode_detail::mediaTime(af->best_effort_timestamp, audioStartTime, audioTimeBase);
        // Reading backwards never hands out the same block again: no frame starts before the start.
        if (reverse && cur >= before - kAudioTimeTolerance) return {};
    }
    if (!speedPoints_.empty()) currentSpeed = speedAtMediaTime(cur);
    if (!af->extended_data || !af->extended_data[0] || af->nb_samples <= 0) return {};

    // One second of output; a longer frame gets the room its conversion needs.
    const int oneSecond = (targetSampleRate + 31) / 32 * 32;
    const size_t sampleBytes = floatSamples ? sizeof(float) : sizeof(int16_t);
    const size_t capacity = static_cast<size_t>(std::max(0, targetChannels)) * sampleBytes * oneSecond;
    void* samples = nullptr;
    int n = 0;
    size_t frameBytes = 0;
    SwrContext* swr = d_->resampler.get();
    if (swr && af->linesize[0] > 0) {
        const int room = std::max(oneSecond, swr_get_out_samples(swr, af->nb_samples));
        frameBytes = static_cast<size_t>(targetChannels) * sampleBytes;
        auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(room) * frameBytes));
        if (!out) return {};
        n = swr_convert(swr, &out, room, const_cast<const uint8_t**>(af->extended_data), af->nb_samples);
        if (n <= 0) {
            std::free(out);
            return {};
        }
        samples = out;
    } else {
        // Passed through in the decoder's own format: bounded by one second of that format.
        const int ownBps = std::max(1, av_get_bytes_per_sample(static_cast<AVSampleFormat>(af->format)));
        const size_t ownSecond = static_cast<size_t>(af->ch_layout.nb_channels) * ownBps
                                 * static_cast<size_t>((std::max(af->sample_rate, 1) + 31) / 32 * 32);
        size_t bytes = 0;
        samples = copyAudioFrameSamples(std::max(capacity, ownSecond), &bytes);
        if (!samples) return {};
        n = af->nb_samples;
        frameBytes = bytes / static_cast<size_t>(n);
    }
    double blockDuration = frameDuration(af, audioTimeBase);
    if (cur < -kAudioTimeTolerance && n > 0) {
        // A frame that starts before the sound does (the encoder's priming, which decoders skip only on
        // the first frame after opening): the samples before the start are cut off.
        const int rate = swr ? targetSampleRate : af->sample_rate;
        const int drop = std::min(n, static_cast<int>(std::llround(-cur * rate)));
        auto* bytes = static_cast<uint8_t*>(samples);
        std::memmove(bytes, bytes + static_cast<size_t>(drop) * frameBytes, static_cast<size_t>(n - drop) * frameBytes);
        n -= drop;
        blockDuration = std::max(0.0, blockDuration + cur);
        cur = 0;
        if (n == 0) {
            std::free(samples);
            return {};
        }
    }
    double start = cur;
    if (reverse) {
        start = cur - blockDuration;
        reverseSampleFrames(static_cast<uint8_t*>(samples), n, frameBytes);
    }
    DecodeFrame r = soundRecord(DecodeFrameType::SoundBlock);
    r.data = samples;
    r.dataSize = n;
    r.time = start;
    r.duration = blockDuration;
    return {r};
}

DecodeFrame VideoDecode::decodeAudioFrame()
{
    DecodeFrame r = soundRecord(DecodeFrameType::SoundFrame);
    r.dataSize = -1;
    if (audioStreamIndex < 0 || !d_->audioFrame || !d_->audioCodec || !d_->audioFormat) return r;
    const bool decoded = decodeNextAudioFrame();
    const AVFrame* af = d_->audioFrame.get();
    r.time = decode_detail::mediaTime(af->best_effort_timestamp, audioStartTime, audioTimeBase);
    r.duration = frameDuration(af, audioTimeBase);
    if (!decoded) return r;
    if (d_->resampler) {
        r.dataSize = 0;
        return r;
    }
    size_t bytes = 0;
    r.data = copyAudioFrameSamples(std::numeric_limits<size_t>::max(), &bytes);
    r.dataSize = r.data ? af->nb_samples : -1;
    return r;
}

void VideoDecode::seekAudio(double t)
{
    if (audioStreamIndex < 0 || !d_->audioFormat || !d_->audioCodec) return;
    const int64_t ts = decode_detail::streamTimestamp(t, audioStartTime, audioTimeBase);
    av_seek_frame(d_->audioFormat, audioStreamIndex, ts, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(d_->audioCodec.get());
    d_->pendingAudio.clear();
    // Packets before the time are skipped; the first one at or after it is kept for the next decode, so the
    // sound after a seek starts where the seek asked, whatever the demuxer had read before.
    AVPacket* pkt = d_->audioPacket.get();
    while (av_read_frame(d_->audioFormat, pkt) >= 0) {
        const bool reached = pkt->stream_index == audioStreamIndex && pkt->pts != AV_NOPTS_VALUE
                             && decode_detail::mediaTime(pkt->pts, audioStartTime, audioTimeBase) >= t;
        if (reached) {
            ff::PacketPtr kept = ff::makePacket();
            if (kept) {
                av_packet_move_ref(kept.get(), pkt);
                d_->pendingAudio.push_back(std::move(kept));
            }
            break;
        }
        av_packet_unref(pkt);
    }
}

void VideoDecode::releaseAudio(DecodeFrame& frame)
{
    std::free(frame.data);
    frame.data = nullptr;
}
