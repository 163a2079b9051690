// One pass of the CPU device at 1920 x 1080, each timed from encoding to completion, beside memcpy of
// the same 8,294,400 bytes: a copy pass (kernel "MetalImageOutput", same size), a bilinear resample pass
// (the same kernel from 1280 x 720), a quad draw (the display view's pipeline over the whole target) and
// one frame through a pass-through node.
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "gpu/Buffer.h"
#include "gpu/CommandBuffer.h"
#include "gpu/CommandQueue.h"
#include "gpu/ComputeCommandEncoder.h"
#include "gpu/ComputePipelineState.h"
#include "gpu/Device.h"
#include "gpu/Function.h"
#include "gpu/Library.h"
#include "gpu/RenderCommandEncoder.h"
#include "gpu/RenderPassDescriptor.h"
#include "gpu/RenderPipelineState.h"
#include "gpu/SamplerState.h"
#include "gpu/Texture.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;
constexpr size_t kBytes = size_t(kW) * kH * 4;

std::shared_ptr<gpu::Device> device()
{
    return gpu::Device::systemDefaultDevice();
}

std::shared_ptr<gpu::Texture> bgra(uint32_t w, uint32_t h)
{
    auto t = device()->newTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, w, h, false));
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 31 + i / 4099);
    t->replaceRegion(gpu::Region::make2D(0, 0, w, h), 0, px.data(), size_t(w) * 4);
    return t;
}

std::shared_ptr<gpu::SamplerState> linear()
{
    gpu::SamplerDescriptor d;
    d.minFilter = d.magFilter = gpu::SamplerMinMagFilter::Linear;
    return device()->newSamplerState(d);
}

void computePass(benchmark::State& state, uint32_t inW, uint32_t inH, uint32_t outW = kW, uint32_t outH = kH)
{
    auto pipeline = device()->newComputePipelineState(
        device()->newDefaultLibrary()->newFunctionWithName(QStringLiteral("MetalImageOutput")));
    auto queue = device()->newCommandQueue();
    auto in = bgra(inW, inH), out = bgra(outW, outH);
    auto sampler = linear();
    const uint64_t tw = pipeline->threadExecutionWidth(), th = pipeline->maxTotalThreadsPerThreadgroup() / tw;
    for (auto _ : state) {
        auto cb = queue->commandBuffer();
        auto enc = cb->computeCommandEncoder();
        enc->setComputePipelineState(pipeline);
        enc->setTexture(out, 0);
        enc->setTexture(in, 1);
        enc->setSamplerState(sampler, 0);
        enc->dispatchThreadgroups({(outW + tw - 1) / tw, (outH + th - 1) / th, 1}, {tw, th, 1});
        enc->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(outW) * outH * 4);
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> a(kBytes, 1), b(kBytes, 2);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kBytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_CopyPass(benchmark::State& state)
{
    computePass(state, kW, kH);
}

void BM_BilinearResamplePass(benchmark::State& state)
{
    computePass(state, 1280, 720);
}

// The fixed cost of one command buffer: a 16 x 16 copy.
void BM_SmallCopyPass(benchmark::State& state)
{
    computePass(state, 16, 16, 16, 16);
}

void BM_QuadDraw(benchmark::State& state)
{
    auto lib = device()->newDefaultLibrary();
    gpu::RenderPipelineDescriptor d;
    d.vertexFunction = lib->newFunctionWithName(QStringLiteral("MetalImageView_vertex_func"));
    d.fragmentFunction = lib->newFunctionWithName(QStringLiteral("MetalImageView_fragment_func"));
    d.colorAttachment.pixelFormat = gpu::PixelFormat::BGRA8Unorm;
    d.colorAttachment.blendingEnabled = true;
    auto pipeline = device()->newRenderPipelineState(d);
    const float vertices[4][8] = {{-1, -1, 0, 1, 0, 0, 0, 0}, {1, -1, 0, 1, 1, 0, 0, 0}, {-1, 1, 0, 1, 0, 1, 0, 0},
                                  {1, 1, 0, 1, 1, 1, 0, 0}};
    auto vb = device()->newBuffer(vertices, sizeof(vertices));
    auto picture = bgra(kW, kH), target = bgra(kW, kH);
    auto sampler = linear();
    auto queue = device()->newCommandQueue();
    for (auto _ : state) {
        gpu::RenderPassDescriptor pass;
        pass.colorAttachment.texture = target;
        pass.colorAttachment.loadAction = gpu::LoadAction::Load;
        auto cb = queue->commandBuffer();
        auto enc = cb->renderCommandEncoder(pass);
        enc->setRenderPipelineState(pipeline);
        enc->setVertexBuffer(vb, 0, 0);
        enc->setFragmentTexture(picture, 0);
        enc->setFragmentSamplerState(sampler, 0);
        enc->drawPrimitives(gpu::PrimitiveType::TriangleStrip, 0, 4);
        enc->endEncoding();
        cb->commit();
        cb->waitUntilCompleted();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_PassThroughNodeFrame(benchmark::State& state)
{
    auto source = QVMetalImageInput::create();
    source->loadImageTexture(bgra(kW, kH));
    auto node = QVMetalImageOutput::create();
    source->addTarget(node);
    std::mutex m;
    std::condition_variable cv;
    int frames = 0;
    for (auto _ : state) {
        const int want = frames + 1;
        source->processImageWithHander([&](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) {
            std::scoped_lock lock(m);
            ++frames;
            cv.notify_all();
        });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return frames >= want; });
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

} // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BilinearResamplePass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallCopyPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuadDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassThroughNodeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
