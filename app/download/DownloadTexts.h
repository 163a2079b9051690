#pragma once

#include <optional>

#include <QString>

// The link download's rules on texts and numbers: the link test, the title shortening of the first program's
// descriptions, the three byte-count texts (a running row's, a stream row's, the audio section's), the time
// left of a running download and the filled width of its bar. Stateless; any thread.
class DownloadTexts {
public:
    // The link test: the whole text matches the web-link expression (http, https or ftp with "://", or "www"
    // and any one character, a host, a dot and a top-level name of 2 to 4 ASCII letters, an optional port
    // and path), or it is an http or https link to any host (a name or an address, with or without a port,
    // no white space), or it begins with "https://". Case-sensitive; an empty text is no link.
    static bool isHttpUrl(const QString& text);

    // The first program's title without the video id at its end: the YouTube id after the last "?v=" of the
    // link's part before its first "&" (only when the title contains it), then the Youku id after "/id_" (up
    // to "==.") on Youku links. Each cut keeps (title length - id length - 1) UTF-16 units, and keeps the
    // whole title where that is 0 or less.
    static QString shortenedTitle(const QString& title, const QString& link);

    // A running row's size text: single precision, more than 2^30 "%.2fGB", more than 2^20 "%.0fMB", else
    // "%.0fKB".
    static QString rowSizeText(float bytes);
    // A stream row's size text, in double: "%.0fGB", "%.0fMB" or "%.0fKB" by the same thresholds.
    static QString streamSizeText(double bytes);
    // The audio section's size text, by whole-number division: "%.2lldGB", "%.0lldMB" or "%.0lldKB" (a
    // quotient of 0 prints no digit).
    static QString audioSizeText(qint64 bytes);

    // Whole seconds left for `total` bytes at fraction `progress` and `rate` bytes per second: 1 when the
    // rate is 0, else total x (1 - progress) / rate truncated (NaN, infinite or negative values clamped).
    static quint64 secondsLeft(float total, float progress, float rate);
    // The time-left text of a second count; none for 1 (the shown text stays).
    static std::optional<QString> timeLeftText(quint64 seconds);
    // The bar's filled width: the track's width x progress, 0 for a progress that is not a number.
    static double barWidth(double trackWidth, float progress);
};
