// The stand-alone probe of VideoDecode: the media facts of a file, read on a demuxer of its own.

#include <algorithm>

#include "decode/VideoDecode.h"
#include "av/MediaInputGuard.h"
#include "decode/detail/DecodeLog.h"
#include "decode/detail/VideoDecodePrivate.h"

namespace {

using decode_detail::bothTermsSet;

// At most this much sound (seconds) or this many packets are read to measure a bit rate the stream does
// not state.
constexpr double kBitRateSampleSeconds = 10.0;
constexpr int kBitRateSamplePackets = 2000;

// Bits per second of the stream's packets from the start of the file; 0 when nothing can be read.
int64_t measureBitRate(AVFormatContext* fc, int streamIndex)
{
    if (avformat_seek_file(fc, -1, INT64_MIN, 0, 0, 0) < 0 && av_seek_frame(fc, -1, 0, AVSEEK_FLAG_BACKWARD) < 0)
        return 0;
    const AVStream* st = fc->streams[streamIndex];
    const double tb = av_q2d(st->time_base);
    ff::PacketPtr pkt = ff::makePacket();
    if (!pkt) return 0;
    int64_t bytes = 0;
    double seconds = 0;
    for (int n = 0; n < kBitRateSamplePackets && seconds < kBitRateSampleSeconds;) {
        if (av_read_frame(fc, pkt.get()) < 0) break;
        if (pkt->stream_index == streamIndex && pkt->duration > 0) {
            bytes += pkt->size;
            seconds += static_cast<double>(pkt->duration) * tb;
            ++n;
        }
        av_packet_unref(pkt.get());
    }
    return seconds > 0 ? static_cast<int64_t>(static_cast<double>(bytes) * 8.0 / seconds) : 0;
}

ff::CodecContextPtr openDecoderFor(const AVStream* st, const AVCodec* codec, int threads)
{
    ff::CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), st->codecpar) < 0) return nullptr;
    ctx->pkt_timebase = st->time_base;
    ctx->thread_count = threads;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;
    return ctx;
}

// Frames from the first key frame up to the next one (or to the end): the key-frame interval. Counted on
// decoded frames so that the decoder's reordering delay does not add to it.
double scanKeyFrameInterval(AVFormatContext* fc, int streamIndex, AVCodecContext* ctx)
{
    ff::PacketPtr pkt = ff::makePacket();
    ff::FramePtr frame = ff::makeFrame();
    if (!pkt || !frame) return 0;
    int64_t counter = 0;
    bool seenKey = false;
    bool done = false;
    bool eof = false;
    auto takeFrames = [&] {
        while (!done && avcodec_receive_frame(ctx, frame.get()) == 0) {
            if (frame->key_frame) {
                if (seenKey) {
                    done = true;
                    break;
                }
                seenKey = true;
            }
            if (seenKey) ++counter;
            av_frame_unref(frame.get());
        }
    };
    while (!done && !eof) {
        if (av_read_frame(fc, pkt.get()) < 0) {
            eof = true;
            avcodec_send_packet(ctx, nullptr);
        } else if (pkt->stream_index != streamIndex) {
            av_packet_unref(pkt.get());
            continue;
        } else {
            int rc = avcodec_send_packet(ctx, pkt.get());
            if (rc == AVERROR(EAGAIN)) {
                takeFrames();
                rc = avcodec_send_packet(ctx, pkt.get());
            }
            av_packet_unref(pkt.get());
            if (rc < 0) continue;  // a packet the decoder refuses is skipped
        }
        takeFrames();
    }
    return static_cast<double>(counter);
}

} // namespace

QString VideoDecode::probe(const QString& path)
{
    Private& d = *d_;
    d.probeVideoCodec.reset();
    d.probeAudioCodec.reset();
    d.probeFormat.reset();
    // Files from outside: the guarded open, so no playlist reaches other files or the network.
    auto opened = MediaInputGuard::open(path);
    if (!opened) return QStringLiteral("FFmpeg open input failed");
    d.probeFormat = std::move(opened).value();
    AVFormatContext* fc = d.probeFormat.get();
    if (avformat_find_stream_info(fc, nullptr) < 0) return QStringLiteral("FFmpeg find stream info failed");
    const double containerDuration =
        fc->duration == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(fc->duration) / 1000000.0;
    // One thread per decoder: the probe decodes a single run of pictures, and every further thread of a
    // frame-threaded decoder costs a context of its own while many files are probed at once.
    constexpr int threads = 1;

    if (!videoFailed) {
        const int vi = av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (vi < 0) {
            qCDebug(lcDecode) << "没有找到第一个视频流";
            return QString::fromLatin1(kNoVideoStreamText);
        }
        const AVStream* st = fc->streams[vi];
        const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
        if (!codec) return QStringLiteral("FFmpeg findn't video decoder");
        videoAngle = ff::streamRotation(st);
        rotation = static_cast<float>(videoAngle);
        videoCodecId = st->codecpar->codec_id;
        videoBitRate = st->codecpar->bit_rate / 1000;
        if (videoBitRate == 0) videoBitRate = 1000;
        videoWidth = static_cast<float>(st->codecpar->width);
        videoHeight = static_cast<float>(st->codecpar->height);
        probeDuration = containerDuration;
        d.probeVideoCodec = openDecoderFor(st, codec, threads);
        if (!d.probeVideoCodec) return QStringLiteral("FFmpeg open video decoder failed");
        videoWidth = static_cast<float>(d.probeVideoCodec->width);
        videoHeight = static_cast<float>(d.probeVideoCodec->height);
        double rate = 25;
        if (bothTermsSet(st->avg_frame_rate)) rate = av_q2d(st->avg_frame_rate);
        else if (bothTermsSet(st->r_frame_rate)) rate = av_q2d(st->r_frame_rate);
        probeFrameRate = std::min(rate, 60.0);
        keyFrameInterval = scanKeyFrameInterval(fc, vi, d.probeVideoCodec.get());
    }

    if (av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) < 0) {
        hasAudio = false;
        return QString();
    }
    int ai = -1;
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        if (fc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            ai = static_cast<int>(i);
            break;
        }
    }
    hasAudio = true;
    const AVStream* ast = fc->streams[ai];
    const AVCodec* acodec = avcodec_find_decoder(ast->codecpar->codec_id);
    if (!acodec) return QStringLiteral("FFmpeg findn't audio decoder");
    d.probeAudioCodec = openDecoderFor(ast, acodec, 1);
    if (!d.probeAudioCodec) return QStringLiteral("FFmpeg open audio decoder failed");
    const AVCodecContext* actx = d.probeAudioCodec.get();
    audioCodecId = actx->sample_fmt != AV_SAMPLE_FMT_NONE ? ast->codecpar->codec_id : 0;
    // A stream that states no bit rate is measured from its packets.
    int64_t bitRate = ast->codecpar->bit_rate;
    if (bitRate <= 0) bitRate = measureBitRate(fc, ai);
    audioBitRate = bitRate / 1000;
    sampleRate = actx->sample_rate;
    channels = actx->ch_layout.nb_channels;
    if (videoFailed) probeDuration = containerDuration;
    // The probe's demuxer and decoders are not needed any more.
    d.probeVideoCodec.reset();
    d.probeAudioCodec.reset();
    d.probeFormat.reset();
    return QString();
}
