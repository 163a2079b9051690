/*
 * Turns a choice of aspect type, resolution type and custom size into the canvas size, and
 * converts that choice to and from a dictionary. videoSize() takes either the custom size or the
 * computed one, for which fetchVideoWidth() gives the short side and fetchVideoSizeWithWidth()
 * derives the other. Two of the setters can clear the custom-size flag, so code that restores
 * several fields has to set that flag last.
 */
#include "model/QVAspectRatio.h"

#include <algorithm>
#include <cmath>

#include "model/QVStringExtensions.h"

namespace {

struct CreationEntry {
    qint64 resolution;
    qint64 aspect;
    QSizeF size;
};

// The row position is the creation type, 0 to 3, and both users index the table directly after
// checking that range.
const CreationEntry kCreation[] = {
    {5, 3, QSizeF(1080, 1920)},
    {5, 4, QSizeF(1600, 1200)},
    {4, 2, QSizeF(1280, 720)},
    {5, 2, QSizeF(1920, 1080)},
};

} // namespace

QVAspectRatio::QVAspectRatio()
{
    baseWidth_.set(1080);
    customAspect_.set(1.0);
    resolutionType_.set(5);
    customVideoSize_.set(QSizeF(1920, 1080));
}

std::shared_ptr<QVAspectRatio> QVAspectRatio::initWithParameterDictionary(const QVariant& dictionary)
{
    auto r = std::make_shared<QVAspectRatio>(qvdict::kBare);
    if (!qvdict::isDictionary(dictionary)) return r;
    const QVariantMap d = dictionary.toMap();
    r->setBaseWidth(static_cast<double>(qvdict::integerValue(d, QStringLiteral("baseWidth"))));
    r->setAspectRatioType(qvdict::integerValue(d, QStringLiteral("aspectRatioType")));
    r->setCustomVideoSize(QVStringExtensions::sizeValue(qvdict::stringValue(d, QStringLiteral("customVideoSize"))));
    r->setCustomAspect(qvdict::floatValue(d, QStringLiteral("customScale")));
    r->setResolutionType(qvdict::integerValue(d, QStringLiteral("resolutionType")));
    r->setIsCustomVideoSize(qvdict::boolValue(d, QStringLiteral("isCustomVideoSize")));
    return r;
}

QVariantMap QVAspectRatio::dictionaryOfParameter() const
{
    QVariantMap d;
    d.insert(QStringLiteral("baseWidth"), qvdict::number(baseWidth()));
    d.insert(QStringLiteral("aspectRatioType"), qvdict::integer(aspectRatioType()));
    d.insert(QStringLiteral("customScale"), qvdict::number(customAspect()));
    d.insert(QStringLiteral("resolutionType"), qvdict::integer(resolutionType()));
    d.insert(QStringLiteral("isCustomVideoSize"), qvdict::flag(isCustomVideoSize()));
    d.insert(QStringLiteral("customVideoSize"), QVStringExtensions::stringFromSize(customVideoSize()));
    return d;
}

std::shared_ptr<QVAspectRatio> QVAspectRatio::copy() const
{
    auto c = create();
    c->setCustomVideoSize(customVideoSize());
    c->setBaseWidth(baseWidth());
    c->setAspectRatioType(aspectRatioType());
    c->setCustomAspect(customAspect());
    c->setResolutionType(resolutionType());
    // Stays after the two type setters: aspect type 12 or resolution type 0 would otherwise clear
    // a flag already copied.
    c->setIsCustomVideoSize(isCustomVideoSize());
    return c;
}

void QVAspectRatio::setBaseWidth(double v)
{
    // Only the upper bound is applied; zero and negative widths are stored as given.
    baseWidth_.set(std::min(v, kMaxBaseWidth));
}

void QVAspectRatio::setAspectRatioType(qint64 v)
{
    aspectRatioType_.set(v);
    if (v == 12) isCustomVideoSize_.set(false);
}

void QVAspectRatio::setResolutionType(qint64 v)
{
    resolutionType_.set(v);
    if (v == 0) isCustomVideoSize_.set(false);
}

void QVAspectRatio::setVideoCreatSizeType(qint64 v)
{
    videoCreatSizeType_.set(v);
    // An out-of-range type is still stored but leaves resolution and aspect alone. Type 2 sets
    // resolution 4 and aspect 2, hence 720 / 9 * 16 = 1280 by 720 unless a custom size is in
    // force.
    if (v < 0 || v > 3) return;
    setResolutionType(kCreation[v].resolution);
    setAspectRatioType(kCreation[v].aspect);
}

QSizeF QVAspectRatio::fetchSizeWithCreatType(qint64 type)
{
    if (type < 0 || type > 3) return QSizeF(0, 0);
    return kCreation[type].size;
}

double QVAspectRatio::fetchVideoWidth() const
{
    switch (resolutionType()) {
    case 0: return baseWidth();
    case 1: return 320;
    case 2: return 480;
    case 3: return 540;
    case 4: return 720;
    case 5: return 1080;
    case 6: return 1200;
    case 10: return 2160;
    // Types without a case, such as 7 to 9, also end here.
    default: return 1920;
    }
}

QSizeF QVAspectRatio::fetchVideoSizeWithWidth(double x) const
{
    switch (aspectRatioType()) {
    case 1: return QSizeF(x, x);
    case 2: return QSizeF(x / 9 * 16, x);
    case 3: return QSizeF(x, x / 9 * 16);
    case 4: return QSizeF(x / 3 * 4, x);
    case 5: return QSizeF(x, x / 3 * 4);
    case 6: return QSizeF(x, 1.5 * x);
    case 8: return QSizeF(x, 1.25 * x);
    case 10: return QSizeF(x / 9 * 21, x);
    case 11: return QSizeF(x, x / 9 * 21);
    case 0:
    case 12: {
        // The short side stays x and the long side is rounded up to a whole number: with x = 1080,
        // an aspect of 2 gives 2160 x 1080 and 0.5 gives 1080 x 2160. An aspect of 0 makes the
        // height infinite for a positive x.
        const double r = customAspect();
        if (r >= 1) return QSizeF(std::ceil(r * x), x);
        return QSizeF(x, std::ceil(x / r));
    }
    default: return QSizeF(x, x);
    }
}

QSizeF QVAspectRatio::videoSize() const
{
    // Clamping comes first, so the area test below judges the size that would be returned.
    const QSizeF size =
        qvdict::clampSize(isCustomVideoSize() ? customVideoSize() : fetchVideoSizeWithWidth(fetchVideoWidth()));
    // A canvas without area (a stored 0 x 0 or 1080 x 0, a zero aspect) would divide every placement by zero.
    if (size.width() < 1 || size.height() < 1) return kDefaultVideoSize;
    return size;
}
