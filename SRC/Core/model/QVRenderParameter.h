#pragma once

#include <memory>

#include <QList>
#include <QVariantMap>

#include "model/detail/QVGuarded.h"

class QVBackgroundFilter;
class QVCropFilter;
class QVFilterSource;
class QVRemoveBackgroundFilter;

// The picture settings of one clip: ten colour adjustments with their flags, the clip's filters, a
// special-effect number, the crop, the mirror bits, the background fill and the keying filter. Owned by its
// clip (created on first read); written on the main thread, read by the filter-chain builder and the canvas
// stage from the render queue (guarded fields). Neutral values are 0 except `highlight` (1.0) and `colorTemp`
// (5000); nothing is clamped.
class QVRenderParameter {
public:
    static constexpr qint64 kHorizontalMirror = 1;
    static constexpr qint64 kVerticalMirror = 2;

    QVRenderParameter(); // the defaults with new crop, background and keying filters
    static std::shared_ptr<QVRenderParameter> create() { return std::make_shared<QVRenderParameter>(); }
    static std::shared_ptr<QVRenderParameter> defaultRenderParameter() { return create(); }
    // None keeps the defaults; a present dictionary overwrites every field (a missing key gives 0, NO or none),
    // reals at single precision; the older keys "filterType" and "isMirror" are read too.
    static std::shared_ptr<QVRenderParameter> initWithParameterDictionary(const QVariant& dictionary);
    QVariantMap dictionaryOfParameter() const;
    // A copy with its own filter list of copied filters and its own crop and background filters.
    std::shared_ptr<QVRenderParameter> copy() const;

    bool isSupportFilter() const { return supportFilter_.get(); }
    void setSupportFilter(bool v) { supportFilter_.set(v); }
    bool isSupportHue() const { return isSupportHue_.get(); }
    void setIsSupportHue(bool v) { isSupportHue_.set(v); }
    double hue() const { return hue_.get(); }
    void setHue(double v) { hue_.set(v); }
    bool isSupportSaturation() const { return isSupportSaturation_.get(); }
    void setIsSupportSaturation(bool v) { isSupportSaturation_.set(v); }
    double saturation() const { return saturation_.get(); }
    void setSaturation(double v) { saturation_.set(v); }
    bool isSupportLightness() const { return isSupportLightness_.get(); }
    void setIsSupportLightness(bool v) { isSupportLightness_.set(v); }
    double lightness() const { return lightness_.get(); }
    void setLightness(double v) { lightness_.set(v); }
    bool isSupportBrightness() const { return isSupportBrightness_.get(); }
    void setIsSupportBrightness(bool v) { isSupportBrightness_.set(v); }
    double brightness() const { return brightness_.get(); }
    void setBrightness(double v) { brightness_.set(v); }
    bool isSupportContrast() const { return isSupportContrast_.get(); }
    void setIsSupportContrast(bool v) { isSupportContrast_.set(v); }
    double contrast() const { return contrast_.get(); }
    void setContrast(double v) { contrast_.set(v); }
    bool isSupportSharpen() const { return isSupportSharpen_.get(); }
    void setIsSupportSharpen(bool v) { isSupportSharpen_.set(v); }
    double sharpen() const { return sharpen_.get(); }
    void setSharpen(double v) { sharpen_.set(v); }
    bool isSupportShadow() const { return isSupportShadow_.get(); }
    void setIsSupportShadow(bool v) { isSupportShadow_.set(v); }
    double shadow() const { return shadow_.get(); }
    void setShadow(double v) { shadow_.set(v); }
    bool isSupportHighlight() const { return isSupportHighlight_.get(); }
    void setIsSupportHighlight(bool v) { isSupportHighlight_.set(v); }
    double highlight() const { return highlight_.get(); }
    void setHighlight(double v) { highlight_.set(v); }
    // A real used as a flag: non-zero turns the white balance on.
    double isSupportColorTemp() const { return isSupportColorTemp_.get(); }
    void setIsSupportColorTemp(double v) { isSupportColorTemp_.set(v); }
    double colorTemp() const { return colorTemp_.get(); }
    void setColorTemp(double v) { colorTemp_.set(v); }
    bool isSupportTint() const { return isSupportTint_.get(); }
    void setIsSupportTint(bool v) { isSupportTint_.set(v); }
    double tint() const { return tint_.get(); }
    void setTint(double v) { tint_.set(v); }
    qint32 specialEffectType() const { return specialEffectType_.get(); }
    void setSpecialEffectType(qint32 v) { specialEffectType_.set(v); }
    // Bit 0 horizontal, bit 1 vertical.
    qint64 mirrorType() const { return mirrorType_.get(); }
    void setMirrorType(qint64 v) { mirrorType_.set(v); }
    bool isHorizontalMirror() const { return (mirrorType() & kHorizontalMirror) != 0; }
    void setIsHorizontalMirror(bool on) { setMirrorBit(kHorizontalMirror, on); }
    bool isVerticalMirror() const { return (mirrorType() & kVerticalMirror) != 0; }
    void setIsVerticalMirror(bool on) { setMirrorBit(kVerticalMirror, on); }

