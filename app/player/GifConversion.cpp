#include "GifConversion.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFile>
#include <QLoggingCategory>

extern "C" {
#include <gif_lib.h>
}

Q_LOGGING_CATEGORY(lcGifConversion, "quellix.player.gif")

namespace {

// A picture larger than this is not decoded (a GIF's header can claim 65535 x 65535).
constexpr int64_t kMaxCanvasPixels = int64_t(1) << 26;
// What the pictures read from one file may take together; the frames after it are left out.
constexpr int64_t kMaxDecodedBytes = int64_t(2) << 30;

QVError conversionError(const QString& text)
{
    return QVError::make(QStringLiteral("GIF"), 0, text);
}

QString localPath(const QUrl& url)
{
    if (url.isLocalFile()) return url.toLocalFile();
    if (url.scheme().isEmpty()) return url.path();
    return {};
}

} // namespace

GifConversion::GifConversion() = default;

GifConversion::~GifConversion()
{
    // An unsaved destination removes its file.
    if (destination_) qCDebug(lcGifConversion) << "GIF never saved, removed:" << destination_->path();
}

void GifConversion::setLoopCount(int64_t loopCount)
{
    if (opened_) qCWarning(lcGifConversion) << "loop count set after the file was made: the file keeps its own";
    loopCount_ = std::clamp<int64_t>(loopCount, 0, 65535);
}

void GifConversion::setCount(int64_t count)
{
    if (opened_) qCWarning(lcGifConversion) << "frame count set after the file was made: the file keeps its own";
    count_ = std::max<int64_t>(count, 0);
}

void GifConversion::setGifURL(const QUrl& url)
{
    if (opened_) {
        qCWarning(lcGifConversion) << "the GIF file was already made; ignored:" << url;
        return;
    }
    opened_ = true;
    const QString path = localPath(url);
    if (path.isEmpty()) {
        fail(conversionError(QStringLiteral("not a file for the GIF: %1").arg(url.toString())));
        return;
    }
    auto made = GifDestination::create(path, size_t(count_), int(loopCount_), options_);
    if (!made) {
        fail(made.error());
        return;
    }
    destination_ = std::move(made.value());
}

void GifConversion::setGifPath(const QString& path)
{
    setGifURL(QUrl::fromLocalFile(path));
}

void GifConversion::addImageToGif(const QImage& picture, std::optional<double> delaySeconds)
{
    if (!destination_) {
        if (!error_) qCWarning(lcGifConversion) << "no GIF file to add a frame to";
        return;
    }
    if (picture.isNull()) {
        qCWarning(lcGifConversion) << "no picture for GIF frame" << destination_->framesAdded() << "- left out";
        return;
    }
    if (destination_->framesAdded() >= destination_->frameCount()) {
        // Said once, then counted: a caller off by many frames would fill the log.
        if (refused_++ == 0)
            qCWarning(lcGifConversion) << "the GIF holds its" << destination_->frameCount()
                                       << "frames; a frame beyond them is refused";
        return;
    }
    double delay = delaySeconds.value_or(kDefaultDelay);
    if (!std::isfinite(delay) || delay < 0) delay = kDefaultDelay;
    if (auto r = destination_->addImage(picture, delay); !r) fail(r.error());
}

void GifConversion::saveWithComplention(const SaveBlock& block)
{
    finish();
    if (block) block(error_);
}

void GifConversion::saveGif()
{
    finish();
    if (delegate_) delegate_->conversionFinished();
}

void GifConversion::finish()
{
    if (saved_) return;
    saved_ = true;
    if (refused_ > 1) qCWarning(lcGifConversion) << refused_ << "frames beyond the GIF's count were refused";
    if (!destination_) {
        if (!error_) fail(conversionError(QStringLiteral("no GIF file was made")));
        return;
    }
    auto r = destination_->finalize();
    destination_.reset();
    if (!r) fail(r.error());
}

void GifConversion::fail(const QVError& error)
{
    if (destination_) {
        destination_->abort();
        destination_.reset();
    }
    if (error_) return;
    qCWarning(lcGifConversion) << "GIF not written:" << error.localizedDescription();
    error_ = error;
}

// ---- reading ----

