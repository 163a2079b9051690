#include "av/GifDestination.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QLoggingCategory>

#include "foundation/CpuBudget.h"
#include "foundation/Dispatch.h"

extern "C" {
#include <gif_lib.h>
#include <libimagequant.h>
}

Q_LOGGING_CATEGORY(lcGif, "quellix.av.gif")

namespace {

// GIF keeps sizes in 16 bits.
constexpr int kMaxGifSide = 65535;
// A mapping error (mean square error per channel, dither included) that never calls for a new palette: about
// 36 dB of PSNR.
constexpr double kMinRefreshError = 16.0;
// Quantised frames not yet written: one being compressed and written, one waiting.
constexpr long kFramesInFlight = 2;
// Pixels below which a step runs in one piece (a band costs a hand-over to the pool).
constexpr size_t kMinBandPixels = 32 * 1024;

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
    LiqResult() = default;
    LiqResult(const LiqResult&) = delete;
    LiqResult& operator=(const LiqResult&) = delete;
    void reset(liq_result* r = nullptr)
    {
        if (p) liq_result_destroy(p);
        p = r;
    }
};
struct LiqHistogram {
    liq_histogram* p = nullptr;
    ~LiqHistogram() { if (p) liq_histogram_destroy(p); }
};
struct ColorMap {
    ColorMapObject* p = nullptr;
    ~ColorMap() { if (p) GifFreeMapObject(p); }
};

// One palette as the file stores it: up to 256 colours, the map's size a power of two (unused entries black).
struct Palette {
    std::array<GifColorType, 256> colors{};
    int count = 0;

    static Palette of(const liq_palette& p)
    {
        Palette out;
        out.count = int(std::min(p.count, 256u));
        for (int i = 0; i < out.count; ++i)
            out.colors[size_t(i)] = {p.entries[i].r, p.entries[i].g, p.entries[i].b};
        return out;
    }
    bool operator==(const Palette& o) const
    {
        if (count != o.count) return false;
        for (int i = 0; i < count; ++i) {
            const GifColorType &a = colors[size_t(i)], &b = o.colors[size_t(i)];
            if (a.Red != b.Red || a.Green != b.Green || a.Blue != b.Blue) return false;
        }
        return true;
    }
    ColorMapObject* makeMap() const
    {
        int size = 2;
        while (size < count) size *= 2;
        return GifMakeMapObject(size, colors.data());
    }
    uint32_t packed(uint8_t index) const
    {
        const GifColorType& c = colors[index];
        return uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
    }
};

// Runs `body(begin, end)` over [0, count) in bands of at least `minBand` items on the worker pool, the
// calling thread taking bands as well (so the work ends even when every worker is busy); returns when every
// band has run.
void gifForBands(size_t count, size_t minBand, const std::function<void(size_t, size_t)>& body)
{
    const size_t cpus = size_t(std::max(1, CpuBudget::usableCpuCount()));
    const size_t bands = std::clamp<size_t>(count / std::max<size_t>(minBand, 1), 1, cpus);
    if (bands <= 1) {
        if (count) body(0, count);
        return;
    }
    struct Bands {
        std::atomic<size_t> next{0};
        size_t done = 0;
        std::mutex mutex;
        std::condition_variable allDone;
    };
    auto state = std::make_shared<Bands>();
    // A helper that starts after the caller took every band touches nothing but `state`.
    const auto* work = &body;
    auto take = [state, work, count, bands] {
        for (size_t band; (band = state->next.fetch_add(1)) < bands;) {
            (*work)(count * band / bands, count * (band + 1) / bands);
            std::lock_guard lock(state->mutex);
            if (++state->done == bands) state->allDone.notify_all();
        }
    };
    for (size_t i = 1; i < bands; ++i) DispatchQueue::global()->async(take);
    take();
    std::unique_lock lock(state->mutex);
    state->allDone.wait(lock, [&] { return state->done == bands; });
}

