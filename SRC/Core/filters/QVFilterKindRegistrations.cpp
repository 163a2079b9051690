// Registers the effect-clip kinds by filter type, and the node classes that the filter types and the clip
// animations name, when the program starts, so that the model's filterWithType and filterWithParameter make
// the kinds and the kinds, the base filter and the chain builder make real nodes. Linked into every program
// that links the engine.

#include <QImage>
#include <QPointF>

#include "filters/QVCustomLookupFilter.h"
#include "filters/QVFilterNodeClasses.h"
#include "filters/QVLightNessFilter.h"
#include "filters/QVLinearBlurFilter.h"
#include "filters/QVMaskFilter.h"
#include "filters/QVMetalImageAdjustFilter.h"
#include "filters/QVMetalImageBeautifyCombineFilter.h"
#include "filters/QVMetalImageAlphaAnimationFilter.h"
#include "filters/QVMetalImageBlurAnimationFilter.h"
#include "filters/QVMetalImageCustomFilter.h"
#include "filters/QVMetalImageDistortionFilters.h"
#include "filters/QVMetalImageGaussianBlurFilter.h"
#include "filters/QVMetalImageHSBFilter.h"
#include "filters/QVMetalImageLinearBlurFilter.h"
#include "filters/QVMetalImageLookupFilter.h"
#include "filters/QVMetalImageMaskFilter.h"
#include "filters/QVMetalImageRadialBlurFilter.h"
#include "filters/QVMetalImageStyliseFilters.h"
#include "filters/QVMetalImageWipeFilters.h"
#include "filters/QVMosaicFilter.h"
#include "filters/QVRadialBlurFilter.h"
#include "filters/QVVideoEffectFilters.h"
#include "filters/detail/EffectClipKeys.h"

