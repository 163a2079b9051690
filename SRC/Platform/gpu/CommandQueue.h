#pragma once

#include <memory>

#include <QString>

namespace gpu {

class CommandBuffer;
class Device;

// Hands out command buffers. All queues of a device feed its one timeline, where buffers run in the
// order they are committed. Shared by its owner; any thread.
class CommandQueue : public std::enable_shared_from_this<CommandQueue> {
public:
    explicit CommandQueue(std::shared_ptr<Device> device) : device_(std::move(device)) {}
    std::shared_ptr<CommandBuffer> commandBuffer();
    const std::shared_ptr<Device>& device() const { return device_; }
    QString label;

private:
    std::shared_ptr<Device> device_;
};

} // namespace gpu
