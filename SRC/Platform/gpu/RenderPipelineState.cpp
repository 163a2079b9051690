/*
 * Looks up the descriptor's function entries once, at construction; a missing function gives null
 * pointers, which make RenderCommandEncoder skip the draw, and zero varyings.
 */
#include "gpu/RenderPipelineState.h"

#include "gpu/Function.h"

namespace gpu {

RenderPipelineState::RenderPipelineState(const RenderPipelineDescriptor& d)
    : desc_(d),
      vertex_(d.vertexFunction ? d.vertexFunction->entry().vertex : nullptr),
      fragment_(d.fragmentFunction ? d.fragmentFunction->entry().fragment : nullptr),
      fragmentRows_(d.fragmentFunction ? d.fragmentFunction->entry().fragmentRows : nullptr),
      varyingCount_(d.vertexFunction ? d.vertexFunction->entry().varyingCount : 0)
{
}

} // namespace gpu
