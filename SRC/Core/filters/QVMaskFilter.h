#pragma once

#include <QImage>
#include <QString>

#include "filters/QVEffectFilterKind.h"

// The mask effect clip (filter type 25): a grey mask picture placed by an offset and a scale, softened by a
// blur and optionally inverted, pushed into its QVMetalImageMaskFilter on every request. A new mask clip
// starts with the engine's default mask. Threads as QVEffectFilterKind.
class QVMaskFilter : public QVEffectFilterKind {
public:
    static std::shared_ptr<QVMaskFilter> create() { return QVSource::create<QVMaskFilter>(); }

    std::shared_ptr<QVMetalImageOutput> maskFilter() const { return kindNode(); }
    QImage maskImage() const { return maskImage_.get(); }
    void setMaskImage(const QImage& v) { maskImage_.set(v); }
    // Stored and copied only.
    qint32 maskType() const { return maskType_.get(); }
    void setMaskType(qint32 v) { maskType_.set(v); }
    float x() const { return x_.get(); }
    void setX(float v) { x_.set(v); }
    float y() const { return y_.get(); }
    void setY(float v) { y_.set(v); }
    float scaleX() const { return scaleX_.get(); }
    void setScaleX(float v) { scaleX_.set(v); }
    float scaleY() const { return scaleY_.get(); }
    void setScaleY(float v) { scaleY_.set(v); }
    float blurStrength() const { return blurStrength_.get(); }
    void setBlurStrength(float v) { blurStrength_.set(v); }
    bool invertMask() const { return invertMask_.get(); }
    void setInvertMask(bool v) { invertMask_.set(v); }
    QString maskStoredImagePath() const { return maskStoredImagePath_.get(); }
    // Stores the path of the mask picture and reads the mask from it. An empty path changes nothing else. A
    // path that names no readable picture file (it moved, or it names a folder, a device or something that is
    // not a picture) is replaced by the resource of the same file name (the name as it stands when it holds
    // "png", else with ".png"), or by none; the mask is then that file's picture, or none.
    void setMaskStoredImagePath(const QString& path);

    // "x", "y" (-1..1), "scaleX", "scaleY" (0..1), "blurStrength" (0..10), "invertMask" (0..1).
    QVariantList customParameters() const override;
    // Adds "x", "y", "scaleX", "scaleY", "blurStrength", "invertMask" and "maskStoredImagePath" (when set).
    QVariantMap filterParameter() const override;
    QVFilterNodeValues nodeValues() const override;
    QString kindNodeClassName() const override { return QStringLiteral("QVMetalImageMaskFilter"); }

protected:
    void setup() override;
    std::shared_ptr<QVSource> makeInstance() const override { return create(); }
    // The copy holds the same mask picture.
    void copyFieldsTo(QVSource& copy) const override;
    void readFilterParameter(const QVariantMap& d) override;

private:
    QVGuarded<QImage> maskImage_;
    QVGuarded<qint32> maskType_;
    QVGuarded<float> x_;
    QVGuarded<float> y_;
    QVGuarded<float> scaleX_{1.0f};
    QVGuarded<float> scaleY_{1.0f};
    QVGuarded<float> blurStrength_{2.0f};
    QVGuarded<bool> invertMask_;
    QVGuarded<QString> maskStoredImagePath_;
};
