#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gpu {

// A block of bytes that kernels read as parameters. Made by Device; shared by whoever holds it.
// The device copies a bound buffer's bytes when its command buffer is committed, so the CPU may rewrite
// the contents for the next frame as soon as commit returns. The owner writes it from one thread.
class Buffer {
public:
    explicit Buffer(size_t length) : bytes_(length, 0) {}
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    void* contents() { return bytes_.data(); }
    const void* contents() const { return bytes_.data(); }
    size_t length() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

} // namespace gpu
