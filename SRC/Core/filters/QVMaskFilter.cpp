/*
 * Keeps a mask clip's picture, placement and stored path in step. Setup loads a default mask, and
 * a stored path replaces it through setMaskStoredImagePath, which also runs when parameters are
 * read and when a clip is copied. The node receives the loaded picture, while the saved map holds
 * only its path.
 */
#include "filters/QVMaskFilter.h"

#include <QFileInfo>

#include "filters/QVEngineBundle.h"
#include "filters/detail/EffectClipKeys.h"
#include "filters/detail/EngineBundleNames.h"
#include "model/QVDictionaryValues.h"

// The default goes in through setMaskImage, not through the path setter, so maskStoredImagePath
// stays empty and the saved map does not name it.
void QVMaskFilter::setup()
{
    QVEffectFilterKind::setup();
    // A missing default mask gives none.
    setMaskImage(QVEngineBundle::imageWithContentsOfFile(
        QVEngineBundle::pathForBundleFile(QLatin1String(engine_bundle::kMaskClipMask))));
}

void QVMaskFilter::setMaskStoredImagePath(const QString& path)
{
    maskStoredImagePath_.set(path);
    if (path.isEmpty()) return;
    QString stored = path;
    if (!QVEngineBundle::isReadableImage(stored)) {
        const QString name = QFileInfo(path).fileName();
        // "old/heart.png" is looked up as "heart.png", and "heart" as "heart" with the extension
        // "png". The test is case-sensitive and matches anywhere in the name.
        stored = name.contains(QLatin1String("png")) ? QVEngineBundle::pathForResourceNamed(name)
                                                     : QVEngineBundle::pathForResourceNamed(name, QStringLiteral("png"));
        // Replaces the stale path, so the next save writes the one that was found.
        maskStoredImagePath_.set(stored);
    }
    setMaskImage(QVEngineBundle::imageWithContentsOfFile(stored));
}

QVariantList QVMaskFilter::customParameters() const
{
    // Inversion is offered as a number, 1 for inverted and 0 for not.
    return {parameterDescription("x", -1, 1, x()),
            parameterDescription("y", -1, 1, y()),
            parameterDescription("scaleX", 0, 1, scaleX()),
            parameterDescription("scaleY", 0, 1, scaleY()),
            parameterDescription("blurStrength", 0, 10, blurStrength()),
            parameterDescription("invertMask", 0, 1, invertMask() ? 1 : 0)};
}

QVariantMap QVMaskFilter::filterParameter() const
{
    using namespace effect_keys;
    QVariantMap d = QVFilterSource::filterParameter();
    d.insert(kX, qvdict::floatNumber(x()));
    d.insert(kY, qvdict::floatNumber(y()));
    d.insert(kScaleX, qvdict::floatNumber(scaleX()));
    d.insert(kScaleY, qvdict::floatNumber(scaleY()));
    d.insert(kBlurStrength, qvdict::floatNumber(blurStrength()));
    d.insert(kInvertMask, qvdict::flag(invertMask()));
    qvdict::insertText(d, kMaskStoredImagePath, maskStoredImagePath());
    return d;
}

void QVMaskFilter::readFilterParameter(const QVariantMap& d)
{
    using namespace effect_keys;
    setX(float(qvdict::floatValue(d, kX)));
    setY(float(qvdict::floatValue(d, kY)));
    setScaleX(float(qvdict::floatValue(d, kScaleX)));
    setScaleY(float(qvdict::floatValue(d, kScaleY)));
    setBlurStrength(float(qvdict::floatValue(d, kBlurStrength)));
    setInvertMask(qvdict::boolValue(d, kInvertMask));
    // Without a stored path the default mask stays.
    setMaskStoredImagePath(qvdict::stringValue(d, kMaskStoredImagePath));
}

QVFilterNodeValues QVMaskFilter::nodeValues() const
{
    using namespace effect_keys;
    return {{kMaskImage, QVariant::fromValue(maskImage())}, {kX, x()}, {kY, y()}, {kScaleX, scaleX()},
            {kScaleY, scaleY()}, {kBlurStrength, blurStrength()}, {kInvertMask, invertMask()}};
}

void QVMaskFilter::copyFieldsTo(QVSource& copy) const
{
    QVEffectFilterKind::copyFieldsTo(copy);
    auto& c = static_cast<QVMaskFilter&>(copy);
    c.setMaskType(maskType());
    c.setX(x());
    c.setY(y());
    c.setScaleY(scaleY());
    c.setScaleX(scaleX());
    c.setBlurStrength(blurStrength());
    c.setInvertMask(invertMask());
    c.setMaskStoredImagePath(maskStoredImagePath());
    // Must follow the path setter, which loads a mask from the file when the path is not empty.
    // Setting the picture last keeps a mask that was assigned directly or whose file has since
    // gone.
    c.setMaskImage(maskImage());
}
