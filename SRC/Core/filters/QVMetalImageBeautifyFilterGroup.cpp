#include "filters/QVMetalImageBeautifyFilterGroup.h"

#include "filters/QVMetalImageBeautifyFilter.h"
#include "filters/QVMetalImageBilateralFilter.h"
#include "filters/QVMetalImageGrayscaleFilter.h"
#include "filters/QVMetalImageHSBFilter.h"
#include "metal/QVMetalImageInput.h"

QVMetalImageBeautifyFilterGroup::QVMetalImageBeautifyFilterGroup() = default;

void QVMetalImageBeautifyFilterGroup::setTarget(const QVMetalImageNode& source)
{
    if (!source) return;
    for (const QVMetalImageNode& entry : {QVMetalImageNode(chain_.beautifyFilter), QVMetalImageNode(chain_.firstBilateraFilter),
                                          QVMetalImageNode(chain_.grayScaleFilter)})
        if (entry) entry->clearAllTextures();
    // The beautify node's three inputs take fixed slots: linked by its next free slot right after its
    // textures were cleared, all three would land in slot 0 and the node would never render.
    chain_.linkBranches();
    QVMetalImageNode front = source;
    if (dynamic_cast<const QVMetalImageInput*>(source.get())) {
        // A picture source keeps one target per slot, and the chain takes three links at slot 0 (of the
        // planes too); a pass-through node of its own, which the source holds, takes its place.
        auto plain = QVMetalImageOutput::create();
        if (plain) {
            source->addTarget(plain);
            front = plain;
        }
    }
    chain_.linkSource(front);
    // Every node at the source's size, a picture source's too: linking sizes only the entry nodes, and the
    // rest would render the first frames at the default size.
    chain_.updateOutputSize(front->outputSize());
}
