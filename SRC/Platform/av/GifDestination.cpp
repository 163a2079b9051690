#include "av/GifDestination.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <QFile>
#include <QLoggingCategory>

extern "C" {
#include <gif_lib.h>
#include <libimagequant.h>
}

Q_LOGGING_CATEGORY(lcGif, "quellix.av.gif")

namespace {

// GIF keeps sizes in 16 bits.
constexpr int kMaxGifSide = 65535;
// libimagequant's speed 1 (best) .. 10 (fastest): 4 is its own default and keeps a 720p frame near 50 ms.
constexpr int kQuantizeSpeed = 4;
constexpr float kDitheringLevel = 1.0f;

QVError gifError(const QString& text)
{
    return QVError::make(QStringLiteral("GIF"), 0, text);
}

QString giflibText(int code)
{
    const char* text = GifErrorString(code);
    return text ? QString::fromLatin1(text) : QStringLiteral("giflib error %1").arg(code);
}

struct LiqAttr {
    liq_attr* p = liq_attr_create();
    ~LiqAttr() { if (p) liq_attr_destroy(p); }
};
struct LiqImage {
    liq_image* p = nullptr;
    ~LiqImage() { if (p) liq_image_destroy(p); }
};
struct LiqResult {
    liq_result* p = nullptr;
    ~LiqResult() { if (p) liq_result_destroy(p); }
};
struct ColorMap {
    ColorMapObject* p = nullptr;
    ~ColorMap() { if (p) GifFreeMapObject(p); }
};

} // namespace

struct GifDestination::Impl {
    GifFileType* gif = nullptr;
    int loopCount = 0;
    int width = 0;
    int height = 0;
    bool finished = false;
    // Seconds of all delays so far, and the centiseconds written for them.
    double elapsedSeconds = 0;
    int64_t writtenCentiseconds = 0;
    std::vector<uint8_t> indices; // one frame's palette indices, reused

    void close()
    {
        if (!gif) return;
        int error = 0;
        EGifCloseFile(gif, &error);
        gif = nullptr;
    }
};

GifDestination::GifDestination(const QString& path, size_t frameCount, int loopCount)
    : d_(std::make_unique<Impl>()), path_(path), frameCount_(frameCount)
{
    d_->loopCount = std::clamp(loopCount, 0, 65535);
}

GifDestination::~GifDestination()
{
    if (!d_->finished) abort();
}

QVResult<std::unique_ptr<GifDestination>> GifDestination::create(const QString& path, size_t frameCount, int loopCount)
{
    if (path.isEmpty()) return gifError(QStringLiteral("no path for the GIF"));
    std::unique_ptr<GifDestination> dest(new GifDestination(path, frameCount, loopCount));
    int error = 0;
    const QByteArray file = QFile::encodeName(path);
    dest->d_->gif = EGifOpenFileName(file.constData(), false, &error);
    if (!dest->d_->gif) {
        dest->d_->finished = true; // nothing of ours to remove
        return gifError(QStringLiteral("cannot create %1: %2").arg(path, giflibText(error)));
    }
    EGifSetGifVersion(dest->d_->gif, true);
    return dest;
}

