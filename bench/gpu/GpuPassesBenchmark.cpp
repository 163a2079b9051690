// One pass of the CPU device at 1920 x 1080, each timed from encoding to completion, beside memcpy of
// the same 8,294,400 bytes: an identity copy and a BGRA -> RGBA format swap ("MetalImageOutput", same
// size), a bilinear resample from 1280 x 720, the display view's quad (whole target, and turned by 30
// degrees with source-over blending), YUV -> RGB from I420 and NV12 planes (BT.709 limited), RGB -> YUV
// 4:2:0, the track mix with a 1280 x 720 input resized over a 1080p one, and one frame through a
// pass-through node. "cpu_ms" is the process's CPU time per frame beside the wall time.
//
// The device sizes its workers from the CPUs the process may use, so bench/gpu/run-bench.sh runs this
// program once pinned to one CPU (one worker) and once on all of them.
#include <benchmark/benchmark.h>

#include "CpuTimer.h"

#include <atomic>
#include <cmath>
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

// The picture size for most passes; the 4:2:0 planes halve both numbers, so each must stay even.
constexpr uint32_t kW = 1920, kH = 1080;
// The cast on the first factor makes the whole product a size_t calculation. Most passes report
// this figure as their throughput, even those on YUV planes, so that their rates can be set beside
// memcpy's.
constexpr size_t kBytes = size_t(kW) * kH * 4;

std::shared_ptr<gpu::Device> device()
{
    return gpu::Device::systemDefaultDevice();
}

// Fills the texture with a pattern that varies in every channel, alpha included: byte 1 is 31,
// byte 3 (the first pixel's alpha) is 93, byte 9 is 279, cut to 23. The i / 4099 term matters
// because a 1920-pixel row is 7680 bytes, exactly 30 x 256; with i * 31 alone every row would be
// identical.
std::shared_ptr<gpu::Texture> bgra(uint32_t w, uint32_t h)
{
    auto t = device()->newTexture(gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, w, h, false));
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i * 31 + i / 4099);
    t->replaceRegion(gpu::Region::make2D(0, 0, w, h), 0, px.data(), size_t(w) * 4);
    return t;
}

// Makes one Y, chroma or interleaved chroma plane. The encoding tag has to go into the descriptor
// before the texture is created from it.
std::shared_ptr<gpu::Texture> plane(gpu::PixelFormat f, uint32_t w, uint32_t h, bool tagged = true)
{
    auto d = gpu::TextureDescriptor::texture2D(f, w, h, false);
    if (tagged) d.ycbcrEncoding = gpu::YCbCrEncoding{gpu::YCbCrMatrix::BT709, false};
    auto t = device()->newTexture(d);
    // The row pitch follows the format: 960 pixels of RG8 take 1920 bytes, the same as 1920 pixels
    // of R8.
    const size_t row = size_t(w) * gpu::bytesPerPixel(f);
    std::vector<uint8_t> px(row * h);
    // Values stay within 16 to 235, and each row is shifted by 3 more. With a 1920-byte row, byte
    // 1925 gives (13475 + 3) % 220 = 58, stored as 74.
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(16 + (i * 7 + i / row * 3) % 220);
    t->replaceRegion(gpu::Region::make2D(0, 0, w, h), 0, px.data(), row);
    return t;
}

using benchsupport::CpuTimer;

std::shared_ptr<gpu::SamplerState> linear()
{
    gpu::SamplerDescriptor d;
    d.minFilter = d.magFilter = gpu::SamplerMinMagFilter::Linear;
    return device()->newSamplerState(d);
}

