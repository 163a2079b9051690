/*
 * Checks the order in which committed GPU work runs and who waits for it, by letting small kernels
 * write to textures and reading the texels back. A pass is encoded, its encoder ended, and its
 * buffer committed; the test then waits, or lets a texture access do the waiting. Rig holds the
 * device and a queue and finds the kernels by their registered names. The fill kernel can be
 * slowed down or held at fillGate, which makes a wrong order or a missing wait show up as a wrong
 * texel value.
 */
#include "gpu/CommandBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "QVTestSupport.h"
#include "gpu/Buffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/ComputePipelineState.h"
#include "gpu/Device.h"
#include "gpu/Fence.h"
#include "gpu/Function.h"
#include "gpu/KernelRegistry.h"
#include "gpu/Library.h"
#include "gpu/Texture.h"

namespace {

// Adds 1 to every R8 texel of texture 0 that its tile covers, so overlapping or missing tiles show.
void countKernel(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    gpu::Texture* out = args.texture(0);
    if (!out) return;
    // Whole threadgroups can reach past the texture, so the tile is cut to its size: at a width of
    // 7, a tile ending at 32 stops after column 6.
    const uint32_t x1 = std::min(tile.x1, out->width()), y1 = std::min(tile.y1, out->height());
    for (uint32_t y = tile.y0; y < y1; ++y)
        for (uint32_t x = tile.x0; x < x1; ++x) ++out->rowPointer(y)[x];
}

// Held by kFillWaitsAtGate until the test opens it.
QVTest::Gate fillGate;
// Shares params[1] with the delay in milliseconds, so the longest delay that can be asked for is
// 254.
constexpr uint8_t kFillWaitsAtGate = 255;

// Writes the first byte of buffer 0 into every R8 texel of texture 0; sleeps first when byte 1 is set (for
// kFillWaitsAtGate: waits for fillGate).
void fillKernel(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    gpu::Texture* out = args.texture(0);
    uint8_t params[2] = {0, 0};
    if (!out || !args.read(0, params)) return;
    // The wait comes before the first write of the tile. Until it ends the texels keep their old
    // values, so a reader that came too early would see them.
    if (params[1] == kFillWaitsAtGate)
        fillGate.wait();
    else if (params[1])
        std::this_thread::sleep_for(std::chrono::milliseconds(params[1]));
    const uint32_t x1 = std::min(tile.x1, out->width()), y1 = std::min(tile.y1, out->height());
    for (uint32_t y = tile.y0; y < y1; ++y)
        for (uint32_t x = tile.x0; x < x1; ++x) out->rowPointer(y)[x] = params[0];
}

} // namespace

GPU_REGISTER_KERNEL("CommandBufferTestCount", countKernel)
GPU_REGISTER_KERNEL("CommandBufferTestFill", fillKernel)

namespace {

struct Rig {
    std::shared_ptr<gpu::Device> device = gpu::Device::systemDefaultDevice();
    // Made from device, so it must stay declared after it: members are initialised in the order of
    // declaration.
    std::shared_ptr<gpu::CommandQueue> queue = device->newCommandQueue();
    std::shared_ptr<gpu::ComputePipelineState> pipeline(const char* name)
    {
        // An unregistered name gives a null function and so a null pipeline, which a caller can
        // assert on.
        return device->newComputePipelineState(device->newDefaultLibrary()->newFunctionWithName(QString::fromLatin1(name)));
    }
    std::shared_ptr<gpu::Texture> r8(uint32_t w, uint32_t h)
    {
        return device->newTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::R8Unorm, w, h, false));
    }
    // One fill pass: value, optional delay in ms.
    std::shared_ptr<gpu::CommandBuffer> fill(const std::shared_ptr<gpu::CommandQueue>& q,
                                             const std::shared_ptr<gpu::Texture>& t, uint8_t value, uint8_t delayMs = 0)
    {
        auto cb = q->commandBuffer();
        auto enc = cb->computeCommandEncoder();
        enc->setComputePipelineState(pipeline("CommandBufferTestFill"));
        enc->setTexture(t, 0);
        // This array is gone once fill() returns, before the caller commits, so the pass depends
        // on setBytes() having taken the two bytes by then.
        const uint8_t params[2] = {value, delayMs};
        enc->setBytes(params, 2, 0);
        enc->dispatchThreads({t->width(), t->height(), 1}, {32, 32, 1});
        enc->endEncoding();
        // Handed back encoded but not committed, so that the caller chooses the commit order and
        // can add handlers first.
        return cb;
    }
    static uint8_t at(const gpu::Texture& t, uint32_t x, uint32_t y)
    {
        uint8_t v = 0;
        // The read waits for committed passes that write the texture, so callers need no
        // waitUntilCompleted() before at().
        t.getBytes(&v, 1, gpu::Region::make2D(x, y, 1, 1), 0);
        return v;
    }
};

} // namespace

