#pragma once

#include <atomic>
#include <functional>
#include <memory>

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "av/PixelBuffer.h"

// The engine's small shared services: whether the GPU pipeline may run, picture and pixel-buffer
// conversions, geometry and time texts, main-thread dispatch and the engine's identification texts.
// Class operations are stateless and run on the caller's thread unless stated; the two flags live on the one
// shared instance (defaultGeneral) and are atomics, readable and writable from any thread.
class QVVideoGeneral {
public:
    static QVVideoGeneral& defaultGeneral();

    bool isGPUProcessing() const { return isGPUProcessing_; }
    void setIsGPUProcessing(bool v) { isGPUProcessing_ = v; }
    // Forces isSupportMetal() to NO.
    bool isUseOpenGL() const { return isUseOpenGL_; }
    void setIsUseOpenGL(bool v) { isUseOpenGL_ = v; }

    static QString SDKVersion();
    static QString updateInformation();

    // Whether the GPU pipeline may be used, from this machine's identifier and system version. The pipeline
    // runs on the CPU device, which always exists, so only the machine rules can say NO.
    static bool isSupportMetal();
    // The same rules for a given "compatible" machine identifier and system version text ("10.12.6", "12").
    static bool isSupportMetalWith(const QString& compatible, const QString& systemVersion);
    static bool isCanRunGPUImage();

    // ---- pictures (8 bits per sample) ----

    // The picture as a BGRA pixel buffer of its size (alpha byte set to 255); null for a null picture.
    static std::shared_ptr<PixelBuffer> pixelBufferFromCGImage(const QImage& image);
    // The picture stretched to `size`; null for a null picture or a size of zero in both sides.
    static QImage generationImageWithImage(const QImage& image, const QSizeF& size);
    // A transparent premultiplied-alpha bitmap of the size rounded to whole pixels (ties to even), ready for
    // a QPainter.
    static QImage createContextWithSize(const QSizeF& size);
    // The picture re-encoded with the strongest compression (JPEG when it has no alpha, else PNG) and, when
    // a side reaches `minSize`, scaled so that its larger side is `minSize`. Null when there is no picture.
    static QImage imageCompressionWithFilePath(const QString& path, float minSize);
    static QImage imageCompressionWithImage(const QImage& image, float minSize);
    // 2 -> 180, 3 -> 90, 4 -> 270, other codes 0 (degrees).
    static float fetchAngleWithInterfaceOrientation(int orientation);
    // The picture turned clockwise by the orientation's angle. With `isNeedChangeSize` a quarter turn swaps
    // the canvas sides; without it the turned picture is stretched over a canvas of the source size.
    static QImage rotateImage(const QImage& image, int orientation, bool isNeedChangeSize);
    // BGRA bytes (width x height x 4) of a bi-planar 4:2:0 buffer, converted with the buffer's own matrix and
    // range; empty for another layout.
    static QByteArray fetchImageDataWithYUVPixelBuffer(const PixelBuffer& buffer);
    // The conversion worker: luma rows and interleaved CbCr rows (one pair per two pixels, one chroma row per
    // two luma rows) to BGRA. Full-range BT.601 uses B = Y + 1.765 U, G = Y - 0.343 U - 0.711 V, R = Y + 1.4 V.
    QByteArray makeImageData(const uint8_t* luma, int lumaBytesPerRow, const uint8_t* chroma, int chromaBytesPerRow,
                             int width, int height, ColorMatrix matrix = ColorMatrix::BT601,
                             bool fullRange = true) const;

    // ---- geometry and time ----
    static QRectF rect(const QRectF& rect, const QSizeF& scaleXY);
    static QRectF rect(const QRectF& rect, float scale);
    static QPointF point(const QPointF& point, const QSizeF& scaleXY);
    static QPointF point(const QPointF& point, float scale);
    // Width and height (as 32-bit floats) finite and greater than 1; for rectangles also x and y not NaN.
    static bool isNormalRect(const QRectF& rect);
    static bool isNormalSize(const QSizeF& size);
    // "HH:MM:SS" of the whole seconds.
    static QString stringFromTime(float seconds);
    // "h:m:s" (at least three parts, integer values) to seconds; 0 otherwise.
    static double timeWithString(const QString& text);

    // ---- main-thread dispatch ----
    // Runs the block at once on the main thread, else queues it on the main queue.
    static void mainTheadHandler(std::function<void()> block);
    // The same, but a background caller waits until the block ran.
    static void syncMainThreadHandler(std::function<void()> block);
    static void syncMainTheadHandler(std::function<void()> block) { syncMainThreadHandler(std::move(block)); }

    // Whether the file can be edited: NO when it does not exist, NO for an "swf" file with FLV1 video (probed
    // off the main thread, answered on the main queue), YES at once otherwise.
    static void isSupportEditWithVideoPath(const QString& path, std::function<void(bool)> handler);

private:
    QVVideoGeneral() = default;
    std::atomic<bool> isGPUProcessing_{false};
    std::atomic<bool> isUseOpenGL_{false};
};
