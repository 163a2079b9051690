#pragma once

// Helpers the filter nodes share: parameter buffers made on first use and rewritten in place, and
// pipelines looked up by name without becoming the node's own.

#include <cstring>
#include <memory>
#include <type_traits>

#include <QString>

#include "gpu/Buffer.h"
#include "gpu/ComputePipelineState.h"
#include "gpu/Device.h"
#include "gpu/Library.h"
#include "metal/QVMetalShared.h"

namespace qvfilters {

// Makes `buffer` (exactly `length` bytes, zero-filled) on the shared device when there is none.
inline gpu::Buffer& ensureBuffer(std::shared_ptr<gpu::Buffer>& buffer, size_t length)
{
    if (!buffer || buffer->length() != length) buffer = QVMetalShared::sharedDevice()->newBuffer(length);
    return *buffer;
}

// Writes `value` at the start of a buffer of sizeof(T) bytes, made on first use.
template <class T>
void writeBuffer(std::shared_ptr<gpu::Buffer>& buffer, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(ensureBuffer(buffer, sizeof(T)).contents(), &value, sizeof(T));
}

// A one-byte flag buffer holding 0 or 1.
inline void writeFlag(std::shared_ptr<gpu::Buffer>& buffer, bool value)
{
    writeBuffer(buffer, uint8_t(value ? 1 : 0));
}

// The named kernel's pipeline from `library`; null when it is missing.
inline std::shared_ptr<gpu::ComputePipelineState> computePipeline(const std::shared_ptr<gpu::Library>& library,
                                                                   const char* name)
{
    if (!library) return nullptr;
    return QVMetalShared::sharedDevice()->newComputePipelineState(library->newFunctionWithName(QString::fromLatin1(name)));
}

} // namespace qvfilters
