// One frame through a filter node at 1920 x 1080, timed from the push of the source to the frame
// callback, beside memcpy of the same 8,294,400 bytes: the blurred background at radii 1, 3 and 9.99
// (landscape and portrait containers), the mask's two one-direction Gaussians, a bilateral pass, the
// radial, band and frosted-glass blurs, a distortion (swirl) and the beautify chain (ten passes). "cpu_ms" is the process's
// CPU time per frame (every device worker counted) beside the wall time. The picture is a photo-like
// gradient with texture, so that no kernel meets only flat input.
//
// Run as bench/gpu/run-bench.sh does: pinned to one CPU and on all of them, with repetitions.
#include <benchmark/benchmark.h>

#include <time.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "filters/QVMetalImageBeautifyCombineFilter.h"
#include "filters/QVMetalImageBilateralFilter.h"
#include "filters/QVMetalImageDistortionFilters.h"
#include "filters/QVMetalImageGaussianBlurFilter2.h"
#include "filters/QVMetalImageGaussianLinearBlurFilter.h"
#include "filters/QVMetalImageLinearBlurFilter.h"
#include "filters/QVMetalImageRadialBlurFilter.h"
#include "filters/QVMetalImageiOSBlurFilter.h"
#include "gpu/Device.h"
#include "gpu/Texture.h"
#include "metal/QVMetalImageInput.h"

namespace {

constexpr uint32_t kW = 1920, kH = 1080;
constexpr size_t kBytes = size_t(kW) * kH * 4;

std::shared_ptr<gpu::Texture> picture()
{
    auto t = gpu::Device::systemDefaultDevice()->newTexture(
        gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, kW, kH, false));
    std::vector<uint8_t> px(kBytes);
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            uint8_t* p = &px[(size_t(y) * kW + x) * 4];
            const uint32_t noise = (x * 2654435761u ^ y * 40503u) >> 27;
            p[0] = uint8_t(x * 200 / kW + noise), p[1] = uint8_t(y * 200 / kH + noise);
            p[2] = uint8_t(((x / 37 + y / 23) % 2) * 90 + 60 + noise), p[3] = 255;
        }
    t->replaceRegion(gpu::Region::make2D(0, 0, kW, kH), 0, px.data(), size_t(kW) * 4);
    return t;
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Frames of source -> first (and whatever first feeds); the frame ends at the chain's last node.
void frames(benchmark::State& state, const QVMetalImageNode& first, QSizeF outSize = QSizeF())
{
    if (!first) return state.SkipWithError("node not created");
    auto source = QVMetalImageInput::create();
    source->loadImageTexture(picture());
    source->addTarget(first);
    if (!outSize.isEmpty()) first->updateOutputSize(outSize);
    std::mutex m;
    std::condition_variable cv;
    int done = 0;
    const double cpu0 = processCpuSeconds();
    for (auto _ : state) {
        const int want = done + 1;
        source->processImageWithHander([&](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) {
            std::scoped_lock lock(m);
            ++done;
            cv.notify_all();
        });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done >= want; });
    }
    state.counters["cpu_ms"] = (processCpuSeconds() - cpu0) * 1e3 / double(std::max<int64_t>(1, state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> a(kBytes, 1), b(kBytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kBytes);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_BackgroundBlur(benchmark::State& state)
{
    auto node = QVMetalImageGaussianBlurFilter2::create();
    const bool portrait = state.range(1) != 0;
    const QSizeF container = portrait ? QSizeF(1080, 1920) : QSizeF(kW, kH);
    node->setContainerSize(container);
    node->setBlurRadius(float(state.range(0)) / 100.0f);
    frames(state, node, container);
}

void BM_MaskGaussianPair(benchmark::State& state)
{
    auto h = QVMetalImageGaussianLinearBlurFilter::create(), v = QVMetalImageGaussianLinearBlurFilter::create();
    h->setBlurRadius(float(state.range(0)));
    v->setBlurRadius(float(state.range(0)));
    v->setIsHorizental(false);
    h->addTarget(v);
    h->updateOutputSize(QSizeF(kW, kH));
    v->updateOutputSize(QSizeF(kW, kH));
    frames(state, h);
}

void BM_BilateralPass(benchmark::State& state)
{
    frames(state, QVMetalImageBilateralFilter::create());
}

void BM_RadialBlur(benchmark::State& state)
{
    frames(state, QVMetalImageRadialBlurFilter::create());
}

void BM_BandBlur(benchmark::State& state)
{
    auto node = QVMetalImageLinearBlurFilter::create();
    if (node) node->setWidth(0.2f);
    frames(state, node);
}

void BM_FrostedGlassBlur(benchmark::State& state)
{
    frames(state, QVMetalImageiOSBlurFilter::create());
}

void BM_SwirlDistortion(benchmark::State& state)
{
    frames(state, QVMetalImageSwirlFilter::create());
}

void BM_Beautify(benchmark::State& state)
{
    frames(state, QVMetalImageBeautifyCombineFilter::create());
}

} // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BackgroundBlur)->Args({100, 0})->Args({300, 0})->Args({999, 0})->Args({300, 1})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MaskGaussianPair)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BilateralPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RadialBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BandBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrostedGlassBlur)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SwirlDistortion)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
BENCHMARK(BM_Beautify)->Unit(benchmark::kMillisecond)->UseRealTime();