    // The clip's filters in application order.
    QList<std::shared_ptr<QVFilterSource>> filters() const { return filters_.get(); }
    void setFilters(const QList<std::shared_ptr<QVFilterSource>>& v) { filters_.set(v); }
    std::shared_ptr<QVRemoveBackgroundFilter> removeBGFilter() const { return removeBGFilter_.get(); }
    void setRemoveBGFilter(std::shared_ptr<QVRemoveBackgroundFilter> v) { removeBGFilter_.set(std::move(v)); }
    std::shared_ptr<QVBackgroundFilter> backgroundFilter() const { return backgroundFilter_.get(); }
    void setBackgroundFilter(std::shared_ptr<QVBackgroundFilter> v) { backgroundFilter_.set(std::move(v)); }
    std::shared_ptr<QVCropFilter> cropFilter() const { return cropFilter_.get(); }
    void setCropFilter(std::shared_ptr<QVCropFilter> v) { cropFilter_.set(std::move(v)); }
    bool enableRemoveBgFilter() const { return enableRemoveBgFilter_.get(); }
    void setEnableRemoveBgFilter(bool v) { enableRemoveBgFilter_.set(v); }
    bool enableBackgroundFilter() const { return enableBackgroundFilter_.get(); }
    void setEnableBackgroundFilter(bool v) { enableBackgroundFilter_.set(v); }

private:
    void setMirrorBit(qint64 bit, bool on);
    // Copies the adjustments and flags (not the filters) into `to`.
    void copyAdjustmentsTo(QVRenderParameter& to) const;

    QVGuarded<bool> supportFilter_{true};
    QVGuarded<bool> isSupportHue_;
    QVGuarded<double> hue_;
    QVGuarded<bool> isSupportSaturation_;
    QVGuarded<double> saturation_;
    QVGuarded<bool> isSupportLightness_;
    QVGuarded<double> lightness_;
    QVGuarded<bool> isSupportBrightness_;
    QVGuarded<double> brightness_;
    QVGuarded<bool> isSupportContrast_;
    QVGuarded<double> contrast_;
    QVGuarded<bool> isSupportSharpen_;
    QVGuarded<double> sharpen_;
    QVGuarded<bool> isSupportShadow_;
    QVGuarded<double> shadow_;
    QVGuarded<bool> isSupportHighlight_;
    QVGuarded<double> highlight_{1.0};
    QVGuarded<double> isSupportColorTemp_;
    QVGuarded<double> colorTemp_{5000};
    QVGuarded<bool> isSupportTint_;
    QVGuarded<double> tint_;
    QVGuarded<qint32> specialEffectType_;
    QVGuarded<qint64> mirrorType_;
    QVGuarded<QList<std::shared_ptr<QVFilterSource>>> filters_;
    QVGuarded<std::shared_ptr<QVRemoveBackgroundFilter>> removeBGFilter_;
    QVGuarded<std::shared_ptr<QVBackgroundFilter>> backgroundFilter_;
    QVGuarded<std::shared_ptr<QVCropFilter>> cropFilter_;
    QVGuarded<bool> enableRemoveBgFilter_;
    QVGuarded<bool> enableBackgroundFilter_;
};