// Runs kernel `name` over a grid of gridW x gridH with the given textures (sampler 0 linear), one command
// buffer per iteration, and counts `bytes` per iteration.
void kernelPass(benchmark::State& state, const char* name,
                const std::vector<std::pair<uint32_t, std::shared_ptr<gpu::Texture>>>& textures,
                const std::vector<std::pair<uint32_t, std::vector<float>>>& buffers, uint64_t gridW, uint64_t gridH,
                size_t bytes)
{
    auto pipeline = device()->newComputePipelineState(
        device()->newDefaultLibrary()->newFunctionWithName(QString::fromLatin1(name)));
    // Leaves before the loop, because the pipeline is dereferenced just below for its group size.
    if (!pipeline) return state.SkipWithError("no such kernel");
    auto queue = device()->newCommandQueue();
    auto sampler = linear();
    // The group is as wide as the execution width and as tall as the remaining thread budget
    // allows. A width of 32 and a limit of 512 would give 32 x 16.
    const uint64_t tw = pipeline->threadExecutionWidth(), th = pipeline->maxTotalThreadsPerThreadgroup() / tw;
    // Declared after all the set-up, so neither texture filling nor pipeline creation is counted.
    // As the last local it is also destroyed first, which writes the counter before the queue and
    // pipeline are torn down.
    CpuTimer cpu(state);
    for (auto _ : state) {
        auto cb = queue->commandBuffer();
        auto enc = cb->computeCommandEncoder();
        enc->setComputePipelineState(pipeline);
        for (const auto& [i, t] : textures) enc->setTexture(t, i);
        // The length is in bytes, hence the sizeof; the vector itself counts floats.
        for (const auto& [i, b] : buffers) enc->setBytes(b.data(), b.size() * sizeof(float), i);
        enc->setSamplerState(sampler, 0);
        // Rounds the group count up so that the grid's right and bottom edges are covered. With 32
        // x 16 groups, 1920 x 1080 needs 60 x 68 of them, and the last row of groups reaches 8
        // rows past the picture.
        enc->dispatchThreadgroups({(gridW + tw - 1) / tw, (gridH + th - 1) / th, 1}, {tw, th, 1});
        enc->endEncoding();
        cb->commit();
        // Waiting inside the loop puts the pass itself into the measured time, not just its
        // submission, and keeps two iterations from writing the same output at once.
        cb->waitUntilCompleted();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

// Binds the destination at 0 and the source at 1, and sizes the grid from the output. Throughput
// counts output pixels at 4 bytes each, so outFormat should be a 4-byte format.
void computePass(benchmark::State& state, uint32_t inW, uint32_t inH, uint32_t outW = kW, uint32_t outH = kH,
                 gpu::PixelFormat outFormat = gpu::PixelFormat::BGRA8Unorm)
{
    auto in = bgra(inW, inH);
    auto out = device()->newTexture(gpu::TextureDescriptor::texture2D(outFormat, outW, outH, false));
    kernelPass(state, "MetalImageOutput", {{0, out}, {1, in}}, {}, outW, outH, size_t(outW) * outH * 4);
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> a(kBytes, 1), b(kBytes, 2);
    CpuTimer cpu(state);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kBytes);
        // This and the clobber below make the copied bytes count as used, so the compiler cannot
        // drop the memcpy.
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_CopyPass(benchmark::State& state)
{
    computePass(state, kW, kH);
}

void BM_FormatSwapPass(benchmark::State& state)
{
    computePass(state, kW, kH, kW, kH, gpu::PixelFormat::RGBA8Unorm);
}

void BM_BilinearResamplePass(benchmark::State& state)
{
    // Enlarges by 1.5 in both directions; the reported bytes are those of the 1920 x 1080 output,
    // not of the smaller input.
    computePass(state, 1280, 720);
}

// Three single-channel planes, chroma at 960 x 540. No buffer is bound, so the colour encoding
// reaches the pass only as the tag that plane() sets. The planes hold 3,110,400 bytes, while the
// rate is counted on the 8,294,400 of the output.
void BM_YUVToRGB_I420(benchmark::State& state)
{
    auto out = bgra(kW, kH);
    kernelPass(state, "MetalImageYUV2RGBFilter",
               {{0, out}, {1, plane(gpu::PixelFormat::R8Unorm, kW, kH)}, {2, plane(gpu::PixelFormat::R8Unorm, kW / 2, kH / 2)},
                {3, plane(gpu::PixelFormat::R8Unorm, kW / 2, kH / 2)}},
               {}, kW, kH, kBytes);
}

// Here one two-channel plane at slot 2 replaces the two separate chroma planes; the input byte
// count is the same.
void BM_YUVToRGB_NV12(benchmark::State& state)
{
    auto out = bgra(kW, kH);
    kernelPass(state, "kCVPixelBufferYUV2RGBFilter",
               {{0, out}, {1, plane(gpu::PixelFormat::R8Unorm, kW, kH)}, {2, plane(gpu::PixelFormat::RG8Unorm, kW / 2, kH / 2)}},
               {}, kW, kH, kBytes);
}

// Output planes of 4:2:0 at 1080p, tagged BT.709 limited.
std::vector<std::pair<uint32_t, std::shared_ptr<gpu::Texture>>> yuvOutputs()
{
    // Slots 0 to 2 are separate Y and chroma planes, and slot 3 is an interleaved chroma plane,
    // all bound in the same pass. Callers append their inputs from slot 4 on.
    return {{0, plane(gpu::PixelFormat::R8Unorm, kW, kH)},
            {1, plane(gpu::PixelFormat::R8Unorm, kW / 2, kH / 2)},
            {2, plane(gpu::PixelFormat::R8Unorm, kW / 2, kH / 2)},
            {3, plane(gpu::PixelFormat::RG8Unorm, kW / 2, kH / 2)}};
}

void BM_RGBToYUV(benchmark::State& state)
{
    auto textures = yuvOutputs();
    textures.push_back({4, bgra(kW, kH)});
    // The grid is the chroma size, 960 x 540, so each position stands for one chroma sample and a
    // 2 x 2 block of luma.
    kernelPass(state, "MetalImageRGB2YUVFilter", textures, {}, kW / 2, kH / 2, kBytes);
}

void BM_TrackMixResizedInput(benchmark::State& state)
{
    auto textures = yuvOutputs();
    textures.push_back({4, bgra(kW, kH)});
    textures.push_back({5, bgra(1280, 720)});
    // Slot 4 has the full-size picture and slot 5 the smaller one. Buffer 0 receives four floats,
    // 16 bytes.
    kernelPass(state, "MetalImageTrackMixFilter", textures, {{0, {0, 0, 0, 1}}}, kW / 2, kH / 2, kBytes);
}

// The fixed cost of one command buffer: a 16 x 16 copy.
void BM_SmallCopyPass(benchmark::State& state)
{
    // With only 256 pixels to copy, encoding, committing and waiting dominate. The rate is counted
    // on 1024 bytes, so compare its time and not its throughput.
    computePass(state, 16, 16, 16, 16);
}

// The display view's textured quad over the whole target, turned by `degrees` about the centre.
void quadDraw(benchmark::State& state, float degrees, bool blend)
{
    auto lib = device()->newDefaultLibrary();
    gpu::RenderPipelineDescriptor d;
    d.vertexFunction = lib->newFunctionWithName(QStringLiteral("MetalImageView_vertex_func"));
    d.fragmentFunction = lib->newFunctionWithName(QStringLiteral("MetalImageView_fragment_func"));
    d.colorAttachment.pixelFormat = gpu::PixelFormat::BGRA8Unorm;
    // Blending is enabled for both variants; `blend` changes only the destination factors, which
    // otherwise keep the descriptor's defaults.
    d.colorAttachment.blendingEnabled = true;
    if (blend) {
        d.colorAttachment.destinationRGBBlendFactor = gpu::BlendFactor::OneMinusSourceAlpha;
        d.colorAttachment.destinationAlphaBlendFactor = gpu::BlendFactor::OneMinusSourceAlpha;
    }
    auto pipeline = device()->newRenderPipelineState(d);
    const float c = std::cos(degrees * 3.14159265f / 180), s = std::sin(degrees * 3.14159265f / 180);
    // Corners are in strip order, so the triangles 0-1-2 and 1-2-3 together cover the quad.
    // Texture coordinate (0, 0) goes with corner (-1, -1).
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}, uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    // Each vertex is 8 floats: position in 0 to 3, texture coordinate in 4 and 5. The rest stay
    // zero from this initialiser.
    float vertices[4][8] = {};
    for (int i = 0; i < 4; ++i) {
        // Turned in pixels (16:9), back to normalised device coordinates.
        const float x = corners[i][0] * 16, y = corners[i][1] * 9;
        // At 30 degrees corner (1, 1) becomes (16, 9) in pixel proportions, then about (0.585,
        // 1.755), which is beyond the top edge and gets clipped. Turning without the 16:9 step
        // would skew the picture.
        vertices[i][0] = (x * c - y * s) / 16, vertices[i][1] = (x * s + y * c) / 9;
        vertices[i][3] = 1, vertices[i][4] = uv[i][0], vertices[i][5] = uv[i][1];
    }
    auto vb = device()->newBuffer(vertices, sizeof(vertices));
    auto picture = bgra(kW, kH), target = bgra(kW, kH);
    auto sampler = linear();
    auto queue = device()->newCommandQueue();
    CpuTimer cpu(state);
    for (auto _ : state) {
        gpu::RenderPassDescriptor pass;
        pass.colorAttachment.texture = target;
        // Load keeps the target's contents, so a blended draw mixes with the result of the
        // previous iteration, and areas a turned quad misses stay as they were.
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
    // Counts a whole frame even for the turned quad, which leaves part of the target uncovered.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_QuadDraw(benchmark::State& state)
{
    quadDraw(state, 0, false);
}

void BM_BlendedQuadUpright(benchmark::State& state)
{
    quadDraw(state, 0, true);
}

void BM_RotatedQuadOpaque(benchmark::State& state)
{
    quadDraw(state, 30, false);
}

void BM_RotatedBlendedQuad(benchmark::State& state)
{
    quadDraw(state, 30, true);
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
    CpuTimer cpu(state);
    for (auto _ : state) {
        // Read without the lock because no push is outstanding here: the previous iteration waited
        // for its callback. This relies on one callback per push.
        const int want = frames + 1;
        // The callback holds references to this function's locals, so the wait below must see it
        // before they go out of scope. Notifying under the lock means the waiter cannot return,
        // and destroy cv, before notify_all is done.
        source->processImageWithHander([&](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) {
            std::scoped_lock lock(m);
            ++frames;
            cv.notify_all();
        });
        std::unique_lock lock(m);
        // The predicate covers a callback that arrives before the wait starts, as well as spurious
        // wake-ups.
        cv.wait(lock, [&] { return frames >= want; });
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

} // namespace

// Wall time decides the iteration count and the rates here and below, since the benchmark thread's
// own CPU time would leave out work done on other threads while it waits.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CopyPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormatSwapPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BilinearResamplePass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SmallCopyPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_QuadDraw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BlendedQuadUpright)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotatedQuadOpaque)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RotatedBlendedQuad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YUVToRGB_I420)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YUVToRGB_NV12)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RGBToYUV)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TrackMixResizedInput)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassThroughNodeFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
