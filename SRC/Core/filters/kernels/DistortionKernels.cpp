// The parameterless distortion kernels: each maps every output pixel to a point of its input (flip,
// mirror, triangle, swirl, fish eye, wave, TV wall, video wall, whirlpool) or, for the relief, shades it
// from its neighbours. Output at texture 0, input at texture 1; the strengths are fixed here.
#include <algorithm>
#include <cmath>
#include <vector>

#include "filters/kernels/detail/FilterKernelSupport.h"
#include "filters/kernels/detail/FilterRows.h"
#include "gpu/KernelRegistry.h"

namespace {

using qvfilterkernels::mapPicture;

// Upside down.
void flip(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    mapPicture(args, tile, [](double&, double& v, double) { v = 1.0 - v; });
}

// The left half, and its mirror image on the right.
void mirror(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    mapPicture(args, tile, [](double& u, double&, double) { u = u < 0.5 ? u : 1.0 - u; });
}

// A kaleidoscope of triangles: the picture is folded along both diagonals of each of 2 x 2 cells, so
// every cell shows the same triangle four times around its centre.
void triangle(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    mapPicture(args, tile, [](double& u, double& v, double) {
        double a = std::fmod(u * 2.0, 1.0), b = std::fmod(v * 2.0, 1.0);
        a = std::abs(a - 0.5), b = std::abs(b - 0.5); // 0 .. 0.5 from the cell centre
        if (b > a) std::swap(a, b);                   // fold over the diagonal
        u = 0.5 + a, v = 0.5 + b * 0.999;
    });
}

// Rotates points around the centre by `angle` (radians) at distance 0, fading out at `radius` (in
// picture heights), with an optional zoom towards the centre.
// In single precision: a point's error stays far below a texel of any picture, at half the cost.
void twist(double& u, double& v, double aspect, double radius, double angle, double zoom)
{
    const float fa = float(aspect), x = float((u - 0.5) * aspect), y = float(v - 0.5);
    const float r = std::sqrt(x * x + y * y), R = float(radius);
    if (r >= R) return;
    const float t = 1.0f - r / R;
    const float a = float(angle) * t * t, c = std::cos(a), s = std::sin(a);
    const float k = 1.0f - float(zoom) * t;
    u = 0.5 + double((x * c - y * s) * k / fa);
    v = 0.5 + double((x * s + y * c) * k);
}

void swirl(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    mapPicture(args, tile, [](double& u, double& v, double aspect) { twist(u, v, aspect, 0.5, 2.5, 0.0); });
}

void whirlpool(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    mapPicture(args, tile, [](double& u, double& v, double aspect) { twist(u, v, aspect, 0.75, 7.0, 0.35); });
}

// Barrel magnification: the middle of the picture bulges out, up to the circle of half the height.
void fishEye(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    mapPicture(args, tile, [](double& u, double& v, double aspect) {
        const double x = (u - 0.5) * aspect, y = v - 0.5, r = std::sqrt(x * x + y * y);
        constexpr double kRadius = 0.5;
        if (r >= kRadius || r == 0) return;
        const double k = std::pow(float(r / kRadius), 0.7f); // source radius R (r / R)^1.7, over r
        u = 0.5 + x * k / aspect;
        v = 0.5 + y * k;
    });
}

// Both axes rippled by sines of the other axis: the column's and the row's shifts worked out once each.
void wave(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    const gpu::Texture* out = args.texture(0);
    if (!out) return;
    const double W = out->width();
    std::vector<double> columnU, columnShift;
    qvfilterkernels::mapPictureRows(args, tile, [&](uint32_t, double v, uint32_t x0, uint32_t n, float* us, float* vs) {
        if (columnU.size() != n) {
            columnU.resize(n), columnShift.resize(n);
            for (uint32_t i = 0; i < n; ++i) {
                columnU[i] = (x0 + i + 0.5) / W;
                columnShift[i] = 0.02 * std::sin(2 * M_PI * 4.0 * columnU[i]);
            }
        }
        const double du = 0.02 * std::sin(2 * M_PI * 3.0 * v);
        for (uint32_t i = 0; i < n; ++i) us[i] = float(columnU[i] + du), vs[i] = float(v + columnShift[i]);
    });
}

// Three by three screens, each the whole picture inside a dark bezel. The map is one of the column times
// one of the row, each worked out once.
void tvWall(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    gpu::Texture* out = args.texture(0);
    if (!out) return;
    const double W = out->width(), H = out->height();
    constexpr double kBezel = 0.04; // of a screen's side
    const auto screen = [](double t) { return (std::fmod(t * 3.0, 1.0) - kBezel) / (1 - 2 * kBezel); };
    const auto inBezel = [](double t) {
        const double f = std::fmod(t * 3.0, 1.0);
        return f < kBezel || f > 1 - kBezel;
    };
    std::vector<float> columnU;
    if (!qvfilterkernels::mapPictureRows(args, tile, [&](uint32_t, double v, uint32_t x0, uint32_t n, float* us, float* vs) {
            if (columnU.size() != n) {
                columnU.resize(n);
                for (uint32_t i = 0; i < n; ++i) columnU[i] = float(screen((x0 + i + 0.5) / W));
            }
            const float sv = float(screen(v));
            std::copy(columnU.begin(), columnU.end(), us);
            std::fill(vs, vs + n, sv);
        }))
        return;
    const qvkernels::Span2D s = qvkernels::clip(tile, out->width(), out->height());
    const uint32_t alpha = out->pixelFormat() == gpu::PixelFormat::BGRA8Unorm || out->pixelFormat() == gpu::PixelFormat::RGBA8Unorm ? 3 : 4;
    std::vector<uint8_t> bezelColumn(s.x1 > s.x0 ? s.x1 - s.x0 : 0);
    for (uint32_t x = s.x0; x < s.x1; ++x) bezelColumn[x - s.x0] = inBezel((x + 0.5) / W);
    for (uint32_t y = s.y0; y < s.y1; ++y) {
        const bool bezelRow = inBezel((y + 0.5) / H);
        uint8_t* row = out->rowPointer(y);
        for (uint32_t x = s.x0; x < s.x1; ++x)
            if (bezelRow || bezelColumn[x - s.x0])
                for (uint32_t c = 0; c < 4; ++c) row[size_t(x) * 4 + c] = c == alpha ? 255 : 16;
    }
}

// Two by two copies of the picture, mirrored so that neighbouring copies meet edge to edge.
void videoWall(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    mapPicture(args, tile, [](double& u, double& v, double) {
        const double a = u * 2.0, b = v * 2.0;
        u = a < 1 ? a : 2.0 - a;
        v = b < 1 ? b : 2.0 - b;
    });
}

// Embossed grey: the difference of the neighbours one texel up-left and down-right around middle grey,
// alpha kept. Neighbours outside the picture repeat its edge; a picture of another size is resampled to the
// output first. Three rows of the input at a time, no sampler.
void relief(const gpu::ComputeArguments& args, const gpu::Tile& tile)
{
    using qvfilterkernels::Span;
    qvfilterkernels::withTileRows(args, tile, [&](const Span& s, qvfilterkernels::InputRows& input,
                                                  qvfilterkernels::OutputRows& output, gpu::Texture& out) {
        const int32_t w = int32_t(out.width());
        const uint32_t n = s.width();
        // BGRA8: luma weights of blue, green and red, in code values.
        constexpr float kB = 0.114f / 255, kG = 0.587f / 255, kR = 0.299f / 255;
        const auto luma = [&](const uint8_t* row, int32_t x) {
            const uint8_t* t = row + size_t(std::clamp(x, 0, w - 1)) * 4;
            return kB * t[0] + kG * t[1] + kR * t[2];
        };
        for (uint32_t y = s.y0; y < s.y1; ++y) {
            const uint8_t* up = input.row(int64_t(y) - 1);
            const uint8_t* row = input.row(y);
            const uint8_t* down = input.row(int64_t(y) + 1);
            uint8_t* dst = output.begin(s.x0, y, n);
            for (uint32_t i = 0; i < n; ++i) {
                const int32_t x = int32_t(s.x0 + i);
                const float a = float(row[size_t(x) * 4 + 3]);
                const float g = std::clamp(0.5f + (luma(up, x - 1) - luma(down, x + 1)) * 2.0f, 0.0f, 1.0f) * a;
                const uint8_t v = uint8_t(g + 0.5f);
                dst[4 * i] = dst[4 * i + 1] = dst[4 * i + 2] = v;
                dst[4 * i + 3] = uint8_t(a);
            }
            output.commit(s.x0, y, n);
        }
    });
}

} // namespace

GPU_REGISTER_KERNEL("MetalImageFlipFilter", flip)
GPU_REGISTER_KERNEL("MetalImageMirrorFilter", mirror)
GPU_REGISTER_KERNEL("MetalImageTriangleFilter", triangle)
GPU_REGISTER_KERNEL("MetalImageSwirlFilter", swirl)
GPU_REGISTER_KERNEL("MetalImageFishEyeFilter", fishEye)
GPU_REGISTER_KERNEL("MetalImageWaveFilter", wave)
GPU_REGISTER_KERNEL("MetalImageTVWallFilter", tvWall)
GPU_REGISTER_KERNEL("MetalImageVideoWallFilter", videoWall)
GPU_REGISTER_KERNEL("MetalImageWhirlpoolFilter", whirlpool)
GPU_REGISTER_KERNEL("MetalImageReliefFilter", relief)
