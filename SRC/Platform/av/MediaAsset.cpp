/*
 * Turns a media input that FFmpeg has opened into an immutable description of its tracks, duration
 * and geometry. The load() overloads end in the one that opens the input within the limits, hands
 * the context to describe() and adds those limits to the result; describe() walks the streams once
 * and copies out what it needs, so the asset does not depend on the context afterwards. The
 * accessors then work on those stored values alone: size, rotation and presentation size are
 * derived on request from the first video track. Unknown durations travel as NaN from the streams
 * up to the asset.
 */
#include "av/MediaAsset.h"

#include <cmath>

#include "av/FFmpegSupport.h"
#include "av/MediaInputGuard.h"
#include "av/detail/StreamDecoding.h"

namespace {

// Reverses the byte order: FFmpeg's tag for "avc1" is 0x31637661 and comes out as 0x61766331, the
// order fourCharCode() builds.
uint32_t fromTag(uint32_t tag)
{
    // FFmpeg keeps a code's first character in the low byte.
    return ((tag & 0xff) << 24) | (((tag >> 8) & 0xff) << 16) | (((tag >> 16) & 0xff) << 8) | (tag >> 24);
}

// Accepts a tag when its four bytes all lie in 0x20..0x7e, so "dvc " with its trailing space
// passes, while a small numeric tag such as 0x00000055 fails on its zero bytes.
bool printableTag(uint32_t tag)
{
    if (tag == 0) return false;
    for (int i = 0; i < 4; ++i) {
        const uint32_t c = (tag >> (8 * i)) & 0xff;
        if (c < 0x20 || c > 0x7e) return false;
    }
    return true;
}

// The code a QuickTime file would carry for the codec.
uint32_t codeForCodec(const AVCodecParameters* p)
{
    switch (p->codec_id) {
    case AV_CODEC_ID_H264: return MediaAsset::fourCharCode("avc1");
    case AV_CODEC_ID_HEVC: return MediaAsset::fourCharCode("hvc1");
    case AV_CODEC_ID_MPEG4: return MediaAsset::fourCharCode("mp4v");
    case AV_CODEC_ID_MPEG2VIDEO: return MediaAsset::fourCharCode("mp2v");
    case AV_CODEC_ID_MPEG1VIDEO: return MediaAsset::fourCharCode("mp1v");
    case AV_CODEC_ID_MJPEG: return MediaAsset::fourCharCode("jpeg");
    case AV_CODEC_ID_DVVIDEO: return MediaAsset::fourCharCode("dvc ");
    case AV_CODEC_ID_H263: return MediaAsset::fourCharCode("h263");
    case AV_CODEC_ID_CINEPAK: return MediaAsset::fourCharCode("cvid");
    case AV_CODEC_ID_SVQ1: return MediaAsset::fourCharCode("SVQ1");
    case AV_CODEC_ID_SVQ3: return MediaAsset::fourCharCode("SVQ3");
    case AV_CODEC_ID_VP9: return MediaAsset::fourCharCode("vp09");
    case AV_CODEC_ID_VP8: return MediaAsset::fourCharCode("vp08");
    case AV_CODEC_ID_AV1: return MediaAsset::fourCharCode("av01");
    case AV_CODEC_ID_QTRLE: return MediaAsset::fourCharCode("rle ");
    case AV_CODEC_ID_PRORES:
        // The profile picks the ProRes variant; a standard or unknown profile ends in "apcn".
        switch (p->profile) {
        case FF_PROFILE_PRORES_PROXY: return MediaAsset::fourCharCode("apco");
        case FF_PROFILE_PRORES_LT: return MediaAsset::fourCharCode("apcs");
        case FF_PROFILE_PRORES_HQ: return MediaAsset::fourCharCode("apch");
        case FF_PROFILE_PRORES_4444: return MediaAsset::fourCharCode("ap4h");
        case FF_PROFILE_PRORES_XQ: return MediaAsset::fourCharCode("ap4x");
        default: return MediaAsset::fourCharCode("apcn");
        }
    case AV_CODEC_ID_AAC: return MediaAsset::fourCharCode("mp4a");
    case AV_CODEC_ID_MP3: return MediaAsset::fourCharCode(".mp3");
    case AV_CODEC_ID_AC3: return MediaAsset::fourCharCode("ac-3");
    case AV_CODEC_ID_ALAC: return MediaAsset::fourCharCode("alac");
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_S16BE:
    case AV_CODEC_ID_PCM_S24LE:
    // These sample formats share one code, so the code does not tell width or byte order. Other
    // PCM formats give 0, which lets describe() fall back on the container's tag.
    case AV_CODEC_ID_PCM_F32LE: return MediaAsset::fourCharCode("lpcm");
    default: return 0;
    }
}

double streamDuration(const AVStream* s)
{
    // A duration of zero is kept as known; an unset or negative one becomes NaN, which describe()
    // leaves out of the longest track.
    if (s->duration == AV_NOPTS_VALUE || s->duration < 0) return std::nan("");
    return ff::toSeconds(s->duration, s->time_base);
}

} // namespace

uint32_t MediaAsset::fourCharCode(const char* text)
{
    if (!text) return 0;
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i) {
        // Stopping at an early terminator keeps the loop, and the read of text[4] after it, inside
        // a short string.
        if (text[i] == '\0') return 0;
        // Without the cast a character above 0x7f could be sign-extended and overwrite the
        // characters already shifted up.
        code = (code << 8) | static_cast<uint8_t>(text[i]);
    }
    return text[4] == '\0' ? code : 0;
}

