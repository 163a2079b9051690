/*
 * Decides whether the GPU path may run, converts pictures between Qt images, pixel buffers and
 * BGRA bytes, and does small geometry, time and threading jobs. The GPU rules read the shared
 * instance's OpenGL flag before the machine and version texts. Compressed pictures pass through
 * the stretch step onto a transparent canvas, so a null canvas surfaces as a null result.
 * Bi-planar video goes through one conversion loop whose factors depend on matrix and range. The
 * edit check answers in place unless it must probe an existing swf file.
 */
#include "decode/QVVideoGeneral.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QPainter>
#include <QStringList>

#include "decode/QVMediaProbe.h"
#include "foundation/Dispatch.h"
#include "model/QVMachineInfo.h"

namespace {

// Double arithmetic, narrowed to float, rounded half away from zero, limited to 16 bits, clamped to a byte.
inline uint8_t toByte(double v)
{
    // The clamp comes last so that overshoot saturates: 300.4 becomes 300, then 255. Values from
    // the conversion below stay within about -290 to 547, so the 16-bit step does not wrap.
    const float f = static_cast<float>(v);
    const auto r = static_cast<int16_t>(std::lround(f));
    return static_cast<uint8_t>(std::clamp<int>(r, 0, 255));
}

struct YuvCoefficients {
    double vr, ug, vg, ub;
};

YuvCoefficients coefficientsFor(ColorMatrix m)
{
    // Any matrix other than BT709 gets the BT.601 factors.
    if (m == ColorMatrix::BT709) return {1.5748, 0.1873, 0.4681, 1.8556};
    return {1.4, 0.343, 0.711, 1.765};
}

} // namespace

QVVideoGeneral& QVVideoGeneral::defaultGeneral()
{
    static QVVideoGeneral instance;
    return instance;
}

QString QVVideoGeneral::SDKVersion()
{
    return QStringLiteral("%1_%2_%3_%4_%5")
        .arg(QStringLiteral("RUDudozUDO"), QStringLiteral("Quellix_pro"), QStringLiteral("1.0.0"),
             QStringLiteral("release"), QStringLiteral("2021-03-09"));
}

QString QVVideoGeneral::updateInformation()
{
    return QStringLiteral("\n version:1.0.0 \n 1.添加了像素马赛克滤镜 \n 2.02月07日 更新QVEffectManager接口 \n "
                          "3.02月019日 更新预估视频尺寸的大小");
}

bool QVVideoGeneral::isSupportMetal()
{
    return isSupportMetalWith(machine_model_identifier(), os_product_version());
}

bool QVVideoGeneral::isSupportMetalWith(const QString& compatible, const QString& systemVersion)
{
    // The flag overrides the arguments: while it is set, any machine passed in gets false.
    if (defaultGeneral().isUseOpenGL()) return false;
    QString id = compatible;
    // The comparisons below are exact, so a stray NUL character would defeat them.
    id.remove(QChar(0));
    if (id == QLatin1String("MacPro5,1")) return false;
    const QStringList parts = systemVersion.split(QLatin1Char('.'));
    // A missing part reads as 0: "12" gives 12 and 0, "10.12.6" gives 10 and 12. A text without
    // numbers gives 0 and 0 and counts as an old system.
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    if (major <= 10 && minor <= 12) {
        int cut = 0;
        while (cut < id.size() && !id.at(cut).isDigit()) ++cut;
        // The letters before the first digit must match in full: on an old system "MacBookAir7,2"
        // is refused while "MacBookPro11,1" passes.
        const QString prefix = id.left(cut);
        if (prefix == QLatin1String("MacBookAir") || prefix == QLatin1String("MacBook")) return false;
    }
    return true;  // the CPU device of the GPU pipeline always exists
}

bool QVVideoGeneral::isCanRunGPUImage()
{
    // False only when GPU processing is switched on and the machine rules refuse it.
    return isSupportMetal() || !defaultGeneral().isGPUProcessing();
}

