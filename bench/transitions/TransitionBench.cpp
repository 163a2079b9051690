// One 1920 x 1080 frame through the transition filter and the clip animation nodes, each timed from the
// sources' push to the frame callback, beside memcpy of the same 8,294,400 bytes. Transitions: every type at
// progress 0.5 (type 0 is the pass-through every clip takes outside transitions; its frame feeds a node below,
// as in the compositor, so it hands its picture on without a pass); animations: a slide, a rotation, and the
// blur at the driver's largest radius (3: 961 taps, run as two separable passes). Each transition's figure
// includes the pass-through node below it (BM_PassThroughNode alone). "cpu_ms" is the process's CPU time per frame beside the wall time.
// run-bench.sh runs it on one worker and on all.
#include <benchmark/benchmark.h>

#include <time.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <QImage>

#include "filters/QVMetalImageAlphaAnimationFilter.h"
#include "filters/QVMetalImageBlurAnimationFilter.h"
#include "filters/QVMetalImageTransitionFilter.h"
#include "metal/QVMetalImageInput.h"

namespace {

constexpr int kW = 1920, kH = 1080;
// Every transition type the kernel designs (larger types cross-dissolve).
constexpr int kLastTransitionType = 60;
constexpr size_t kBytes = size_t(kW) * kH * 4;

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

class CpuTimer {
public:
    explicit CpuTimer(benchmark::State& state) : state_(state), start_(processCpuSeconds()) {}
    ~CpuTimer()
    {
        state_.counters["cpu_ms"] = (processCpuSeconds() - start_) * 1e3 / double(std::max<int64_t>(1, state_.iterations()));
    }

private:
    benchmark::State& state_;
    double start_;
};

// Picture-like content: smooth gradients with some texture (not constant, not noise).
QByteArray frameBytes(int seed)
{
    QByteArray b(int(kBytes), '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint8_t* q = p + (size_t(y) * kW + x) * 4;
            q[0] = uint8_t((x * (3 + seed)) / 23 + ((x ^ y) & 15));
            q[1] = uint8_t((y * (5 + seed)) / 17 + ((x * y) >> 9 & 31));
            q[2] = uint8_t(((x + y) * (2 + seed)) / 31);
            q[3] = 255;
        }
    return b;
}

// A source of the picture in the graph's own BGRA format, as a clip's chain hands its picture on.
std::shared_ptr<QVMetalImageInput> source(int seed)
{
    const QByteArray rgba = frameBytes(seed);
    QImage picture(kW, kH, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < kH; ++y) {
        const auto* p = reinterpret_cast<const uint8_t*>(rgba.constData()) + size_t(y) * kW * 4;
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < kW; ++x) row[x] = qRgba(p[4 * x], p[4 * x + 1], p[4 * x + 2], p[4 * x + 3]);
    }
    return QVMetalImageInput::inputWithImage(picture);
}

// Times frames pushed by `sources` through to the frame callback of the node they feed.
void timeFrames(benchmark::State& state, const std::vector<std::shared_ptr<QVMetalImageInput>>& sources)
{
    std::atomic<int> frames{0};
    const QVMetalImageHander done = [&frames](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) {
        frames.fetch_add(1, std::memory_order_release);
    };
    int expected = 0;
    CpuTimer cpu(state);
    for (auto _ : state) {
        for (const auto& s : sources) s->processImageWithHander(done);
        ++expected;
        while (frames.load(std::memory_order_acquire) < expected) std::this_thread::yield();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> a(kBytes, 1), b(kBytes, 2);
    CpuTimer cpu(state);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), kBytes);
        benchmark::DoNotOptimize(b.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_Transition(benchmark::State& state)
{
    const int type = int(state.range(0));
    auto a = source(0), b = source(1);
    auto filter = QVMetalImageTransitionFilter::create();
    if (!filter) return state.SkipWithError("no transition kernel");
    filter->updateOutputSize(QSizeF(kW, kH));
    filter->setFirstImageCenter(QPointF(0.5, 0.5));
    filter->setSecondImageCenter(QPointF(0.5, 0.5));
    filter->setFirstImageSize(QSizeF(1, 1));
    filter->setSecondImageSize(QSizeF(1, 1));
    filter->setTransitionType(type);
    filter->setAspect(0.5);
    a->addTarget(filter, 0);
    if (type == 0) filter->disableSecondFrameCheck();
    else b->addTarget(filter, 1);
    // The node below, as the compositor's merge is.
    filter->addTarget(QVMetalImageOutput::create());
    timeFrames(state, type == 0 ? std::vector{a} : std::vector{a, b});
}

// One source into one pass-through node: the cost of the node below each transition above.
void BM_PassThroughNode(benchmark::State& state)
{
    auto a = source(0);
    a->addTarget(QVMetalImageOutput::create());
    timeFrames(state, {a});
}

template <class T>
void BM_Animation(benchmark::State& state)
{
    auto a = source(0);
    auto node = T::create();
    if (!node) return state.SkipWithError("no animation kernel");
    node->setProgress(0.5f);
    if constexpr (std::is_base_of_v<QVMetalImageTapBlurAnimationFilter, T>) {
        node->setBlurRadius(3);
        node->setProgress(1);
    }
    a->addTarget(node);
    timeFrames(state, {a});
}

} // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PassThroughNode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Transition)->ArgName("type")->DenseRange(0, kLastTransitionType)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Animation<QVMetalImageToRightAnimationFilter>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Animation<QVMetalImagePositiveRotateZAnimationFilter>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Animation<QVMetalImageBlurAnimationFilter>)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
