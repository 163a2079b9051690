/*
 * Turns links, titles, byte counts and progress values into the answers and short strings a
 * download list shows. Each function works from its arguments alone, and numbers go through small
 * formatting helpers that print into stack buffers. The time-left pair is meant to be chained:
 * secondsLeft gives 1 for a zero rate, and timeLeftText returns no text for exactly that count, so
 * a stalled download does not replace the text already shown.
 */
#include "download/DownloadTexts.h"

#include <cmath>
#include <cstdio>

#include <QRegularExpression>

#include "controls/services/LocalizedText.h"
#include "download/VideoDownloadTool.h"
#include "download/detail/DownloadValues.h"

using app_detail::localizedString;

namespace {

QString formatted(const char* format, double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer);
}

QString formattedInteger(const char* format, long long value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return QString::fromLatin1(buffer);
}

// Goes through UTF-8 both ways because a translated format may hold non-Latin text. Both numbers
// are passed every time; a format with a single %lu ignores the second. Output beyond 255 bytes is
// cut.
QString formattedUnsigned(const QString& format, quint64 a, quint64 b = 0)
{
    char buffer[256];
    const QByteArray f = format.toUtf8();
    std::snprintf(buffer, sizeof buffer, f.constData(), static_cast<unsigned long>(a), static_cast<unsigned long>(b));
    return QString::fromUtf8(buffer);
}

// The first `keep` UTF-16 units of the title, or the whole title when nothing would be kept.
QString keepFirst(const QString& title, qsizetype keep)
{
    return keep > 0 ? title.left(keep) : title;
}

} // namespace

bool DownloadTexts::isHttpUrl(const QString& text)
{
    if (text.isEmpty()) return false;
    // PCRE2 anchored to the whole text; never std::regex (every copied text reaches this test).
    static const QRegularExpression link(QStringLiteral(
        R"(\A(?:((http[s]{0,1}|ftp)://[a-zA-Z0-9\.\-]+\.([a-zA-Z]{2,4})(:\d+)?(/[a-zA-Z0-9\.\-~!@#$%^&*+?:_/=<>]*)?)|(www.[a-zA-Z0-9\.\-]+\.([a-zA-Z]{2,4})(:\d+)?(/[a-zA-Z0-9\.\-~!@#$%^&*+?:_/=<>]*)?))\z)"),
        QRegularExpression::UseUnicodePropertiesOption);
    if (link.match(text).hasMatch()) return true;
    // Any http or https link with a host: a name of any kind or an address, with or without a port.
    if ((text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"))) &&
        VideoDownloadTool::isDownloadableLink(text))
        return true;
    return text.startsWith(QLatin1String("https://"));
}

QString DownloadTexts::shortenedTitle(const QString& title, const QString& link)
{
    QString result = title;
    // Cutting at the first "&" keeps later parameters out of the id: "?v=abc&t=5" gives "abc".
    const qsizetype amp = link.indexOf(QLatin1Char('&'));
    const QString firstPart = amp >= 0 ? link.left(amp) : link;
    const qsizetype v = firstPart.lastIndexOf(QLatin1String("?v="));
    const QString youtubeID = v >= 0 ? firstPart.mid(v + 3) : QString();
    // The extra 1 drops the separator before the id: "Clip-abc" with id "abc" keeps 8 - 3 - 1 = 4
    // units, "Clip".
    if (!youtubeID.isEmpty() && result.contains(youtubeID))
        result = keepFirst(result, result.size() - youtubeID.size() - 1);
    if (link.contains(QLatin1String("youku.com"))) {
        const qsizetype id = firstPart.lastIndexOf(QLatin1String("/id_"));
        QString youkuID = id >= 0 ? firstPart.mid(id + 4) : QString();
        if (const qsizetype end = youkuID.indexOf(QLatin1String("==.")); end >= 0) youkuID = youkuID.left(end);
        result = keepFirst(result, result.size() - youkuID.size() - 1);
    }
    return result;
}

QString DownloadTexts::rowSizeText(float bytes)
{
    // The comparisons are strict, so exactly 1048576 bytes still prints as "1024KB".
    if (bytes > 1073741824.0f) return formatted("%.2fGB", static_cast<double>(bytes / 1073741824.0f));
    if (bytes > 1048576.0f) return formatted("%.0fMB", static_cast<double>(bytes / 1048576.0f));
    return formatted("%.0fKB", static_cast<double>(bytes / 1024.0f));
}

QString DownloadTexts::streamSizeText(double bytes)
{
    // Whole units only: 1610612736 bytes give "2GB" here but "1.50GB" in rowSizeText.
    if (bytes > 1073741824.0) return formatted("%.0fGB", bytes / 1073741824.0);
    if (bytes > 1048576.0) return formatted("%.0fMB", bytes / 1048576.0);
    return formatted("%.0fKB", bytes / 1024.0);
}

QString DownloadTexts::audioSizeText(qint64 bytes)
{
    if (bytes > 1073741824) return formattedInteger("%.2lldGB", bytes / 1073741824);
    if (bytes > 1048576) return formattedInteger("%.0lldMB", bytes / 1048576);
    return formattedInteger("%.0lldKB", bytes / 1024);
}

quint64 DownloadTexts::secondsLeft(float total, float progress, float rate)
{
    if (rate == 0) return 1;
    // For example, 1000 bytes at progress 0.75 and rate 50 leave 250 / 50 = 5 seconds.
    const double s = static_cast<double>(total) * (1.0 - static_cast<double>(progress)) / static_cast<double>(rate);
    // A plain cast of a NaN, infinite or negative double to an unsigned integer is undefined
    // behaviour, hence the clamp.
    return download_detail::clampToUnsigned(s);
}

std::optional<QString> DownloadTexts::timeLeftText(quint64 s)
{
    // 3725 seconds give 1 hour and 125 / 60 = 2 minutes; exactly 3600 falls to the next line as 60
    // minutes.
    if (s > 3600) return formattedUnsigned(localizedString("%lu hour(s) %lu min(s) left"), s / 3600, (s % 3600) / 60);
    if (s > 60) return formattedUnsigned(localizedString("%lu min(s) left"), s / 60);
    if (s != 1) return formattedUnsigned(localizedString("%lu sec(s) left"), s);
    return std::nullopt;
}

double DownloadTexts::barWidth(double trackWidth, float progress)
{
    // NaN would otherwise carry through the multiplication into the width.
    const double q = std::isnan(progress) ? 0.0 : static_cast<double>(progress);
    return trackWidth * q;
}
