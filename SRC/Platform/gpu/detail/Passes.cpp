/*
 * Copies an encoder's binding slots into sparse lists for each dispatch or draw, freezes buffer
 * contents at commit, and expands the lists into pointer tables when work runs. prepareAtCommit
 * must come before execute, because fillTable skips a buffer binding that has no byte copy. The
 * tables hold raw pointers into objects the recorded Bindings own, so a pass must outlive its run.
 * Compute dispatches run one after another, each cut into tiles for Timeline::parallelFor.
 */
#include "gpu/detail/Passes.h"

#include <algorithm>
#include <cstring>

#include "gpu/detail/Timeline.h"

namespace gpu::detail {

namespace {

// Grids past this size per axis are cut; every kernel clips to its textures, which are far smaller.
constexpr uint64_t kMaxGridSide = uint64_t(1) << 24;
// Dispatches of fewer positions run as one tile: splitting them costs more than it saves.
constexpr uint64_t kSerialPositions = 128 * 128;
// Tiles per worker: enough to even out uneven rows without making each tile tiny.
constexpr uint32_t kTilesPerWorker = 4;

std::vector<Tile> makeTiles(uint64_t gw, uint64_t gh, uint32_t workers)
{
    std::vector<Tile> tiles;
    // Clamped before narrowing: a width of 2^32 would otherwise turn into 0 and drop the dispatch.
    const uint32_t w = uint32_t(std::min(gw, kMaxGridSide));
    const uint32_t h = uint32_t(std::min(gh, kMaxGridSide));
    if (w == 0 || h == 0) return tiles;
    if (uint64_t(w) * h <= kSerialPositions || workers <= 1) {
        tiles.push_back({0, 0, w, h});
        return tiles;
    }
    const uint32_t target = workers * kTilesPerWorker;
    const uint32_t ny = std::min(h, target);
    // Columns are cut only when there are too few rows to reach the target. With 8 workers the
    // target is 32, so a 4000 x 10 grid gets ny = 10 and nx = 41 / 10 = 4: 40 tiles of 1000 x 1.
    const uint32_t nx = ny < target ? std::min(w, (target + ny - 1) / ny) : 1;
    for (uint32_t j = 0; j < ny; ++j) {
        // Each end is computed like the next tile's start, so tiles neither overlap nor leave
        // gaps; the 64-bit product cannot overflow.
        const uint32_t y0 = uint32_t(uint64_t(h) * j / ny), y1 = uint32_t(uint64_t(h) * (j + 1) / ny);
        for (uint32_t i = 0; i < nx; ++i) {
            const uint32_t x0 = uint32_t(uint64_t(w) * i / nx), x1 = uint32_t(uint64_t(w) * (i + 1) / nx);
            if (x1 > x0 && y1 > y0) tiles.push_back({x0, y0, x1, y1});
        }
    }
    return tiles;
}

} // namespace

void Bindings::snapshotBuffers()
{
    for (auto& b : buffers) {
        if (!b.buffer) continue;
        const size_t len = b.buffer->length();
        // An offset past the end gives an empty copy.
        const size_t off = std::min(b.offset, len);
        const auto* p = static_cast<const uint8_t*>(b.buffer->contents());
        b.bytes = std::make_shared<std::vector<uint8_t>>(p + off, p + len);
    }
}

void Bindings::fillTable(ResourceTable& table) const
{
    for (const auto& [i, t] : textures) table.textures[i] = t.get();
    for (const auto& [i, s] : samplers) table.samplers[i] = s.get();
    for (const auto& b : buffers) {
        if (!b.bytes) continue;
        table.buffers[b.index] = b.bytes->data();
        table.bufferLengths[b.index] = b.bytes->size();
    }
}

void Bindings::collectTextures(std::vector<const Texture*>& out) const
{
    for (const auto& [i, t] : textures) out.push_back(t.get());
}

void BindingState::setTexture(std::shared_ptr<Texture> t, uint32_t index)
{
    if (index < textures_.size()) textures_[index] = std::move(t);
}

void BindingState::setSampler(std::shared_ptr<SamplerState> s, uint32_t index)
{
    if (index < samplers_.size()) samplers_[index] = std::move(s);
}

void BindingState::setBuffer(std::shared_ptr<Buffer> b, size_t offset, uint32_t index)
{
    if (index >= buffers_.size()) return;
    // Replaces the whole slot, dropping bytes from an earlier setBytes; the new bytes stay null
    // until snapshotBuffers.
    buffers_[index] = Bindings::BufferBinding{index, std::move(b), offset, nullptr};
}

void BindingState::setBytes(const void* bytes, size_t length, uint32_t index)
{
    if (index >= buffers_.size()) return;
    const auto* p = static_cast<const uint8_t*>(bytes);
    auto copy = std::make_shared<std::vector<uint8_t>>();
    // Null or zero-length input leaves an empty but non-null vector, so snapshot still records the
    // slot as bound.
    if (p && length) copy->assign(p, p + length);
    buffers_[index] = Bindings::BufferBinding{index, nullptr, 0, std::move(copy)};
}

Bindings BindingState::snapshot() const
{
    // Shares the pointers; later setters replace slots instead of changing the shared vectors, so
    // recorded dispatches keep their bindings.
    Bindings b;
    for (uint32_t i = 0; i < textures_.size(); ++i)
        if (textures_[i]) b.textures.emplace_back(i, textures_[i]);
    for (uint32_t i = 0; i < samplers_.size(); ++i)
        if (samplers_[i]) b.samplers.emplace_back(i, samplers_[i]);
    for (const auto& buf : buffers_)
        if (buf.buffer || buf.bytes) b.buffers.push_back(buf);
    return b;
}

void ComputePass::prepareAtCommit()
{
    // Buffer writes made after encoding but before commit are therefore seen by every dispatch
    // recorded here.
    for (auto& d : dispatches) d.bindings.snapshotBuffers();
}

void ComputePass::collectTextures(std::vector<const Texture*>& out) const
{
    for (const auto& d : dispatches) d.bindings.collectTextures(out);
}

void ComputePass::execute(Timeline& timeline)
{
    for (const auto& d : dispatches) {
        ComputeArguments args;
        d.bindings.fillTable(args);
        args.threadgroups = d.threadgroups;
        args.threadsPerThreadgroup = d.threadsPerThreadgroup;
        args.gridSize = d.grid;
        const std::vector<Tile> tiles = makeTiles(d.grid.width, d.grid.height, timeline.workerCount());
        const ComputeKernel kernel = d.pipeline->kernel();
        // Returns only when every tile is done, which keeps the captured locals valid and lets the
        // next dispatch read this one's results.
        timeline.parallelFor(uint32_t(tiles.size()), [&](uint32_t i) { kernel(args, tiles[i]); });
    }
}

void BlitPass::collectTextures(std::vector<const Texture*>& out) const
{
    for (const auto& t : resources) out.push_back(t.get());
}

void RenderPass::prepareAtCommit()
{
    for (auto& d : draws) {
        d.vertexBindings.snapshotBuffers();
        d.fragmentBindings.snapshotBuffers();
    }
}

void RenderPass::collectTextures(std::vector<const Texture*>& out) const
{
    // A texture serving as both depth and stencil is listed twice.
    for (const auto* t : {descriptor.colorAttachment.texture.get(), descriptor.depthAttachment.texture.get(),
                          descriptor.stencilAttachment.texture.get()})
        if (t) out.push_back(t);
    for (const auto& d : draws) {
        d.vertexBindings.collectTextures(out);
        d.fragmentBindings.collectTextures(out);
    }
}

} // namespace gpu::detail