TEST(CommandBufferTest, DispatchCoversExactlyTheOutput)
{
    Rig rig;
    auto pipeline = rig.pipeline("CommandBufferTestCount");
    ASSERT_TRUE(pipeline);
    for (auto [w, h] : {std::pair{1921u, 1081u}, {1000u, 777u}, {7u, 3u}, {5000u, 2u}}) {
        auto out = rig.r8(w, h);
        auto cb = rig.queue->commandBuffer();
        auto enc = cb->computeCommandEncoder();
        enc->setComputePipelineState(pipeline);
        enc->setTexture(out, 0);
        const uint64_t tw = pipeline->threadExecutionWidth(), th = pipeline->maxTotalThreadsPerThreadgroup() / tw;
        // Rounds up to whole groups. With 32 by 32 groups, 1921x1081 becomes 61 by 34 groups, a
        // grid of 1952x1088, and the kernel cuts off the excess.
        enc->dispatchThreadgroups({(w + tw - 1) / tw, (h + th - 1) / th, 1}, {tw, th, 1});
        enc->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
        std::vector<uint8_t> bytes(size_t(w) * h);
        ASSERT_TRUE(out->getBytes(bytes.data(), w, gpu::Region::make2D(0, 0, w, h), 0));
        // New textures hold zeros, so a texel left out reads 0 and one covered twice reads 2; both
        // lower the count of ones.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 1), ptrdiff_t(bytes.size())) << w << "x" << h;
    }
}

TEST(CommandBufferTest, CompletionHandlersRunInCommitOrderOffTheCommittingThread)
{
    Rig rig;
    auto other = rig.device->newCommandQueue();
    auto t = rig.r8(64, 64);
    std::mutex m;
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::atomic<bool> completedBeforeHandler{true};
    constexpr int kBuffers = 40;
    for (int i = 0; i < kBuffers; ++i) {
        // Alternate queues: order follows commit, not queue. Early buffers are slow.
        auto cb = rig.fill(i % 2 ? other : rig.queue, t, uint8_t(i), i < 3 ? 20 : 0);
        // i is captured by value because the loop moves on while handlers are pending. The rest is
        // shared by reference: the lock guards the two vectors, and the flag set before it is
        // atomic.
        cb->addCompletedHandler([&, i](const std::shared_ptr<gpu::CommandBuffer>& b) {
            if (b->status() != gpu::CommandBufferStatus::Completed) completedBeforeHandler = false;
            std::scoped_lock lock(m);
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
        });
        cb->commit();
    }
    ASSERT_TRUE(QVTest::waitUntil([&] {
        std::scoped_lock lock(m);
        return order.size() == kBuffers;
    }));
    std::scoped_lock lock(m);
    for (int i = 0; i < kBuffers; ++i) EXPECT_EQ(order[i], i);
    for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());
    EXPECT_TRUE(completedBeforeHandler);
    // The last buffer committed writes 39, so this checks the order of the passes themselves and
    // not just that of their handlers.
    EXPECT_EQ(Rig::at(*t, 5, 5), kBuffers - 1);
}

TEST(CommandBufferTest, ExecutionFollowsCommitOrderNotEnqueueOrder)
{
    Rig rig;
    auto second = rig.device->newCommandQueue();
    auto t = rig.r8(16, 16);
    // The delay gives b time to overtake: if it did, a would write its 1 last and the final check
    // would fail.
    auto a = rig.fill(rig.queue, t, 1, 10);
    auto b = rig.fill(second, t, 2);
    b->enqueue();
    a->enqueue();
    a->commit();
    b->commit();
    // Waiting for b is enough, because a was committed first and must have completed before it.
    b->waitUntilCompleted();
    EXPECT_EQ(a->status(), gpu::CommandBufferStatus::Completed);
    EXPECT_EQ(Rig::at(*t, 3, 3), 2);
}

