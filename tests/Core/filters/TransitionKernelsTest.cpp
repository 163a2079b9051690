// The blurred, turned, warped and pushed transitions and two wipes against a per-pixel reading of their designs:
// every tap a bilinear read (weights rounded to 1/256, clamp to zero outside, as the device's sampler takes them)
// at the point the design maps the output pixel to, averaged per picture and weighed by progress.
#include "filters/QVMetalImageTransitionFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "FilterTestSupport.h"
#include "SimdTargets.h"
#include "foundation/MathConstants.h"
#include "metal/QVMetalImageInput.h"

namespace {

// Random premultiplied RGBA (every colour channel at most its alpha), with flat runs so that neighbours agree
// as often as they differ.
QByteArray randomPicture(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    QByteArray b(w * h * 4, '\0');
    auto* p = reinterpret_cast<uint8_t*>(b.data());
    for (int i = 0; i < w * h; ++i) {
        if (i > 0 && rng() % 4 == 0) {
            std::memcpy(p + 4 * i, p + 4 * (i - 1), 4);
            continue;
        }
        const uint8_t a = rng() % 3 == 0 ? 255 : uint8_t(rng() % 256);
        for (int c = 0; c < 3; ++c) p[4 * i + c] = uint8_t(rng() % (a + 1));
        p[4 * i + 3] = a;
    }
    return b;
}

struct Pt {
    double x, y;
};

// A picture's texel channel c at the normalised point p, bilinear with 1/256 weights, zero outside.
double bilinear(const QByteArray& rgba, int w, int h, Pt p, int c)
{
    const auto texel = [&](int x, int y) -> double {
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        return uint8_t(rgba[(y * w + x) * 4 + c]);
    };
    const double xs = p.x * w - 0.5, ys = p.y * h - 0.5;
    const double fx = std::floor(xs), fy = std::floor(ys);
    const double wx = std::floor((xs - fx) * 256 + 0.5) / 256, wy = std::floor((ys - fy) * 256 + 0.5) / 256;
    const int x0 = int(fx), y0 = int(fy);
    const double top = texel(x0, y0) * (1 - wx) + texel(x0 + 1, y0) * wx;
    const double bottom = texel(x0, y0 + 1) * (1 - wx) + texel(x0 + 1, y0 + 1) * wx;
    return top * (1 - wy) + bottom * wy;
}

// What a design does at one output point: the points each picture is read at (averaged) and their weights.
struct Reading {
    std::vector<Pt> a, b;
    double aw = 1, bw = 1;
};
using Design = std::function<Reading(Pt q, double t, double ratio)>;

double smoothstep(double t)
{
    return t * t * (3 - 2 * t);
}

// (x, y) turned by `angle` about the centre, in a frame `ratio` times as wide as high (clockwise on screen).
Pt turned(Pt p, double angle, double ratio)
{
    const double u = (p.x - 0.5) * ratio, v = p.y - 0.5, cs = std::cos(angle), sn = std::sin(angle);
    return {(cs * u - sn * v) / ratio + 0.5, sn * u + cs * v + 0.5};
}

Reading nineTaps(Pt q, double t, double ratio)
{
    const double r = 0.012 * std::sin(kPi * t);
    Reading out{{}, {}, 1 - t, t};
    for (int j = -1; j <= 1; ++j)
        for (int i = -1; i <= 1; ++i) out.a.push_back({q.x + i * r / ratio, q.y + j * r});
    out.b = out.a;
    return out;
}

Reading spinTaps(Pt q, double t, double ratio)
{
    const double s = smoothstep(t), hump = std::sin(kPi * t), zoom = 1 + 0.5 * hump, spread = 0.3 * hump;
    Reading out{{}, {}, 1 - t, t};
    for (int k = 0; k < 5; ++k) {
        const double o = k / 4.0 - 0.5;
        const Pt z{(q.x - 0.5) / zoom + 0.5, (q.y - 0.5) / zoom + 0.5};
        out.a.push_back(turned(z, -(s * kPi / 2 + spread * o), ratio));
        out.b.push_back(turned(z, -((s - 1) * kPi / 2 + spread * o), ratio));
    }
    return out;
}

Reading rippleTap(Pt q, double t, double ratio)
{
    const double du = (q.x - 0.5) * ratio, dv = q.y - 0.5, r = std::hypot(du, dv);
    const double wave = 0.012 * std::sin(kPi * t) * std::sin(r * 60 - t * 25);
    const Pt p = r > 0 ? Pt{q.x + wave * du / r / ratio, q.y + wave * dv / r} : q;
    return {{p}, {p}, 1 - t, t};
}

// Both pictures slide by (dx, dy) over the transition, streaked along the motion, zoomed in towards the middle.
Design push(double dx, double dy, double blur, int taps, double zoomDip)
{
    return [=](Pt q, double t, double ratio) {
        const double s = smoothstep(t), hump = std::sin(kPi * t), z = 1 + zoomDip * hump, len = blur * hump;
        const Pt zq{(q.x - 0.5) / z + 0.5, (q.y - 0.5) / z + 0.5};
        Reading out;
        for (int k = 0; k < taps; ++k) {
            const double o = taps > 1 ? double(k) / (taps - 1) - 0.5 : 0;
            const double sx = dx * len / ratio * o, sy = dy * len * o;
            out.a.push_back({zq.x + dx * s + sx, zq.y + dy * s + sy});
            out.b.push_back({zq.x + dx * (s - 1) + sx, zq.y + dy * (s - 1) + sy});
        }
        return out;
    };
}

Reading crossDissolve(Pt q, double t, double)
{
    return {{q}, {q}, 1 - t, t};
}

// A wipe: the second picture shows where the field lies below the progress, over a soft edge `edge` wide.
Design wipe(double (*field)(Pt), double edge)
{
    return [=](Pt q, double t, double) {
        const double m = std::clamp((t * (1 + edge) - std::clamp(field(q), 0.0, 1.0)) / edge, 0.0, 1.0);
        return Reading{{q}, {q}, 1 - m, m};
    };
}

// Where a picture sits in the output: centre and size, normalised.
struct Place {
    double cx = 0.5, cy = 0.5, w = 1, h = 1;
    Pt operator()(Pt p) const { return {(p.x - cx) / w + 0.5, (p.y - cy) / h + 0.5}; }
};

// The expected BGRA output of `design` at progress t (the ends are the pictures themselves), the first
// picture placed by `placeA`.
QByteArray expected(const Design& design, double t, const QByteArray& a, const QByteArray& b, int pw, int ph,
                    int W, int H, Place placeA)
{
    QByteArray out(W * H * 4, '\0');
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const Pt q{(x + 0.5) / W, (y + 0.5) / H};
            Reading r = t <= 0 ? Reading{{q}, {}, 1, 0} : t >= 1 ? Reading{{}, {q}, 0, 1} : design(q, t, double(W) / H);
            for (int c = 0; c < 4; ++c) {
                double v = 0;
                for (const Pt& p : r.a) v += r.aw * bilinear(a, pw, ph, placeA(p), c) / double(r.a.size());
                for (const Pt& p : r.b) v += r.bw * bilinear(b, pw, ph, p, c) / double(r.b.size());
                const int bgra = c == 3 ? 3 : 2 - c;
                out[(y * W + x) * 4 + bgra] = char(uint8_t(std::min(255.0, std::floor(v + 0.5))));
            }
        }
    return out;
}