// A copy of the picture as opaque RGBA bytes in memory order (what libimagequant reads), rows contiguous,
// converted in bands of rows. Never shares the caller's pixels.
QImage gifRgbxCopy(const QImage& source)
{
    constexpr QImage::Format kFormat = QImage::Format_RGBX8888;
    const int w = source.width(), h = source.height();
    if (source.colorCount() > 0 || source.depth() < 8 || source.format() == kFormat) {
        QImage out = source.format() == kFormat ? source.copy() : source.convertToFormat(kFormat);
        return out;
    }
    QImage out(w, h, kFormat);
    if (out.isNull()) return out;
    uchar* to = out.bits();
    const qsizetype toLine = out.bytesPerLine();
    const uchar* from = source.constBits();
    const qsizetype fromLine = source.bytesPerLine();
    const QImage::Format format = source.format();
    const size_t rowsPerBand = std::max<size_t>(1, kMinBandPixels / size_t(w));
    gifForBands(size_t(h), rowsPerBand, [&](size_t y0, size_t y1) {
        const int rows = int(y1 - y0);
        const QImage band(from + qsizetype(y0) * fromLine, w, rows, fromLine, format);
        const QImage converted = band.convertToFormat(kFormat);
        for (int y = 0; y < rows; ++y)
            std::memcpy(to + (qsizetype(y0) + y) * toLine, converted.constScanLine(y), size_t(w) * 4);
    });
    return out;
}

// The rectangle of pixels that differ between two pictures of `w` x `h` values (rows contiguous); empty when
// none does. Bands of rows are searched at once; the rectangle bounds every band's differing pixels.
template <class T>
QRect changedRectangle(const T* now, const T* before, int w, int h)
{
    struct Box {
        int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    };
    const size_t row = size_t(w);
    Box all;
    std::mutex merging;
    gifForBands(size_t(h), std::max<size_t>(1, kMinBandPixels / row), [&](size_t y0, size_t y1) {
        Box box;
        for (size_t y = y0; y < y1; ++y) {
            const T* a = now + y * row;
            const T* b = before + y * row;
            if (std::memcmp(a, b, row * sizeof(T)) == 0) continue;
            if (box.top == INT_MAX) box.top = int(y);
            box.bottom = int(y);
            int x = 0;
            while (x < box.left && a[x] == b[x]) ++x;
            box.left = std::min(box.left, x);
            int r = w - 1;
            while (r > box.right && a[r] == b[r]) --r;
            box.right = std::max(box.right, r);
        }
        std::lock_guard lock(merging);
        all.left = std::min(all.left, box.left);
        all.top = std::min(all.top, box.top);
        all.right = std::max(all.right, box.right);
        all.bottom = std::max(all.bottom, box.bottom);
    });
    if (all.bottom < 0) return {};
    return QRect(all.left, all.top, all.right - all.left + 1, all.bottom - all.top + 1);
}

} // namespace

struct GifDestination::Impl {
    GifFileType* gif = nullptr;
    GifDestination::Options options;
    int loopCount = 0;
    int width = 0;
    int height = 0;
    bool finished = false;
    // Seconds of all delays so far, and the centiseconds written for them.
    double elapsedSeconds = 0;
    int64_t writtenCentiseconds = 0;
    LiqAttr attr;
    // Global and refreshed palettes: a result whose colours are all fixed to the current palette, used to
    // remap every frame; whether that palette is the global map, and the error it had on its own frame.
    LiqResult currentResult;
    Palette currentPalette;
    bool currentIsGlobal = true;
    double currentError = 0;
    // One frame's palette indices, and the frame before (reused buffers). Unless every frame has the global
    // palette the pictures are compared by their colours instead.
    std::vector<uint8_t> indices, previousIndices;
    std::vector<uint32_t> colours, previousColours;

