#pragma once

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <optional>

// The arithmetic of a clip's thumbnail strip: slot size, which slots the visible part needs and their strip times,
// the media time a slot shows, the texts that name thumbnails, and the disk folder key of a media file.
// Plain functions; any thread.
class QVThumbStripRules {
public:
    // Slot size for a strip `stripHeight` high: the media's aspect at that height, square when the size is 0 × 0.
    static QSizeF thumbSize(const QSizeF& originalSize, double stripHeight);

    struct Slots {
        qint64 beginCount = 0;   // index of the first slot in the whole strip
        double step = 0;         // seconds of timeline per slot
        QStringList stripTimes;  // strip time of each slot, "%.1f"
    };
    // The slots covering the visible part (x and width in the strip, points) plus one spare at each end; none
    // for a clip without duration, a scale of 0, an empty visible part or a slot width of 0.
    static std::optional<Slots> slotsForVisible(double duration, double widthOfSeconds, double visibleX,
                                                double visibleWidth, double thumbWidth);

    // A strip time's text read back the way the strip reads it (single precision).
    static double stripTimeFromText(const QString& text) { return double(text.toFloat()); }
    static double mediaTime(double stripTime, double speed, double trimLocation) {
        return speed * stripTime + trimLocation;
    }
    // "%.1f" in the C locale.
    static QString timeText(double seconds);
    // "/Thumbs/<key>/<time>.jpg", relative to the image cache root.
    static QString thumbPath(const QString& folderKey, const QString& timeText);
    // MD5 of "Path:<path>-FileSize:<bytes>" (0 bytes when the size cannot be read).
    static QString folderKey(const QString& filePath);
};