std::shared_ptr<PixelBuffer> QVVideoGeneral::pixelBufferFromCGImage(const QImage& image)
{
    if (image.isNull()) return nullptr;
    const QImage bgrx = image.convertToFormat(QImage::Format_RGB32);  // B, G, R, 0xFF in memory
    std::shared_ptr<PixelBuffer> pb = PixelBuffer::create(kPixelFormat32BGRA, bgrx.width(), bgrx.height());
    if (!pb) return nullptr;
    // Rows are copied one by one because the two sides may pad them differently; a width of 3
    // copies 12 bytes, whatever the strides.
    const size_t rowBytes = static_cast<size_t>(bgrx.width()) * 4;
    for (int y = 0; y < bgrx.height(); ++y)
        std::memcpy(pb->baseAddressOfPlane(0) + static_cast<size_t>(y) * pb->bytesPerRowOfPlane(0),
                    bgrx.constScanLine(y), rowBytes);
    return pb;
}

QImage QVVideoGeneral::createContextWithSize(const QSizeF& size)
{
    // In the default rounding mode 2.5 becomes 2 and 3.5 becomes 4; a side of 0.5 rounds to 0 and
    // gives a null image.
    const int w = static_cast<int>(std::nearbyint(size.width()));
    const int h = static_cast<int>(std::nearbyint(size.height()));
    if (w <= 0 || h <= 0) return QImage();
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QImage QVVideoGeneral::generationImageWithImage(const QImage& image, const QSizeF& size)
{
    // Only a size with both sides zero stops here; 100 x 0 is caught by the null canvas.
    if (image.isNull() || (size.width() == 0 && size.height() == 0)) return QImage();
    QImage canvas = createContextWithSize(size);
    if (canvas.isNull()) return QImage();
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(0, 0, canvas.width(), canvas.height()), image);
    p.end();
    return canvas;
}

QImage QVVideoGeneral::imageCompressionWithFilePath(const QString& path, float minSize)
{
    if (!QFileInfo(path).isFile()) return QImage();
    return imageCompressionWithImage(QImage(path), minSize);
}

QImage QVVideoGeneral::imageCompressionWithImage(const QImage& image, float minSize)
{
    if (image.isNull()) return QImage();
    // The format decides, not the pixels: an opaque picture stored with an alpha channel still
    // becomes PNG.
    const bool jpeg = !image.hasAlphaChannel();
    QByteArray encoded;
    {
        QBuffer buffer(&encoded);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, jpeg ? "jpeg" : "png");
        if (jpeg) writer.setQuality(0);  // the strongest compression
        writer.write(image);
    }
    QImage reencoded = QImage::fromData(encoded, jpeg ? "JPEG" : "PNG");
    // If encoding or decoding fails, the source picture goes on to the scaling step.
    if (reencoded.isNull()) reencoded = image;
    const double w = reencoded.width(), h = reencoded.height();
    if (w < minSize && h < minSize) return reencoded;
    // The smaller factor keeps the proportions and fits both sides: 4000 x 3000 with a limit of
    // 1000 takes 0.25 and gives 1000 x 750.
    const float k = std::min(static_cast<float>(minSize / w), static_cast<float>(minSize / h));
    return generationImageWithImage(reencoded, QSizeF(w * k, h * k));
}

float QVVideoGeneral::fetchAngleWithInterfaceOrientation(int orientation)
{
    switch (orientation) {
    case 2: return 180;
    case 3: return 90;
    case 4: return 270;
    default: return 0;
    }
}

