/*
 * Holds a texture's memory and keeps CPU copies apart from device work. Device use is a counter
 * raised by beginGPUUse and lowered by endGPUUse. A CPU copy checks its region, takes the mutex,
 * waits for the counter to reach zero and then copies row by row. Since raising the counter needs
 * the same mutex, no new use can start during a copy.
 */
#include "gpu/Texture.h"

#include <cstdlib>
#include <cstring>

#include <QLoggingCategory>

#include "gpu/detail/GPULog.h"

namespace gpu {

namespace {

// Starts at 1, so 0 stays free as the member's default. Relaxed order is enough because only
// uniqueness matters.
std::atomic<uint64_t> nextIdentity{1};

// One level per halving of the longer side down to 1: 5 x 3 goes 5, 2, 1 and gives 3.
uint32_t levelsFor(const TextureDescriptor& d)
{
    if (!d.mipmapped) return 1;
    uint32_t levels = 1;
    for (uint32_t side = d.width > d.height ? d.width : d.height; side > 1; side >>= 1) ++levels;
    return levels;
}

} // namespace

Texture::Texture(const TextureDescriptor& desc, uint8_t* base, size_t bytesPerRow, bool owned,
                 std::shared_ptr<const void> external)
    : desc_(desc),
      mipLevels_(levelsFor(desc)),
      identity_(nextIdentity.fetch_add(1, std::memory_order_relaxed)),
      base_(base),
      bytesPerRow_(bytesPerRow),
      owned_(owned),
      external_(std::move(external))
{
}

Texture::~Texture()
{
    // Owned memory must therefore come from the malloc family. Aliased memory is let go through
    // external_ instead.
    if (owned_) std::free(base_);
}

uint64_t Texture::hash() const
{
    // splitmix64 of the identity: distinct, stable, and not just a counter.
    uint64_t z = identity_ + 0x9e3779b97f4a7c15ull;
    // Each step can be undone modulo 2^64, so two identities cannot share a hash.
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

bool Texture::checkRegion(const Region& r, uint32_t level, size_t rowBytes) const
{
    const uint64_t bpp = bytesPerPixel(desc_.pixelFormat);
    if (level != 0 || bpp == 0 || r.origin.z != 0 || r.size.depth != 1) return false;
    if (r.size.width == 0 || r.size.height == 0) return false;
    // Compares with the room left after the origin, because origin + size could wrap. For a width
    // of 100, origin 90 and size 20 fail as 20 > 10.
    if (r.origin.x > desc_.width || r.size.width > desc_.width - r.origin.x) return false;
    if (r.origin.y > desc_.height || r.size.height > desc_.height - r.origin.y) return false;
    return rowBytes >= r.size.width * bpp;
}

void Texture::beginGPUUse() const
{
    std::scoped_lock lock(cpuAccess_);
    pendingGPUUses_.fetch_add(1, std::memory_order_relaxed);
}

void Texture::endGPUUse() const
{
    // Takes no lock: a CPU copy holds cpuAccess_ while it waits for this very decrement, so
    // locking here would deadlock. fetch_sub returns the old value, so 1 means the last use has
    // ended. The release half makes the kernels' writes visible to the waiter's acquire load.
    if (pendingGPUUses_.fetch_sub(1, std::memory_order_acq_rel) == 1) pendingGPUUses_.notify_all();
}

// Call with cpuAccess_ held, so that the count can only fall. The loop reloads it because a
// wake-up only tells that the value changed.
void Texture::waitForGPU() const
{
    for (int n = pendingGPUUses_.load(std::memory_order_acquire); n != 0;
         n = pendingGPUUses_.load(std::memory_order_acquire))
        pendingGPUUses_.wait(n, std::memory_order_acquire);
}

bool Texture::replaceRegion(const Region& r, uint32_t level, const void* bytes, size_t rowBytes)
{
    if (!bytes || !checkRegion(r, level, rowBytes)) {
        qCWarning(lcGpu) << "replaceRegion: region or rows do not fit the texture";
        return false;
    }
    // Lock first, then wait; the other way round a commit could slip in between.
    std::scoped_lock lock(cpuAccess_);
    waitForGPU();
    const size_t bpp = bytesPerPixel(desc_.pixelFormat);
    const size_t n = r.size.width * bpp;
    const auto* src = static_cast<const uint8_t*>(bytes);
    for (uint64_t row = 0; row < r.size.height; ++row)
        std::memcpy(rowPointer(static_cast<uint32_t>(r.origin.y + row)) + r.origin.x * bpp, src + row * rowBytes, n);
    return true;
}

bool Texture::getBytes(void* bytes, size_t rowBytes, const Region& r, uint32_t level) const
{
    if (!bytes || !checkRegion(r, level, rowBytes)) {
        qCWarning(lcGpu) << "getBytes: region or rows do not fit the texture";
        return false;
    }
    std::scoped_lock lock(cpuAccess_);
    // Waits for uses that only read the texture too, as the counter does not tell them apart.
    waitForGPU();
    const size_t bpp = bytesPerPixel(desc_.pixelFormat);
    const size_t n = r.size.width * bpp;
    auto* dst = static_cast<uint8_t*>(bytes);
    for (uint64_t row = 0; row < r.size.height; ++row)
        std::memcpy(dst + row * rowBytes, rowPointer(static_cast<uint32_t>(r.origin.y + row)) + r.origin.x * bpp, n);
    return true;
}

} // namespace gpu