QString MediaAsset::fourCharCodeText(uint32_t code)
{
    QString s;
    // Goes from the high byte down, the inverse of fourCharCode(). Code 0 gives four NUL
    // characters, not an empty string.
    for (int shift = 24; shift >= 0; shift -= 8) s.append(QChar::fromLatin1(static_cast<char>((code >> shift) & 0xff)));
    return s;
}

QVResult<std::shared_ptr<const MediaAsset>> MediaAsset::load(const QString& path)
{
    return load(path, MediaInputLimits{});
}

bool MediaAsset::isRefusedInput(const QVError& error)
{
    return MediaInputGuard::isGuardRefusal(error);
}

QVResult<std::shared_ptr<const MediaAsset>> MediaAsset::load(const QString& path, const MediaInputLimits& limits)
{
    auto input = av_detail::openInput(path, nullptr, limits);
    if (!input) return input.error();
    auto described = describe(input.value().get(), path);
    // describe() knows nothing of the limits, so they are added here. Casting const away is sound
    // because describe() creates the object non-const, and nobody else holds it yet.
    std::const_pointer_cast<MediaAsset>(described)->limits_ = limits;
    return std::shared_ptr<const MediaAsset>(std::move(described));
}

std::shared_ptr<const MediaAsset> MediaAsset::describe(const AVFormatContext* ctx, const QString& path)
{
    // The constructor is private, which std::make_shared could not reach.
    std::shared_ptr<MediaAsset> asset(new MediaAsset);
    asset->path_ = path;
    asset->formatName_ = ctx->iformat ? QString::fromLatin1(ctx->iformat->name) : QString();
    asset->startTime_ = av_detail::containerStartTime(ctx);
    asset->seekable_ = ctx->pb && (ctx->pb->seekable & AVIO_SEEKABLE_NORMAL);
    const bool quickTimeFamily = asset->formatName_.contains(QLatin1String("mov"));
    double longest = std::nan("");
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* s = ctx->streams[i];
        const AVCodecParameters* p = s->codecpar;
        MediaTrack t;
        // The index counts all streams of the file, including those skipped below, so it can
        // differ from the track's position in tracks_.
        t.streamIndex = static_cast<int>(i);
        if (p->codec_type == AVMEDIA_TYPE_VIDEO) {
            if (!av_detail::isPlayableVideo(s)) continue;
            t.type = MediaType::Video;
            double width = p->width;
            AVRational sar = s->sample_aspect_ratio.num > 0 ? s->sample_aspect_ratio : p->sample_aspect_ratio;
            // Non-square pixels change the width alone: 720x576 with pixel aspect 16:15 becomes
            // 768x576. A numerator of 0 means the aspect is unknown and leaves the width as it is.
            if (sar.num > 0 && sar.den > 0 && sar.num != sar.den) width = std::round(width * av_q2d(sar));
            t.naturalSize = QSizeF(width, p->height);
            t.rotation = ff::streamRotation(s);
            // The average rate is preferred; r_frame_rate steps in when the average is missing.
            // 30000/1001 gives about 29.97.
            AVRational rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
            t.frameRate = rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0;
        } else if (p->codec_type == AVMEDIA_TYPE_AUDIO) {
            t.type = MediaType::Audio;
            t.sampleRate = p->sample_rate;
            t.channels = p->ch_layout.nb_channels;
        } else {
            continue;
        }
        // The container's own tag counts first in the QuickTime family alone. An AVI file tagged
        // "H264" is therefore reported as "avc1", by its codec; its tag would be used if the codec
        // had no code in the table.
        t.codecType = quickTimeFamily && printableTag(p->codec_tag) ? fromTag(p->codec_tag) : codeForCodec(p);
        if (t.codecType == 0 && printableTag(p->codec_tag)) t.codecType = fromTag(p->codec_tag);
        if (const AVCodecDescriptor* d = avcodec_descriptor_get(p->codec_id)) t.codecName = QString::fromLatin1(d->name);
        t.duration = streamDuration(s);
        // The negated comparison is also true while longest is still NaN, so the first finite
        // duration is taken; a plain > would never leave NaN. Durations of 8, 10 and 9 s give 10.
        if (std::isfinite(t.duration) && !(t.duration <= longest)) longest = t.duration;
        asset->tracks_.push_back(t);
    }
    // The container's duration, in microseconds (2500000 is 2.5 s), wins over the tracks. Without
    // it the longest kept track decides, and NaN remains if none has a duration.
    if (ctx->duration != AV_NOPTS_VALUE && ctx->duration >= 0)
        asset->duration_ = static_cast<double>(ctx->duration) / AV_TIME_BASE;
    else
        asset->duration_ = longest;
    return asset;
}

bool MediaAsset::hasDuration() const
{
    return std::isfinite(duration_) && duration_ >= 0;
}

// The pointer leads into tracks_, so it is valid no longer than the asset; callers must keep their
// shared pointer meanwhile.
const MediaTrack* MediaAsset::firstTrack(MediaType type) const
{
    for (const MediaTrack& t : tracks_)
        if (t.type == type) return &t;
    return nullptr;
}

QSizeF MediaAsset::naturalSize() const
{
    const MediaTrack* v = firstTrack(MediaType::Video);
    return v ? v->naturalSize : QSizeF(0, 0);
}

int MediaAsset::rotation() const
{
    const MediaTrack* v = firstTrack(MediaType::Video);
    return v ? v->rotation : 0;
}

QSizeF MediaAsset::presentationSize() const
{
    const QSizeF n = naturalSize();
    const int r = rotation();
    // 1920x1080 turned by 90 or 270 is shown as 1080x1920; a half turn keeps the size.
    return r == 90 || r == 270 ? QSizeF(n.height(), n.width()) : n;
}
