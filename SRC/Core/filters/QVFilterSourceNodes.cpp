// The node side of the effect-clip model: how a filter source builds, refreshes and takes again the node of
// its filter type (the model's QVFilterSource declares these operations).

#include "model/QVFilterSource.h"

#include "decode/QVVideoGeneral.h"
#include "filters/QVCustomLookupFilter.h"
#include "filters/QVEffectFilterKind.h"
#include "filters/QVEngineBundle.h"
#include "filters/QVFilterNodeClasses.h"
#include "filters/QVFilterTypeTable.h"
#include "metal/QVMetalImageOutput.h"
#include "model/QVMachineInfo.h"

namespace {

const QString kIntensity = QStringLiteral("intensity");

// The machine facts are read once; the OpenGL switch is read on every call.
bool supportMetal()
{
    static const QString model = machine_model_identifier();
    static const QString version = os_product_version();
    return QVVideoGeneral::isSupportMetalWith(model, version);
}

void pushIntensity(QVMetalImageOutput& node, const QString& className, float intensity)
{
    QVFilterNodeClasses::setValues(node, className, {{kIntensity, intensity}});
}

} // namespace

std::shared_ptr<QVMetalImageOutput> QVFilterSource::fetchFilterObject()
{
    // Without the GPU pipeline every request makes a fresh pass-through node, which is not kept.
    if (!supportMetal()) return QVMetalImageOutput::create();

    std::shared_ptr<QVMetalImageOutput> node = filterObj();
    if (node && customParameters().isEmpty()) {
        for (const QString& className : QVFilterTypeTable::intensityNodeClasses()) {
            if (QVFilterNodeClasses::isInstance(node.get(), className)) {
                pushIntensity(*node, className, intensity());
                break;
            }
        }
        return node;
    }

    const qint32 type = filterType();
    const QString className = QVFilterTypeTable::nodeClassName(type);
    if (className.isEmpty()) return node;
    std::shared_ptr<QVMetalImageOutput> built = QVFilterNodeClasses::makeNode(className);
    // A node class that is not registered builds nothing: the last node stays.
    if (!built) return node;
    switch (QVFilterTypeTable::settings(type)) {
    case QVFilterTypeTable::Settings::kNone: break;
    case QVFilterTypeTable::Settings::kLookupImageIntensity: {
        // A missing table gives a node without an image, which is still kept.
        const QString path = QVEngineBundle::lookupImagePath(QVFilterTypeTable::lookupName(type));
        QVFilterNodeClasses::setValues(*built, className,
                                       {{QStringLiteral("loogupImage"),
                                         QVariant::fromValue(QVEngineBundle::imageWithContentsOfFile(path))}});
        pushIntensity(*built, className, intensity());
        break;
    }
    case QVFilterTypeTable::Settings::kIntensity: pushIntensity(*built, className, intensity()); break;
    }
    setFilterObj(built);
    return built;
}

std::shared_ptr<QVMetalImageOutput> QVFilterSource::filterForFilterSource(
    const std::shared_ptr<QVFilterSource>& source, const std::shared_ptr<QVMetalImageOutput>& reuseFilter)
{
    if (!source) return nullptr;
    if (!reuseFilter) return source->fetchFilterObject();
    const qint32 type = source->filterType();
    const QString className = QVFilterTypeTable::kindNodeClassName(type);
    const bool ofClass = QVFilterNodeClasses::isInstance(reuseFilter.get(), className);
    // The kinds' values; a filter whose class is not the type's kind has none, and its offered node is not taken.
    const auto* kind = dynamic_cast<const QVEffectFilterKind*>(source.get());
    switch (QVFilterTypeTable::reuse(type)) {
    case QVFilterTypeTable::Reuse::kAnyNode: return reuseFilter;
    case QVFilterTypeTable::Reuse::kSameClass:
        if (ofClass) return reuseFilter;
        break;
    case QVFilterTypeTable::Reuse::kIntensity:
        if (ofClass) {
            pushIntensity(*reuseFilter, className, source->intensity());
            return reuseFilter;
        }
        break;
    case QVFilterTypeTable::Reuse::kKindValues:
        if (ofClass && kind) {
            QVFilterNodeClasses::setValues(*reuseFilter, className, kind->nodeValues());
            return reuseFilter;
        }
        break;
    case QVFilterTypeTable::Reuse::kLookupPath: {
        const auto* lookup = dynamic_cast<const QVCustomLookupFilter*>(source.get());
        if (ofClass && lookup) {
            const QString offered =
                QVFilterNodeClasses::value(*reuseFilter, className, QStringLiteral("loogupImagePath")).toString();
            const QString wanted = lookup->wannaLookUpPath();
            if (!offered.isEmpty() && !wanted.isEmpty() && offered == wanted) {
                pushIntensity(*reuseFilter, className, source->intensity());
                return reuseFilter;
            }
        }
        break;
    }
    case QVFilterTypeTable::Reuse::kKindValuesFetch:
        if (ofClass && kind) QVFilterNodeClasses::setValues(*reuseFilter, className, kind->nodeValues());
        break;
    case QVFilterTypeTable::Reuse::kFetch: break;
    }
    return source->fetchFilterObject();
}
