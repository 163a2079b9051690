#pragma once

// Builds a kernel's compute pipeline ahead of first use, in the background; nothing keeps the result (the
// device's pipeline cache does). Any thread.

#include <QString>

#include "gpu/Device.h"
#include "gpu/Library.h"
#include "metal/QVMetalShared.h"

namespace qvfilters {

inline void warmUpKernel(const char* name)
{
    auto device = QVMetalShared::sharedDevice();
    auto library = device->newDefaultLibrary();
    if (!library) return;
    device->newComputePipelineStateAsync(library->newFunctionWithName(QString::fromLatin1(name)),
                                         [](std::shared_ptr<gpu::ComputePipelineState>, QString) {});
}

} // namespace qvfilters
