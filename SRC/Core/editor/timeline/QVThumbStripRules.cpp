/*
 * Works out which thumbnails a strip needs and how they are named. slotsForVisible turns the
 * visible stretch into slot numbers and time texts, and thumbPath joins such a text with a
 * folderKey into the image's path. Nothing is kept between calls.
 */
#include "Core/editor/timeline/QVThumbStripRules.h"

#include <QFileInfo>
#include <cmath>

#include "model/QVStringExtensions.h"

QSizeF QVThumbStripRules::thumbSize(const QSizeF& originalSize, double h) {
    if (originalSize.width() == 0 && originalSize.height() == 0) return QSizeF(h, h);
    if (originalSize.height() == 0) return QSizeF(0, h);
    return QSizeF(originalSize.width() * h / originalSize.height(), h);
}

std::optional<QVThumbStripRules::Slots> QVThumbStripRules::slotsForVisible(double duration, double wos,
                                                                            double visibleX, double visibleWidth,
                                                                            double tw) {
    if (duration == 0 || wos == 0 || visibleWidth == 0) return std::nullopt;
    // A slot width of 0 would ask for unboundedly many slots.
    if (!(tw > 0) || !std::isfinite(tw)) return std::nullopt;
    const double v = std::max(0.0, visibleX / wos);
    // The fraction is cut off after adding 2: 100 points of 40-point slots give 4.5, hence 4
    // slots.
    const qint64 n = qint64(visibleWidth / tw + 2);
    if (n <= 0) return std::nullopt;
    Slots s;
    s.step = tw / wos;
    // With a step of 2 s and 5 s scrolled past, this gives slot 2, whose time is 4.0.
    s.beginCount = qint64(std::trunc(v / s.step));
    s.stripTimes.reserve(n);
    for (qint64 k = s.beginCount; k < s.beginCount + n; ++k) s.stripTimes << timeText(std::max(0.0, k * s.step));
    return s;
}

QString QVThumbStripRules::timeText(double seconds) { return QString::asprintf("%.1f", seconds); }

QString QVThumbStripRules::thumbPath(const QString& folderKey, const QString& timeText) {
    return QStringLiteral("/Thumbs/%1/%2.jpg").arg(folderKey, timeText);
}

QString QVThumbStripRules::folderKey(const QString& filePath) {
    const QFileInfo info(filePath);
    // The size is part of the key, so media rewritten at the same path with another size gets
    // another folder.
    const qint64 size = info.exists() ? info.size() : 0;
    return QVStringExtensions::MD5String(QStringLiteral("Path:%1-FileSize:%2").arg(filePath).arg(size));
}
