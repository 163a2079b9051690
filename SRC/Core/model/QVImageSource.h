#pragma once

#include <QImage>
#include <QList>

#include "model/QVSource.h"

class QVSketchParameter;

// A clip made from a picture (source type 2): a still picture held at most 2160 pixels on its longer side,
// or an animated GIF with its frames and delays. Shared like every clip; loaded on the thread that reads
// `image` or sets the path; the render pipeline's image reader may set `image` of a GIF while it plays.
class QVImageSource : public QVSource {
public:
    static constexpr int kMaximumSide = 2160;

    qint32 sourceType() const override { return kSourceTypeImage; }
    static QStringList supportedFileTypes();

    void setFilePath(const QString& path) override;
    void resetData() override;

    bool isFillMode() const { return isFillMode_.get(); }
    void setIsFillMode(bool v) { isFillMode_.set(v); }
    std::shared_ptr<QVSketchParameter> sketchParameter() const;
    void setSketchParameter(std::shared_ptr<QVSketchParameter> v) { sketchParameter_.set(std::move(v)); }

    // The picture, loaded first when there is none (a null image when the file cannot be read).
    QImage image();
    void setImage(const QImage& v) { image_.set(v); }
    QImage thumbnail() const { return thumbnail_.get(); }
    void fetchImage();
    QImage fetchThumbnail();
    QImage thunbnailImageWithImageSize(const QSizeF& size) const;
    static QImage imageWithPath(const QString& path);

    bool isGif() const { return isGif_.get(); }
    qint64 gifcount() const { return gifcount_.get(); }
    double gifDuration() const { return gifDuration_.get(); }
    double gifImageDeleyTime() const { return gifImageDeleyTime_.get(); }
    QList<QImage> gifImageArray() const { return gifImageArray_.get(); }
    bool isFetchData() const { return isFetchData_.get(); }
    // The GIF's total delay; sets gifcount and gifImageDeleyTime (the last frame's delay).
    double durationForGifPath(const QString& path);
    void gifImageArrayForGifPath(const QString& path);
    // The frame shown at a play time (uniform at the last frame's delay, looping); 0 when the GIF has no
    // frames or no delay.
    qint64 gifFrameIndexAtTime(double playTime) const;

    std::optional<double> animatedDuration() const override;
    QVariantMap dictionaryOfParameter() override;

protected:
    void setup() override;
    void readParameterDictionary(const QVariantMap& d, const QString& projectPath, bool fetchData) override;
    std::shared_ptr<QVSource> makeInstance() const override { return create<QVImageSource>(); }
    void copyFieldsTo(QVSource& copy) const override;

private:
    QVGuarded<bool> isFillMode_;
    mutable QVGuarded<std::shared_ptr<QVSketchParameter>> sketchParameter_;
    QVGuarded<QImage> image_;
    QVGuarded<QImage> thumbnail_;
    QVGuarded<bool> isGif_;
    QVGuarded<qint64> gifcount_;
    QVGuarded<double> gifDuration_;
    QVGuarded<double> gifImageDeleyTime_;
    QVGuarded<QList<QImage>> gifImageArray_;
    QVGuarded<bool> isFetchData_;
};
