#include "model/QVImageSource.h"

#include <algorithm>
#include <cmath>

#include <QFileInfo>
#include <QImageReader>

#include "model/QVSketchParameter.h"

namespace {
// GIF frames are held at most this many; a longer animation keeps its first frames only.
constexpr int kMaximumGifFrames = 2000;

QImage redrawn(const QImage& image, const QSizeF& size)
{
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
    QVSource::setup();
    setSubType(1);
    setDuration(4.0);
}

std::shared_ptr<QVSketchParameter> QVImageSource::sketchParameter() const
{
    return sketchParameter_.with([](std::shared_ptr<QVSketchParameter>& p) {
        if (!p) p = QVSketchParameter::create();
        return p;
    });
}

void QVImageSource::setFilePath(const QString& path)
{
    QVSource::setFilePath(path);
    if (filePath().isEmpty()) return;
    if (QFileInfo(path).suffix() == QLatin1String("gif")) {
        isGif_.set(true);
        gifDuration_.set(durationForGifPath(path));
        gifImageArrayForGifPath(path);
    } else {
        isGif_.set(false);
    }
    fetchImage();
}

void QVImageSource::resetData()
{
    isFetchData_.set(true);
    fetchImage();
}

QImage QVImageSource::image()
{
    if (image_.get().isNull()) {
        isFetchData_.set(true);
        fetchImage();
    }
    return image_.get();
}

QImage QVImageSource::imageWithPath(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path)) return {};
    QImageReader reader(path);
    reader.setAutoTransform(true);
    return reader.read();
}

void QVImageSource::fetchImage()
{
    if (!isFetchData()) return;
    QImage picture = imageWithPath(filePath());
    const int w = picture.width();
    const int h = picture.height();
    if (w > kMaximumSide || h > kMaximumSide) {
        const float s = std::min(float(kMaximumSide) / w, float(kMaximumSide) / h);
        picture = redrawn(picture, QSizeF(w * double(s), h * double(s)));
    }
    image_.set(picture);
    fetchThumbnail();
    isFetchData_.set(false);
}

QImage QVImageSource::fetchThumbnail()
{
    const QImage picture = image_.get();
    setOriginalSize(picture.isNull() ? QSizeF(0, 0) : QSizeF(picture.size()));
    if (picture.width() > 0 && picture.height() > 0) {
        const auto frames = gifImageArray();
        if (isGif() && !frames.isEmpty())
            thumbnail_.set(frames.last());
        else
            thumbnail_.set(thunbnailImageWithImageSize(QSizeF(240, 240)));
    }
    return thumbnail_.get();
}

QImage QVImageSource::thunbnailImageWithImageSize(const QSizeF& size) const
{
    const QImage picture = image_.get();
    if (picture.isNull()) return {};
    const float s = std::min(size.width() / picture.width(), size.height() / picture.height());
    return redrawn(picture, QSizeF(picture.width() * double(s), picture.height() * double(s)));
}

double QVImageSource::durationForGifPath(const QString& path)
{
    qint64 count = 0;
    double total = 0;
    double last = 0;
    // The delay a frame reports is the wait after it; a missing or negative delay counts as 0.
    QImageReader frames(path);
    while (count < kMaximumGifFrames && frames.canRead()) {
        if (frames.read().isNull()) break;
        ++count;
        last = std::max(0, frames.nextImageDelay()) / 1000.0;
        total += last;
    }
    gifcount_.set(count);
    gifImageDeleyTime_.set(count ? last : 0);
    return total;
}

void QVImageSource::gifImageArrayForGifPath(const QString& path)
{
    QImageReader frames(path);
    QList<QImage> list;
    while (list.size() < kMaximumGifFrames && frames.canRead()) {
        QImage frame = frames.read();
        if (frame.isNull()) break;
        list.append(frame);
    }
    gifImageArray_.set(list);
}

qint64 QVImageSource::gifFrameIndexAtTime(double playTime) const
{
    const qint64 count = gifcount();
    const double delay = gifImageDeleyTime();
    if (count <= 0 || !(delay > 0) || !(playTime >= 0)) return 0;
    return static_cast<qint64>(std::floor(playTime / delay)) % count;
}

std::optional<double> QVImageSource::animatedDuration() const
{
    return isGif() ? std::optional<double>(gifDuration()) : std::nullopt;
}

QVariantMap QVImageSource::dictionaryOfParameter()
{
    QVariantMap d = QVSource::dictionaryOfParameter();
    d.insert(QStringLiteral("isFillMode"), isFillMode());
    d.insert(QStringLiteral("sketchParameter"), sketchParameter()->dictionaryOfParameter());
    return d;
}

void QVImageSource::readParameterDictionary(const QVariantMap& d, const QString& projectPath, bool fetchData)
{
    isFetchData_.set(fetchData);
    QVSource::readParameterDictionary(d, projectPath, fetchData);
    setIsFillMode(d.value(QStringLiteral("isFillMode")).toBool());
    setSketchParameter(QVSketchParameter::initWithParameterDictionary(d.value(QStringLiteral("sketchParameter"))));
}

void QVImageSource::copyFieldsTo(QVSource& copy) const
{
    QVSource::copyFieldsTo(copy);
    auto& c = static_cast<QVImageSource&>(copy);
    c.setIsFillMode(isFillMode());
    c.setSketchParameter(sketchParameter()); // shared, not duplicated
}
