#pragma once

#include <memory>
#include <vector>

#include <QSizeF>

#include "filters/detail/QVBeautifyChain.h"

// The beautify chain as a plain object rather than a node: the same inner nodes as the combine node,
// linked behind a given source by setTarget(). The result comes out of lastFilter() (the HSB node).
//
// Owned by whoever makes it; used on that owner's render queue. The group keeps no reference to the source.
class QVMetalImageBeautifyFilterGroup : public qvfilters::QVBeautifyChainNodes {
public:
    QVMetalImageBeautifyFilterGroup();

    // Clears the entry nodes' inputs, links the branches and then the source in front of them: its
    // smoothing branch, its edge branch and the beautify node's third input. A picture source (which keeps
    // one target per slot) gets a pass-through node of its own first, which takes its place; every node is
    // sized from the source.
    void setTarget(const QVMetalImageNode& source);

    QSizeF outputSize() const { return outputSize_; }
    void setOutputSize(QSizeF size) { outputSize_ = size; }
    // The chain's nodes: QVBeautifyChainNodes.

private:
    QSizeF outputSize_{0, 0};
};
