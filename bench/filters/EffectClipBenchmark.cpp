// Every effect-clip filter type as a user meets it: an effect clip over a 1920 x 1080 picture, its chain
// brought up to date by the chain builder and one frame pushed through it per iteration (timed from the
// push to the frame callback), beside memcpy of the same 8,294,400 bytes and a pass-through node. The clip
// stands at 5/30 s, so time-driven effects (the glitch) move; the mosaic covers the whole frame, the video
// effects run at half their progress. Types whose filter makes no node (0 and 40 to 45) time the bare chain.
// "cpu_ms" is the process's CPU time per frame beside the wall time; bench/filters/run-bench.sh
// BUILD_DIR [runs] bench_effect_clips runs it on one worker and on all.
#include <benchmark/benchmark.h>

#include <time.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include <QImage>

#include "filters/QVFiltersManager.h"
#include "filters/QVMosaicFilter.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageOutput.h"
#include "model/QVFilterSource.h"
#include "model/QVProjectSnapshot.h"
#include "model/QVRenderParameter.h"

namespace {

constexpr int kW = 1920, kH = 1080;
constexpr size_t kBytes = size_t(kW) * kH * 4;
constexpr double kClipTime = 5.0 / 30.0;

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
            row[x] = qRgb(std::clamp((shape ? 200 : 60) + x / 16 + n, 0, 255), std::clamp(40 + y / 6 + n, 0, 255),
                          std::clamp((shape ? 50 : 150) + (x + y) / 40 + n, 0, 255));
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

// Waits for one frame callback per push.
class FrameGate {
public:
    QVMetalImageHander hander()
    {
        return [this](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) {
            std::scoped_lock lock(m_);
            ++done_;
            cv_.notify_all();
        };
    }
    void waitFor(int n)
    {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return done_ >= n; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int done_ = 0;
};

std::shared_ptr<QVClipSnapshot> effectClip(int type)
{
    auto clip = std::make_shared<QVClipSnapshot>();
    clip->sourceType = QVSource::kSourceTypeFilter;
    clip->duration = 4;
    clip->baseFrame = QRectF(0, 0, kW, kH);
    clip->projectVideoSize = QSizeF(kW, kH);
    clip->renderParameter = QVRenderParameter::create();
    auto filter = QVFilterSource::filterWithType(type);
    if (auto mosaic = std::dynamic_pointer_cast<QVMosaicFilter>(filter)) {
        mosaic->setStartX(0), mosaic->setStartY(0), mosaic->setWidth(1), mosaic->setHeight(1);
    }
    clip->filterSource = filter;
    return clip;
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
    state.counters["cpu_ms"] = (processCpuSeconds() - start) * 1e3 / double(std::max<int64_t>(1, state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}

void BM_EffectClip(benchmark::State& state)
{
    static const QImage picture = photoLike();
    const int type = int(state.range(0));
    QVFiltersManager manager;
    manager.setRenderSize(QSizeF(kW, kH));
    manager.setSource(effectClip(type));
    auto source = QVMetalImageInput::inputWithImage(picture);
    auto input = QVMetalImageOutput::create();
    source->addTarget(input);
    // The chain's last node feeds a pass-through, standing for the compositor's transition and merge.
    const QVMetalImageNode sink = QVMetalImageOutput::create();
    FrameGate gate;
    int pushed = 0;
    const auto frame = [&] {
        QVFiltersManager::linkNode(manager.appendRenderPipelForTime(kClipTime, input), sink);
        source->processImageWithHander(gate.hander());
        gate.waitFor(++pushed);
    };
    frame(); // sizes the nodes and runs the mask's preparing chain
    frame();
    const double start = processCpuSeconds();
    for (auto _ : state) frame();
    state.counters["cpu_ms"] = (processCpuSeconds() - start) * 1e3 / double(std::max<int64_t>(1, state.iterations()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
    source->removeAllTargets();
}

} // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EffectClip)->ArgName("type")->DenseRange(0, 51)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
