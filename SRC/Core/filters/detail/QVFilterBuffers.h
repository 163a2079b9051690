#pragma once

// Parameter buffers of the filter nodes: made once, exactly as large as the kernel's record, on the shared
// device, then rewritten in place every frame. Called under the owning node's lock.

#include <cstring>
#include <memory>

#include "gpu/Buffer.h"
#include "gpu/Device.h"
#include "metal/QVMetalShared.h"

namespace qvfilters {

// The buffer in `slot`, made with `length` zero bytes when missing.
inline gpu::Buffer& ensureBuffer(std::shared_ptr<gpu::Buffer>& slot, size_t length)
{
    if (!slot) slot = QVMetalShared::sharedDevice()->newBuffer(length);
    return *slot;
}

// Writes v (its bytes, little endian as the host) at `offset`; nothing when it does not fit.
template <class T>
void put(gpu::Buffer& buffer, size_t offset, const T& v)
{
    if (offset + sizeof(T) > buffer.length()) return;
    std::memcpy(static_cast<uint8_t*>(buffer.contents()) + offset, &v, sizeof(T));
}

} // namespace qvfilters
