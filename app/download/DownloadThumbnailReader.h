#pragma once

#include <QImage>
#include <QString>

// The picture of a remote clip or thumbnail for a running download's row: read by the frame grabber with the
// protocols limited to http, https, tls and tcp and a read time-out, the frame at 2 s (or the last one before
// the end, so a still picture gives itself), turned upright by the stream's display matrix. Anything else (a
// file: or other URL, a server that does not answer, no picture) gives a null image. Blocks: call it off the
// main thread. Stateless; any thread.
class DownloadThumbnailReader {
public:
    static constexpr double kFrameSeconds = 2.0;
    static constexpr int kTimeoutMicroseconds = 10 * 1000 * 1000;

    static QImage readImage(const QString& url, int timeoutMicroseconds = kTimeoutMicroseconds);
    // The row's stand-in picture "pic_convert_video_small", 112 x 85 points at the given scale.
    static QImage placeholderImage(int scale = 1);
    static bool isPlaceholder(const QImage& image);
    // Whether a URL may be read at all: http or https with a host.
    static bool isReadableUrl(const QString& url);
};
