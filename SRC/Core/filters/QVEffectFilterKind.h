#pragma once

#include <memory>

#include "filters/QVFilterNodeClasses.h"
#include "model/QVFilterSource.h"

// The base of the effect-clip kinds that keep a node of their own (blurs, mask, mosaic, lightness, custom
// lookup, video effects): the node is made on the first request, kept for the life of the filter, and given
// the kind's values on every request. Without a registered node class nothing is built and the request gives
// none. Shared like every filter; values are changed on the main thread, the node is requested on the chain
// builder's render queue.
class QVEffectFilterKind : public QVFilterSource {
public:
    std::shared_ptr<QVMetalImageOutput> fetchFilterObject() override;
    // The values pushed into the node on every request, in order.
    virtual QVFilterNodeValues nodeValues() const = 0;
    // The class name of the node this kind keeps.
    virtual QString kindNodeClassName() const = 0;

protected:
    // The kind's node property (`blurFilter`, `maskFilter`, ...): none until the first request.
    std::shared_ptr<QVMetalImageOutput> kindNode() const { return kindNode_.get(); }

private:
    QVGuarded<std::shared_ptr<QVMetalImageOutput>> kindNode_;
};