namespace {

using namespace effect_keys;

// Ties a type number to a factory that calls T::create() on each run. The explicit
// std::shared_ptr<QVFilterSource> fixes the lambda's return type to the base class, so T must
// derive from QVFilterSource. The number comes from the caller alone; T is not asked for it here.
template <class T>
void registerKind(qint32 filterType)
{
    QVFilterSource::registerFilterClass(filterType, [] { return std::shared_ptr<QVFilterSource>(T::create()); });
}

// A node class whose nodes take no values.
template <class T>
void registerPlain(const char* className)
{
    // The setter is an empty lambda, so names pushed into such a node are dropped without a
    // message, while the class can still be made and recognised. T is spelled out in the call
    // because it cannot be deduced from a lambda passed as a std::function.
    QVFilterNodeClasses::registerNode<T>(QLatin1String(className), [](T&, const QString&, const QVariant&) {});
}

// A node class whose nodes take "intensity".
template <class T>
void registerIntensity(const char* className)
{
    // className becomes the registry's key and must match, letter for letter, the text by which
    // QVFilterTypeTable names the class.
    QVFilterNodeClasses::registerNode<T>(QLatin1String(className), [](T& node, const QString& name, const QVariant& v) {
        // toFloat gives 0 for a value that does not convert to a number, so such a push sets the
        // intensity to 0 instead of leaving the old one.
        if (name == kIntensity) node.setIntensity(v.toFloat());
    });
}

// Registers the lookup node with a reader as well as a setter.
// QVFilterSource::filterForFilterSource needs the reader: for type 46 it reads loogupImagePath
// back from an offered node and takes that node only when the path is not empty and equals the
// wanted one.
void registerLookup()
{
    QVFilterNodeClasses::registerNode<QVMetalImageLookupFilter>(
        QStringLiteral("QVMetalImageLookupFilter"),
        [](QVMetalImageLookupFilter& node, const QString& name, const QVariant& v) {
            // The spelling "loogup" is part of the contract: the filter sources push and read
            // these same texts, so changing it in one place alone would make the value vanish
            // silently, as an unknown name is ignored.
            if (name == kIntensity)
                node.setIntensity(v.toFloat());
            else if (name == QLatin1String("loogupImage"))
                node.setLoogupImage(v.value<QImage>());
            else if (name == kLoogupImagePath)
                node.setLoogupImagePath(v.toString());
        },
        [](const QVMetalImageLookupFilter& node, const QString& name) -> QVariant {
            // An unknown name gives an invalid QVariant, which toString turns into an empty text;
            // the reuse test then treats the path as unknown and refuses the node.
            if (name == kLoogupImagePath) return node.loogupImagePath();
            if (name == QLatin1String("loogupImage")) return QVariant::fromValue(node.loogupImage());
            return {};
        });
}

// Registers the nodes of types 23 and 24. Their setters handle one name per call, so a list of
// values is applied step by step, and a name missing from the list leaves the node's earlier value
// in place. That matters when a node is reused.
void registerBlurs()
{
    QVFilterNodeClasses::registerNode<QVMetalImageRadialBlurFilter>(
        QStringLiteral("QVMetalImageRadialBlurFilter"),
        [](QVMetalImageRadialBlurFilter& node, const QString& name, const QVariant& v) {
            // toPointF gives (0, 0) for a value that holds no point. The tests are independent,
            // yet at most one applies, since each call carries a single name.
            if (name == kCenter) node.setCenter(v.toPointF());
            if (name == kRadius) node.setRadius(v.toFloat());
            if (name == kStrength) node.setStrength(v.toInt());
        });
    QVFilterNodeClasses::registerNode<QVMetalImageLinearBlurFilter>(
        QStringLiteral("QVMetalImageLinearBlurFilter"),
        [](QVMetalImageLinearBlurFilter& node, const QString& name, const QVariant& v) {
            // Center and strength are names shared with the radial blur; the class name given to
            // setValues decides which node's setter receives them.
            if (name == kCenter) node.setCenter(v.toPointF());
            if (name == kAngle) node.setAngle(v.toFloat());
            if (name == kWidth) node.setWidth(v.toFloat());
            if (name == kStrength) node.setStrength(v.toInt());
        });
}

// Registers the nodes of types 25 and 28, whose kinds' values filterForFilterSource pushes into an
// offered node of the same class.
void registerMaskAndMosaic()
{
    QVFilterNodeClasses::registerNode<QVMetalImageMaskFilter>(
        QStringLiteral("QVMetalImageMaskFilter"), [](QVMetalImageMaskFilter& node, const QString& name, const QVariant& v) {
            // The picture travels inside the QVariant as a QImage; a value that holds no picture
            // gives a null image, which is still passed on to the node.
            if (name == kMaskImage) node.setMaskImage(v.value<QImage>());
            if (name == kX) node.setX(v.toFloat());
            if (name == kY) node.setY(v.toFloat());
            if (name == kScaleX) node.setScaleX(v.toFloat());
            if (name == kScaleY) node.setScaleY(v.toFloat());
            if (name == kBlurStrength) node.setBlurStrength(v.toFloat());
            if (name == kInvertMask) node.setInvertMask(v.toBool());
        });
    // The mosaic node's parameters are plain fields, set between frames on the render queue.
    QVFilterNodeClasses::registerNode<QVMetalImageMosaicFilter>(
        QStringLiteral("QVMetalImageMosaicFilter"),
        [](QVMetalImageMosaicFilter& node, const QString& name, const QVariant& v) {
            // Assigning a field involves no setter, so nothing here clamps or checks a value: what
            // the clip pushes is what the node holds.
            if (name == kStrength) node.strength = v.toFloat();
            if (name == kAlpha) node.alpha = v.toFloat();
            if (name == kStartX) node.startX = v.toFloat();
            if (name == kStartY) node.startY = v.toFloat();
            if (name == kWidth) node.width = v.toFloat();
            if (name == kHeight) node.height = v.toFloat();
            if (name == kRotation) node.rotation = v.toFloat();
            if (name == kMosaicType) node.mosaicType = v.toInt();
        });
}

// Registers the node of type 39. The order of the pushed values counts here, because "reset" is an
// action that changes several settings at once: it belongs before the values that are meant to
// last.
void registerAdjust()
{
    QVFilterNodeClasses::registerNode<QVMetalImageAdjustFilter>(
        QStringLiteral("QVMetalImageAdjustFilter"),
        [](QVMetalImageAdjustFilter& node, const QString& name, const QVariant& v) {
            // A new node holds the Classic preset's light values: a reset clears them too, so that the
            // lightness kind's 1.0 leaves the picture as it is, as the adjust stage does.
            if (name == kReset) {
                // The two zeros come after reset(), so they hold whatever light values reset()
                // itself leaves behind.
                node.reset();
                node.setBrightness(0);
                node.setContrast(0);
            }
            // This is a separate call from the setBrightness used by the reset above; the two are
            // not interchangeable names for one value.
            if (name == kAdjustBrightness) node.adjustBrightness(v.toFloat());
        });
}

// The video effects of types 47 to 51 take their progress as "aspectRatio".
template <class T>
void registerVideoEffect(const char* className)
{
    // For types 47 to 51 QVFilterTypeTable::reuse answers kFetch, so filterForFilterSource pushes
    // nothing into an offered node of these classes and asks the source for its node instead.
    QVFilterNodeClasses::registerNode<T>(QLatin1String(className), [](T& node, const QString& name, const QVariant& v) {
        if (name == kAspectRatio) node.setAspectRatio(v.toFloat());
    });
}

// The clip animations take "progress" and, for the blurs, "blurRadius" (see QVAnimationFilter).
template <class T>
void registerAnimation(const char* className)
{
    // Progress is passed on as it comes, without a range check, so keeping it in range is up to
    // the caller or the node.
    QVFilterNodeClasses::registerNode<T>(QLatin1String(className), [](T& node, const QString& name, const QVariant& v) {
        if (name == QLatin1String("progress")) node.setProgress(v.toFloat());
        // The test is made at compile time: for a T that does not derive from the tap blur class
        // the call to setBlurRadius is discarded, so nodes without that method still compile. A
        // "blurRadius" pushed into one of them is ignored.
        if constexpr (std::is_base_of_v<QVMetalImageTapBlurAnimationFilter, T>)
            if (name == QLatin1String("blurRadius")) node.setBlurRadius(v.toFloat());
    });
}

// Registers the nodes that the filter types name. The compiler cannot check these texts against
// QVFilterTypeTable: after a typing mistake makeNode returns null for the type and
// fetchFilterObject keeps the last node without an error. QVFilterTypeTable::unwiredTypes lists
// the types left in that state.
void registerFilterNodes()
{
    registerIntensity<QVMetalImageCustomFilter01>("QVMetalImageCustomFilter01");
    registerIntensity<QVMetalImageCustomFilter02>("QVMetalImageCustomFilter02");
    registerIntensity<QVMetalImageCustomFilter03>("QVMetalImageCustomFilter03");
    registerIntensity<QVMetalImageCustomFilter04>("QVMetalImageCustomFilter04");
    registerIntensity<QVMetalImageCustomFilter05>("QVMetalImageCustomFilter05");
    registerIntensity<QVMetalImageCustomFilter06>("QVMetalImageCustomFilter06");
    registerIntensity<QVMetalImageCustomFilter07>("QVMetalImageCustomFilter07");
    registerIntensity<QVMetalImageCustomFilter08>("QVMetalImageCustomFilter08");
    // Number 09 takes no intensity, in step with the type table, which leaves type 9 out of the
    // intensity settings and reuses its node on class alone.
    registerPlain<QVMetalImageCustomFilter09>("QVMetalImageCustomFilter09");
    registerIntensity<QVMetalImageCustomFilter10>("QVMetalImageCustomFilter10");
    // One class serves types 11 to 20 and 46; they differ in the table image they load, not in the
    // node.
    registerLookup();
    registerPlain<QVMetalImageBeautifyCombineFilter>("QVMetalImageBeautifyCombineFilter");
    registerPlain<QVMetalImageReliefFilter>("QVMetalImageReliefFilter");
    registerBlurs();
    registerMaskAndMosaic();
    registerPlain<QVMetalImageFlipFilter>("QVMetalImageFlipFilter");
    registerPlain<QVMetalImageMirrorFilter>("QVMetalImageMirrorFilter");
    registerPlain<QVMetalImageTriangleFilter>("QVMetalImageTriangleFilter");
    registerIntensity<QVMetalImageNeonFilter>("QVMetalImageNeonFilter");
    registerPlain<QVMetalImageGhostFilter>("QVMetalImageGhostFilter");
    registerPlain<QVMetalImageSwirlFilter>("QVMetalImageSwirlFilter");
    registerPlain<QVMetalImageFishEyeFilter>("QVMetalImageFishEyeFilter");
    registerPlain<QVMetalImageWaveFilter>("QVMetalImageWaveFilter");
    registerPlain<QVMetalImageWhirlpoolFilter>("QVMetalImageWhirlpoolFilter");
    registerPlain<QVMetalImageGlitchFilter>("QVMetalImageGlitchFilter");
    registerPlain<QVMetalImageTVWallFilter>("QVMetalImageTVWallFilter");
    registerPlain<QVMetalImageVideoWallFilter>("QVMetalImageVideoWallFilter");
    registerAdjust();
    // These five are the nodes of types 47 to 51, in that order. The spelling "Verticle" is part
    // of the key and has to stay equal to the table's.
    registerVideoEffect<QVMetalImageOpening01>("QVMetalImageOpening01");
    registerVideoEffect<QVMetalImageOpening02>("QVMetalImageOpening02");
    registerVideoEffect<QVMetalImageHorizontalClosing>("QVMetalImageHorizontalClosing");
    registerVideoEffect<QVMetalImageVerticleOpeningFilter>("QVMetalImageVerticleOpeningFilter");
    registerVideoEffect<QVMetalImageShakeFilter>("QVMetalImageShakeFilter");
}

// Registers the nodes of the clip animations. None of these names stands in QVFilterTypeTable, so
// unwiredTypes cannot notice one that is missing or misspelled; it would only show as a null
// result from makeNode.
void registerAnimationNodes()
{
    registerAnimation<QVMetalImageAlphaAnimationFilter>("QVMetalImageAlphaAnimationFilter");
    registerAnimation<QVMetalImageToRightAnimationFilter>("QVMetalImageToRightAnimationFilter");
    registerAnimation<QVMetalImageToLeftAnimationFilter>("QVMetalImageToLeftAnimationFilter");
    registerAnimation<QVMetalImageToUpAnimationFilter>("QVMetalImageToUpAnimationFilter");
    registerAnimation<QVMetalImageToDownAnimationFilter>("QVMetalImageToDownAnimationFilter");
    registerAnimation<QVMetalImageEnlargeAnimationFilter>("QVMetalImageEnlargeAnimationFilter");
    registerAnimation<QVMetalImageShrinkAnimationFilter>("QVMetalImageShrinkAnimationFilter");
    registerAnimation<QVMetalImageScrollRightAnimationFilter>("QVMetalImageScrollRightAnimationFilter");
    registerAnimation<QVMetalImageScrollLeftAnimationFilter>("QVMetalImageScrollLeftAnimationFilter");
    registerAnimation<QVMetalImageScrollUpAnimationFilter>("QVMetalImageScrollUpAnimationFilter");
    registerAnimation<QVMetalImageScrollDownAnimationFilter>("QVMetalImageScrollDownAnimationFilter");
    registerAnimation<QVMetalImageBlurAnimationFilter>("QVMetalImageBlurAnimationFilter");
    registerAnimation<QVMetalImageHorizentalBlurAnimationFilter>("QVMetalImageHorizentalBlurAnimationFilter");
    registerAnimation<QVMetalImageJumpUpAnimationFilter>("QVMetalImageJumpUpAnimationFilter");
    registerAnimation<QVMetalImagePositiveRotateZAnimationFilter>("QVMetalImagePositiveRotateZAnimationFilter");
    registerAnimation<QVMetalImageReverseRotateZAnimationFilter>("QVMetalImageReverseRotateZAnimationFilter");
    registerAnimation<QVMetalImageRotateYAnimationFilter>("QVMetalImageRotateYAnimationFilter");
    registerAnimation<QVMetalImageRotateXAnimationFilter>("QVMetalImageRotateXAnimationFilter");
    registerAnimation<QVMetalImageSeesawAnimationFilter>("QVMetalImageSeesawAnimationFilter");
    registerAnimation<QVMetalImageShakeAnimationFilter>("QVMetalImageShakeAnimationFilter");
    registerAnimation<QVMetalImageHeartbeatAnimationFilter>("QVMetalImageHeartbeatAnimationFilter");
    registerAnimation<QVMetalImageSwingAnimationFilter>("QVMetalImageSwingAnimationFilter");
    registerAnimation<QVMetalImageLightAnimationFilter>("QVMetalImageLightAnimationFilter");
    registerAnimation<QVMetalImagePrinterAnimationFilter>("QVMetalImagePrinterAnimationFilter");
}

// The value is not used for anything but to run the lambda during static initialization, before
// main in an ordinary program. That is early enough to need care: the registry's map is built on
// first use and std::mutex is constant-initialized, so the node registrations work whichever file
// is initialized first.
const bool kRegistered = [] {
    // These numbers are exactly the rows of QVFilterTypeTable whose second column names a node
    // (23, 24, 25, 28, 39 and 46 to 51). A new kind needs both its line here and its row there.
    registerKind<QVRadialBlurFilter>(23);
    registerKind<QVLinearBlurFilter>(24);
    registerKind<QVMaskFilter>(25);
    registerKind<QVMosaicFilter>(28);
    registerKind<QVLightNessFilter>(39);
    // Type 46 has no node in the table's first column, so the base filter builds nothing for it;
    // the lookup node is named for the kind only.
    registerKind<QVCustomLookupFilter>(46);
    registerKind<QVVideoEffectFilterOpening01>(47);
    registerKind<QVVideoEffectFilterOpening02>(48);
    registerKind<QVVideoEffectFilterClosing>(49);
    registerKind<QVVideoEffectFilterCrossOpening>(50);
    registerKind<QVVideoEffectFilterShaking>(51);
    // Both calls end in registerNodeClass, where a name registered twice keeps only the later
    // entry.
    registerFilterNodes();
    registerAnimationNodes();
    return true;
}();

} // namespace
