/*
 * Checks descriptors and creates the objects that the rest of the GPU layer works with. Refused
 * input gives a null pointer, with a log line for textures and an error text for pipelines.
 * Textures get either zeroed memory allocated here or memory lent by the caller. Command queues
 * keep a shared pointer to the device and reach its single timeline through it, which is where
 * committed buffers go.
 */
#include "gpu/Device.h"

#include <cstdlib>
#include <cstring>

#include <sys/mman.h>

#include "foundation/Dispatch.h"
#include "gpu/Buffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/ComputePipelineState.h"
#include "gpu/Fence.h"
#include "gpu/Function.h"
#include "gpu/Library.h"
#include "gpu/RenderPipelineState.h"
#include "gpu/SamplerState.h"
#include "gpu/Texture.h"
#include "gpu/detail/GPULog.h"
#include "gpu/detail/Timeline.h"

Q_LOGGING_CATEGORY(lcGpu, "quellix.gpu")

namespace gpu {

namespace {

// Rows of textures the device owns start on this boundary.
constexpr size_t kRowAlignment = 64;

// Both texture factories rely on this check: it keeps the pixel size non-zero and bounds the sides
// before any size is computed from them.
bool acceptable(const TextureDescriptor& d)
{
    if (d.textureType != TextureType::Type2D || d.sampleCount != 1) return false;
    if (bytesPerPixel(d.pixelFormat) == 0) return false;
    return d.width > 0 && d.height > 0 && d.width <= kMaxTextureSide && d.height <= kMaxTextureSide;
}

} // namespace

Device::Device() : timeline_(std::make_unique<detail::Timeline>()) {}
Device::~Device() = default;

// The static is initialised once even when several threads make the first call. Plain new is
// needed because the constructor is private and std::make_shared could not reach it.
std::shared_ptr<Device> Device::systemDefaultDevice()
{
    // Never destroyed: completion blocks and detached pool threads may still reach it at exit.
    static auto* device = new std::shared_ptr<Device>(new Device);
    return *device;
}

detail::Timeline& Device::timeline()
{
    return *timeline_;
}

namespace {

// Pictures of a few megabytes are read along diagonals by turned quads and in columns by vertical passes:
// huge pages keep those reads from missing the page table's cache on every other row. Zero-filled; freed
// with std::free.
uint8_t* allocatePixels(size_t bytes)
{
    constexpr size_t kHugePage = size_t(2) << 20;
    if (bytes < kHugePage) return static_cast<uint8_t*>(std::calloc(1, bytes));
    // std::aligned_alloc is given a whole multiple of the alignment: 5,000,000 bytes become 3 huge
    // pages, 6,291,456 bytes.
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    auto* mem = static_cast<uint8_t*>(std::aligned_alloc(kHugePage, rounded));
    if (!mem) return nullptr;
    madvise(mem, rounded, MADV_HUGEPAGE); // advice only: without huge pages the memory works the same
    // Comes after madvise because this first write is what brings the pages in. Only the requested
    // bytes are cleared, not the tail added by rounding.
    std::memset(mem, 0, bytes);
    return mem;
}

} // namespace

std::shared_ptr<Texture> Device::newTexture(const TextureDescriptor& desc)
{
    if (!acceptable(desc)) {
        qCWarning(lcGpu) << "texture refused:" << desc.width << "x" << desc.height << "format"
                         << uint32_t(desc.pixelFormat);
        return nullptr;
    }
    // Rounds the row up to the alignment: 100 pixels of 4 bytes are 400 bytes, and (400 + 63) / 64
    // * 64 = 448.
    const size_t row = (desc.width * bytesPerPixel(desc.pixelFormat) + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    // With sides up to 16384 and pixels of at most 8 bytes this stays within 131072 * 16384 bytes,
    // or 2 GiB.
    uint8_t* mem = allocatePixels(size_t(desc.height) * row);
    if (!mem) {
        qCWarning(lcGpu) << "out of memory for a texture of" << desc.width << "x" << desc.height;
        return nullptr;
    }
    return std::shared_ptr<Texture>(new Texture(desc, mem, row, true, nullptr));
}

std::shared_ptr<Texture> Device::newTextureWithBytesNoCopy(const TextureDescriptor& desc, void* bytes,
                                                           size_t bytesPerRow, std::shared_ptr<const void> owner)
{
    // Only the row length can be checked; the caller must make sure that the memory holds all the
    // rows.
    if (!acceptable(desc) || !bytes || bytesPerRow < desc.width * bytesPerPixel(desc.pixelFormat)) {
        qCWarning(lcGpu) << "texture over external memory refused";
        return nullptr;
    }
    return std::shared_ptr<Texture>(
        new Texture(desc, static_cast<uint8_t*>(bytes), bytesPerRow, false, std::move(owner)));
}

std::shared_ptr<Buffer> Device::newBuffer(size_t length)
{
    return std::make_shared<Buffer>(length);
}

std::shared_ptr<Buffer> Device::newBuffer(const void* bytes, size_t length)
{
    auto b = std::make_shared<Buffer>(length);
    // Buffer starts zero-filled, so a null source gives a zeroed buffer of the requested length.
    if (bytes && length) std::memcpy(b->contents(), bytes, length);
    return b;
}

std::shared_ptr<SamplerState> Device::newSamplerState(const SamplerDescriptor& desc)
{
    return std::make_shared<SamplerState>(desc);
}

std::shared_ptr<Fence> Device::newFence()
{
    return std::make_shared<Fence>();
}

std::shared_ptr<CommandQueue> Device::newCommandQueue()
{
    return std::make_shared<CommandQueue>(shared_from_this());
}

std::shared_ptr<Library> Device::newLibraryWithName(const QString& name)
{
    if (name != QLatin1String(kDefaultLibraryName)) return nullptr;
    return std::make_shared<Library>(name);
}

std::shared_ptr<Library> Device::newDefaultLibrary()
{
    return newLibraryWithName(QLatin1String(kDefaultLibraryName));
}

std::shared_ptr<ComputePipelineState> Device::newComputePipelineState(const std::shared_ptr<Function>& function,
                                                                      QString* error)
{
    if (!function || function->functionType() != FunctionType::Kernel || !function->entry().kernel) {
        // The text is written only on failure; on success the caller's string is left as it was.
        if (error) *error = function ? QStringLiteral("%1 is not a compute kernel").arg(function->name())
                                     : QStringLiteral("no function");
        return nullptr;
    }
    return std::make_shared<ComputePipelineState>(function);
}

void Device::newComputePipelineStateAsync(const std::shared_ptr<Function>& function,
                                          std::function<void(std::shared_ptr<ComputePipelineState>, QString)> done)
{
    auto self = shared_from_this();
    // The lambda holds its own references to the device and the function, so both outlive the
    // caller's. An empty `done` still builds the pipeline but drops the result.
    DispatchQueue::global()->async([self, function, done = std::move(done)] {
        QString error;
        auto pipeline = self->newComputePipelineState(function, &error);
        if (done) done(std::move(pipeline), error);
    });
}

std::shared_ptr<RenderPipelineState> Device::newRenderPipelineState(const RenderPipelineDescriptor& desc,
                                                                    QString* error)
{
    // The checks below stop at the first failure, so the error names one problem even when there
    // are several.
    auto fail = [&](const QString& why) -> std::shared_ptr<RenderPipelineState> {
        if (error) *error = why;
        return nullptr;
    };
    if (!desc.vertexFunction || desc.vertexFunction->functionType() != FunctionType::Vertex)
        return fail(QStringLiteral("missing vertex function"));
    if (!desc.fragmentFunction || desc.fragmentFunction->functionType() != FunctionType::Fragment)
        return fail(QStringLiteral("missing fragment function"));
    if (desc.sampleCount != 1) return fail(QStringLiteral("only single-sampled pipelines are supported"));
    // Rejects the depth-stencil format as well as formats without a pixel size, such as ETC2_RGB8.
    if (!isColorFormat(desc.colorAttachment.pixelFormat)) return fail(QStringLiteral("invalid colour attachment format"));
    return std::make_shared<RenderPipelineState>(desc);
}

} // namespace gpu
