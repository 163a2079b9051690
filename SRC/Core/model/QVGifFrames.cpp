/*
 * Decodes a GIF lazily behind one mutex that guards the scan results and the forward reader. The
 * first question that needs frame data runs the scan, which fills the count, delays, end frames
 * and kept frames; later ones use those results. Only frameAtIndex may decode again, for a frame
 * that is neither kept nor the last. A caller that arrives during a decode waits for it to finish.
 */
#include "model/QVGifFrames.h"

#include <algorithm>
#include <mutex>

#include <QImageReader>

#include "foundation/RegularFile.h"

namespace {

// A reader of the file that gives frames at most `maximumSide` on their longer side.
std::unique_ptr<QImageReader> openReader(const QString& path, int maximumSide)
{
    // A FIFO or a device named .gif would hold the reader: it reads nothing then.
    auto reader = std::make_unique<QImageReader>(RegularFile::isRegular(path) ? path : QString());
    const QSize size = reader->size();
    if (size.isValid() && std::max(size.width(), size.height()) > maximumSide) {
        // With a limit of 1920, a 3840 x 2160 file gets s = 0.5 and is read at 1920 x 1080. The
        // lower bound of 1 keeps a very thin picture from rounding to an empty size.
        const double s = double(maximumSide) / std::max(size.width(), size.height());
        reader->setScaledSize(QSize(std::max(1, qRound(size.width() * s)), std::max(1, qRound(size.height() * s))));
    }
    return reader;
}

} // namespace

struct QVGifFrames::Impl {
    Impl(QString p, int side) : path(std::move(p)), maximumSide(side) {}

    const QString path;
    const int maximumSide;

    // Everything below is guarded by m.
    mutable std::mutex m;
    bool scanned = false;
    qint64 count = 0;
    double total = 0;
    double last = 0;
    QImage first, lastFrame;
    QList<QImage> kept;
    qint64 keptBytes = 0;
    qint64 decoded = 0;
    // The forward reader for frames past the kept ones, the index it reads next, and its last frame.
    std::unique_ptr<QImageReader> reader;
    qint64 readerNext = 0;
    QImage readerFrame;
    qint64 readerFrameIndex = -1;

    // Locks, scans if needed, then runs f. The result is returned by value, so nothing guarded is
    // reachable once the lock is gone. The mutex is not recursive: f must not call a public method
    // of the same object.
    template <class F>
    auto afterScan(F&& f)
    {
        std::scoped_lock lock(m);
        scanLocked();
        return f(*this);
    }

    void scanLocked()
    {
        if (scanned) return;
        // Set before reading, so an unreadable file is tried once and afterwards answers with a
        // count of 0.
        scanned = true;
        auto frames = openReader(path, maximumSide);
        while (count < kMaximumFrames && frames->canRead()) {
            QImage frame = frames->read();
            if (frame.isNull()) break;
            ++decoded;
            // The delay a frame reports is the wait after it; a missing or negative delay counts as 0.
            last = std::max(0, frames->nextImageDelay()) / 1000.0;
            total += last;
            if (count == 0) first = frame;
            // The size test holds only while no earlier frame was left out, so kept[i] is frame i
            // even if a later, smaller frame would fit. At 1920 x 1080 with 4 bytes a pixel, a
            // frame takes 8294400 bytes and 8 fit the budget.
            if (kept.size() == count && keptBytes + frame.sizeInBytes() <= kFrameBudgetBytes) {
                keptBytes += frame.sizeInBytes();
                kept.append(frame);
            }
            lastFrame = frame;
            ++count;
        }
    }

    // Tries the cheap sources first: kept frames, the last frame, then the frame read most
    // recently. The caller must hold m.
    QImage frameLocked(qint64 index)
    {
        scanLocked();
        if (index < 0 || index >= count) return {};
        if (index < kept.size()) return kept[index];
        if (index == count - 1) return lastFrame;
        if (index == readerFrameIndex) return readerFrame;
        // The reader only moves forward, so an index behind it means opening the file again from
        // frame 0.
        if (!reader || index < readerNext) {
            reader = openReader(path, maximumSide);
            readerNext = 0;
        }
        // Frames on the way are decoded and dropped: with readerNext 10 and index 12, frames 10
        // and 11 are passed over and 12 is held.
        while (readerNext <= index) {
            QImage frame = reader->canRead() ? reader->read() : QImage();
            if (frame.isNull()) {
                // Dropping the reader makes the next request start on a freshly opened file.
                reader.reset();
                return {};
            }
            ++decoded;
            if (readerNext++ == index) {
                readerFrame = frame;
                readerFrameIndex = index;
            }
        }
        return readerFrame;
    }
};

QVGifFrames::QVGifFrames(QString path, int maximumSide) : impl_(std::make_unique<Impl>(std::move(path), maximumSide))
{
}

// Defined here because unique_ptr needs the complete Impl to destroy it.
QVGifFrames::~QVGifFrames() = default;

QString QVGifFrames::path() const
{
    return impl_->path;
}

qint64 QVGifFrames::count() const
{
    return impl_->afterScan([](Impl& i) { return i.count; });
}
double QVGifFrames::totalDelay() const
{
    return impl_->afterScan([](Impl& i) { return i.total; });
}
double QVGifFrames::lastDelay() const
{
    return impl_->afterScan([](Impl& i) { return i.last; });
}
QImage QVGifFrames::firstFrame() const
{
    return impl_->afterScan([](Impl& i) { return i.first; });
}
QImage QVGifFrames::lastFrame() const
{
    return impl_->afterScan([](Impl& i) { return i.lastFrame; });
}
QList<QImage> QVGifFrames::keptFrames() const
{
    return impl_->afterScan([](Impl& i) { return i.kept; });
}
qint64 QVGifFrames::keptBytes() const
{
    return impl_->afterScan([](Impl& i) { return i.keptBytes; });
}

QImage QVGifFrames::frameAtIndex(qint64 index) const
{
    std::scoped_lock lock(impl_->m);
    return impl_->frameLocked(index);
}

qint64 QVGifFrames::decodedFrames() const
{
    // Does not start the scan, so the answer is 0 before the first question about frames.
    std::scoped_lock lock(impl_->m);
    return impl_->decoded;
}

bool QVGifFrames::isScanned() const
{
    std::scoped_lock lock(impl_->m);
    return impl_->scanned;
}