namespace {

struct GifReader {
    GifFileType* gif = nullptr;
    ~GifReader()
    {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

// The rows of an interlaced frame in the order they are stored: every 8th from 0, every 8th from 4, every
// 4th from 2, every 2nd from 1.
std::vector<int> storedRowOrder(int height, bool interlaced)
{
    std::vector<int> rows;
    rows.reserve(size_t(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    constexpr int start[4] = {0, 4, 2, 1};
    constexpr int step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
    return rows;
}

} // namespace

void readGifFrames(const QUrl& url, QList<QImage>& pictures, QList<double>& delays, double* total, double* width,
                   double* height)
{
    const QString path = localPath(url);
    if (path.isEmpty()) return;
    const QByteArray file = QFile::encodeName(path);
    int error = 0;
    GifReader reader;
    reader.gif = DGifOpenFileName(file.constData(), &error);
    if (!reader.gif) {
        qCDebug(lcGifConversion) << "not a GIF:" << path << GifErrorString(error);
        return;
    }
    GifFileType* gif = reader.gif;
    const int screenW = gif->SWidth;
    const int screenH = gif->SHeight;
    if (screenW <= 0 || screenH <= 0 || int64_t(screenW) * screenH > kMaxCanvasPixels) {
        qCWarning(lcGifConversion) << "GIF picture size out of range:" << screenW << "x" << screenH << path;
        return;
    }
    // The picture on screen, starting transparent; each frame is drawn over it.
    QImage canvas(screenW, screenH, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    const int64_t pictureBytes = int64_t(screenW) * screenH * 4;
    int64_t decodedBytes = 0;

    GraphicsControlBlock control{};
    bool hasControl = false;
    // What the frame before asked to be done with its rectangle once shown.
    int previousDisposal = DISPOSAL_UNSPECIFIED;
    QRect previousRect;
    QImage restore; // the picture before a frame that asks for it back
    std::vector<GifByteType> pixels;

    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR || type == TERMINATE_RECORD_TYPE) break;
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) break;
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                hasControl = DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK;
            }
            bool damaged = false;
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                    damaged = true;
                    break;
                }
            }
            if (damaged) break;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) break;
        if (DGifGetImageDesc(gif) == GIF_ERROR) break;
        const GifImageDesc desc = gif->Image;
        if (desc.Width <= 0 || desc.Height <= 0 || int64_t(desc.Width) * desc.Height > kMaxCanvasPixels) break;
        pixels.resize(size_t(desc.Width) * size_t(desc.Height));
        bool complete = true;
        for (int y : storedRowOrder(desc.Height, desc.Interlace)) {
            if (DGifGetLine(gif, pixels.data() + size_t(y) * size_t(desc.Width), desc.Width) == GIF_ERROR) {
                complete = false;
                break;
            }
        }
        if (!complete) break;
        if (decodedBytes + pictureBytes > kMaxDecodedBytes) {
            qCWarning(lcGifConversion) << "GIF frames beyond" << pictures.size() << "left out (too large):" << path;
            break;
        }

        // The frame before leaves its rectangle as it asked.
        if (previousDisposal == DISPOSE_BACKGROUND) {
            for (int y = previousRect.top(); y <= previousRect.bottom(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
                std::fill(row + previousRect.left(), row + previousRect.right() + 1, QRgb(0));
            }
        } else if (previousDisposal == DISPOSE_PREVIOUS && !restore.isNull()) {
            canvas = restore;
        }
        const int disposal = hasControl ? control.DisposalMode : DISPOSAL_UNSPECIFIED;
        if (disposal == DISPOSE_PREVIOUS) restore = canvas.copy();
        else restore = QImage();

        const ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        const int transparent = hasControl ? control.TransparentColor : NO_TRANSPARENT_COLOR;
        const QRect rect = QRect(desc.Left, desc.Top, desc.Width, desc.Height) & canvas.rect();
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
            const GifByteType* in = pixels.data() + size_t(y - desc.Top) * size_t(desc.Width) - desc.Left;
            for (int x = rect.left(); x <= rect.right(); ++x) {
                const int index = in[x];
                // Indices outside the map show nothing, like the transparent one.
                if (index == transparent || !map || index >= map->ColorCount) continue;
                const GifColorType& c = map->Colors[index];
                row[x] = qRgb(c.Red, c.Green, c.Blue);
            }
        }
        previousDisposal = disposal;
        previousRect = rect;

        pictures.append(canvas); // shared until the next frame draws (then copied)
        decodedBytes += pictureBytes;
        if (width && height) {
            *width = screenW;
            *height = screenH;
        }
        if (hasControl) {
            const double delay = control.DelayTime / 100.0;
            delays.append(delay);
            if (total) *total += float(delay);
        }
        hasControl = false;
    }
}
