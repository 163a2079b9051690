#include "metal/QVFiltersManager.h"

#include <cmath>

#include "filters/QVFilterImageFile.h"
#include "filters/QVMetalImageAdjustFilter.h"
#include "filters/QVMetalImageCustomFilter.h"
#include "filters/QVMetalImageGaussianBlurFilter.h"
#include "filters/QVMetalImageHSBFilter.h"
#include "filters/QVMetalImageLookupFilter.h"
#include "filters/QVMetalImageSharpenFilter.h"
#include "filters/QVMetalImageToneFilters.h"
#include "foundation/Paths.h"
#include "metal/QImageMac.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"
#include "metal/detail/QVMetalLog.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVRenderParameter.h"

namespace {

// A setting counts as changed beyond this distance from 0.
constexpr double kAdjustThreshold = 0.01;

size_t targetCount(const QVMetalImageNode& node)
{
    if (auto* out = dynamic_cast<QVMetalImageOutput*>(node.get())) return out->targets().size();
    if (auto* in = dynamic_cast<QVMetalImageInput*>(node.get())) return in->targets().size();
    return 0;
}

float saturationFactor(double saturation)
{
    return saturation != 0 ? float(saturation * 0.005555555555555556 + 1.0) : 1.0f;
}

const char* const kLookupNames[] = {"Licorice", "Basalt",    "Malachite", "Gymnopedies", "Creek",
                                    "Kyoto",    "BlueVelvet", "Velde",    "Rosewood",    "Thames"};

} // namespace

QVFiltersManager::QVFiltersManager() = default;
QVFiltersManager::~QVFiltersManager() = default;

void QVFiltersManager::linkNode(const QVMetalImageNode& from, const QVMetalImageNode& to)
{
    if (!from || !to) return;
    if (targetCount(from) == 1 && from->textureLocationForTarget(to) == 0) return;
    from->removeAllTargets();
    from->addTarget(to, 0);
}

QVMetalImageNode QVFiltersManager::appendAdjustFilterRenderPipelForInput(const QVMetalImageNode& input)
{
    if (!input) return nullptr;
    QVMetalImageNode last = input;
    for (const auto& node : createSomeAdjustFilters()) {
        linkNode(last, node);
        last = node;
    }
    return last;
}

std::vector<QVMetalImageNode> QVFiltersManager::createSomeAdjustFilters()
{
    std::vector<QVMetalImageNode> nodes;
    const auto source = source_;
    const auto settings = source ? source->renderParameter : nullptr;
    if (!settings) return nodes;
    const QVRenderParameter& p = *settings;

    if (std::fabs(p.hue()) > kAdjustThreshold || std::fabs(p.brightness()) > kAdjustThreshold
        || std::fabs(p.saturation()) > kAdjustThreshold || std::fabs(p.lightness()) > kAdjustThreshold
        || std::fabs(p.contrast()) > kAdjustThreshold) {
        if (!adjustFilter1_) adjustFilter1_ = QVMetalImageAdjustFilter::create();
        if (adjustFilter1_) {
            adjustFilter(*adjustFilter1_, *source);
            nodes.push_back(adjustFilter1_);
        }
    }
    if (p.isSupportShadow() || p.isSupportHighlight()) {
        if (!lightShadowFilter_) lightShadowFilter_ = QVMetalImageHighLightShadowFilter::create();
        if (lightShadowFilter_) {
            lightShadowFilter_->setIsSyncCommit(true);
            lightShadowFilter_->setHighlights(float(p.highlight()));
            lightShadowFilter_->setShadows(float(p.shadow()));
            nodes.push_back(lightShadowFilter_);
        }
    }
    if (p.isSupportColorTemp() != 0 || p.isSupportTint()) {
        if (!colorTmpFilter_) colorTmpFilter_ = QVMetalImageWhiteBalanceFilter::create();
        if (colorTmpFilter_) {
            colorTmpFilter_->setTemperature(float(p.colorTemp()));
            colorTmpFilter_->setTint(float(p.tint()));
            nodes.push_back(colorTmpFilter_);
        }
    }
    if (p.isSupportSharpen()) {
        if (!sharpenFilter_) sharpenFilter_ = QVMetalImageSharpenFilter::create();
        if (sharpenFilter_) {
            sharpenFilter_->setIsSyncCommit(true);
            sharpenFilter_->setSharpenNess(float(p.sharpen()));
            nodes.push_back(sharpenFilter_);
        }
    }
    return nodes;
}

void QVFiltersManager::adjustFilter(QVMetalImageAdjustFilter& filter, const QVClipSnapshot& source)
{
    if (!source.renderParameter) return;
    const QVRenderParameter& p = *source.renderParameter;
    const float saturation = saturationFactor(p.saturation());
    filter.reset();
    if (p.isSupportHue()) {
        filter.rotateHue(float(p.hue()));
        filter.adjustBrightness(p.brightness() != 0 ? float(p.brightness() * 0.007 + 1.0) : 1.0f);
        filter.adjustSaturation(saturation);
    }
    if (p.isSupportBrightness()) {
        filter.setBrightness(p.lightness() != 0 ? p.lightness() * 0.01 : 0.0);
        filter.setContrast(p.contrast());
    } else {
        // A new node holds a preset's light values; without the light terms the stage must not add them.
        filter.setBrightness(0);
        filter.setContrast(0);
    }
    // Applied whatever the hue flag says, so with the hue terms on the saturation enters twice: the look
    // users have tuned their projects against, kept as it is.
    filter.adjustSaturation(saturation);
}

