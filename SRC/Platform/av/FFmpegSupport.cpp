/*
 * Translates FFmpeg's conventions into the program's: return codes into QVError, ticks into
 * seconds, display matrices into quarter turns, log lines into Qt logging. The log callback also
 * keeps the latest error line per thread, which appendLastLogError adds to an error's description.
 * For that line to belong to the failing operation, install the callback first, clear the line
 * before the operation and read it on the same thread.
 */
#include "av/FFmpegSupport.h"

#include <cmath>
#include <mutex>

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcFFmpeg, "quellix.ffmpeg")

namespace ff {

void OutputContextDeleter::operator()(AVFormatContext* c) const
{
    if (!c) return;
    // avformat_free_context does not close the AVIO, so it is closed first, unless the muxer works
    // without a file.
    if (c->oformat && !(c->oformat->flags & AVFMT_NOFILE) && c->pb) avio_closep(&c->pb);
    avformat_free_context(c);
}

QString errorText(int code)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, buf, sizeof buf);
    return QString::fromUtf8(buf);
}

QVError error(const char* operation, int code)
{
    return QVError::make(QStringLiteral("FFmpeg"), code,
                         QStringLiteral("%1: %2").arg(QString::fromLatin1(operation), errorText(code)));
}

double toSeconds(int64_t ts, AVRational timeBase)
{
    if (ts == AV_NOPTS_VALUE || timeBase.den == 0) return std::nan("");
    return static_cast<double>(ts) * av_q2d(timeBase);
}

int64_t fromSeconds(double seconds, AVRational timeBase)
{
    if (!std::isfinite(seconds) || timeBase.num == 0) return AV_NOPTS_VALUE;
    const double ticks = seconds / av_q2d(timeBase);
    // Kept just inside the int64_t range (about 9.22e18), beyond which llround has no defined
    // result.
    if (ticks >= 9.2e18 || ticks <= -9.2e18) return AV_NOPTS_VALUE;
    return static_cast<int64_t>(std::llround(ticks));
}

AVPixelFormat withoutFullRangeAlias(int format, bool* fullRange)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: *fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: *fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return static_cast<AVPixelFormat>(format);
    }
}

int streamRotation(const AVStream* stream)
{
    if (!stream) return 0;
    const uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr);
    double angle = 0;
    if (matrix) {
        // FFmpeg gives the angle counterclockwise; the sign turns it clockwise. An unusable matrix
        // gives NaN, which ends as 0 below.
        angle = -av_display_rotation_get(reinterpret_cast<const int32_t*>(matrix));
    } else if (const AVDictionaryEntry* e = av_dict_get(stream->metadata, "rotate", nullptr, 0)) {
        angle = QString::fromUtf8(e->value).toDouble();
    }
    if (!std::isfinite(angle)) return 0;
    // Snaps to the nearest quarter turn: -90 gives -1 * 90 = -90, and the next line makes it 270.
    int deg = static_cast<int>(std::lround(angle / 90.0)) * 90 % 360;
    if (deg < 0) deg += 360;
    return deg;
}

namespace {
thread_local QString tLastLogError;

void logCallback(void* avcl, int level, const char* fmt, va_list vl)
{
    // A custom callback must filter levels itself; errors pass even when the level is set below
    // them.
    if (level > av_log_get_level() && level > AV_LOG_ERROR) return;
    char line[1024];
    // Carries over between calls whether the next text starts a new line and needs its prefix.
    thread_local int printPrefix = 1;
    av_log_format_line2(avcl, level, fmt, vl, line, sizeof line, &printPrefix);
    QString text = QString::fromUtf8(line).trimmed();
    if (text.isEmpty()) return;
    if (level <= AV_LOG_ERROR) {
        tLastLogError = text;
        qCWarning(lcFFmpeg).noquote() << text;
    }
    else
        qCDebug(lcFFmpeg).noquote() << text;
}
} // namespace

void installLogCallback()
{
    static std::once_flag once;
    std::call_once(once, [] {
        av_log_set_level(AV_LOG_WARNING);
        av_log_set_callback(logCallback);
    });
}

QString lastLogError()
{
    return tLastLogError;
}

void clearLastLogError()
{
    tLastLogError.clear();
}

void appendLastLogError(QVError& error)
{
    if (tLastLogError.isEmpty()) return;
    // Each call appends again, so call it once per error.
    const QString text = error.localizedDescription() + QStringLiteral(" (") + tLastLogError + QLatin1Char(')');
    error.userInfo.insert(QString::fromLatin1(kQVLocalizedDescriptionKey), text);
}

} // namespace ff
