/*
 * Runs one still picture through a single filter node and hands the result to a callback. A filter
 * type or the path of a lookup table decides the node, then runOneShot() loads the picture into an
 * input node, attaches the filter and pushes. If the picture gives no texture or there is no node,
 * the callback gets the original picture before the call returns. The nodes are made anew for each
 * call, so two calls share no filter settings.
 */
#include "metal/QVFiltersManager.h"

#include "filters/QVFilterImageFile.h"
#include "filters/QVMetalImageCustomFilter.h"
#include "filters/QVMetalImageGaussianBlurFilter.h"
#include "filters/QVMetalImageHSBFilter.h"
#include "filters/QVMetalImageLookupFilter.h"
#include "filters/QVMetalImageToneFilters.h"
#include "foundation/Paths.h"
#include "metal/QImageMac.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"
#include "metal/detail/QVMetalLog.h"

namespace {

// The position is the mapping: type 11 reads entry 0 and type 20 entry 9, so moving a name changes
// which table a type loads.
const char* const kLookupNames[] = {"Licorice", "Basalt",    "Malachite", "Gymnopedies", "Creek",
                                    "Kyoto",    "BlueVelvet", "Velde",    "Rosewood",    "Thames"};

} // namespace

// ---- one-shot filtering

QImage QVFiltersManager::lookupImageForFilterType(int32_t filterType)
{
    // The check keeps filterType - 11 within the ten names; other types get a null image.
    if (filterType < 11 || filterType > 20) return {};
    const QString path = Paths::resourcePath(
        QStringLiteral("ZuravODADoziri.bundle/lookup_%1.png").arg(QLatin1String(kLookupNames[filterType - 11])));
    return QVFilterImageFile::read(path, kQVLookupTableSize);
}

// The intensity is a pointer so that null can mean "keep the filter's own value", which is
// different from an intensity of 0.
QVMetalImageNode QVFiltersManager::customFilter(int32_t type, const float* intensity)
{
    QVMetalImageNode node;
    // A generic lambda, because each create() returns its own type: the intensity is set on the
    // concrete filter before it becomes a plain node. Types 9 and 30 bypass it, so an intensity
    // has no effect on them.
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
            // A lookup filter that could not be made leaves the node null here and becomes a
            // pass-through below.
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
    // The address of the parameter is good for the whole call, and customFilter() does not keep
    // it.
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
    // The target has to be attached before the push, which goes to the targets linked at that
    // moment.
    source->addTarget(node);
    // The handler holds its own copy of the callback, since it may run after this function has
    // returned.
    source->processImageWithHander([completeHandler](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>& texture) {
        if (completeHandler) completeHandler(QImageMac::imageWithTexture(texture));
    });
}

void QVFiltersManager::filterWithImage(const QImage& image, int32_t filterType, const QVImageCompletion& completeHandler)
{
    // The plain form sets no intensity on the filter; 1.0 is the aspect.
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
        // The null node makes runOneShot() complete at once with the untouched picture, where a
        // pass-through node would send it through the device.
        runOneShot(image, nullptr, completeHandler);
        return;
    }
    runOneShot(image, cutsomFilterWithFilterType(filterType, float(intensity)), completeHandler);
}

void QVFiltersManager::filterCustomLookUpImage(const QImage& image, const QString& lookUpPath,
                                               const QVImageCompletion& completeHandler)
{
    // Unlike the plain form for filter types, this one does set an intensity, the full 1.0.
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
    // If the filter could not be made, lookup is null and the caller gets its own picture back.
    runOneShot(image, lookup, completeHandler);
}
