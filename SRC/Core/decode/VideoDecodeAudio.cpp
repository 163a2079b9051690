// The sound side of VideoDecode: opening the audio stream on its own demuxer, the resampler to 16-bit
// interleaved samples at the target format, and moving the sound next to the picture after a seek.

#include <cmath>
#include <limits>

#include "decode/VideoDecode.h"
#include "decode/detail/DecodeLog.h"
#include "decode/detail/VideoDecodePrivate.h"

namespace {

QString tagValue(const AVDictionaryEntry* e)
{
    return e && e->value ? QString::fromUtf8(e->value) : QString();
}

} // namespace

bool VideoDecode::openAudioStream(const QString& path)
{
    if (shareFormatContext) {
        d_->audioFormat = d_->videoFormat.get();
    } else {
        AVFormatContext* fc = nullptr;
        const QByteArray utf8 = path.toUtf8();
        if (avformat_open_input(&fc, utf8.constData(), nullptr, nullptr) < 0) {
            qCDebug(lcDecode) << "检查数据流失败";
            return false;
        }
        d_->audioFormatOwned.reset(fc);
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

    int index = av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        for (unsigned i = 0; i < fc->nb_streams; ++i) {
            if (fc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                index = static_cast<int>(i);
                break;
            }
        }
    }
    if (index < 0 || !openAudioDecoder(index)) return false;
    audioStreamIndex = index;
    return true;
}

bool VideoDecode::openAudioDecoder(int streamIndex)
{
    AVFormatContext* fc = d_->audioFormat;
    const AVStream* st = fc->streams[streamIndex];
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) return false;
    ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return false;
    ctx->pkt_timebase = st->time_base;
    ctx->skip_loop_filter = AVDISCARD_DEFAULT;
    ctx->skip_idct = AVDISCARD_DEFAULT;
    ctx->skip_frame = AVDISCARD_DEFAULT;
    ctx->thread_count = 2;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return false;

    if (codec->id != AV_CODEC_ID_AMR_NB) {
        if (ctx->sample_rate == 0) ctx->sample_rate = 44100;
        if (ctx->ch_layout.nb_channels == 0 && targetChannels > 0) {
            av_channel_layout_uninit(&ctx->ch_layout);
            av_channel_layout_default(&ctx->ch_layout, targetChannels);
        } else if (ctx->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC) {
            const int n = ctx->ch_layout.nb_channels;
            av_channel_layout_uninit(&ctx->ch_layout);
            av_channel_layout_default(&ctx->ch_layout, n);
        }
    }

    // Without a resampler (a target of 0 channels or 0 Hz, or a format it refuses) sound is passed through.
    SwrContext* swr = nullptr;
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, targetChannels);
    if (targetChannels > 0 && targetSampleRate > 0
        && swr_alloc_set_opts2(&swr, &outLayout, AV_SAMPLE_FMT_S16, targetSampleRate, &ctx->ch_layout,
                               ctx->sample_fmt, ctx->sample_rate, 0, nullptr) == 0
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
    if (st->start_time != AV_NOPTS_VALUE) {
        audioStartTime = st->start_time;
    } else if (fc->start_time != AV_NOPTS_VALUE) {
        audioStartTime = av_rescale_q(fc->start_time, AV_TIME_BASE_Q, st->time_base);
    }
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
    const auto ts = static_cast<int64_t>(static_cast<double>(audioStartTime) + target / audioTimeBase);
    if (av_seek_frame(d_->audioFormat, audioStreamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(d_->audioFormat, audioStreamIndex, ts, AVSEEK_FLAG_BACKWARD);
    avcodec_flush_buffers(d_->audioCodec.get());

    AVPacket* pkt = d_->audioPacket.get();
    AVFrame* scratch = d_->audioScratch.get();
    bool done = false;
    while (!done && av_read_frame(d_->audioFormat, pkt) >= 0) {
        if (pkt->stream_index != audioStreamIndex) {
            av_packet_unref(pkt);
            continue;
        }
        int sent = avcodec_send_packet(d_->audioCodec.get(), pkt);
        while (!done) {
            const int rc = avcodec_receive_frame(d_->audioCodec.get(), scratch);
            if (rc < 0) break;
            av_frame_unref(af);
            av_frame_move_ref(af, scratch);
            const double t = decode_detail::mediaTime(af->best_effort_timestamp, audioStartTime, audioTimeBase);
            done = !accurate || t + static_cast<double>(af->pkt_duration) * audioTimeBase >= target;
        }
        // A decoder that wanted its output read first takes the packet now.
        if (sent == AVERROR(EAGAIN)) sent = avcodec_send_packet(d_->audioCodec.get(), pkt);
        av_packet_unref(pkt);
        if (sent < 0 && sent != AVERROR(EAGAIN)) break;
    }
    audioBusy = false;
}