TEST(CommandBufferTest, BufferBytesAreTakenAtCommit)
{
    Rig rig;
    auto t = rig.r8(8, 8);
    auto params = rig.device->newBuffer(2);
    static_cast<uint8_t*>(params->contents())[0] = 5;
    auto cb = rig.queue->commandBuffer();
    auto enc = cb->computeCommandEncoder();
    enc->setComputePipelineState(rig.pipeline("CommandBufferTestFill"));
    enc->setTexture(t, 0);
    // Refers to the buffer, whose first byte is 5 now, 6 at commit and 9 afterwards. A result of 5
    // would mean the bytes were taken too early, 9 too late.
    enc->setBuffer(params, 0, 0);
    enc->dispatchThreads({8, 8, 1}, {8, 8, 1});
    enc->endEncoding();
    static_cast<uint8_t*>(params->contents())[0] = 6; // before commit: counts
    cb->commit();
    static_cast<uint8_t*>(params->contents())[0] = 9; // after commit: next frame's value
    cb->waitUntilCompleted();
    EXPECT_EQ(Rig::at(*t, 0, 0), 6);
}

TEST(CommandBufferTest, CpuAccessWaitsForCommittedWork)
{
    Rig rig;
    auto t = rig.r8(32, 32);
    auto cb = rig.fill(rig.queue, t, 77, 50);
    cb->commit();
    // No wait: the read itself waits until the committed pass that writes the texture has run.
    EXPECT_EQ(Rig::at(*t, 31, 31), 77);
    const uint8_t zero[32 * 32] = {};
    auto cb2 = rig.fill(rig.queue, t, 88, 30);
    cb2->commit();
    // If the upload did not wait for the slow pass, the fill would land on top of it and the next
    // read would give 88.
    ASSERT_TRUE(t->replaceRegion(gpu::Region::make2D(0, 0, 32, 32), 0, zero, 32));
    EXPECT_EQ(Rig::at(*t, 0, 0), 0) << "the upload lands after the committed pass, not under it";
}

TEST(CommandBufferTest, FencesAndStatusesFollowExecution)
{
    Rig rig;
    auto t = rig.r8(4, 4);
    auto fence = rig.device->newFence();
    auto other = rig.device->newFence();
    EXPECT_NE(fence->identity(), other->identity());
    auto cb = rig.queue->commandBuffer();
    EXPECT_EQ(cb->status(), gpu::CommandBufferStatus::NotEnqueued);
    cb->waitUntilCompleted(); // never committed: returns at once
    auto enc = cb->computeCommandEncoder();
    enc->setComputePipelineState(rig.pipeline("CommandBufferTestFill"));
    enc->setTexture(t, 0);
    const uint8_t params[2] = {3, kFillWaitsAtGate};
    enc->setBytes(params, 2, 0);
    enc->dispatchThreads({4, 4, 1}, {4, 4, 1});
    enc->updateFence(fence);
    enc->endEncoding();
    cb->enqueue();
    EXPECT_EQ(cb->status(), gpu::CommandBufferStatus::Enqueued);
    // Must be closed before the commit, or the pass could finish before the fence is looked at.
    fillGate.close();
    cb->commit();
    EXPECT_FALSE(fence->isSignalled()) << "the pass is held at the gate";
    // Must be opened before waitUntilCompleted(), which could not return while the kernel is held.
    fillGate.open();
    cb->waitUntilScheduled();
    // At least Scheduled, not exactly: the pass is free to run and may have completed by now.
    EXPECT_GE(int(cb->status()), int(gpu::CommandBufferStatus::Scheduled));
    cb->waitUntilCompleted();
    EXPECT_EQ(cb->status(), gpu::CommandBufferStatus::Completed);
    EXPECT_TRUE(fence->isSignalled());
    // No encoder was given this fence, so completing the buffer must leave it alone.
    EXPECT_FALSE(other->isSignalled());
}
