#pragma once

#include <memory>

#include <QSizeF>
#include <QVariantMap>

#include "model/QVDictionaryValues.h"
#include "model/detail/QVGuarded.h"

// The project's aspect-ratio and resolution choice, from which the canvas size (`videoSize`) follows. Owned by
// its project; written on the main thread, read by the render and export from their queues (guarded fields).
class QVAspectRatio {
public:
    static constexpr double kMaxBaseWidth = 2160;
    // The canvas of a new project, and of one whose stored choice gives no area.
    static inline const QSizeF kDefaultVideoSize{1920, 1080};

    QVAspectRatio(); // base width 1080, custom aspect 1.0, resolution 5, custom size 1920 x 1080
    explicit QVAspectRatio(qvdict::Bare) {}
    static std::shared_ptr<QVAspectRatio> create() { return std::make_shared<QVAspectRatio>(); }
    // Starts from the bare record and applies the stored values through the setters (the stored custom flag
    // therefore wins over the clearing rules of the two type setters).
    static std::shared_ptr<QVAspectRatio> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    std::shared_ptr<QVAspectRatio> copy() const;

    double baseWidth() const { return baseWidth_.get(); }
    // Stores the smaller of the value and 2160.
    void setBaseWidth(double v);
    qint64 aspectRatioType() const { return aspectRatioType_.get(); }
    // 12 also clears `isCustomVideoSize`.
    void setAspectRatioType(qint64 v);
    // Width divided by height, for the custom aspect types 0 and 12.
    double customAspect() const { return customAspect_.get(); }
    void setCustomAspect(double v) { customAspect_.set(v); }
    qint64 resolutionType() const { return resolutionType_.get(); }
    // 0 also clears `isCustomVideoSize`.
    void setResolutionType(qint64 v);
    bool isCustomVideoSize() const { return isCustomVideoSize_.get(); }
    void setIsCustomVideoSize(bool v) { isCustomVideoSize_.set(v); }
    QSizeF customVideoSize() const { return customVideoSize_.get(); }
    void setCustomVideoSize(const QSizeF& v) { customVideoSize_.set(v); }
    qint64 videoCreatSizeType() const { return videoCreatSizeType_.get(); }
    // 0 to 3 also set the resolution and then the aspect type from the creation table.
    void setVideoCreatSizeType(qint64 v);

    // The canvas size: the custom size when set, otherwise the aspect table at the resolution's short side.
    // Each side is kept within 0..32768 (a stored document can name any size); a size with a side below 1
    // gives kDefaultVideoSize.
    QSizeF videoSize() const;
    // The short side of the frame for the resolution type.
    double fetchVideoWidth() const;
    QSizeF fetchVideoSizeWithWidth(double x) const;
    static QSizeF fetchSizeWithCreatType(qint64 type);

private:
    QVGuarded<double> baseWidth_;
    QVGuarded<qint64> aspectRatioType_;
    QVGuarded<double> customAspect_;
    QVGuarded<qint64> resolutionType_;
    QVGuarded<bool> isCustomVideoSize_;
    QVGuarded<QSizeF> customVideoSize_{QSizeF(0, 0)};
    QVGuarded<qint64> videoCreatSizeType_;
};
