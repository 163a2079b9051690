/*
 * Takes the kernel from function_, which is declared first and so already set; a null function
 * gives a null kernel.
 */
#include "gpu/ComputePipelineState.h"

#include "gpu/Function.h"

namespace gpu {

ComputePipelineState::ComputePipelineState(std::shared_ptr<Function> function)
    : function_(std::move(function)), kernel_(function_ ? function_->entry().kernel : nullptr)
{
}

} // namespace gpu
