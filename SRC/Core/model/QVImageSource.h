#pragma once

#include <QImage>
#include <QList>

#include "model/QVSource.h"

class QVGifFrames;
class QVSketchParameter;

// A clip made from a picture (source type 2): a still picture held at most 2160 pixels on its longer side
// (decoded at that size), or an animated GIF whose frames and delays come from one decode pass (QVGifFrames:
// the leading frames within a byte budget are kept, later ones are decoded when asked for). Shared like every
// clip; loaded on the thread that reads `image` or sets the path. A clip read without its media data decodes
// nothing until it is used.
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
    // The picture as loaded so far, without loading it (null before the first load).
    QImage loadedImage() const { return image_.get(); }
    QImage thumbnail() const { return thumbnail_.get(); }
    void fetchImage();
    QImage fetchThumbnail();
    QImage thunbnailImageWithImageSize(const QSizeF& size) const;
    static QImage imageWithPath(const QString& path);
    // The size the picture of a file is held at (upright, at most kMaximumSide a side), read from the file's
    // header without decoding it; empty when the header cannot be read. Any thread.
    static QSizeF heldSizeOfFile(const QString& path);

    bool isGif() const { return isGif_.get(); }
    // The GIF's frame count, total delay and last frame's delay (seconds); 0 for a still picture. The first
    // read of any GIF field runs the decode pass.
    qint64 gifcount() const;
    double gifDuration() const;
    double gifImageDeleyTime() const;
    // The leading frames kept in memory (all of them for a GIF within the budget).
    QList<QImage> gifImageArray() const;
    // Frame `index` of the GIF, decoded now when it is not kept; null outside the frames.
    QImage gifImageAtIndex(qint64 index) const;
    // The GIF's frames object (none for a still picture): for the render, and for tests of the decode work.
    std::shared_ptr<QVGifFrames> gifFrames() const { return gifFrames_.get(); }
    bool isFetchData() const { return isFetchData_.get(); }
    // Makes `path` the GIF's frames (without decoding); durationForGifPath then answers the total delay.
    double durationForGifPath(const QString& path);
    void gifImageArrayForGifPath(const QString& path);
    // The frame shown at a play time (uniform at the last frame's delay, looping); 0 when the GIF has no
    // frames or no delay.
    qint64 gifFrameIndexAtTime(double playTime) const;
    // The same rule for `count` frames shown `delay` seconds each.
    static qint64 gifFrameIndexAtTime(qint64 count, double delay, double playTime);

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
    QVGuarded<std::shared_ptr<QVGifFrames>> gifFrames_;
    QVGuarded<bool> isFetchData_;
};