QVResult<void> GifDestination::addImage(const QImage& source, double delaySeconds)
{
    Impl& d = *d_;
    if (!d.gif || d.finished) return gifError(QStringLiteral("the GIF is closed"));
    if (framesAdded_ >= frameCount_) return gifError(QStringLiteral("the GIF holds its %1 frames").arg(frameCount_));
    if (source.isNull() || source.width() > kMaxGifSide || source.height() > kMaxGifSide)
        return gifError(QStringLiteral("no picture for the GIF frame"));

    QImage image = source;
    if (framesAdded_ > 0 && image.size() != QSize(d.width, d.height))
        image = image.scaled(d.width, d.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Opaque RGBA bytes in memory order, as libimagequant reads them.
    image = image.convertToFormat(QImage::Format_RGBX8888);
    const int w = image.width();
    const int h = image.height();

    LiqAttr attr;
    if (!attr.p) return gifError(QStringLiteral("no quantiser"));
    liq_set_speed(attr.p, kQuantizeSpeed);
    LiqImage liqImage;
    // libimagequant needs the rows contiguous: QImage rows are 4 * width bytes apart for this format.
    liqImage.p = liq_image_create_rgba(attr.p, image.constBits(), w, h, 0);
    LiqResult result;
    if (!liqImage.p || liq_image_quantize(liqImage.p, attr.p, &result.p) != LIQ_OK || !result.p)
        return gifError(QStringLiteral("the frame could not be quantised"));
    liq_set_dithering_level(result.p, kDitheringLevel);
    d.indices.resize(size_t(w) * size_t(h));
    if (liq_write_remapped_image(result.p, liqImage.p, d.indices.data(), d.indices.size()) != LIQ_OK)
        return gifError(QStringLiteral("the frame could not be remapped"));
    const liq_palette* palette = liq_get_palette(result.p);
    if (!palette || palette->count == 0) return gifError(QStringLiteral("the frame has no palette"));

    ColorMap map;
    GifColorType colors[256];
    std::memset(colors, 0, sizeof colors);
    for (unsigned i = 0; i < palette->count && i < 256; ++i) {
        colors[i].Red = palette->entries[i].r;
        colors[i].Green = palette->entries[i].g;
        colors[i].Blue = palette->entries[i].b;
    }
    // A colour map's size is a power of two; the unused entries stay black.
    int mapSize = 2;
    while (mapSize < int(palette->count)) mapSize *= 2;
    map.p = GifMakeMapObject(mapSize, colors);
    if (!map.p) return gifError(QStringLiteral("no colour map"));

    auto failed = [&](const char* step) {
        return gifError(QStringLiteral("writing the GIF failed (%1): %2")
                            .arg(QLatin1String(step), giflibText(d.gif ? d.gif->Error : 0)));
    };
    if (framesAdded_ == 0) {
        d.width = w;
        d.height = h;
        if (EGifPutScreenDesc(d.gif, w, h, 8, 0, map.p) == GIF_ERROR) return failed("screen");
        // The looping block: "NETSCAPE2.0", sub-block 1 with the loop count (0: forever).
        const uint8_t loop[3] = {1, uint8_t(d.loopCount & 0xff), uint8_t((d.loopCount >> 8) & 0xff)};
        if (EGifPutExtensionLeader(d.gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(d.gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
            EGifPutExtensionBlock(d.gif, 3, loop) == GIF_ERROR || EGifPutExtensionTrailer(d.gif) == GIF_ERROR)
            return failed("loop");
    }

    d.elapsedSeconds += std::max(0.0, delaySeconds);
    const int64_t total = std::llround(d.elapsedSeconds * 100.0);
    GraphicsControlBlock gcb;
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = int(std::clamp<int64_t>(total - d.writtenCentiseconds, 0, 65535));
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    d.writtenCentiseconds += gcb.DelayTime;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&gcb, extension);
    if (EGifPutExtension(d.gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR) return failed("delay");
    // The first frame uses the global map; later frames bring their own.
    if (EGifPutImageDesc(d.gif, 0, 0, w, h, false, framesAdded_ == 0 ? nullptr : map.p) == GIF_ERROR)
        return failed("image");
    for (int y = 0; y < h; ++y)
        if (EGifPutLine(d.gif, d.indices.data() + size_t(y) * size_t(w), w) == GIF_ERROR) return failed("rows");
    ++framesAdded_;
    return {};
}

QVResult<void> GifDestination::finalize()
{
    Impl& d = *d_;
    if (d.finished) return gifError(QStringLiteral("the GIF is closed"));
    if (!d.gif) return gifError(QStringLiteral("the GIF is closed"));
    if (framesAdded_ == 0) {
        abort();
        return gifError(QStringLiteral("the GIF has no frame"));
    }
    int error = 0;
    const int rc = EGifCloseFile(d.gif, &error);
    d.gif = nullptr;
    if (rc == GIF_ERROR) {
        QFile::remove(path_);
        d.finished = true;
        return gifError(QStringLiteral("closing the GIF failed: %1").arg(giflibText(error)));
    }
    d.finished = true;
    return {};
}

void GifDestination::abort()
{
    if (d_->finished) return;
    d_->close();
    d_->finished = true;
    QFile::remove(path_);
    qCDebug(lcGif) << "GIF removed:" << path_;
}
