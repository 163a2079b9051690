#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "gpu/GPUTypes.h"

namespace gpu {

class Buffer;
class CommandQueue;
class ComputePipelineState;
class Fence;
class Function;
class Library;
class RenderPipelineState;
class SamplerState;
class Texture;
struct RenderPipelineDescriptor;
struct SamplerDescriptor;
struct TextureDescriptor;

namespace detail {
class Timeline;
}

// The CPU device: makes textures, buffers, samplers, fences, pipelines and command queues, and runs
// committed work on its timeline (one device thread, a worker pool for the tiles of each dispatch, a
// completion thread). One per process, never destroyed; every call is thread-safe.
class Device : public std::enable_shared_from_this<Device> {
public:
    // The library every engine function lives in.
    static constexpr const char* kDefaultLibraryName = "default.metallib";

    static std::shared_ptr<Device> systemDefaultDevice();
    ~Device();

    QString name() const { return QStringLiteral("Quellix CPU Device"); }

    // Null for an unknown format, a zero side, a side beyond kMaxTextureSide or a sample count other than 1.
    std::shared_ptr<Texture> newTexture(const TextureDescriptor& desc);
    // A texture over memory it does not own: rows `bytesPerRow` apart from `bytes`, kept valid by `owner`.
    // Null when the rows are too short or the descriptor is refused as above.
    std::shared_ptr<Texture> newTextureWithBytesNoCopy(const TextureDescriptor& desc, void* bytes, size_t bytesPerRow,
                                                       std::shared_ptr<const void> owner);
    std::shared_ptr<Buffer> newBuffer(size_t length);
    std::shared_ptr<Buffer> newBuffer(const void* bytes, size_t length);
    std::shared_ptr<SamplerState> newSamplerState(const SamplerDescriptor& desc);
    std::shared_ptr<Fence> newFence();
    std::shared_ptr<CommandQueue> newCommandQueue();

    // The registry library by its file name ("default.metallib"); null for any other name.
    std::shared_ptr<Library> newLibraryWithName(const QString& name);
    std::shared_ptr<Library> newDefaultLibrary();

    // Null with `error` set when the function is missing or of the wrong kind.
    std::shared_ptr<ComputePipelineState> newComputePipelineState(const std::shared_ptr<Function>& function,
                                                                  QString* error = nullptr);
    // Builds on the global queue and calls `done` there.
    void newComputePipelineStateAsync(const std::shared_ptr<Function>& function,
                                      std::function<void(std::shared_ptr<ComputePipelineState>, QString)> done);
    std::shared_ptr<RenderPipelineState> newRenderPipelineState(const RenderPipelineDescriptor& desc,
                                                                QString* error = nullptr);

    detail::Timeline& timeline();

private:
    Device();
    std::unique_ptr<detail::Timeline> timeline_;
};

} // namespace gpu
