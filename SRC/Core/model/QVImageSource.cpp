/*
 * Holds a still picture or an animated GIF as a clip, with its picture limited to kMaximumSide and
 * a thumbnail. Setting the path chooses between the two kinds, then fetchImage loads the picture,
 * stores it and derives the thumbnail and original size from it. isFetchData gates that load,
 * while image() loads on demand whatever the flag was. GIF questions go to a shared QVGifFrames,
 * which decodes when first asked.
 */
#include "model/QVImageSource.h"

#include "model/QVDictionaryValues.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>
#include <QImageReader>

#include "foundation/RegularFile.h"
#include "model/QVGifFrames.h"
#include "model/QVSketchParameter.h"

namespace {
QImage redrawn(const QImage& image, const QSizeF& size)
{
    // At least 1 x 1, since scaling to an empty size gives a null image. The aspect ratio is
    // ignored because callers pass a size already in proportion.
    const QSize target(std::max(1, qRound(size.width())), std::max(1, qRound(size.height())));
    return image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}
} // namespace

QStringList QVImageSource::supportedFileTypes()
{
    return {QStringLiteral("HEIC"),    QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"),
            QStringLiteral("jpeg-2000"), QStringLiteral("OpenEXR"), QStringLiteral("tiff"), QStringLiteral("PNG"),
            QStringLiteral("JPG"),     QStringLiteral("JPEG"), QStringLiteral("JPEG-2000"), QStringLiteral("TIFF")};
}

void QVImageSource::setup()
{
    // The base defaults come first, so the two values below win.
    QVSource::setup();
    setSubType(1);
    setDuration(4.0);
}

std::shared_ptr<QVSketchParameter> QVImageSource::sketchParameter() const
{
    return sketchParameter_.with([](std::shared_ptr<QVSketchParameter>& p) {
        // Created on the first request and stored, so later calls return the same object and
        // changes made through it stay with the clip.
        if (!p) p = QVSketchParameter::create();
        return p;
    });
}

void QVImageSource::setFilePath(const QString& path)
{
    QVSource::setFilePath(path);
    if (filePath().isEmpty()) return;
    // The GIF frames are set or cleared before fetchImage, which takes the first frame whenever
    // frames are present; leftovers of an earlier GIF would otherwise replace a still picture.
    if (QFileInfo(path).suffix() == QLatin1String("gif")) {
        isGif_.set(true);
        gifImageArrayForGifPath(path);
    } else {
        isGif_.set(false);
        gifFrames_.set(nullptr);
    }
    fetchImage();
}

void QVImageSource::resetData()
{
    // Without the flag fetchImage returns at once, as each completed load clears it.
    isFetchData_.set(true);
    fetchImage();
}

QImage QVImageSource::image()
{
    // A load that failed leaves the picture null, so the next call tries again.
    if (image_.get().isNull()) {
        isFetchData_.set(true);
        fetchImage();
    }
    return image_.get();
}

QImage QVImageSource::imageWithPath(const QString& path)
{
    if (!RegularFile::isRegular(path)) return {};
    QImageReader reader(path);
    // Applies the orientation stored in the file, so a photo taken sideways comes out upright.
    reader.setAutoTransform(true);
    // Decoded at the held size directly when the file is larger (the scale is the same for both sides, so a
    // rotation applied afterwards keeps it).
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > kMaximumSide || size.height() > kMaximumSide)) {
        // The same single-precision scale and rounding as the redraw of a larger picture.
        const float s = std::min(float(kMaximumSide) / size.width(), float(kMaximumSide) / size.height());
        // With a limit of 1000, a 4000 x 2000 file gets s = 0.25 and is decoded at 1000 x 500.
        reader.setScaledSize(QSize(std::max(1, qRound(size.width() * double(s))),
                                   std::max(1, qRound(size.height() * double(s)))));
    }
    return reader.read();
}

// Predicts the size imageWithPath would give from the reader's size and orientation, without
// decoding the picture. Its scale and rounding must stay equal to those there, or the two sizes
// drift apart by a pixel.
QSizeF QVImageSource::heldSizeOfFile(const QString& path)
{
    if (!RegularFile::isRegular(path)) return {};
    QImageReader reader(path);
    QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return {};
    // The quarter-turn bit is also set for 270 degrees and for the mirrored quarter turns, the
    // cases that swap the sides: 4000 x 3000 becomes 3000 x 4000. A half turn keeps them.
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
    // The same single-precision scale and rounding as the held picture's.
    if (size.width() > kMaximumSide || size.height() > kMaximumSide) {
        const float s = std::min(float(kMaximumSide) / size.width(), float(kMaximumSide) / size.height());
        size = QSize(std::max(1, qRound(size.width() * double(s))), std::max(1, qRound(size.height() * double(s))));
    }
    return QSizeF(size);
}

void QVImageSource::fetchImage()
{
    if (!isFetchData()) return;
    const auto frames = gifFrames();
    QImage picture = frames ? frames->firstFrame() : imageWithPath(filePath());
    const int w = picture.width();
    const int h = picture.height();
    // Normally the reader has already scaled the picture; this catches a format whose size was not
    // known before decoding. A null picture has sides of 0 and passes through.
    if (w > kMaximumSide || h > kMaximumSide) {
        const float s = std::min(float(kMaximumSide) / w, float(kMaximumSide) / h);
        picture = redrawn(picture, QSizeF(w * double(s), h * double(s)));
    }
    // Stored before fetchThumbnail, which reads image_ rather than taking the picture as an
    // argument.
    image_.set(picture);
    fetchThumbnail();
    // Cleared even when loading failed, so further fetchImage calls do nothing until resetData,
    // image() or a dictionary read sets the flag.
    isFetchData_.set(false);
}

