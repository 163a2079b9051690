// The road of one 1080p frame through the layer nodes, node by node and whole, each timed per frame from
// the push to the frame's callback: YUV -> RGB (BT.709 limited I420 planes), tailoring (whole region), canvas
// placement (full frame, and a half-size clip turned 30 degrees), merge over a background, the YUV output
// with its plane read-back, and the whole road (plane upload, the five nodes, read-back). Beside them, in
// the same run: memcpy of one BGRA frame and swscale's YUV -> BGRA -> YUV of the same planes (one thread, as
// the converter runs it). "cpu_ms" is the process's CPU time per frame (every worker counted).
//
// The device sizes its workers from the CPUs the process may use: bench/road/run-bench.sh runs this
// program pinned to one CPU and on all of them.
#include <benchmark/benchmark.h>

#include "../gpu/CpuTimer.h"

#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "filters/QVMetalImageCanvasFilter.h"
#include "filters/QVMetalImageTailoringFilter.h"
#include "filters/QVMetalImageTwoMergeFilter.h"
#include "metal/QVMetalImageInput.h"
#include "metal/QVMetalImageRGB2YUVFilter.h"
#include "metal/QVMetalImageYUV2RGBFilter.h"

namespace {

// Both must stay even: chroma rows are kW / 2 samples wide, there are kH / 2 of them, and each
// chroma plane is allocated as kW * kH / 4 bytes.
constexpr int kW = 1920, kH = 1080;
const gpu::YCbCrEncoding kBT709{gpu::YCbCrMatrix::BT709, false};

using benchsupport::CpuTimer;

// A moving picture's planes: smooth luma ramps and chroma waves, like decoded video (not flat, not noise).
struct Planes {
    // Tightly packed rows without padding: 2,073,600 bytes of luma and 518,400 bytes for each
    // chroma plane.
    QByteArray y, u, v;
};
Planes planes()
{
    Planes p{QByteArray(kW * kH, '\0'), QByteArray(kW * kH / 4, '\0'), QByteArray(kW * kH / 4, '\0')};
    // Luma stays within 16..235, because the remainder runs from 0 to 219. At x = 100, y = 50 the
    // sum is 400, its remainder 180 and the sample 196.
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) p.y[y * kW + x] = char(16 + (x * 3 + y * 2) % 220);
    for (int y = 0; y < kH / 2; ++y)
        for (int x = 0; x < kW / 2; ++x) {
            // The index is (y * kW) / 2 + x, so row 1 begins at 960. The remainder 0..95 puts u
            // between 80 and 175.
            p.u[y * kW / 2 + x] = char(128 + ((x + y) % 96) - 48);
            p.v[y * kW / 2 + x] = char(128 + ((x * 2 - y) % 80) - 40);
        }
    return p;
}

// The planes are loaded here, before any timer exists, so a benchmark that only pushes this source
// does not count the upload. BM_WholeRoad loads them again inside its loop to include it.
std::shared_ptr<QVMetalImageInput> planeSource(const Planes& p)
{
    auto s = QVMetalImageInput::create();
    s->loadTextureTextureSize(QSizeF(kW, kH), p.y, p.u, p.v, kBT709);
    return s;
}

// Four bytes per pixel with alpha last. The patterns wrap at 256 or 251, so neighbouring pixels
// differ.
std::shared_ptr<QVMetalImageInput> colourSource(uint8_t alpha)
{
    QByteArray b(kW * kH * 4, '\0');
    for (int i = 0; i < kW * kH; ++i) {
        uint8_t* px = reinterpret_cast<uint8_t*>(b.data()) + 4 * i;
        px[0] = uint8_t(i * 7), px[1] = uint8_t(i / kW), px[2] = uint8_t(i % 251);
        px[3] = alpha;
        // Colour is premultiplied by alpha, rounding down: with alpha 160, pixel 1920 goes from
        // (128, 1, 163) to (80, 0, 102). Opaque pixels need no scaling.
        if (alpha != 255) px[0] = uint8_t(px[0] * alpha / 255), px[1] = uint8_t(px[1] * alpha / 255), px[2] = uint8_t(px[2] * alpha / 255);
    }
    return QVMetalImageInput::inputWithTextureSize(QSizeF(kW, kH), b);
}

