/*
 * Builds one animated GIF through a GifDestination. open() only stores the settings and events, so
 * a failure to create the file shows up later, through events_.failed, from the first
 * writePicture() or from finish(). finish() brings the GIF to its frame count and finalizes it.
 */
#include "export/TechExportGifWriter.h"

#include <algorithm>

#include <QFile>
#include <QImage>

#include "av/GifDestination.h"
#include "av/PixelBuffer.h"
#include "decode/QVVideoGeneral.h"

TechExportGifWriter::TechExportGifWriter() = default;
TechExportGifWriter::~TechExportGifWriter() = default;

bool TechExportGifWriter::open(const TechExportWriterSettings& settings, Events events)
{
    settings_ = settings;
    events_ = std::move(events);
    return true;
}

bool TechExportGifWriter::openGif()
{
    if (gif_) return true;
    // One attempt only: with gifOpened_ set and no gif_, creation failed or the GIF was ended or
    // cancelled, and the caller gets false without a second report.
    if (gifOpened_) return false;
    gifOpened_ = true;
    auto made = GifDestination::create(settings_.path, size_t(std::max<int64_t>(settings_.gifFrameCount, 0)), 0);
    if (!made) {
        events_.failed(made.error().localizedDescription());
        return false;
    }
    gif_ = std::move(made.value());
    return true;
}

bool TechExportGifWriter::writePicture(const std::shared_ptr<PixelBuffer>& picture, double)
{
    if (!openGif() || int64_t(gif_->framesAdded()) >= settings_.gifFrameCount) return false;
    const PixelBuffer& p = *picture;
    // The image wraps the buffer's memory without copying it; ARGB32 lies as B, G, R, A in memory
    // on a little-endian machine.
    const QImage image(p.baseAddressOfPlane(0), p.width(), p.height(), p.bytesPerRowOfPlane(0), QImage::Format_ARGB32);
    if (auto r = gif_->addImage(image, 1.0 / settings_.fps); !r) {
        events_.failed(r.error().localizedDescription());
        return false;
    }
    return true;
}

void TechExportGifWriter::finish(Done done, Progress)
{
    // Blank pictures for those that never came, then the trailer.
    if (!openGif()) {
        done(std::nullopt); // the failure went to events_.failed
        return;
    }
    QImage blank(settings_.size.toSize(), QImage::Format_ARGB32);
    blank.fill(Qt::black);
    // With gifFrameCount 25 and 22 pictures added, three blanks follow.
    while (int64_t(gif_->framesAdded()) < settings_.gifFrameCount) {
        if (auto r = gif_->addImage(blank, 1.0 / settings_.fps); !r) {
            // Abort first, then remove the file; this failure goes out through done alone.
            cancel();
            if (!settings_.path.isEmpty()) QFile::remove(settings_.path);
            done(r.error().localizedDescription());
            return;
        }
    }
    auto r = gif_->finalize();
    gif_.reset();
    QVVideoGeneral::defaultGeneral().setIsGPUProcessing(false);
    done(r ? std::nullopt : std::optional<QString>(r.error().localizedDescription()));
}

void TechExportGifWriter::cancel()
{
    if (gif_) {
        gif_->abort();
        gif_.reset();
    }
}