    // A quantised frame is compressed (LZW, through giflib) and written on a serial queue of the pool while
    // the caller prepares and quantises the next ones. The file sees the frames in the order taken, and the
    // same bytes as when every step runs in turn.
    std::shared_ptr<DispatchQueue> writeQueue = DispatchQueue::createSerial(QStringLiteral("quellix.gif.write"));
    std::shared_ptr<DispatchGroup> pending = DispatchGroup::create();
    DispatchSemaphore room{kFramesInFlight};
    // The first failure of writing, or that the file is given up; later frames are then passed over.
    mutable std::mutex failureMutex;
    std::optional<QVError> failure;
    bool givenUp = false;

    void fail(const QVError& error)
    {
        std::lock_guard lock(failureMutex);
        if (!failure) failure = error;
    }
    std::optional<QVError> failed() const
    {
        std::lock_guard lock(failureMutex);
        return failure;
    }
    bool passOver() const
    {
        std::lock_guard lock(failureMutex);
        return failure.has_value() || givenUp;
    }
    // Returns once every frame taken has been written or passed over.
    void drain() { pending->wait(); }

    // One quantised frame on its way to the file: the changed rectangle's indices, rows contiguous.
    struct Quantised {
        std::vector<uint8_t> rows;
        QRect rect;
        Palette palette;
        bool globalMap = false;
        bool first = false;
        double delaySeconds = 0;
    };
    QVResult<Quantised> quantiseFrame(const QImage& image, bool first, double delaySeconds);
    QVResult<void> writeFrame(const Quantised& frame);

    void close()
    {
        if (!gif) return;
        int error = 0;
        EGifCloseFile(gif, &error);
        gif = nullptr;
    }

    // A result that maps any picture onto `palette` and leaves its colours where they are.
    bool makeFixedResult(const Palette& palette)
    {
        LiqAttr fixedAttr;
        if (!fixedAttr.p) return false;
        liq_set_max_colors(fixedAttr.p, std::max(2, palette.count));
        liq_set_speed(fixedAttr.p, options.speed);
        LiqHistogram hist;
        hist.p = liq_histogram_create(fixedAttr.p);
        if (!hist.p) return false;
        std::vector<liq_histogram_entry> entries;
        for (int i = 0; i < palette.count; ++i) {
            const GifColorType& c = palette.colors[size_t(i)];
            const liq_color colour{c.Red, c.Green, c.Blue, 255};
            if (liq_histogram_add_fixed_color(hist.p, colour, 0) != LIQ_OK) return false;
            entries.push_back({colour, 1});
        }
        if (liq_histogram_add_colors(hist.p, fixedAttr.p, entries.data(), int(entries.size()), 0) != LIQ_OK)
            return false;
        liq_result* made = nullptr;
        if (liq_histogram_quantize(hist.p, fixedAttr.p, &made) != LIQ_OK || !made) return false;
        currentResult.reset(made);
        liq_set_dithering_level(currentResult.p, options.dithering);
        return true;
    }

    // The frame's own palette, its indices written into `indices`.
    QVResult<Palette> quantize(liq_image* image, size_t size)
    {
        LiqResult result;
        if (liq_image_quantize(image, attr.p, &result.p) != LIQ_OK || !result.p)
            return gifError(QStringLiteral("the frame could not be quantised"));
        liq_set_dithering_level(result.p, options.dithering);
        if (liq_write_remapped_image(result.p, image, indices.data(), size) != LIQ_OK)
            return gifError(QStringLiteral("the frame could not be remapped"));
        const liq_palette* palette = liq_get_palette(result.p);
        if (!palette || palette->count == 0) return gifError(QStringLiteral("the frame has no palette"));
        return Palette::of(*palette);
    }

    // The frame mapped onto the current palette; false when its error calls for a palette of its own.
    QVResult<bool> remapToCurrent(liq_image* image, const uint8_t* rgbx, size_t size, bool judge)
    {
        if (liq_write_remapped_image(currentResult.p, image, indices.data(), size) != LIQ_OK)
            return gifError(QStringLiteral("the frame could not be remapped"));
        // Fixed colours stay where they are; a refined one would make the indices wrong.
        const liq_palette* now = liq_get_palette(currentResult.p);
        if (!now || !(Palette::of(*now) == currentPalette))
            return gifError(QStringLiteral("the palette moved while remapping"));
        if (!judge) return true;
        return mappedError(rgbx) <= std::max(kMinRefreshError, double(options.refreshFactor) * currentError);
    }