QImage QVVideoGeneral::rotateImage(const QImage& image, int orientation, bool isNeedChangeSize)
{
    // An unknown code such as 5 does not return here; it is redrawn at angle 0.
    if (orientation == 0 || orientation == 1 || image.isNull()) return image;
    const float angle = fetchAngleWithInterfaceOrientation(orientation);
    const int w = image.width(), h = image.height();
    const bool quarter = orientation == 3 || orientation == 4;
    const int cw = isNeedChangeSize && quarter ? h : w;
    const int ch = isNeedChangeSize && quarter ? w : h;
    QImage canvas(cw, ch, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(cw / 2.0, ch / 2.0);
    p.rotate(angle);  // clockwise on screen
    // The target is given in turned axes, so a quarter turn swaps its sides. A 400 x 300 picture
    // with code 3 and a changed size gets a 300 x 400 canvas and a 400 x 300 target; without the
    // change, canvas and target trade these sizes and the picture is stretched.
    const QRectF target = quarter ? QRectF(-ch / 2.0, -cw / 2.0, ch, cw) : QRectF(-cw / 2.0, -ch / 2.0, cw, ch);
    p.drawImage(target, image);
    p.end();
    return canvas;
}

QByteArray QVVideoGeneral::fetchImageDataWithYUVPixelBuffer(const PixelBuffer& buffer)
{
    const uint32_t f = buffer.pixelFormat();
    if (f != kPixelFormat420YpCbCr8BiPlanarVideoRange && f != kPixelFormat420YpCbCr8BiPlanarFullRange) return {};
    return defaultGeneral().makeImageData(buffer.baseAddressOfPlane(0), buffer.bytesPerRowOfPlane(0),
                                          buffer.baseAddressOfPlane(1), buffer.bytesPerRowOfPlane(1),
                                          buffer.width(), buffer.height(), buffer.colorMatrix(),
                                          buffer.isFullRange());
}

QByteArray QVVideoGeneral::makeImageData(const uint8_t* luma, int lumaBytesPerRow, const uint8_t* chroma,
                                         int chromaBytesPerRow, int width, int height, ColorMatrix matrix,
                                         bool fullRange) const
{
    if (!luma || !chroma || width <= 0 || height <= 0) return {};
    // Left uninitialised because the loops write all four bytes of each pixel.
    QByteArray out(static_cast<qsizetype>(width) * height * 4, Qt::Uninitialized);
    auto* dst = reinterpret_cast<uint8_t*>(out.data());
    const YuvCoefficients c = coefficientsFor(matrix);
    // Limited range stretches luma 16..235 and chroma 16..240 to the full scale first.
    const double ys = fullRange ? 1.0 : 255.0 / 219.0;
    const double cs = fullRange ? 1.0 : 255.0 / 224.0;
    const double y0 = fullRange ? 0.0 : 16.0;
    for (int i = 0; i < height; ++i) {
        const uint8_t* yRow = luma + static_cast<size_t>(i) * lumaBytesPerRow;
        // Luma rows 2 and 3 both read chroma row 1. An odd height of 5 makes row 4 read chroma row
        // 2, so that plane must hold three rows.
        const uint8_t* cRow = chroma + static_cast<size_t>(i / 2) * chromaBytesPerRow;
        uint8_t* o = dst + static_cast<size_t>(i) * width * 4;
        for (int j = 0; j < width; ++j) {
            // In limited range luma 235 becomes 219 x 255 / 219 = 255 and luma 16 becomes 0;
            // darker codes go negative and are clamped later.
            const double y = (yRow[j] - y0) * ys;
            // Dropping the odd part of j finds the pair: pixels 4 and 5 both read bytes 4 and 5.
            const double u = (cRow[(j / 2) * 2] - 128) * cs;
            const double v = (cRow[(j / 2) * 2 + 1] - 128) * cs;
            o[0] = toByte(y + c.ub * u);
            o[1] = toByte(y - c.ug * u - c.vg * v);
            o[2] = toByte(y + c.vr * v);
            o[3] = 255;
            o += 4;
        }
    }
    return out;
}

QRectF QVVideoGeneral::rect(const QRectF& r, const QSizeF& s)
{
    return QRectF(r.x() * s.width(), r.y() * s.height(), r.width() * s.width(), r.height() * s.height());
}

QRectF QVVideoGeneral::rect(const QRectF& r, float f)
{
    return rect(r, QSizeF(f, f));
}

QPointF QVVideoGeneral::point(const QPointF& p, const QSizeF& s)
{
    return QPointF(p.x() * s.width(), p.y() * s.height());
}

QPointF QVVideoGeneral::point(const QPointF& p, float f)
{
    return point(p, QSizeF(f, f));
}

bool QVVideoGeneral::isNormalSize(const QSizeF& size)
{
    // Narrowing comes before the test, so 1.00000001 turns into 1 and is refused.
    const float w = static_cast<float>(size.width()), h = static_cast<float>(size.height());
    return std::isfinite(w) && std::isfinite(h) && w > 1 && h > 1;
}

bool QVVideoGeneral::isNormalRect(const QRectF& r)
{
    // An infinite x or y passes; only NaN is refused for the origin.
    return !std::isnan(r.x()) && !std::isnan(r.y()) && isNormalSize(r.size());
}

QString QVVideoGeneral::stringFromTime(float seconds)
{
    // Converting a float outside the int range is undefined, so NaN, infinity and huge values
    // become 0. The fraction is dropped: 3725.9 gives 01:02:05.
    const int s = std::isfinite(seconds) && std::fabs(seconds) < 2.0e9f ? static_cast<int>(seconds) : 0;
    return QString::asprintf("%02d:%02d:%02d", s / 3600, (s % 3600) / 60, s % 60);
}

double QVVideoGeneral::timeWithString(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char(':'));
    if (parts.size() < 3) return 0;
    auto part = [&parts](int i) {
        // The integer value of the part's leading digits, as the platform's integer reading does.
        const QString p = parts.at(i).trimmed();
        int n = 0;
        while (n < p.size() && (p.at(n).isDigit() || (n == 0 && (p.at(0) == QLatin1Char('-') || p.at(0) == QLatin1Char('+')))))
            ++n;
        // Reading stops at the first character that is not a digit, so "01:02:05.5" gives 3725; a
        // part without leading digits counts as 0.
        return p.left(n).toLongLong();
    };
    return static_cast<double>(part(0) * 3600 + part(1) * 60 + part(2));
}

