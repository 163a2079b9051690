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
#include <QSysInfo>

#include "foundation/CpuBudget.h"
#include "foundation/Dispatch.h"
#include "av/detail/GifDither.h"

extern "C" {
#include <gif_lib.h>
#include <libimagequant.h>
}
#ifdef _OPENMP
#include <omp.h>
#endif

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
// Rows of a band of the remap: fixed, so that the bands, and with them the file's bytes, are the same whatever
// the CPU count. Each band's dithering starts afresh at its top row; 64 rows make 6 bands of a 360-row
// picture and 17 of a 1080-row one.
constexpr size_t kRemapBandRows = 64;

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

// Runs `body(band)` for every band in [0, bands) on the worker pool, at most one thread per usable CPU, the
// calling thread taking bands as well (so the work ends even when every worker is busy); returns when every
// band has run. Which thread runs a band never changes what the band computes.
void gifRunBands(size_t bands, const std::function<void(size_t)>& body)
{
    const size_t threads = std::min(bands, size_t(std::max(1, CpuBudget::usableCpuCount())));
    if (threads <= 1) {
        for (size_t band = 0; band < bands; ++band) body(band);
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
    auto take = [state, work, bands] {
        for (size_t band; (band = state->next.fetch_add(1)) < bands;) {
            (*work)(band);
            std::lock_guard lock(state->mutex);
            if (++state->done == bands) state->allDone.notify_all();
        }
    };
    for (size_t i = 1; i < threads; ++i) DispatchQueue::global()->async(take);
    take();
    std::unique_lock lock(state->mutex);
    state->allDone.wait(lock, [&] { return state->done == bands; });
}

// Runs `body(begin, end)` over [0, count) in bands of at least `minBand` items, one band per usable CPU at
// most: for steps whose result does not depend on where the bands fall.
void gifForBands(size_t count, size_t minBand, const std::function<void(size_t, size_t)>& body)
{
    const size_t cpus = size_t(std::max(1, CpuBudget::usableCpuCount()));
    const size_t bands = std::clamp<size_t>(count / std::max<size_t>(minBand, 1), 1, cpus);
    if (bands <= 1) {
        if (count) body(0, count);
        return;
    }
    gifRunBands(bands, [&](size_t band) { body(count * band / bands, count * (band + 1) / bands); });
}

// libimagequant's OpenMP team on the calling thread: this thread alone (OpenMP's thread count is kept per
// thread). The remap onto a kept palette runs in bands on the pool, where a team would only add threads
// competing with the bands (and spinning between steps); the palette steps are the same, byte for byte, on
// one thread.
#ifdef _OPENMP
void oneQuantiserThread()
{
    omp_set_num_threads(1);
}
#else
void oneQuantiserThread() {}
#endif

// Copies the picture into `out` as opaque RGBA bytes in memory order (what libimagequant reads), one value a
// pixel, rows contiguous; `out` is reused from frame to frame. The common formats are repacked in bands of
// rows; others go through Qt's conversion.
void gifRgbxCopy(const QImage& source, std::vector<uint32_t>& out)
{
    const int w = source.width(), h = source.height();
    out.resize(size_t(w) * size_t(h));
    const QImage::Format format = source.format();
    const bool little = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    const bool packed32 = little && (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32);
    const bool rgb888 = little && format == QImage::Format_RGB888;
    if (!packed32 && !rgb888 && format != QImage::Format_RGBX8888) {
        const QImage converted = source.convertToFormat(QImage::Format_RGBX8888);
        for (int y = 0; y < h; ++y)
            std::memcpy(out.data() + size_t(y) * size_t(w), converted.constScanLine(y), size_t(w) * 4);
        return;
    }
    const uchar* from = source.constBits();
    const qsizetype fromLine = source.bytesPerLine();
    uint32_t* to = out.data();
    gifForBands(size_t(h), std::max<size_t>(1, kMinBandPixels / size_t(w)), [&](size_t y0, size_t y1) {
        for (size_t y = y0; y < y1; ++y) {
            const uchar* row = from + qsizetype(y) * fromLine;
            uint32_t* dst = to + y * size_t(w);
            if (packed32) {
                // 0xAARRGGBB in memory order B, G, R, A becomes R, G, B, 255 (the alpha dropped, as Qt does).
                const auto* px = reinterpret_cast<const uint32_t*>(row);
                for (int x = 0; x < w; ++x) {
                    const uint32_t p = px[x];
                    dst[x] = 0xff000000u | (p & 0x0000ff00u) | (p >> 16 & 0xffu) | (p & 0xffu) << 16;
                }
            } else if (rgb888) {
                for (int x = 0; x < w; ++x)
                    dst[x] = 0xff000000u | uint32_t(row[3 * x]) | uint32_t(row[3 * x + 1]) << 8 |
                             uint32_t(row[3 * x + 2]) << 16;
            } else {
                std::memcpy(dst, row, size_t(w) * 4);
            }
        }
    });
}

// The rectangle inside `area` in which `same(i, j)` fails, `i` counting the pixels of a picture of width `w`
// and `j` those of `area` (rows contiguous); empty when it holds everywhere. Bands of rows are searched at
// once; the rectangle bounds every band's differing pixels.
template <class Same>
QRect changedRectangle(const QRect& area, int w, const Same& same)
{
    struct Box {
        int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    };
    const int aw = area.width();
    Box all;
    std::mutex merging;
    gifForBands(size_t(area.height()), std::max<size_t>(1, kMinBandPixels / size_t(aw)), [&](size_t y0, size_t y1) {
        Box box;
        for (size_t r = y0; r < y1; ++r) {
            const int y = area.y() + int(r);
            const size_t i0 = size_t(y) * size_t(w) + size_t(area.x()), j0 = r * size_t(aw);
            int x = 0;
            while (x < aw && same(i0 + size_t(x), j0 + size_t(x))) ++x;
            if (x == aw) continue;
            if (box.top == INT_MAX) box.top = y;
            box.bottom = y;
            box.left = std::min(box.left, x);
            int right = aw - 1;
            while (right > box.right && same(i0 + size_t(right), j0 + size_t(right))) --right;
            box.right = std::max(box.right, right);
        }
        std::lock_guard lock(merging);
        all.left = std::min(all.left, box.left);
        all.top = std::min(all.top, box.top);
        all.right = std::max(all.right, box.right);
        all.bottom = std::max(all.bottom, box.bottom);
    });
    if (all.bottom < 0) return {};
    return QRect(area.x() + all.left, all.top, all.right - all.left + 1, all.bottom - all.top + 1);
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
    // Global and refreshed palettes: the current palette, whether it is the global map, the error it had on
    // its own frame, and its generation (counted up with each new palette).
    Palette currentPalette;
    bool currentIsGlobal = true;
    double currentError = 0;
    uint64_t paletteGeneration = 0;
    // The current palette's nearest-colour map, made for generation `mapGeneration`.
    std::optional<GifPaletteMap> currentMap;
    uint64_t mapGeneration = 0;

    // This frame's source pixels and the frame before's (opaque RGBA bytes, rows contiguous), and every
    // pixel's palette index as shown so far, on `shownPalette`; a pixel whose source did not change keeps
    // its index. Per row of `indices`, the sum of its squared errors against the source. Reused buffers.
    std::vector<uint32_t> source, previousSource;
    std::vector<uint8_t> indices;
    Palette shownPalette;
    std::vector<uint64_t> rowErrors;
    // The rectangle remapped for this frame, its indices (rows contiguous), and the squared errors of its
    // rows with their unchanged pixels, before they replace their part of `indices` and `rowErrors`.
    QRect remapped;
    std::vector<uint8_t> fresh;
    std::vector<uint64_t> freshRowErrors;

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
    // Row buffers of written frames, back from the write queue for the next frames.
    std::mutex spareMutex;
    std::vector<std::vector<uint8_t>> spareRows;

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

    std::vector<uint8_t> takeRows(size_t size)
    {
        std::vector<uint8_t> rows;
        {
            std::lock_guard lock(spareMutex);
            if (!spareRows.empty()) {
                rows = std::move(spareRows.back());
                spareRows.pop_back();
            }
        }
        rows.resize(size);
        return rows;
    }
    void giveBack(std::vector<uint8_t>&& rows)
    {
        std::lock_guard lock(spareMutex);
        if (spareRows.size() < size_t(kFramesInFlight) + 1) spareRows.push_back(std::move(rows));
    }

    // One quantised frame on its way to the file: the changed rectangle's indices, rows contiguous.
    struct Quantised {
        std::vector<uint8_t> rows;
        QRect rect;
        Palette palette;
        bool globalMap = false;
        bool first = false;
        double delaySeconds = 0;
    };
    QVResult<Quantised> quantiseFrame(bool first, double delaySeconds);
    QVResult<void> writeFrame(const Quantised& frame);

    void close()
    {
        if (!gif) return;
        int error = 0;
        EGifCloseFile(gif, &error);
        gif = nullptr;
    }

    // The whole frame's own palette, its indices written into `fresh` (`remapped` the whole frame).
    QVResult<Palette> quantize()
    {
        LiqImage image;
        image.p = liq_image_create_rgba(attr.p, source.data(), width, height, 0);
        LiqResult result;
        if (!image.p || liq_image_quantize(image.p, attr.p, &result.p) != LIQ_OK || !result.p)
            return gifError(QStringLiteral("the frame could not be quantised"));
        liq_set_dithering_level(result.p, options.dithering);
        remapped = QRect(0, 0, width, height);
        fresh.resize(size_t(width) * size_t(height));
        if (liq_write_remapped_image(result.p, image.p, fresh.data(), fresh.size()) != LIQ_OK)
            return gifError(QStringLiteral("the frame could not be remapped"));
        const liq_palette* palette = liq_get_palette(result.p);
        if (!palette || palette->count == 0) return gifError(QStringLiteral("the frame has no palette"));
        return Palette::of(*palette);
    }

    // Maps the rectangle `area` of the frame onto the current palette into `fresh`, in bands of
    // kRemapBandRows rows on the pool (a band's dithering starts afresh at its top row), with the squared
    // errors of its rows into `freshRowErrors` (dither included). The pixels beside `area` keep their indices.
    QVResult<void> remapOntoCurrent(const QRect& area)
    {
        remapped = area;
        const int aw = area.width();
        fresh.resize(size_t(aw) * size_t(area.height()));
        freshRowErrors.resize(size_t(height));
        const size_t bands = (size_t(area.height()) + kRemapBandRows - 1) / kRemapBandRows;
        if (!currentMap || mapGeneration != paletteGeneration) {
            std::array<GifRgb, 256> colours;
            for (int i = 0; i < currentPalette.count; ++i) {
                const GifColorType& c = currentPalette.colors[size_t(i)];
                colours[size_t(i)] = {c.Red, c.Green, c.Blue};
            }
            currentMap.emplace(colours.data(), currentPalette.count);
            mapGeneration = paletteGeneration;
        }
        gifRunBands(bands, [&](size_t band) {
            const int y0 = area.y() + int(band * kRemapBandRows);
            const int rows = std::min(int(kRemapBandRows), area.y() + area.height() - y0);
            std::array<const uint32_t*, kRemapBandRows> in;
            std::array<uint8_t*, kRemapBandRows> out;
            for (int r = 0; r < rows; ++r) {
                in[size_t(r)] = source.data() + size_t(y0 + r) * size_t(width) + size_t(area.x());
                out[size_t(r)] = fresh.data() + size_t(y0 - area.y() + r) * size_t(aw);
            }
            gifDitherRows(*currentMap, in.data(), out.data(), aw, rows, options.dithering);
            for (int y = y0; y < y0 + rows; ++y) freshRowErrors[size_t(y)] = rowError(y);
        });
        return {};
    }

    // The squared error of row `y` on the current palette: `fresh` inside the remapped rectangle, `indices`
    // beside it.
    uint64_t rowError(int y) const
    {
        const uint32_t* from = source.data() + size_t(y) * size_t(width);
        const uint8_t* kept = indices.data() + size_t(y) * size_t(width);
        const uint8_t* changed = fresh.data() + size_t(y - remapped.y()) * size_t(remapped.width());
        uint64_t sum = 0;
        for (int x = 0; x < width; ++x) {
            const bool inside = x >= remapped.x() && x < remapped.x() + remapped.width();
            const GifColorType& c = currentPalette.colors[inside ? changed[x - remapped.x()] : kept[x]];
            const uint32_t p = from[x];
            const int dr = int(p & 0xff) - c.Red, dg = int(p >> 8 & 0xff) - c.Green, db = int(p >> 16 & 0xff) - c.Blue;
            sum += uint64_t(dr * dr + dg * dg + db * db);
        }
        return sum;
    }

    // Mean square error per channel of the frame once the remapped rows replace their part of `indices`.
    double mappedError() const
    {
        uint64_t total = 0;
        const int top = remapped.y(), bottom = remapped.y() + remapped.height();
        for (int y = 0; y < height; ++y)
            total += y >= top && y < bottom ? freshRowErrors[size_t(y)] : rowErrors[size_t(y)];
        const double n = double(width) * double(height);
        return n > 0 ? double(total) / (3.0 * n) : 0.0;
    }

    // Makes the frame's own palette the current one and maps the whole frame onto it.
    QVResult<void> newCurrent(bool global)
    {
        // The palette is refined while the whole frame is mapped onto it: the refined one is kept for the
        // frames after, and this frame's indices are already on it.
        auto own = quantize();
        if (!own) return own.error();
        currentPalette = own.value();
        ++paletteGeneration;
        freshRowErrors.resize(size_t(height));
        gifForBands(size_t(height), std::max<size_t>(1, kMinBandPixels / size_t(width)), [&](size_t y0, size_t y1) {
            for (size_t y = y0; y < y1; ++y) freshRowErrors[y] = rowError(int(y));
        });
        currentIsGlobal = global;
        currentError = mappedError();
        return {};
    }

    // Maps the part of the frame whose source changed into `fresh` (`remapped`; the whole frame when it gets
    // a palette of its own) and gives the frame's palette, and whether that is the global map.
    QVResult<std::pair<Palette, bool>> remap(bool first, const QRect& changed)
    {
        using Mode = GifDestination::Options::Palette;
        if (options.palette == Mode::PerFrame) {
            auto own = quantize();
            if (!own) return own.error();
            return std::make_pair(own.value(), first);
        }
        if (first) {
            if (auto r = newCurrent(true); !r) return r.error();
            return std::make_pair(currentPalette, true);
        }
        remapped = changed;
        if (!changed.isEmpty()) {
            if (auto r = remapOntoCurrent(changed); !r) return r.error();
            const double limit = std::max(kMinRefreshError, double(options.refreshFactor) * currentError);
            if (options.palette == Mode::Refreshed && mappedError() > limit) {
                if (auto r = newCurrent(false); !r) return r.error();
            }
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
    // libimagequant chooses its dithering steps by the speed and the OpenMP threads it may use: one, as
    // wherever it runs for this file, so that the choice does not depend on the machine's CPUs.
    oneQuantiserThread();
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


QVResult<void> GifDestination::addImage(const QImage& image, double delaySeconds)
{
    Impl& d = *d_;
    if (!d.gif || d.finished) return gifError(QStringLiteral("the GIF is closed"));
    if (auto failure = d.failed()) return *failure;
    if (framesAdded_ >= frameCount_) return gifError(QStringLiteral("the GIF holds its %1 frames").arg(frameCount_));
    if (image.isNull() || image.width() > kMaxGifSide || image.height() > kMaxGifSide)
        return gifError(QStringLiteral("no picture for the GIF frame"));

    const bool first = framesAdded_ == 0;
    if (!first && image.size() != QSize(d.width, d.height))
        gifRgbxCopy(image.scaled(d.width, d.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), d.source);
    else
        gifRgbxCopy(image, d.source);
    if (first) {
        d.width = image.width();
        d.height = image.height();
    }

    // Quantised here, on the caller's thread, the remap in bands on the pool.
    auto quantised = d.quantiseFrame(first, delaySeconds);
    if (!quantised) return quantised.error();

    d.room.wait();
    ++framesAdded_;
    d.pending->enter();
    Impl* impl = &d;
    // The stage touches the destination's state only through `impl`, which outlives it: finalize, abort and
    // the destructor drain it first. The group is held here: the destination may be gone as soon as the
    // frame has left it.
    d.writeQueue->async([impl, group = d.pending, frame = std::move(quantised.value())]() mutable {
        if (!impl->passOver()) {
            if (auto r = impl->writeFrame(frame); !r) impl->fail(r.error());
        }
        impl->giveBack(std::move(frame.rows));
        impl->room.signal();
        group->leave();
    });
    return {};
}

QVResult<GifDestination::Impl::Quantised> GifDestination::Impl::quantiseFrame(bool first, double delaySeconds)
{
    const int w = width;
    const int h = height;
    const QRect whole(0, 0, w, h);
    oneQuantiserThread();
    if (first) {
        indices.assign(size_t(w) * size_t(h), 0);
        rowErrors.assign(size_t(h), 0);
    }
    // Only the part whose source changed is remapped while the palette stays.
    const QRect changed = first ? whole
                                : changedRectangle(whole, w, [&](size_t i, size_t) {
                                      return source[i] == previousSource[i];
                                  });
    auto mapped = remap(first, changed);
    if (!mapped) return mapped.error();

    Quantised out;
    out.palette = mapped.value().first;
    out.globalMap = mapped.value().second;
    out.first = first;
    out.delaySeconds = delaySeconds;

    // The part of the picture shown differently from the frame before: indices compare while the palette
    // stays, colours when it changed. A frame that changes nothing still shows for its delay, as one
    // unchanged pixel.
    const int rw = remapped.width();
    out.rect = whole;
    if (options.changedRectangles && !first) {
        if (remapped.isEmpty()) {
            out.rect = QRect();
        } else if (out.palette == shownPalette) {
            out.rect = changedRectangle(remapped, w, [&](size_t i, size_t j) { return fresh[j] == indices[i]; });
        } else {
            out.rect = changedRectangle(remapped, w, [&](size_t i, size_t j) {
                return out.palette.packed(fresh[j]) == shownPalette.packed(indices[i]);
            });
        }
        if (out.rect.isEmpty()) out.rect = QRect(0, 0, 1, 1);
    }

    // The remapped rows take their place in what is shown.
    if (remapped == whole) {
        indices.swap(fresh);
        rowErrors.swap(freshRowErrors);
    } else {
        for (int y = remapped.y(); y < remapped.y() + remapped.height(); ++y) {
            std::memcpy(indices.data() + size_t(y) * size_t(w) + size_t(remapped.x()),
                        fresh.data() + size_t(y - remapped.y()) * size_t(rw), size_t(rw));
            rowErrors[size_t(y)] = freshRowErrors[size_t(y)];
        }
    }
    shownPalette = out.palette;
    source.swap(previousSource);

    const QRect rect = out.rect;
    out.rows = takeRows(size_t(rect.width()) * size_t(rect.height()));
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(out.rows.data() + size_t(y) * size_t(rect.width()),
                    indices.data() + size_t(rect.y() + y) * size_t(w) + size_t(rect.x()), size_t(rect.width()));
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