    // Mean square error per channel of the frame in `rgbx` against its mapped colours in `indices`, dither
    // included (libimagequant does not measure a dithered remapping).
    double mappedError(const uint8_t* rgbx) const
    {
        const size_t n = indices.size();
        std::atomic<uint64_t> total{0};
        gifForBands(n, kMinBandPixels, [&](size_t begin, size_t end) {
            uint64_t sum = 0;
            for (size_t i = begin; i < end; ++i) {
                const GifColorType& c = currentPalette.colors[indices[i]];
                const int dr = int(rgbx[4 * i]) - c.Red, dg = int(rgbx[4 * i + 1]) - c.Green,
                          db = int(rgbx[4 * i + 2]) - c.Blue;
                sum += uint64_t(dr * dr + dg * dg + db * db);
            }
            total.fetch_add(sum);
        });
        return n ? double(total.load()) / double(3 * n) : 0.0;
    }

    // Makes the frame's own palette the current one and maps the frame onto it.
    QVResult<void> newCurrent(liq_image* image, const uint8_t* rgbx, size_t size, bool global)
    {
        auto own = quantize(image, size);
        if (!own) return own.error();
        // The palette is refined while remapping: the refined one is kept, and the frame is remapped onto it
        // like every later frame.
        if (!makeFixedResult(own.value())) return gifError(QStringLiteral("no palette for the frames"));
        currentPalette = own.value();
        auto mapped = remapToCurrent(image, rgbx, size, false);
        if (!mapped) return mapped.error();
        const liq_palette* fixed = liq_get_palette(currentResult.p);
        if (!fixed || fixed->count == 0) return gifError(QStringLiteral("the frame has no palette"));
        currentPalette = Palette::of(*fixed);
        currentIsGlobal = global;
        currentError = mappedError(rgbx);
        return {};
    }

    // Writes this frame's indices into `indices` and gives its palette, and whether that is the global map.
    QVResult<std::pair<Palette, bool>> remap(liq_image* image, const uint8_t* rgbx, bool first)
    {
        using Mode = GifDestination::Options::Palette;
        const size_t size = size_t(width) * size_t(height);
        indices.resize(size);
        if (options.palette == Mode::PerFrame) {
            auto own = quantize(image, size);
            if (!own) return own.error();
            return std::make_pair(own.value(), first);
        }
        if (first) {
            if (auto r = newCurrent(image, rgbx, size, true); !r) return r.error();
            return std::make_pair(currentPalette, true);
        }
        auto fits = remapToCurrent(image, rgbx, size, options.palette == Mode::Refreshed);
        if (!fits) return fits.error();
        if (!fits.value()) {
            if (auto r = newCurrent(image, rgbx, size, false); !r) return r.error();
        }
        return std::make_pair(currentPalette, currentIsGlobal);
    }
};

GifDestination::GifDestination(const QString& path, size_t frameCount, int loopCount, const Options& options)
    : d_(std::make_unique<Impl>()), path_(path), frameCount_(frameCount)
{
    d_->options = options;
    d_->options.dithering = std::clamp(options.dithering, 0.0f, 1.0f);
    d_->options.speed = std::clamp(options.speed, 1, 10);
    d_->loopCount = std::clamp(loopCount, 0, 65535);
}

GifDestination::~GifDestination()
{
    if (!d_->finished) abort();
}

