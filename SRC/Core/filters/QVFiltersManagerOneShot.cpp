/*
 * Filters a single picture on request and hands the result to a completion handler. The public
 * entry points pick a node from a filter number, or set up a mosaic or lookup node directly, and
 * pass it to runOneShot, which connects it to an input made from the picture and starts the
 * processing. Numbers that QVEffectManager supports as video animations get their node from
 * animationVideoEffectWithAspect, and the remaining ones go through customFilter. A number without
 * an effect ends in a plain output node, so the handler is still served.
 */
#include "filters/QVFiltersManager.h"

#include "filters/QVEffectManager.h"
#include "filters/QVFilterImageFile.h"
#include "filters/QVMetalImageBeautifyCombineFilter.h"
#include "filters/QVMetalImageCustomFilter.h"
#include "filters/QVMetalImageDistortionFilters.h"
#include "filters/QVMetalImageGaussianBlurFilter.h"
#include "filters/QVMetalImageHSBFilter.h"
#include "filters/QVMetalImageLinearBlurFilter.h"
#include "filters/QVMetalImageLookupFilter.h"
#include "filters/QVMetalImageRadialBlurFilter.h"
#include "filters/QVMetalImageStyliseFilters.h"
#include "filters/QVMetalImageToneFilters.h"
#include "filters/QVMetalImageWipeFilters.h"
#include "foundation/Paths.h"
#include "metal/QImageMac.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"
#include "metal/QVMetalLog.h"

namespace {

// The order is part of the filter numbering: entry i belongs to filter type 11 + i, so type 11 is
// Licorice and type 20 is Thames. Moving an entry changes the look of existing numbers.
const char* const kLookupNames[] = {"Licorice", "Basalt",    "Malachite", "Gymnopedies", "Creek",
                                    "Kyoto",    "BlueVelvet", "Velde",    "Rosewood",    "Thames"};

} // namespace

// ---- one-shot filtering

QImage QVFiltersManager::lookupImageForFilterType(int32_t filterType)
{
    // Guards the index into the ten names: 11 maps to 0 and 20 to 9. Other types get a null image
    // instead of a read outside the table.
    if (filterType < 11 || filterType > 20) return {};
    const QString path = Paths::resourcePath(
        QStringLiteral("ZuravODADoziri.bundle/lookup_%1.png").arg(QLatin1String(kLookupNames[filterType - 11])));
    return QVFilterImageFile::read(path, kQVLookupTableSize);
}

