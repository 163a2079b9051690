#include "av/GifSource.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <QFile>
#include <QLoggingCategory>
#include <QRect>

extern "C" {
#include <gif_lib.h>
}

Q_LOGGING_CATEGORY(lcGifSource, "quellix.av.gif")

namespace {

// A picture larger than this is not decoded (a GIF's header can claim 65535 x 65535).
constexpr int64_t kMaxGifCanvasPixels = int64_t(1) << 26;
// What the pictures read from one file may take together; the frames after it are left out.
constexpr int64_t kMaxGifDecodedBytes = int64_t(2) << 30;

} // namespace

namespace {

struct GifFileCloser {
    GifFileType* gif = nullptr;
    ~GifFileCloser()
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

GifFrames GifSource::readFrames(const QString& path)
{
    GifFrames frames;
    QList<QImage>& pictures = frames.pictures;
    QList<double>& delays = frames.delays;
    const QByteArray file = QFile::encodeName(path);
    int error = 0;
    GifFileCloser reader;
    reader.gif = DGifOpenFileName(file.constData(), &error);
    if (!reader.gif) {
        qCDebug(lcGifSource) << "not a GIF:" << path << GifErrorString(error);
        return frames;
    }
    GifFileType* gif = reader.gif;
    const int screenW = gif->SWidth;
    const int screenH = gif->SHeight;
    if (screenW <= 0 || screenH <= 0 || int64_t(screenW) * screenH > kMaxGifCanvasPixels) {
        qCWarning(lcGifSource) << "GIF picture size out of range:" << screenW << "x" << screenH << path;
        return frames;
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
        if (desc.Width <= 0 || desc.Height <= 0 || int64_t(desc.Width) * desc.Height > kMaxGifCanvasPixels) break;
        pixels.resize(size_t(desc.Width) * size_t(desc.Height));
        bool complete = true;
        for (int y : storedRowOrder(desc.Height, desc.Interlace)) {
            if (DGifGetLine(gif, pixels.data() + size_t(y) * size_t(desc.Width), desc.Width) == GIF_ERROR) {
                complete = false;
                break;
            }
        }
        if (!complete) break;
        if (decodedBytes + pictureBytes > kMaxGifDecodedBytes) {
            qCWarning(lcGifSource) << "GIF frames beyond" << pictures.size() << "left out (too large):" << path;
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
        frames.size = QSize(screenW, screenH);
        if (hasControl) {
            const double delay = control.DelayTime / 100.0;
            delays.append(delay);
        }
        hasControl = false;
    }
    return frames;
}
