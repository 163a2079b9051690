// One 1920 x 1080 frame through the colour filters, each timed from the push to the frame callback, beside
// memcpy of the same 8,294,400 bytes and a frame through a pass-through node (the graph's own cost): the
// adjust stage with every stage on (adjust, highlight and shadow, white balance, sharpen), the adjust node
// alone, the highlight-and-shadow and white-balance nodes alone at the stage's settings, the vintage preset
// look (matrix, sepia and fade mixed in by the intensity), the Gaussian blur at sigma 2 and 5, the sharpen
// node, a lookup table and the neon look. "cpu_ms" is the process's CPU time per frame (every worker counted)
// beside the wall time. The content is a photo-like picture: smooth gradients, texture noise and hard-edged
// shapes.
//
// bench/filters/run-bench.sh runs it pinned to one CPU (one worker) and on all CPUs.
#include <benchmark/benchmark.h>

#include <time.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

#include "filters/QVFiltersManager.h"
#include "filters/QVMetalImageAdjustFilter.h"
#include "filters/QVMetalImageCustomFilter.h"
#include "filters/QVMetalImageGaussianBlurFilter.h"
#include "filters/QVMetalImageLookupFilter.h"
#include "filters/QVMetalImageSharpenFilter.h"
#include "filters/QVMetalImageToneFilters.h"
#include "gpu/Texture.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVRenderParameter.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr size_t kBytes = size_t(kW) * kH * 4;

QImage photoLike()
{
    QImage p(kW, kH, QImage::Format_ARGB32_Premultiplied);
    uint32_t noise = 12345;
    for (int y = 0; y < kH; ++y) {
        auto* row = reinterpret_cast<QRgb*>(p.scanLine(y));
        for (int x = 0; x < kW; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const int n = int(noise >> 28) - 8;
            const bool shape = ((x / 240) + (y / 180)) % 3 == 0;
            const int r = std::clamp((shape ? 200 : 60) + x / 16 + n, 0, 255);
            const int g = std::clamp(40 + y / 6 + n, 0, 255);
            const int b = std::clamp((shape ? 50 : 150) + (x + y) / 40 + n, 0, 255);
            row[x] = qRgb(r, g, b);
        }
    }
    return p;
}

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

void reportCpu(benchmark::State& state, double start)
{
    state.counters["cpu_ms"] = (processCpuSeconds() - start) * 1e3 / double(std::max<int64_t>(1, state.iterations()));
}

// Pushes the frame from a source into `first` and waits for `last`'s callback, once per iteration.
void frames(benchmark::State& state, const QVMetalImageNode& first)
{
    static const QImage picture = photoLike();
    auto source = QVMetalImageInput::inputWithImage(picture);
    source->addTarget(first);
    // One frame to size the nodes.
    std::mutex m;
    std::condition_variable cv;
    int done = 0;
    const auto push = [&] {
        const int want = done + 1;
        source->processImageWithHander([&](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) {
            std::scoped_lock lock(m);
            ++done;
            cv.notify_all();
        });
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return done >= want; });
    };
    push();
    const double start = processCpuSeconds();
    for (auto _ : state) push();
    reportCpu(state, start);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
    source->removeAllTargets();
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> a(kBytes, 1), b(kBytes, 2);
    const double start = processCpuSeconds();
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kBytes);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
    reportCpu(state, start);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_PassThroughNode(benchmark::State& state)
{
    frames(state, QVMetalImageOutput::create());
}

void BM_AdjustStageAllOn(benchmark::State& state)
{
    auto settings = QVRenderParameter::create();
    settings->setIsSupportHue(true);
    settings->setHue(15);
    settings->setSaturation(30);
    settings->setIsSupportBrightness(true);
    settings->setLightness(10);
    settings->setContrast(0.2);
    settings->setIsSupportShadow(true);
    settings->setShadow(0.3);
    settings->setHighlight(0.8);
    settings->setIsSupportColorTemp(1);
    settings->setColorTemp(4500);
    settings->setIsSupportSharpen(true);
    settings->setSharpen(0.5);
    auto clip = std::make_shared<QVClipSnapshot>();
    clip->renderParameter = settings;
    QVFiltersManager manager;
    manager.setSource(clip);
    auto input = QVMetalImageOutput::create();
    input->updateOutputSize(QSizeF(kW, kH));
    manager.appendAdjustFilterRenderPipelForInput(input);
    frames(state, input);
}

void BM_AdjustNode(benchmark::State& state)
{
    frames(state, QVMetalImageAdjustFilter::create());
}

void BM_HighLightShadowNode(benchmark::State& state)
{
    auto node = QVMetalImageHighLightShadowFilter::create();
    node->setShadows(0.3f);
    node->setHighlights(0.8f);
    frames(state, node);
}

void BM_WhiteBalanceNode(benchmark::State& state)
{
    auto node = QVMetalImageWhiteBalanceFilter::create();
    node->setTemperature(4500);
    frames(state, node);
}

void BM_VintagePreset(benchmark::State& state)
{
    auto node = QVMetalImageCustomFilter04::create();
    node->setIntensity(0.8f);
    frames(state, node);
}

void BM_GaussianBlur(benchmark::State& state)
{
    auto blur = QVMetalImageGaussianBlurFilter::create();
    blur->setBlurRadiusInPixels(double(state.range(0)));
    frames(state, blur);
}

void BM_Sharpen(benchmark::State& state)
{
    auto sharpen = QVMetalImageSharpenFilter::create();
    sharpen->setSharpenNess(0.5f);
    frames(state, sharpen);
}

void BM_LookupTable(benchmark::State& state)
{
    QImage table(512, 512, QImage::Format_ARGB32);
    for (int level = 0; level < 64; ++level)
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                table.setPixel((level % 8) * 64 + x, (level / 8) * 64 + y,
                               qRgb(std::min(255, x * 4 + 20), y * 4, level * 3));
    frames(state, QVMetalImageLookupFilter::initWithLookupImage(table));
}

// The neon look with its own table ("lookup_Basalt" from the engine bundle).
void BM_NeonTable(benchmark::State& state)
{
    auto neon = QVMetalImageNeonFilter::create();
    if (!neon || !neon->lookUpTexture()) return state.SkipWithError("no neon table in the engine bundle");
    frames(state, neon);
}

} // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassThroughNode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AdjustStageAllOn)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AdjustNode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HighLightShadowNode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WhiteBalanceNode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VintagePreset)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GaussianBlur)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sharpen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LookupTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NeonTable)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
