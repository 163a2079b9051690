#pragma once

#include <memory>

#include "gpu/KernelArguments.h"

namespace gpu {

class Function;

// A compute pipeline: one kernel ready to dispatch. Immutable; made by Device; shared; any thread.
// The thread sizes are fixed so that grids computed from them are the same on every machine.
class ComputePipelineState {
public:
    static constexpr uint64_t kThreadExecutionWidth = 32;
    static constexpr uint64_t kMaxTotalThreadsPerThreadgroup = 1024;

    explicit ComputePipelineState(std::shared_ptr<Function> function);
    uint64_t threadExecutionWidth() const { return kThreadExecutionWidth; }
    uint64_t maxTotalThreadsPerThreadgroup() const { return kMaxTotalThreadsPerThreadgroup; }
    const std::shared_ptr<Function>& function() const { return function_; }
    ComputeKernel kernel() const { return kernel_; }

private:
    std::shared_ptr<Function> function_;
    ComputeKernel kernel_ = nullptr;
};

} // namespace gpu