// Waits for each frame's callback.
class FrameWait {
public:
    // The returned callback keeps a pointer to this object, so the FrameWait must outlive every
    // frame pushed with it.
    QVMetalImageHander hander()
    {
        return [this](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) {
            std::scoped_lock lock(m_);
            ++frames_;
            cv_.notify_all();
        };
    }
    // Pushes one frame and blocks until a callback arrives. There is no timeout, so a push that
    // never calls back hangs the benchmark. Calls must not overlap, as any callback counts towards
    // the frame being waited for.
    void frame(const std::function<void(const QVMetalImageHander&)>& push)
    {
        int want;
        {
            // The target is fixed before the push, since the callback may arrive before push()
            // returns: with 4 frames counted, the wait is for the 5th. The lock is released before
            // pushing because the callback takes the same mutex and would deadlock if it ran on
            // this thread.
            std::scoped_lock lock(m_);
            want = frames_ + 1;
        }
        push(hander());
        std::unique_lock lock(m_);
        // Testing the count covers both a callback that came before the wait began and a spurious
        // wake-up.
        cv_.wait(lock, [&] { return frames_ >= want; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int frames_ = 0;
};

// Sets the frame to the whole canvas with an identity transform. Rotation and mirroring are not
// touched, so a caller that wants them sets them itself.
void placeFullFrame(QVMetalImageCanvasFilter& c)
{
    c.setProjectSize(QSizeF(kW, kH));
    c.updateOutputSize(QSizeF(kW, kH));
    c.setFrame(QRectF(0, 0, kW, kH));
    c.setAnchor(QPointF(0.5, 0.5));
    c.setRenderTransform(QTransform());
    c.setIsFill(true);
    c.setAlpha(1);
}

// Auto sizing is switched off and the output size given explicitly. Callers attach the background
// at index 0 and the clip at index 1.
std::shared_ptr<QVMetalImageTwoMergeFilter> mergeNode()
{
    auto m = QVMetalImageTwoMergeFilter::create();
    m->setAutoSize(false);
    m->updateOutputSize(QSizeF(kW, kH));
    m->disableThirdFrameCheck();
    return m;
}

// One node below one source, a frame per iteration.
void oneNode(benchmark::State& state, const std::shared_ptr<QVMetalImageInput>& source, const QVMetalImageNode& node)
{
    source->addTarget(node);
    FrameWait wait;
    wait.frame([&](const QVMetalImageHander& h) { source->processImageWithHander(h); }); // first-frame set-up
    // Created after the set-up frame, so that frame's CPU time stays out of the figure.
    CpuTimer cpu(state);
    // The next push waits for the previous callback, so this measures the latency of single
    // frames, not the throughput of overlapping ones.
    for (auto _ : state) wait.frame([&](const QVMetalImageHander& h) { source->processImageWithHander(h); });
}

void BM_Memcpy(benchmark::State& state)
{
    // Filling both buffers (8,294,400 bytes each) touches their pages before the loop, so
    // first-use page faults are not timed.
    std::vector<uint8_t> a(size_t(kW) * kH * 4, 1), b(a.size(), 2);
    CpuTimer cpu(state);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        // Keeps the compiler from dropping a copy whose result is never read.
        benchmark::DoNotOptimize(b.data());
    }
}

void BM_YUVToRGB(benchmark::State& state)
{
    oneNode(state, planeSource(planes()), QVMetalImageYUV2RGBFilter::create());
}

void BM_Tailoring(benchmark::State& state)
{
    auto t = QVMetalImageTailoringFilter::create();
    t->setIsAutoFit(true);
    oneNode(state, colourSource(255), t);
}

void BM_CanvasFullFrame(benchmark::State& state)
{
    auto c = QVMetalImageCanvasFilter::create();
    placeFullFrame(*c);
    oneNode(state, colourSource(255), c);
}

void BM_CanvasTurnedHalfSize(benchmark::State& state)
{
    auto c = QVMetalImageCanvasFilter::create();
    placeFullFrame(*c);
    // Must follow placeFullFrame, which would set the frame back to the whole canvas. The
    // rectangle is 960 x 540 at (480, 270), sharing the canvas's centre. Turned 30 degrees about
    // that centre it reaches about 551 pixels sideways and 474 up and down, within the canvas's
    // 960 and 540.
    c->setFrame(QRectF(kW / 4.0, kH / 4.0, kW / 2.0, kH / 2.0));
    c->setRotate(30);
    c->setMirrorType(1);
    oneNode(state, colourSource(255), c);
}

void BM_MergeOverBackground(benchmark::State& state)
{
    // The clip's alpha of 160 makes the merge blend every pixel instead of merely covering the
    // background.
    auto background = colourSource(255), clip = colourSource(160);
    auto m = mergeNode();
    background->addTarget(m, 0);
    clip->addTarget(m, 1);
    FrameWait wait;
    // Both inputs carry the same callback, and the wait ends at the first call. The figure is one
    // merged frame as long as the pair produces a single callback.
    auto push = [&](const QVMetalImageHander& h) {
        background->processImageWithHander(h);
        clip->processImageWithHander(h);
    };
    wait.frame(push); // first-frame set-up
    CpuTimer cpu(state);
    for (auto _ : state) wait.frame(push);
}

void BM_YUVOutputWithReadBack(benchmark::State& state)
{
    auto source = colourSource(255);
    auto out = QVMetalImageRGB2YUVFilter::create();
    out->setOutputEncoding(kBT709);
    source->addTarget(out);
    FrameWait wait;
    QByteArray y, u, v;
    wait.frame([&](const QVMetalImageHander& h) { source->processImageWithHander(h); }); // first-frame set-up
    CpuTimer cpu(state);
    for (auto _ : state) {
        wait.frame([&](const QVMetalImageHander& h) { source->processImageWithHander(h); });
        // Read only after the frame's callback, and inside the loop so that the read-back is part
        // of the measured time.
        y = out->yData(), u = out->uData(), v = out->vData();
    }
}

void BM_WholeRoad(benchmark::State& state)
{
    const Planes p = planes();
    auto source = planeSource(p);
    auto toRGB = QVMetalImageYUV2RGBFilter::create();
    auto tailor = QVMetalImageTailoringFilter::create();
    auto canvas = QVMetalImageCanvasFilter::create();
    auto merge = mergeNode();
    auto out = QVMetalImageRGB2YUVFilter::create();
    auto background = colourSource(255);
    tailor->setIsAutoFit(true);
    placeFullFrame(*canvas);
    out->setOutputEncoding(kBT709);
    source->addTarget(toRGB);
    toRGB->addTarget(tailor);
    tailor->addTarget(canvas);
    background->addTarget(merge, 0);
    canvas->addTarget(merge, 1);
    merge->addTarget(out);
    FrameWait wait;
    QByteArray y, u, v;
    // The background goes straight to the merge, while the clip passes through three nodes first.
    // One callback ends the wait for both.
    auto push = [&](const QVMetalImageHander& h) {
        background->processImageWithHander(h);
        source->processImageWithHander(h);
    };
    wait.frame(push); // first-frame set-up
    CpuTimer cpu(state);
    for (auto _ : state) {
        // Loaded before the push so that every timed frame includes its plane upload. The
        // background is only pushed again, not reloaded.
        source->loadTextureTextureSize(QSizeF(kW, kH), p.y, p.u, p.v, kBT709);
        wait.frame(push);
        y = out->yData(), u = out->uData(), v = out->vData();
    }
}

void BM_SwscaleYUVToRGBToYUV(benchmark::State& state)
{
    const Planes p = planes();
    const int* coeffs = sws_getCoefficients(SWS_CS_ITU709);
    const int flags = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
    SwsContext* toRGB = sws_getContext(kW, kH, AV_PIX_FMT_YUV420P, kW, kH, AV_PIX_FMT_BGRA, flags, nullptr, nullptr, nullptr);
    SwsContext* toYUV = sws_getContext(kW, kH, AV_PIX_FMT_BGRA, kW, kH, AV_PIX_FMT_YUV420P, flags, nullptr, nullptr, nullptr);
    // Leaving before the loop is allowed once the state is marked with an error; the run is then
    // reported as failed instead of timed.
    if (!toRGB || !toYUV) return state.SkipWithError("no scaler");
    // The YUV side is limited range (0) and the BGRA side full range (1), with the two swapped for
    // the way back. Brightness 0 and 1 << 16, which is 1.0 in 16.16 fixed point, for contrast and
    // saturation leave the picture unadjusted.
    sws_setColorspaceDetails(toRGB, coeffs, 0, coeffs, 1, 0, 1 << 16, 1 << 16);
    sws_setColorspaceDetails(toYUV, coeffs, 1, coeffs, 0, 0, 1 << 16, 1 << 16);
    std::vector<uint8_t> bgra(size_t(kW) * kH * 4), y(size_t(kW) * kH), u(y.size() / 4), v(y.size() / 4);
    const uint8_t* src[3] = {reinterpret_cast<const uint8_t*>(p.y.constData()), reinterpret_cast<const uint8_t*>(p.u.constData()),
                             reinterpret_cast<const uint8_t*>(p.v.constData())};
    // Bytes per row: 1920, 960 and 960 for the planes, 7680 for BGRA.
    const int yuvStride[3] = {kW, kW / 2, kW / 2}, rgbStride[1] = {kW * 4};
    uint8_t* rgb[1] = {bgra.data()};
    uint8_t* dst[3] = {y.data(), u.data(), v.data()};
    CpuTimer cpu(state);
    for (auto _ : state) {
        // One slice from row 0 with all kH rows, so each call converts a whole frame. The second
        // call reads what the first has just written.
        sws_scale(toRGB, src, yuvStride, 0, kH, rgb, rgbStride);
        const uint8_t* back[1] = {bgra.data()};
        sws_scale(toYUV, back, rgbStride, 0, kH, dst, yuvStride);
        benchmark::DoNotOptimize(y.data());
    }
    sws_freeContext(toRGB);
    sws_freeContext(toYUV);
}

} // namespace

// Real time decides the iteration count and the reported rate in all of these: the calling thread
// mostly sleeps while workers process a frame, so its own CPU time would understate the cost.
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YUVToRGB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Tailoring)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CanvasFullFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CanvasTurnedHalfSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MergeOverBackground)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_YUVOutputWithReadBack)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeRoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SwscaleYUVToRGBToYUV)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