void QVVideoGeneral::mainTheadHandler(std::function<void()> block)
{
    if (!block) return;
    if (DispatchQueue::isMainThread()) {
        block();
        return;
    }
    DispatchQueue::main()->async(std::move(block));
}

void QVVideoGeneral::syncMainThreadHandler(std::function<void()> block)
{
    if (!block) return;
    // Running in place is required here: a main thread waiting on its own queue would never reach
    // the block.
    if (DispatchQueue::isMainThread()) {
        block();
        return;
    }
    DispatchQueue::main()->sync(std::move(block));
}

void QVVideoGeneral::isSupportEditWithVideoPath(const QString& path, std::function<void(bool)> handler)
{
    if (!handler) return;
    if (!QFileInfo(path).isFile()) {
        handler(false);
        return;
    }
    // Both quick answers call the handler on the caller's thread before this method returns,
    // unlike the probed answer.
    if (QFileInfo(path).suffix().toLower() != QLatin1String("swf")) {
        handler(true);
        return;
    }
    // One serial queue shared by all calls, so the probes start in order, off the caller's thread.
    static const std::shared_ptr<DispatchQueue> queue = DispatchQueue::createSerial(QStringLiteral("get encode info"));
    queue->async([path, handler = std::move(handler)] {
        QVMediaProbe::fetchFileEncodeInfoFromPath(path, [handler](const QVariantMap& info) {
            // A probe that reports no codec leaves the file editable, since only FLV1 is refused.
            const bool editable = info.value(QString::fromLatin1(kBaseInfoVideoCodec)).toString() != QLatin1String("FLV1");
            DispatchQueue::main()->async([handler, editable] { handler(editable); });
        });
    });
}
