/*
 * Opens an audio encoder and puts it behind the AudioCodec interface. open() looks for a
 * libavcodec encoder first, turns to makeAmrNbCodec only for AMR-NB, and otherwise fails. A
 * libavcodec context gets a sample format and rate the encoder lists, which may differ from the
 * request, so callers must shape their frames by the opened codec's getters. Frames then pass
 * through encode(), which hands packets to the sink as they come out, and a final null frame
 * drains the rest.
 */
#include "av/detail/AudioCodec.h"

#include <algorithm>

namespace av_detail {

namespace {

// libavcodec's encoder of the codec.
class FFmpegAudioCodec final : public AudioCodec {
public:
    explicit FFmpegAudioCodec(ff::CodecContextPtr ctx) : ctx_(std::move(ctx)) {}

    AVSampleFormat sampleFormat() const override { return ctx_->sample_fmt; }
    int sampleRate() const override { return ctx_->sample_rate; }
    const AVChannelLayout& channelLayout() const override { return ctx_->ch_layout; }
    int frameSize() const override { return ctx_->frame_size > 0 ? ctx_->frame_size : 1024; }
    bool acceptsShortLastFrame() const override
    {
        // An encoder without a fixed frame size takes any length, so a short tail is fine there
        // too.
        return ctx_->frame_size <= 0 ||
               (ctx_->codec->capabilities & (AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE));
    }
    AVRational timeBase() const override { return ctx_->time_base; }
    QVResult<void> copyParameters(AVCodecParameters* par) const override
    {
        if (const int rc = avcodec_parameters_from_context(par, ctx_.get()); rc < 0)
            return ff::error("copy audio encoder parameters", rc);
        return {};
    }
    QVResult<void> encode(const AVFrame* frame, const PacketSink& sink) override
    {
        int rc = avcodec_send_frame(ctx_.get(), frame);
        // Draining an encoder that is already drained reports end of file; that counts as success.
        if (rc == AVERROR_EOF && !frame) return {};
        if (rc < 0) return ff::error("send audio frame", rc);
        ff::PacketPtr pkt = ff::makePacket();
        // One frame may yield no packet or several, so this reads until the encoder wants more
        // input (EAGAIN) or is drained (EOF).
        while ((rc = avcodec_receive_packet(ctx_.get(), pkt.get())) >= 0) {
            QVResult<void> written = sink(pkt.get());
            // Emptied before the sink's result is looked at, so the packet can be reused for the
            // next round.
            av_packet_unref(pkt.get());
            if (!written) return written;
        }
        if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) return ff::error("receive audio packet", rc);
        return {};
    }

private:
    ff::CodecContextPtr ctx_;
};

// The encoder's sample format nearest to what it was asked for: its first one.
AVSampleFormat firstSampleFormat(const AVCodec* codec)
{
    return codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
}

// The encoder's supported rate nearest to the request (encoders with a fixed list refuse the others).
int nearestSampleRate(const AVCodec* codec, int requested)
{
    if (!codec->supported_samplerates) return requested;
    int best = codec->supported_samplerates[0];
    // The list ends with a 0. For 22050 in {48000, 24000, 16000} the distances are 25950, 1950 and
    // 6050, so 24000 wins; on a tie the earlier entry stays.
    for (const int* r = codec->supported_samplerates; *r; ++r)
        if (std::abs(*r - requested) < std::abs(best - requested)) best = *r;
    return best;
}

} // namespace

QVResult<std::unique_ptr<AudioCodec>> AudioCodec::open(const AudioCodecParams& p)
{
    const AVCodec* codec = avcodec_find_encoder(p.codecId);
    if (!codec && p.codecId == AV_CODEC_ID_AMR_NB) {
        QVError error;
        if (auto amr = makeAmrNbCodec(p, error)) return std::unique_ptr<AudioCodec>(std::move(amr));
        return error;
    }
    if (!codec)
        return QVError::make(QStringLiteral("FFmpeg"), AVERROR_ENCODER_NOT_FOUND,
                             QStringLiteral("no audio encoder for %1").arg(QString::fromLatin1(avcodec_get_name(p.codecId))));
    ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) return ff::error("allocate audio encoder", AVERROR(ENOMEM));
    ctx->sample_fmt = firstSampleFormat(codec);
    ctx->sample_rate = nearestSampleRate(codec, p.sampleRate);
    av_channel_layout_default(&ctx->ch_layout, std::clamp(p.channels, 1, 8));
    ctx->bit_rate = p.bitRate;
    // One tick per sample: a frame's pts counts samples at the rate chosen above, not at the
    // requested one.
    ctx->time_base = AVRational{1, ctx->sample_rate};
    ctx->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // Encoders with a fixed frame size set their own in avcodec_open2, so the request is passed on
    // only where the size may vary.
    if (p.frameSize > 0 && (codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)) ctx->frame_size = p.frameSize;
    if (p.globalHeader) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    ff::clearLastLogError();
    if (const int rc = avcodec_open2(ctx.get(), codec, nullptr); rc < 0) {
        QVError e = ff::error("open audio encoder", rc);
        ff::appendLastLogError(e);
        return e;
    }
    return std::unique_ptr<AudioCodec>(std::make_unique<FFmpegAudioCodec>(std::move(ctx)));
}

} // namespace av_detail
