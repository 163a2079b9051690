/*
 * Takes frames one at a time and passes them to a GifDestination, which exists from a successful
 * setGifURL until the save or the first failure. Most of the state is in that pointer and in
 * error_: a missing destination turns later frames away, and the first error is kept for the save
 * to report. Both save calls go through finish(), which does its work once. A separate function at
 * the end reads a GIF back into pictures and delays.
 */
#include "GifConversion.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <QFile>
#include <QLoggingCategory>

#include "av/GifSource.h"

Q_LOGGING_CATEGORY(lcGifConversion, "quellix.player.gif")

namespace {

QVError conversionError(const QString& text)
{
    return QVError::make(QStringLiteral("GIF"), 0, text);
}

// A URL without a scheme counts as a plain path; one with a scheme other than file gives an empty
// string, which callers treat as no file.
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
    // The looping extension stores the count in 16 bits, so 70000 becomes 65535, and -1 becomes 0,
    // which means forever.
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
    // Set before the path is checked, so a failed attempt also uses up the object's one chance to
    // open a file.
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
        // After a failure the remaining frames are dropped silently, since fail() has already
        // logged the cause.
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
    // The finite test is needed because NaN passes a plain "less than 0" check.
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
    // A second save leaves the outcome alone; without this it would find no destination and record
    // an error after a good save.
    if (saved_) return;
    saved_ = true;
    if (refused_ > 1) qCWarning(lcGifConversion) << refused_ << "frames beyond the GIF's count were refused";
    if (!destination_) {
        if (!error_) fail(conversionError(QStringLiteral("no GIF file was made")));
        return;
    }
    auto r = destination_->finalize();
    // Released before the result is checked, so that fail() does not abort a destination that has
    // already been finalized.
    destination_.reset();
    if (!r) fail(r.error());
}

// Drops the destination even when an error is already known, but keeps and logs the first error,
// which is the one nearest the cause.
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

void readGifFrames(const QUrl& url, QList<QImage>& pictures, QList<double>& delays, double* total, double* width,
                   double* height)
{
    const QString path = localPath(url);
    if (path.isEmpty()) return;
    const GifFrames frames = GifSource::readFrames(path);
    pictures.append(frames.pictures);
    for (double delay : frames.delays) {
        delays.append(delay);
        if (total) *total += float(delay);
    }
    // The size is stored only when both pointers are given and the file yielded a size; otherwise
    // the caller's values stay as they were.
    if (width && height && !frames.size.isEmpty()) {
        *width = frames.size.width();
        *height = frames.size.height();
    }
}