// ---- one-shot filtering

QImage QVFiltersManager::lookupImageForFilterType(int32_t filterType)
{
    if (filterType < 11 || filterType > 20) return {};
    const QString path = Paths::resourcePath(
        QStringLiteral("ZuravODADoziri.bundle/lookup_%1.png").arg(QLatin1String(kLookupNames[filterType - 11])));
    return QVFilterImageFile::read(path, kQVLookupTableSize);
}

QVMetalImageNode QVFiltersManager::customFilter(int32_t type, const float* intensity)
{
    QVMetalImageNode node;
    const auto withIntensity = [&](auto filter) -> QVMetalImageNode {
        if (filter && intensity) filter->setIntensity(*intensity);
        return filter;
    };
    switch (type) {
    case 1: node = withIntensity(QVMetalImageCustomFilter01::create()); break;
    case 2: node = withIntensity(QVMetalImageCustomFilter02::create()); break;
    case 3: node = withIntensity(QVMetalImageCustomFilter03::create()); break;
    case 4: node = withIntensity(QVMetalImageCustomFilter04::create()); break;
    case 5: node = withIntensity(QVMetalImageCustomFilter05::create()); break;
    case 6: node = withIntensity(QVMetalImageCustomFilter06::create()); break;
    case 7: node = withIntensity(QVMetalImageCustomFilter07::create()); break;
    case 8: node = withIntensity(QVMetalImageCustomFilter08::create()); break;
    case 9: node = QVMetalImageCustomFilter09::create(); break;
    case 10: node = withIntensity(QVMetalImageCustomFilter10::create()); break;
    case 30: node = QVMetalImageNeonFilter::create(); break;
    default:
        if (type >= 11 && type <= 20) {
            auto lookup = QVMetalImageLookupFilter::create();
            if (lookup) {
                if (intensity) lookup->setIntensity(*intensity);
                lookup->setLoogupImage(lookupImageForFilterType(type));
            }
            node = lookup;
        }
        break;
    }
    // 0, 21, 25, every number without a node here, and a node that could not be made: pass-through.
    if (!node) node = QVMetalImageOutput::create();
    return node;
}

QVMetalImageNode QVFiltersManager::cutsomFilterWithFilterType(int32_t filterType)
{
    return customFilter(filterType, nullptr);
}

QVMetalImageNode QVFiltersManager::cutsomFilterWithFilterType(int32_t filterType, float intensity)
{
    return customFilter(filterType, &intensity);
}

void QVFiltersManager::runOneShot(const QImage& image, const QVMetalImageNode& node,
                                  const QVImageCompletion& completeHandler)
{
    auto source = QVMetalImageInput::inputWithImage(image);
    if (!source || !source->imageTexture() || !node) {
        // Nothing to render through: the picture as it came.
        if (completeHandler) completeHandler(image);
        return;
    }
    source->addTarget(node);
    source->processImageWithHander([completeHandler](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>& texture) {
        if (completeHandler) completeHandler(QImageMac::imageWithTexture(texture));
    });
}

void QVFiltersManager::filterWithImage(const QImage& image, int32_t filterType, const QVImageCompletion& completeHandler)
{
    filterWithImage(image, filterType, 1.0, completeHandler);
}

void QVFiltersManager::filterWithImage(const QImage& image, int32_t filterType, double,
                                       const QVImageCompletion& completeHandler)
{
    // Type 21 (beautify) and the video effects 47 to 51 take nodes this table does not make: they pass.
    runOneShot(image, cutsomFilterWithFilterType(filterType), completeHandler);
}

void QVFiltersManager::filterWithImageIntensity(const QImage& image, int32_t filterType, double intensity,
                                                const QVImageCompletion& completeHandler)
{
    if (filterType == 21) {
        qCInfo(lcMetal).noquote() << QStringLiteral("美颜滤镜...");
        runOneShot(image, nullptr, completeHandler);
        return;
    }
    runOneShot(image, cutsomFilterWithFilterType(filterType, float(intensity)), completeHandler);
}

void QVFiltersManager::filterCustomLookUpImage(const QImage& image, const QString& lookUpPath,
                                               const QVImageCompletion& completeHandler)
{
    filterCustomLookUpImage(image, lookUpPath, 1.0, completeHandler);
}

void QVFiltersManager::filterCustomLookUpImage(const QImage& image, const QString& lookUpPath, double intensity,
                                               const QVImageCompletion& completeHandler)
{
    auto lookup = QVMetalImageLookupFilter::create();
    if (lookup) {
        lookup->setIntensity(float(intensity));
        lookup->setLoogupImage(QVFilterImageFile::read(lookUpPath, kQVLookupTableSize));
    }
    runOneShot(image, lookup, completeHandler);
}
