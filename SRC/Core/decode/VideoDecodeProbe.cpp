// The stand-alone probe of VideoDecode: the media facts of a file, read on a demuxer of its own.

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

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

// Whole kbit/s; a thin stream (254 bit/s) counts as 1, not as none.
int64_t kbits(int64_t bitsPerSecond)
{
    return bitsPerSecond <= 0 ? 0 : std::max<int64_t>(1, bitsPerSecond / 1000);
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

// The next packet of the stream into `pkt` (the caller unrefs it); false at the end of the file, when the
// decoder has been told to drain (a null packet sent).
bool nextPacketOf(AVFormatContext* fc, int streamIndex, AVCodecContext* ctx, AVPacket* pkt)
{
    for (;;) {
        if (av_read_frame(fc, pkt) < 0) {
            avcodec_send_packet(ctx, nullptr);
            return false;
        }
        if (pkt->stream_index == streamIndex) return true;
        av_packet_unref(pkt);
    }
}

// The key-frame interval is counted over at most this much of the stream (seconds at its frame rate), and
// never over more than this many packets: a file with one key frame is not read to its end.
constexpr double kKeyScanSeconds = 10.0;
constexpr int kKeyScanMaxPackets = 1500;

// Counts packets (or pictures) from the first key one up to the next (or to the end, or to the limit): the
// key-frame interval. In decoding order the packets between two key packets are the pictures between the two
// key frames, reordering or not.
class KeyRunCounter {
public:
    explicit KeyRunCounter(int limit) : limit_(limit) {}

    // One more packet or picture, key or not; ignored once the count is known.
    void add(bool key)
    {
        if (done_) return;
        if (key) {
            if (seenKey_) {
                done_ = true;
                return;
            }
            seenKey_ = true;
        }
        if (seenKey_ && ++count_ >= limit_) done_ = true;
    }
    bool done() const { return done_; }
    bool seenKey() const { return seenKey_; }
    void finish() { done_ = true; }
    double interval() const { return static_cast<double>(count_); }

private:
    int limit_;
    int count_ = 0;
    bool seenKey_ = false;
    bool done_ = false;
};

// The interval from the container's index where it lists every packet of the stream with its key flag (as
// MP4's sample tables do; Matroska's cues list key frames only, and those are not enough).
std::optional<double> intervalFromIndex(AVStream* st, int limit)
{
    const int entries = avformat_index_get_entries_count(st);
    if (entries <= 0 || st->nb_frames <= 0 || entries != st->nb_frames) return std::nullopt;
    KeyRunCounter counter(limit);
    for (int i = 0; i < entries && !counter.done(); ++i) {
        const AVIndexEntry* e = avformat_index_get_entry(st, i);
        if (!e) return std::nullopt;
        if (e->flags & AVINDEX_DISCARD_FRAME) continue;
        counter.add(e->flags & AVINDEX_KEYFRAME);
    }
    // An index that marks no entry as key says nothing of the key frames.
    if (!counter.seenKey()) return std::nullopt;
    return counter.interval();
}

struct VideoScan {
    double keyFrameInterval = 0;
    bool decoded = false;   // a picture came out of the decoder
    int packetsRead = 0;    // packets of the stream taken from the demuxer
};

// Reads the stream's packets from the start, within `limit` packets: the key-frame interval from their key
// flags (unless the index gave it), and whether a picture decodes, sending packets to the decoder only until
// the first picture comes out. Where the container flags no packet as key (SWF), the pictures are decoded and
// their key flags counted instead.
VideoScan scanVideo(AVFormatContext* fc, int streamIndex, AVCodecContext* ctx, int limit)
{
    VideoScan scan;
    const std::optional<double> indexed = intervalFromIndex(fc->streams[streamIndex], limit);
    KeyRunCounter packets(limit);
    KeyRunCounter pictures(limit);
    if (indexed) packets.finish();
    bool keyFlags = false;  // a packet flagged as key was read
    ff::PacketPtr pkt = ff::makePacket();
    ff::FramePtr frame = ff::makeFrame();
    if (!pkt || !frame) return scan;
    auto decoding = [&] { return !scan.decoded || (!indexed && !keyFlags && !pictures.done()); };
    auto takePictures = [&] {
        while (decoding() && avcodec_receive_frame(ctx, frame.get()) == 0) {
            scan.decoded = true;
            pictures.add(frame->key_frame);
            av_frame_unref(frame.get());
        }
    };
    while ((decoding() || !packets.done()) && scan.packetsRead < limit) {
        if (!nextPacketOf(fc, streamIndex, ctx, pkt.get())) {
            // The end of the file: what the decoder holds comes out; the counts run to the end.
            takePictures();
            packets.finish();
            pictures.finish();
            break;
        }
        ++scan.packetsRead;
        if (!(pkt->flags & AV_PKT_FLAG_DISCARD)) {
            if (pkt->flags & AV_PKT_FLAG_KEY) keyFlags = true;
            packets.add(pkt->flags & AV_PKT_FLAG_KEY);
        }
        if (decoding()) {
            int rc = avcodec_send_packet(ctx, pkt.get());
            if (rc == AVERROR(EAGAIN)) {
                takePictures();
                if (decoding()) rc = avcodec_send_packet(ctx, pkt.get());
            }
            // A packet the decoder refuses is skipped.
            if (rc >= 0) takePictures();
        }
        av_packet_unref(pkt.get());
    }
    if (decoding()) {
        // The limit reached with pictures still held back by the decoder's reordering delay.
        avcodec_send_packet(ctx, nullptr);
        takePictures();
    }
    scan.keyFrameInterval = indexed ? *indexed : keyFlags ? packets.interval() : pictures.interval();
    return scan;
}

// At most this many packets are read to find a block of sound that decodes.
constexpr int kSoundCheckPackets = 500;

// True when a block of sound of the stream decodes, from the start of the file.
bool decodesSound(AVFormatContext* fc, int streamIndex, AVCodecContext* ctx)
{
    if (avformat_seek_file(fc, -1, INT64_MIN, 0, 0, 0) < 0) av_seek_frame(fc, -1, 0, AVSEEK_FLAG_BACKWARD);
    ff::PacketPtr pkt = ff::makePacket();
    ff::FramePtr frame = ff::makeFrame();
    if (!pkt || !frame) return false;
    bool eof = false;
    for (int n = 0; n < kSoundCheckPackets && !eof;) {
        if (!nextPacketOf(fc, streamIndex, ctx, pkt.get())) {
            eof = true;
        } else {
            ++n;
            avcodec_send_packet(ctx, pkt.get());
            av_packet_unref(pkt.get());
        }
        while (avcodec_receive_frame(ctx, frame.get()) == 0) {
            const bool samples = frame->nb_samples > 0;
            av_frame_unref(frame.get());
            if (samples) return true;
        }
    }
    return false;
}

// ---- the length of what the file holds ----

// Bounds of the reads of the packets towards the end of the file, all points tried together; past them the
// end counts as unknown.
constexpr int kTailPackets = 20000;
constexpr int64_t kTailBytes = int64_t(64) << 20;
// Points tried before the claimed end, each half as far from the start as the one before.
constexpr int kTailAttempts = 40;
// Seconds read before each point tried.
constexpr double kTailMargin = 2.0;
// A claim this much beyond the packets is reported as a file that holds less than it says.
constexpr double kShortfallSeconds = 1.0;

struct TailRead {
    std::optional<double> end;  // the end of the last packet, in seconds of the streams' time
    bool bounded = false;       // the bounds ran out before the end of the file
};

struct TailBudget {
    int packets = kTailPackets;
    int64_t bytes = kTailBytes;
};

// The packets of `streams` from the demuxer's position to the end of the file, within the budget left.
TailRead readToEnd(AVFormatContext* fc, const std::vector<int>& streams, TailBudget& budget)
{
    TailRead read;
    ff::PacketPtr pkt = ff::makePacket();
    if (!pkt) return read;
    for (; budget.packets > 0 && budget.bytes > 0; --budget.packets) {
        // A read error past this point (a damaged or cut tail) ends the data as the end of the file does.
        if (av_read_frame(fc, pkt.get()) < 0) return read;
        budget.bytes -= pkt->size;
        const AVStream* st = fc->streams[pkt->stream_index];
        const int64_t ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
        if (ts != AV_NOPTS_VALUE && std::find(streams.begin(), streams.end(), pkt->stream_index) != streams.end()) {
            double end = static_cast<double>(ts + std::max<int64_t>(0, pkt->duration)) * av_q2d(st->time_base);
            if (pkt->duration <= 0 && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && bothTermsSet(st->avg_frame_rate))
                end += 1.0 / av_q2d(st->avg_frame_rate);
            read.end = read.end ? std::max(*read.end, end) : end;
        }
        av_packet_unref(pkt.get());
    }
    read.bounded = true;
    return read;
}

// The end of the last packet of `streams` (seconds of the streams' time): read from the claimed end, then
// from points ever nearer the start until packets come; from the start when nothing is claimed. Nothing
// is decoded. Unknown when the file cannot be read within the bounds.
std::optional<double> lastPacketEnd(AVFormatContext* fc, const std::vector<int>& streams, double start, double claimed)
{
    if (streams.empty()) return std::nullopt;
    const int seekStream = streams.front();
    const AVRational tb = fc->streams[seekStream]->time_base;
    TailBudget budget;
    for (int attempt = 0; attempt <= kTailAttempts; ++attempt) {
        const double span = attempt == kTailAttempts || claimed <= 0 ? 0.0 : claimed * std::ldexp(1.0, -attempt);
        bool placed = false;
        if (span > 0) {
            // A little before the point, so that pictures stored ahead of their time (reordered) are read too.
            const int64_t target = static_cast<int64_t>((start + std::max(0.0, span - kTailMargin)) / av_q2d(tb));
            // Any packet at or before the point: the packets after it are only read, not decoded.
            placed = av_seek_frame(fc, seekStream, target, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >= 0;
        } else {
            placed = avformat_seek_file(fc, -1, INT64_MIN, 0, 0, 0) >= 0 ||
                     av_seek_frame(fc, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_BYTE) >= 0;
        }
        if (!placed) {
            if (span > 0) continue;
            return std::nullopt;
        }
        const TailRead read = readToEnd(fc, streams, budget);
        if (read.bounded) return std::nullopt;
        if (read.end) return read.end;
        if (span <= 0) return std::nullopt;
    }
    return std::nullopt;
}

struct Length {
    double seconds = 0;  // what the file holds
    double claimed = 0;  // what the header claims, where it is more by over kShortfallSeconds
};

// The streams' own length with the start taken off, cut to the end of their last packet where the header
// claims more.
Length measureLength(AVFormatContext* fc, const std::vector<int>& streams)
{
    Length length;
    if (streams.empty()) return length;
    const double start = fc->start_time != AV_NOPTS_VALUE ? static_cast<double>(fc->start_time) / AV_TIME_BASE : 0.0;
    // The streams' own lengths where they state them, the file's otherwise.
    double claimed = 0;
    for (const int i : streams) {
        const AVStream* st = fc->streams[i];
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            claimed = std::max(claimed, static_cast<double>(st->duration) * av_q2d(st->time_base));
    }
    if (claimed <= 0 && fc->duration != AV_NOPTS_VALUE && fc->duration > 0)
        claimed = static_cast<double>(fc->duration) / AV_TIME_BASE;
    const std::optional<double> end = lastPacketEnd(fc, streams, start, claimed);
    if (!end) {
        length.seconds = claimed;
        return length;
    }
    const double held = std::max(0.0, *end - start);
    // Within a millisecond (time bases rounding) the claim stands.
    length.seconds = claimed > 0 && held > claimed - 1e-3 ? claimed : held;
    // Some containers state the end of the streams rather than their length: a claim that is the data's end
    // is no shortfall.
    const double claimedLength = start > 0 && claimed > start ? claimed - start : claimed;
    if (held < claimed - kShortfallSeconds && held < claimedLength - kShortfallSeconds)
        length.claimed = claimedLength;
    qCDebug(lcDecode) << "length" << length.seconds << "s; claimed" << claimed << "s from" << start << "s";
    return length;
}

} // namespace


QString VideoDecode::probe(const QString& path)
{
    Private& d = *d_;
    d.probeVideoCodec.reset();
    d.probeAudioCodec.reset();
    d.probeFormat.reset();
    probeDuration = 0;
    probeClaimedDuration = 0;
    videoDecodable = false;
    audioDecodable = false;
    keyFrameInterval = 0;
    probePacketsRead = 0;
    // Files from outside: the guarded open, so no playlist reaches other files or the network.
    auto opened = MediaInputGuard::open(path);
    if (!opened) return QStringLiteral("FFmpeg open input failed");
    d.probeFormat = std::move(opened).value();
    AVFormatContext* fc = d.probeFormat.get();
    if (avformat_find_stream_info(fc, nullptr) < 0) return QStringLiteral("FFmpeg find stream info failed");
    // One thread per decoder: the probe decodes one picture, and every further thread of a
    // frame-threaded decoder costs a context of its own while many files are probed at once.
    constexpr int threads = 1;
    // The streams whose packets make the length.
    std::vector<int> lengthStreams;
    auto finish = [&](const QString& text) {
        const Length length = measureLength(fc, lengthStreams);
        probeDuration = length.seconds;
        probeClaimedDuration = length.claimed;
        // A stream that states no bit rate is measured from its packets.
        if (!videoFailed && videoCodecId != 0 && videoBitRate == 0) {
            const auto vi = av_find_best_stream(fc, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
            int64_t bits = vi >= 0 ? measureBitRate(fc, vi) : 0;
            if (bits <= 0 && probeDuration > 0 && fc->pb && avio_size(fc->pb) > 0)
                bits = static_cast<int64_t>(static_cast<double>(avio_size(fc->pb)) * 8.0 / probeDuration);
            videoBitRate = kbits(bits);
        }
        // The probe's demuxer and decoders are not needed any more.
        d.probeVideoCodec.reset();
        d.probeAudioCodec.reset();
        d.probeFormat.reset();
        return text;
    };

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
        videoBitRate = kbits(st->codecpar->bit_rate);
        videoWidth = static_cast<float>(st->codecpar->width);
        videoHeight = static_cast<float>(st->codecpar->height);
        lengthStreams.push_back(vi);
        d.probeVideoCodec = openDecoderFor(st, codec, threads);
        if (!d.probeVideoCodec) return finish(QStringLiteral("FFmpeg open video decoder failed"));
        videoWidth = static_cast<float>(d.probeVideoCodec->width);
        videoHeight = static_cast<float>(d.probeVideoCodec->height);
        double rate = 25;
        if (bothTermsSet(st->avg_frame_rate)) rate = av_q2d(st->avg_frame_rate);
        else if (bothTermsSet(st->r_frame_rate)) rate = av_q2d(st->r_frame_rate);
        probeFrameRate = std::min(rate, 60.0);
        const int limit = static_cast<int>(std::clamp(std::lround(rate * kKeyScanSeconds), 1L, long(kKeyScanMaxPackets)));
        const VideoScan scan = scanVideo(fc, vi, d.probeVideoCodec.get(), limit);
        keyFrameInterval = scan.keyFrameInterval;
        videoDecodable = scan.decoded;
        probePacketsRead = scan.packetsRead;
    }

    if (av_find_best_stream(fc, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) < 0) {
        hasAudio = false;
        return finish(QString());
    }
    int ai = -1;
    for (unsigned i = 0; i < fc->nb_streams; ++i) {
        if (fc->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
            ai = static_cast<int>(i);
            break;
        }
    }
    hasAudio = true;
    lengthStreams.push_back(ai);
    const AVStream* ast = fc->streams[ai];
    const AVCodec* acodec = avcodec_find_decoder(ast->codecpar->codec_id);
    if (!acodec) return finish(QStringLiteral("FFmpeg findn't audio decoder"));
    d.probeAudioCodec = openDecoderFor(ast, acodec, 1);
    if (!d.probeAudioCodec) return finish(QStringLiteral("FFmpeg open audio decoder failed"));
    const AVCodecContext* actx = d.probeAudioCodec.get();
    audioCodecId = actx->sample_fmt != AV_SAMPLE_FMT_NONE ? ast->codecpar->codec_id : 0;
    // A stream that states no bit rate is measured from its packets.
    int64_t bitRate = ast->codecpar->bit_rate;
    if (bitRate <= 0) bitRate = measureBitRate(fc, ai);
    audioBitRate = kbits(bitRate);
    sampleRate = actx->sample_rate;
    channels = actx->ch_layout.nb_channels;
    audioDecodable = decodesSound(fc, ai, d.probeAudioCodec.get());
    return finish(QString());
}
