#pragma once

#include <memory>

#include <QImage>
#include <QList>
#include <QString>

// The frames of an animated GIF file. One decode pass reads every frame's delay, the first and the last
// frame, and keeps the leading frames that fit kFrameBudgetBytes; a frame past those is decoded again when
// asked for, by a reader that moves forward (so frames asked for in play order are decoded once per loop).
// Frames are held at most `maximumSide` pixels on their longer side. Nothing is decoded before the first
// question. Owned (std::shared_ptr) by the image clip and its copies; thread-safe.
class QVGifFrames {
public:
    // Kept frames of one GIF at most this many bytes (a 1920 x 1080 frame is 8 MB, so at least 8 such frames).
    static constexpr qint64 kFrameBudgetBytes = qint64(64) << 20;
    // Frames counted at most this many; a longer animation ends there.
    static constexpr int kMaximumFrames = 2000;

    QVGifFrames(QString path, int maximumSide);
    ~QVGifFrames();
    QVGifFrames(const QVGifFrames&) = delete;
    QVGifFrames& operator=(const QVGifFrames&) = delete;

    QString path() const;
    qint64 count() const;
    // Seconds: the sum of the delays, and the last frame's delay.
    double totalDelay() const;
    double lastDelay() const;
    QImage firstFrame() const;
    QImage lastFrame() const;
    // The leading frames that fit the budget, and their size in bytes.
    QList<QImage> keptFrames() const;
    qint64 keptBytes() const;
    // Frame `index` (0-based); a null image outside 0..count-1 or when the file no longer reads.
    QImage frameAtIndex(qint64 index) const;
    // Frames decoded so far, all passes together (the decode work done for this file).
    qint64 decodedFrames() const;
    // Whether the decode pass has run.
    bool isScanned() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