QVResult<std::unique_ptr<GifDestination>> GifDestination::create(const QString& path, size_t frameCount, int loopCount,
                                                                  const Options& options)
{
    if (path.isEmpty()) return gifError(QStringLiteral("no path for the GIF"));
    std::unique_ptr<GifDestination> dest(new GifDestination(path, frameCount, loopCount, options));
    if (!dest->d_->attr.p) {
        dest->d_->finished = true;
        return gifError(QStringLiteral("no quantiser"));
    }
    liq_set_speed(dest->d_->attr.p, dest->d_->options.speed);
    int error = 0;
    const QByteArray file = QFile::encodeName(path);
    // Opened here rather than by giflib, which makes its files readable by their owner only: a GIF gets the
    // mode every other output gets, 0666 less the umask. giflib owns the descriptor from here on.
    const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        dest->d_->finished = true;
        return gifError(QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    dest->d_->gif = EGifOpenFileHandle(fd, &error);
    if (!dest->d_->gif) {
        ::close(fd);
        QFile::remove(path);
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
    if (auto failure = d.failed()) return *failure;
    if (framesAdded_ >= frameCount_) return gifError(QStringLiteral("the GIF holds its %1 frames").arg(frameCount_));
    if (source.isNull() || source.width() > kMaxGifSide || source.height() > kMaxGifSide)
        return gifError(QStringLiteral("no picture for the GIF frame"));

    const bool first = framesAdded_ == 0;
    QImage image = source;
    if (!first && image.size() != QSize(d.width, d.height))
        image = image.scaled(d.width, d.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // Opaque RGBA bytes in memory order, rows contiguous, as libimagequant reads them.
    image = gifRgbxCopy(image);
    if (image.isNull()) return gifError(QStringLiteral("no picture for the GIF frame"));
    if (first) {
        d.width = image.width();
        d.height = image.height();
    }

    // Quantised here, on the caller's thread: libimagequant's parallel parts keep the one thread team of the
    // thread that calls them, where a pool thread each time would start another.
    auto quantised = d.quantiseFrame(image, first, delaySeconds);
    if (!quantised) return quantised.error();

    d.room.wait();
    ++framesAdded_;
    d.pending->enter();
    Impl* impl = &d;
    // The stage touches the destination's state only through `impl`, which outlives it: finalize, abort and
    // the destructor drain it first. The group is held here: the destination may be gone as soon as the
    // frame has left it.
    d.writeQueue->async([impl, group = d.pending, frame = std::move(quantised.value())] {
        if (!impl->passOver()) {
            if (auto r = impl->writeFrame(frame); !r) impl->fail(r.error());
        }
        impl->room.signal();
        group->leave();
    });
    return {};
}

QVResult<GifDestination::Impl::Quantised> GifDestination::Impl::quantiseFrame(const QImage& image, bool first,
                                                                              double delaySeconds)
{
    const int w = width;
    const int h = height;
    LiqImage liqImage;
    // libimagequant needs the rows contiguous: QImage rows are 4 * width bytes apart for this format.
    liqImage.p = liq_image_create_rgba(attr.p, image.constBits(), w, h, 0);
    if (!liqImage.p) return gifError(QStringLiteral("the frame could not be quantised"));
    auto mapped = remap(liqImage.p, image.constBits(), first);
    if (!mapped) return mapped.error();

    Quantised out;
    out.palette = mapped.value().first;
    out.globalMap = mapped.value().second;
    out.first = first;
    out.delaySeconds = delaySeconds;

    // The part of the picture that changed since the frame before; a frame that changes nothing still shows
    // for its delay, as one unchanged pixel. Indices compare only while every frame has the one palette.
    const bool byIndex = options.palette == Options::Palette::Global;
    out.rect = QRect(0, 0, w, h);
    if (options.changedRectangles) {
        if (!byIndex) {
            colours.resize(indices.size());
            gifForBands(indices.size(), kMinBandPixels, [&](size_t begin, size_t end) {
                for (size_t i = begin; i < end; ++i) colours[i] = out.palette.packed(indices[i]);
            });
        }
        if (!first) {
            out.rect = byIndex ? changedRectangle(indices.data(), previousIndices.data(), w, h)
                               : changedRectangle(colours.data(), previousColours.data(), w, h);
            if (out.rect.isEmpty()) out.rect = QRect(0, 0, 1, 1);
        }
    }
    const QRect rect = out.rect;
    if (rect == QRect(0, 0, w, h) && !(options.changedRectangles && byIndex)) {
        out.rows = std::move(indices);
        indices = {};
    } else {
        out.rows.resize(size_t(rect.width()) * size_t(rect.height()));
        const size_t rowsPerBand = std::max<size_t>(1, kMinBandPixels / size_t(rect.width()));
        gifForBands(size_t(rect.height()), rowsPerBand, [&](size_t y0, size_t y1) {
            for (size_t y = y0; y < y1; ++y)
                std::memcpy(out.rows.data() + y * size_t(rect.width()),
                            indices.data() + (size_t(rect.y()) + y) * size_t(w) + size_t(rect.x()), size_t(rect.width()));
        });
    }
    if (options.changedRectangles) {
        if (byIndex) previousIndices.swap(indices);
        else previousColours.swap(colours);
    }
    return out;
}

QVResult<void> GifDestination::Impl::writeFrame(const Quantised& frame)
{
    auto failed = [&](const char* step) {
        return gifError(QStringLiteral("writing the GIF failed (%1): %2")
                            .arg(QLatin1String(step), giflibText(gif ? gif->Error : 0)));
    };
    ColorMap map;
    if (frame.first || !frame.globalMap) {
        map.p = frame.palette.makeMap();
        if (!map.p) return gifError(QStringLiteral("no colour map"));
    }
    if (frame.first) {
        if (EGifPutScreenDesc(gif, width, height, 8, 0, map.p) == GIF_ERROR) return failed("screen");
        // The looping block: "NETSCAPE2.0", sub-block 1 with the loop count (0: forever).
        const uint8_t loop[3] = {1, uint8_t(loopCount & 0xff), uint8_t((loopCount >> 8) & 0xff)};
        if (EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_ERROR ||
            EGifPutExtensionBlock(gif, 3, loop) == GIF_ERROR || EGifPutExtensionTrailer(gif) == GIF_ERROR)
            return failed("loop");
    }

    elapsedSeconds += std::isfinite(frame.delaySeconds) ? std::max(0.0, frame.delaySeconds) : 0.0;
    const int64_t total = std::llround(elapsedSeconds * 100.0);
    GraphicsControlBlock gcb;
    // The frame stays on screen under the next, which covers only what changed.
    gcb.DisposalMode = DISPOSE_DO_NOT;
    gcb.UserInputFlag = false;
    gcb.DelayTime = int(std::clamp<int64_t>(total - writtenCentiseconds, 0, 65535));
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    writtenCentiseconds += gcb.DelayTime;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&gcb, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR) return failed("delay");
    // The first frame and every frame of the global palette use the global map; others bring their own.
    const QRect& rect = frame.rect;
    if (EGifPutImageDesc(gif, rect.x(), rect.y(), rect.width(), rect.height(), false,
                         frame.globalMap ? nullptr : map.p) == GIF_ERROR)
        return failed("image");
    for (int y = 0; y < rect.height(); ++y)
        if (EGifPutLine(gif, const_cast<uint8_t*>(frame.rows.data()) + size_t(y) * size_t(rect.width()), rect.width()) ==
            GIF_ERROR)
            return failed("rows");
    return {};
}

QVResult<void> GifDestination::finalize()
{
    Impl& d = *d_;
    if (d.finished) return gifError(QStringLiteral("the GIF is closed"));
    if (!d.gif) return gifError(QStringLiteral("the GIF is closed"));
    d.drain();
    if (auto failure = d.failed()) {
        abort();
        return *failure;
    }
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
    {
        std::lock_guard lock(d_->failureMutex);
        d_->givenUp = true;
    }
    d_->drain();
    d_->close();
    d_->finished = true;
    QFile::remove(path_);
    qCDebug(lcGif) << "GIF removed:" << path_;
}
