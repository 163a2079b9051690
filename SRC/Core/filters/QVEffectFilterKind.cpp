/*
 * Builds the kind's node on demand: a failed creation is not stored, so the next request tries
 * again, and values are set before setFilterObj.
 */
#include "filters/QVEffectFilterKind.h"

#include "metal/QVMetalImageOutput.h"

std::shared_ptr<QVMetalImageOutput> QVEffectFilterKind::fetchFilterObject()
{
    const QString className = kindNodeClassName();
    std::shared_ptr<QVMetalImageOutput> node = kindNode_.get();
    if (!node) {
        node = QVFilterNodeClasses::makeNode(className);
        if (!node) return nullptr;
        kindNode_.set(node);
    }
    QVFilterNodeClasses::setValues(*node, className, nodeValues());
    setFilterObj(node);
    return node;
}
