#pragma once

// Parameter buffers of the filter nodes: made once, exactly as large as the kernel's record, on the shared
// device, then rewritten in place every frame. Called under the owning node's lock.

#include <cstring>

#include "filters/detail/FilterSupport.h" // ensureBuffer
#include "gpu/Buffer.h"

namespace qvfilters {

// Writes v (its bytes, little endian as the host) at `offset`; nothing when it does not fit.
template <class T>
void put(gpu::Buffer& buffer, size_t offset, const T& v)
{
    if (offset + sizeof(T) > buffer.length()) return;
    std::memcpy(static_cast<uint8_t*>(buffer.contents()) + offset, &v, sizeof(T));
}

} // namespace qvfilters