QImage QVImageSource::fetchThumbnail()
{
    const QImage picture = image_.get();
    // The original size is that of the held picture, after any reduction, not the file's own; no
    // picture gives 0 x 0.
    setOriginalSize(picture.isNull() ? QSizeF(0, 0) : QSizeF(picture.size()));
    if (picture.width() > 0 && picture.height() > 0) {
        const auto frames = gifFrames();
        // A GIF shows its last frame at the held size; other pictures are fitted into 240 x 240.
        if (isGif() && frames && frames->count() > 0)
            thumbnail_.set(frames->lastFrame());
        else
            thumbnail_.set(thunbnailImageWithImageSize(QSizeF(240, 240)));
    }
    return thumbnail_.get();
}

QImage QVImageSource::thunbnailImageWithImageSize(const QSizeF& size) const
{
    const QImage picture = image_.get();
    if (picture.isNull()) return {};
    // The smaller ratio fits the whole picture into the box: 1920 x 1080 in 240 x 240 gets 0.125
    // and becomes 240 x 135. Smaller pictures are enlarged: 120 x 60 becomes 240 x 120.
    const float s = std::min(size.width() / picture.width(), size.height() / picture.height());
    return redrawn(picture, QSizeF(picture.width() * double(s), picture.height() * double(s)));
}

double QVImageSource::durationForGifPath(const QString& path)
{
    // Not a pure query: the clip's frames now belong to this path, and the duration is read from
    // them.
    gifImageArrayForGifPath(path);
    return gifDuration();
}

void QVImageSource::gifImageArrayForGifPath(const QString& path)
{
    const auto current = gifFrames();
    // Frames of the same path are kept, which saves a second decode; a new object costs nothing
    // until it is asked.
    if (!current || current->path() != path) gifFrames_.set(std::make_shared<QVGifFrames>(path, kMaximumSide));
}

qint64 QVImageSource::gifcount() const
{
    // The local shared pointer keeps the frames alive even if another thread sets a new path
    // meanwhile. Asking for the count may run the whole decode pass.
    const auto frames = gifFrames();
    return frames ? frames->count() : 0;
}

double QVImageSource::gifDuration() const
{
    const auto frames = gifFrames();
    return frames ? frames->totalDelay() : 0;
}

double QVImageSource::gifImageDeleyTime() const
{
    const auto frames = gifFrames();
    return frames ? frames->lastDelay() : 0;
}

QList<QImage> QVImageSource::gifImageArray() const
{
    const auto frames = gifFrames();
    return frames ? frames->keptFrames() : QList<QImage>();
}

QImage QVImageSource::gifImageAtIndex(qint64 index) const
{
    const auto frames = gifFrames();
    return frames ? frames->frameAtIndex(index) : QImage();
}

qint64 QVImageSource::gifFrameIndexAtTime(double playTime) const
{
    // The last frame's delay stands for the delay of every frame here.
    return gifFrameIndexAtTime(gifcount(), gifImageDeleyTime(), playTime);
}

qint64 QVImageSource::gifFrameIndexAtTime(qint64 count, double delay, double playTime)
{
    // The negated comparisons also turn away NaN, which would pass a plain "delay <= 0" test.
    if (count <= 0 || !(delay > 0) || !(playTime >= 0)) return 0;
    // Wraps round at the end: 10 frames, a delay of 0.5 and a time of 6.2 give 12, then 12 % 10 =
    // 2.
    return static_cast<qint64>(std::floor(playTime / delay)) % count;
}

std::optional<double> QVImageSource::animatedDuration() const
{
    // No value means a still picture, whereas a GIF without readable frames answers 0.
    return isGif() ? std::optional<double>(gifDuration()) : std::nullopt;
}

QVariantMap QVImageSource::dictionaryOfParameter()
{
    QVariantMap d = QVSource::dictionaryOfParameter();
    d.insert(QStringLiteral("isFillMode"), isFillMode());
    // The getter creates missing parameters, so this key is written even for a clip that never had
    // any.
    d.insert(QStringLiteral("sketchParameter"), sketchParameter()->dictionaryOfParameter());
    return d;
}

void QVImageSource::readParameterDictionary(const QVariantMap& d, const QString& projectPath, bool fetchData)
{
    // Set before the base reads its fields, because setFilePath calls fetchImage, which loads only
    // while the flag is on. With false, the picture waits for image().
    isFetchData_.set(fetchData);
    QVSource::readParameterDictionary(d, projectPath, fetchData);
    setIsFillMode(qvdict::boolValue(d, QStringLiteral("isFillMode")));
    setSketchParameter(QVSketchParameter::initWithParameterDictionary(d.value(QStringLiteral("sketchParameter"))));
}

void QVImageSource::copyFieldsTo(QVSource& copy) const
{
    // The base copy comes first because the frame check below compares against the file path the
    // copy has by then.
    QVSource::copyFieldsTo(copy);
    auto& c = static_cast<QVImageSource&>(copy);
    c.setIsFillMode(isFillMode());
    // A later change to the sketch parameters through either clip shows in both.
    c.setSketchParameter(sketchParameter()); // shared, not duplicated
    // The same file's frames: decoded once for the clip and its copies.
    if (const auto frames = gifFrames(); frames && frames->path() == c.filePath()) c.gifFrames_.set(frames);
}
