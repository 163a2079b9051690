#include "download/DownloadThumbnailReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "av/MediaAsset.h"
#include "av/VideoDecoder.h"

bool DownloadThumbnailReader::isReadableUrl(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

QImage DownloadThumbnailReader::readImage(const QString& url, int timeoutMicroseconds)
{
    if (!isReadableUrl(url)) return {};
    MediaInputLimits limits;
    // https runs over tls and tls over tcp, so the lower layers must be listed as well.
    limits.protocols = QByteArrayLiteral("http,https,tls,tcp");
    limits.timeoutMicroseconds = timeoutMicroseconds;
    const auto grabber = VideoDecoder::decoderWithVideoPath(url, limits);
    if (!grabber) return {};
    // Full size: the row scales the picture itself.
    const QSizeF anySize(std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    // A clip shorter than the frame time gives its last picture (a still picture gives itself).
    const double duration = grabber->duration();
    double at = kFrameSeconds;
    // The added tick makes a clip of exactly 2 s also step back to just before its end. A duration
    // of 0 or less leaves the time at 2 s.
    if (duration > 0 && duration < kFrameSeconds + 1.0 / VideoDecoder::kTimeScale)
        at = std::max(0.0, duration - 1.0 / VideoDecoder::kTimeScale);
    QImage picture = grabber->copyImageAtTime(at, anySize);
    if (picture.isNull() && at > 0) picture = grabber->copyImageAtTime(0, anySize);
    return picture;
}

QImage DownloadThumbnailReader::placeholderImage(int scale)
{
    QImage image(112 * scale, 85 * scale, QImage::Format_ARGB32_Premultiplied);
    // Lets the drawing below use point coordinates at any scale: scale 2 has 224 x 170 pixels but
    // is still drawn as 112 x 85.
    image.setDevicePixelRatio(scale);
    image.fill(QColor(0x3F, 0x3D, 0x47));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // A film frame with a play mark.
    p.setPen(QPen(QColor(255, 255, 255, 90), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(34, 24.5, 44, 36), 4, 4);
    QPainterPath play;
    play.moveTo(51, 34);
    play.lineTo(62, 42.5);
    play.lineTo(51, 51);
    play.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 140));
    p.drawPath(play);
    p.end();
    // This text entry is what isPlaceholder looks for, so both strings must stay equal.
    image.setText(QStringLiteral("name"), QStringLiteral("pic_convert_video_small"));
    return image;
}

bool DownloadThumbnailReader::isPlaceholder(const QImage& image)
{
    return image.text(QStringLiteral("name")) == QLatin1String("pic_convert_video_small");
}