// Makes a new node on each call. A null intensity leaves the filter at the strength it was created
// with; a given one reaches only types 1 to 8, 10 and 11 to 20, and the other types ignore it.
QVMetalImageNode QVFiltersManager::customFilter(int32_t type, const float* intensity)
{
    QVMetalImageNode node;
    // Generic because each create() returns its own class, and setIntensity has to be called
    // before the result becomes a QVMetalImageNode. A failed creation passes through as null and
    // is caught by the fallback after the switch.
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
    case 22: node = QVMetalImageReliefFilter::create(); break;
    case 23: node = QVMetalImageRadialBlurFilter::create(); break;
    case 24: node = QVMetalImageLinearBlurFilter::create(); break;
    case 26: node = QVMetalImageFlipFilter::create(); break;
    case 27: node = QVMetalImageMirrorFilter::create(); break;
    case 28: node = QVMetalImageMosaicFilter::create(); break;
    case 29: node = QVMetalImageTriangleFilter::create(); break;
    case 30: node = QVMetalImageNeonFilter::create(); break;
    case 31: node = QVMetalImageGhostFilter::create(); break;
    case 32: node = QVMetalImageSwirlFilter::create(); break;
    case 33: node = QVMetalImageFishEyeFilter::create(); break;
    case 34: node = QVMetalImageWaveFilter::create(); break;
    case 35: node = QVMetalImageWhirlpoolFilter::create(); break;
    case 36: node = QVMetalImageGlitchFilter::create(); break;
    case 37: node = QVMetalImageTVWallFilter::create(); break;
    case 38: node = QVMetalImageVideoWallFilter::create(); break;
    default:
        // Ten numbers share one filter class and differ only in their table picture: type 14 reads
        // index 3, Gymnopedies.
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

// With no usable input texture or no node, the handler runs before this returns and receives the
// original picture. Callers can therefore pass on a node whose creation failed without testing it.
// An empty handler is allowed.
void QVFiltersManager::runOneShot(const QImage& image, const QVMetalImageNode& node,
                                  const QVImageCompletion& completeHandler)
{
    auto source = QVMetalImageInput::inputWithImage(image);
    if (!source || !source->imageTexture() || !node) {
        // Nothing to render through: the picture as it came.
        if (completeHandler) completeHandler(image);
        return;
    }
    // The node has to be attached before processing starts, since the input reaches the filter
    // through its targets.
    source->addTarget(node);
    // The handler is captured by value, so the callback does not depend on the caller's reference
    // still being alive.
    source->processImageWithHander([completeHandler](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>& texture) {
        if (completeHandler) completeHandler(QImageMac::imageWithTexture(texture));
    });
}

// Uses an aspect of 1.0, which matters only to the video animation types.
void QVFiltersManager::filterWithImage(const QImage& image, int32_t filterType, const QVImageCompletion& completeHandler)
{
    filterWithImage(image, filterType, 1.0, completeHandler);
}

// The returned handle shares the kept node, so a later call for the same number on this manager
// also changes the aspect ratio seen by earlier holders.
QVMetalImageNode QVFiltersManager::animationVideoEffectWithAspect(float aspect, int32_t filterType)
{
    // Each of the five nodes is made on first use and kept, so a later call finds it with its settings.
    const auto kept = [](QVMetalImageNode& slot, auto make) -> QVMetalImageNode* {
        // A failed creation leaves the slot empty, so the next call tries again.
        if (!slot) slot = make();
        return &slot;
    };
    QVMetalImageNode* slot = nullptr;
    switch (filterType) {
    case 47: slot = kept(opening01Filter_, [] { return QVMetalImageOpening01::create(); }); break;
    case 48: slot = kept(opening02Filter_, [] { return QVMetalImageOpening02::create(); }); break;
    case 49: slot = kept(hClosingFilter_, [] { return QVMetalImageHorizontalClosing::create(); }); break;
    case 50: slot = kept(vClosingFilter_, [] { return QVMetalImageVerticleOpeningFilter::create(); }); break;
    case 51: slot = kept(shakeFilter_, [] { return QVMetalImageShakeFilter::create(); }); break;
    default: break;
    }
    // Covers an unlisted number, a failed creation and a node that is not a wipe; each gets a
    // pass-through output.
    auto* node = slot ? dynamic_cast<QVMetalImageWipeBase*>(slot->get()) : nullptr;
    if (!node) return QVMetalImageOutput::create();
    if (auto* shake = dynamic_cast<QVMetalImageShakeFilter*>(node)) shake->setIsHorizental(true);
    // Only type 49 caps the ratio at 1: an aspect of 1.78 becomes 1.0, while 0.56 stays as it is.
    node->setAspectRatio(filterType == 49 ? std::min(1.0f, aspect) : aspect);
    return *slot;
}

void QVFiltersManager::filterWithImage(const QImage& image, int32_t filterType, double aspect,
                                       const QVImageCompletion& completeHandler)
{
    // Type 21 is tested here because customFilter has no node for it and would return a
    // pass-through.
    if (filterType == 21) {
        runOneShot(image, QVMetalImageBeautifyCombineFilter::create(), completeHandler);
    } else if (QVEffectManager::defaultManager().isSupportVideioAnimationWithType(filterType)) {
        // The one-shot operations are the class's own: the video-effect node comes from a manager of the call.
        QVFiltersManager manager;
        runOneShot(image, manager.animationVideoEffectWithAspect(float(aspect), filterType), completeHandler);
    } else {
        runOneShot(image, cutsomFilterWithFilterType(filterType), completeHandler);
    }
}

void QVFiltersManager::filterWithImageIntensity(const QImage& image, int32_t filterType, double intensity,
                                                const QVImageCompletion& completeHandler)
{
    if (filterType == 21) {
        qCInfo(lcMetal).noquote() << QStringLiteral("美颜滤镜...");
        // The null node takes the early exit in runOneShot: the handler gets the picture
        // unchanged.
        runOneShot(image, nullptr, completeHandler);
    } else if (QVEffectManager::defaultManager().isSupportVideioAnimationWithType(filterType)) {
        // The animation nodes are kept in members, so a new manager gives a node without settings
        // from an earlier call.
        QVFiltersManager manager;
        runOneShot(image, manager.animationVideoEffectWithAspect(float(intensity), filterType), completeHandler);
    } else {
        runOneShot(image, cutsomFilterWithFilterType(filterType, float(intensity)), completeHandler);
    }
}

void QVFiltersManager::filterMosaicImage(const QImage& image, int32_t mosaicType, const QVImageCompletion& completeHandler)
{
    auto mosaic = QVMetalImageMosaicFilter::create();
    if (mosaic) {
        // The whole picture.
        mosaic->mosaicType = mosaicType;
        mosaic->startX = 0;
        mosaic->startY = 0;
        mosaic->width = 1.0f;
        mosaic->height = 1.0f;
    }
    // A mosaic that could not be made is null here, and the original picture comes back.
    runOneShot(image, mosaic, completeHandler);
}

void QVFiltersManager::filterCustomLookUpImage(const QImage& image, const QString& lookUpPath,
                                               const QVImageCompletion& completeHandler)
{
    filterCustomLookUpImage(image, lookUpPath, 1.0, completeHandler);
}

// Takes the table from the caller's path instead of the bundle, read with the same size constant
// as the built-in tables.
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