struct KernelCase {
    int type;
    Design design;
};

// Odd output sizes; pictures at the output's size (the rows read separably where the taps allow), at another
// size, or moved and scaled (every tap sampled on its own).
void compareWithDesigns(int W, int H, int pw, int ph, Place placeA = {})
{
    const QByteArray a = randomPicture(pw, ph, 7), b = randomPicture(pw, ph, 11);
    auto filter = QVMetalImageTransitionFilter::create();
    ASSERT_TRUE(filter);
    filter->updateOutputSize(QSizeF(W, H));
    filter->setFirstImageCenter(QPointF(placeA.cx, placeA.cy));
    filter->setSecondImageCenter(QPointF(0.5, 0.5));
    filter->setFirstImageSize(QSizeF(placeA.w, placeA.h));
    filter->setSecondImageSize(QSizeF(1, 1));
    auto first = QVMetalImageInput::inputWithTextureSize(QSizeF(pw, ph), a);
    auto second = QVMetalImageInput::inputWithTextureSize(QSizeF(pw, ph), b);
    first->addTarget(filter, 0);
    second->addTarget(filter, 1);
    const std::vector<KernelCase> cases = {{3, crossDissolve},
                                     {9, nineTaps},
                                     {12, rippleTap},
                                     {13, spinTaps},
                                     {7, push(1, 0, 0.12, 7, 0)},
                                     {8, push(0, 1, 0.12, 7, 0)},
                                     {18, push(1, 0, 0.08, 5, 0.25)},
                                     {19, push(-1, 0, 0.08, 5, 0.25)},
                                     {20, push(0, 1, 0.08, 5, 0.25)},
                                     {21, push(0, -1, 0.08, 5, 0.25)},
                                     {36, wipe([](Pt q) { return q.x; }, 0.01)},
                                     {41, wipe([](Pt q) { return 1 - std::fabs(q.y - 0.5) * 2; }, 0.03)}};
    for (const KernelCase& c : cases)
        for (const double t : {0.0, 0.23, 0.5, 0.81, 1.0}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << t);
            filter->setTransitionType(c.type);
            filter->setAspect(t);
            filtertest::FrameWaiter done;
            first->processImageWithHander(done.hander());
            second->processImageWithHander(done.hander());
            ASSERT_TRUE(done.wait());
            const QByteArray want = expected(c.design, t, a, b, pw, ph, W, H, placeA);
            const QByteArray got = filter->data();
            ASSERT_EQ(got.size(), want.size());
            int worst = 0, at = 0;
            for (int i = 0; i < want.size(); ++i) {
                const int d = std::abs(int(uint8_t(got[i])) - int(uint8_t(want[i])));
                if (d > worst) worst = d, at = i;
            }
            EXPECT_LE(worst, 1) << "pixel (" << at / 4 % W << ", " << at / 4 / W << ") channel " << at % 4 << ": "
                                << int(uint8_t(got[at])) << " for " << int(uint8_t(want[at]));
        }
}

TEST(TransitionKernels, TapDesignsMatchTheirPerPixelReadingOnEverySimdTarget)
{
    QVTest::onEverySimdTarget([] { compareWithDesigns(37, 23, 37, 23); });
}

TEST(TransitionKernels, PicturesOfAnotherSizeOrPlaceMatchTheirPerPixelReading)
{
    QVTest::onEverySimdTarget([] { compareWithDesigns(37, 23, 29, 31); });
    QVTest::onEverySimdTarget([] { compareWithDesigns(37, 23, 37, 23, Place{0.42, 0.55, 0.8, 1.1}); });
}

} // namespace
