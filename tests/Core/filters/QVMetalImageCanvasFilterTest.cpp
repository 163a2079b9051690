/*
 * Checks how a canvas filter places a picture on an output canvas, first as numbers and then as
 * rendered pixels. Frame, anchor, fill and mirror settings go through vertices() to become corners
 * in units of the frame's size, while params() carries the project size, frame size, anchor point
 * and rotation. Rendering tests size the canvas, link a source, push one frame and read the bytes
 * back after the frame callback. The last tests cover opacity, callback timing, unusable
 * placements and a render without input.
 */
#include "filters/QVMetalImageCanvasFilter.h"

#include <gtest/gtest.h>

#include <cmath>

#include "LayerTestSupport.h"
#include "gpu/Buffer.h"

using namespace layertest;

namespace {

using V = QVMetalImageCanvasFilter::Vertex;

// A new filter has an all-zero transform and alpha 0, which would leave the canvas clear, so the
// identity transform and full opacity are set here. With fill the picture stretches over the
// frame; without it the aspect ratio is kept and margins appear.
std::shared_ptr<QVMetalImageCanvasFilter> placed(QRectF frame, QPointF anchor, bool fill, int64_t mirror = 0)
{
    auto c = QVMetalImageCanvasFilter::create();
    c->setFrame(frame);
    c->setAnchor(anchor);
    c->setIsFill(fill);
    c->setMirrorType(mirror);
    c->setRenderTransform(QTransform());
    c->setAlpha(1);
    return c;
}

// A smooth picture: red follows x, green follows y (so bilinear samples are the straight-line values).
QByteArray gradient(int w, int h)
{
    // w and h must be at least 2, because the ramps divide by w - 1 and h - 1. These bytes run
    // red, green, blue, alpha, whereas the rendered output has red in byte 2.
    QByteArray b(w * h * 4, '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = reinterpret_cast<uint8_t*>(b.data()) + (y * w + x) * 4;
            p[0] = uint8_t(std::lround(x * 255.0 / (w - 1)));
            p[1] = uint8_t(std::lround(y * 255.0 / (h - 1)));
            p[2] = 128, p[3] = 255;
        }
    return b;
}

// Renders one frame of `source` through `canvas` onto a canvas of w x h and answers its BGRA bytes.
QByteArray render(const std::shared_ptr<QVMetalImageInput>& source, const std::shared_ptr<QVMetalImageCanvasFilter>& canvas,
                  int w, int h)
{
    canvas->setProjectSize(QSizeF(w, h));
    canvas->updateOutputSize(QSizeF(w, h));
    source->addTarget(canvas);
    Frames frames;
    source->processImageWithHander(frames.hander());
    // The wait has to come before data(), as the frame may finish after the push returns. EXPECT
    // is used because an ASSERT macro returns without a value, which a function returning bytes
    // does not allow.
    EXPECT_TRUE(frames.waitFor(1));
    return canvas->data();
}

} // namespace

TEST(QVMetalImageCanvasFilterTest, NewFilterHoldsZeroes)
{
    auto c = QVMetalImageCanvasFilter::create();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->rps());
    EXPECT_EQ(c->renderTransform(), QTransform(0, 0, 0, 0, 0, 0));
    EXPECT_EQ(c->alpha(), 0.0f);
    // The stored size is in whole pixels, but not the nearest ones: 1279.2 becomes 1280, not 1279.
    // The output size follows without a call to updateOutputSize().
    c->setProjectSize(QSizeF(1279.2, 719.5));
    EXPECT_EQ(c->projectSize(), QSizeF(1280, 720));
    EXPECT_EQ(c->outputSize(), QSizeF(1280, 720));
    EXPECT_FALSE(c->autoSize());
}

TEST(QVMetalImageCanvasFilterTest, VertexMarginAndMirrorTables)
{
    struct Case {
        const char* what;
        QRectF frame;
        QPointF anchor;
        bool fill;
        int64_t mirror;
        QSizeF input;
        // Corners run top left, bottom left, top right, bottom right, with y up and v = 0 at the
        // picture's top. Positions are fractions of the frame measured from the anchor, so the
        // frame's origin does not appear in them. In the wider fit case, 200 x 100 scales to 100 x
        // 50 in a 100 x 100 frame, which leaves 25 pixels above and below and gives y from 0.25 to
        // 0.75. Mirror value 1 swaps u, 2 swaps v, and 3 does both.
        std::array<V, 4> expected;
    } cases[] = {
        {"identity, anchor at the corner, fill", {0, 0, 100, 50}, {0, 0}, true, 0, {10, 10},
         {{{0, 1, 0, 1, 0, 0}, {0, 0, 0, 1, 0, 1}, {1, 1, 0, 1, 1, 0}, {1, 0, 0, 1, 1, 1}}}},
        {"anchor at the centre", {10, 20, 100, 50}, {0.5, 0.5}, true, 0, {10, 10},
         {{{-0.5, 0.5, 0, 1, 0, 0}, {-0.5, -0.5, 0, 1, 0, 1}, {0.5, 0.5, 0, 1, 1, 0}, {0.5, -0.5, 0, 1, 1, 1}}}},
        {"fit, same aspect: no margins", {0, 0, 200, 100}, {0, 0}, false, 0, {20, 10},
         {{{0, 1, 0, 1, 0, 0}, {0, 0, 0, 1, 0, 1}, {1, 1, 0, 1, 1, 0}, {1, 0, 0, 1, 1, 1}}}},
        {"fit, wider input: bands above and below", {0, 0, 100, 100}, {0, 0}, false, 0, {200, 100},
         {{{0, 0.75, 0, 1, 0, 0}, {0, 0.25, 0, 1, 0, 1}, {1, 0.75, 0, 1, 1, 0}, {1, 0.25, 0, 1, 1, 1}}}},
        {"fit, taller input: bands left and right", {0, 0, 100, 100}, {0, 0}, false, 0, {50, 100},
         {{{0.25, 1, 0, 1, 0, 0}, {0.25, 0, 0, 1, 0, 1}, {0.75, 1, 0, 1, 1, 0}, {0.75, 0, 0, 1, 1, 1}}}},
        {"mirror 1", {0, 0, 100, 50}, {0, 0}, true, 1, {10, 10},
         {{{0, 1, 0, 1, 1, 0}, {0, 0, 0, 1, 1, 1}, {1, 1, 0, 1, 0, 0}, {1, 0, 0, 1, 0, 1}}}},
        {"mirror 2", {0, 0, 100, 50}, {0, 0}, true, 2, {10, 10},
         {{{0, 1, 0, 1, 0, 1}, {0, 0, 0, 1, 0, 0}, {1, 1, 0, 1, 1, 1}, {1, 0, 0, 1, 1, 0}}}},
        {"mirror 3", {0, 0, 100, 50}, {0, 0}, true, 3, {10, 10},
         {{{0, 1, 0, 1, 1, 1}, {0, 0, 0, 1, 1, 0}, {1, 1, 0, 1, 0, 1}, {1, 0, 0, 1, 0, 0}}}},
        {"only higher bits: no mirroring", {0, 0, 100, 50}, {0, 0}, true, 4 | 8, {10, 10},
         {{{0, 1, 0, 1, 0, 0}, {0, 0, 0, 1, 0, 1}, {1, 1, 0, 1, 1, 0}, {1, 0, 0, 1, 1, 1}}}},
    };
    for (const Case& c : cases) {
        auto canvas = placed(c.frame, c.anchor, c.fill, c.mirror);
        const auto v = canvas->vertices(c.input);
        for (size_t i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(v[i].x, c.expected[i].x) << c.what << " vertex " << i;
            EXPECT_FLOAT_EQ(v[i].y, c.expected[i].y) << c.what << " vertex " << i;
            EXPECT_EQ(v[i].z, 0.0f);
            EXPECT_EQ(v[i].w, 1.0f);
            EXPECT_EQ(v[i].u, c.expected[i].u) << c.what << " vertex " << i;
            EXPECT_EQ(v[i].v, c.expected[i].v) << c.what << " vertex " << i;
        }
    }
    // The extra transform maps corners in frame pixels: a shift by half the frame's width.
    auto shifted = placed({0, 0, 100, 50}, {0, 0}, true);
    shifted->setRenderTransform(QTransform::fromTranslate(50, 0));
    EXPECT_FLOAT_EQ(shifted->vertices({10, 10})[0].x, 0.5f);
}

TEST(QVMetalImageCanvasFilterTest, ParameterRecord)
{
    auto c = placed({10, 20, 100, 50}, {0.25, 0.5}, true);
    c->setProjectSize(QSizeF(640, 360));
    c->setRotate(90);
    const auto p = c->params();
    EXPECT_EQ(p[0], 640.0f);
    EXPECT_EQ(p[1], 360.0f);
    EXPECT_EQ(p[2], 100.0f);
    EXPECT_EQ(p[3], 50.0f);
    // The anchor point in canvas pixels: 10 + 0.25 * 100 = 35 and 20 + 0.5 * 50 = 45. The rotation
    // follows in radians, so 90 degrees becomes about 1.5708.
    EXPECT_EQ(p[4], 35.0f);
    EXPECT_EQ(p[5], 45.0f);
    EXPECT_EQ(p[6], float(90.0 / 180.0 * 3.141592653589793));
}

// A 640 x 360 clip at half size, turned 30 degrees about its centre and mirrored, on a 1280 x 720 canvas: every
// pixel matches the picture sampled where the inverse of that placement lands, and everything outside is clear.
TEST(QVMetalImageCanvasFilterTest, RotatedMirroredHalfSizeClip)
{
    constexpr int cw = 1280, ch = 720, iw = 640, ih = 360;
    auto source = QVMetalImageInput::inputWithTextureSize(QSizeF(iw, ih), gradient(iw, ih));
    // The frame's centre is (640, 360), also the middle of the canvas. The inverse mapping below
    // subtracts these two numbers, so they must change if the frame moves.
    const QRectF frame(480, 270, 320, 180);
    auto canvas = placed(frame, {0.5, 0.5}, true, 1);
    canvas->setRotate(30);
    const QByteArray out = render(source, canvas, cw, ch);
    ASSERT_EQ(out.size(), cw * ch * 4);

    const double t = 30.0 / 180.0 * M_PI, c = std::cos(t), s = std::sin(t);
    int inside = 0, outside = 0;
    for (int py = 0; py < ch; py += 3)
        for (int px = 0; px < cw; px += 3) {
            // Canvas point (y up), relative to the anchor, turned back, in frame pixels.
            const double dx = px + 0.5 - 640, dy = (ch - (py + 0.5)) - 360;
            // The filter turns counterclockwise with y up, so this is the opposite turn, back to
            // the upright frame. Adding half the frame's size, 160 and 90, then moves the origin
            // from the anchor to the corner.
            const double qx = dx * c + dy * s, qy = -dx * s + dy * c;
            const double fx = qx + 160, fy = qy + 90; // frame pixels from the frame's corner
            const uint8_t* got = reinterpret_cast<const uint8_t*>(out.constData()) + (size_t(py) * cw + px) * 4;
            const double margin = 1.5;
            if (fx < -margin || fy < -margin || fx > 320 + margin || fy > 180 + margin) {
                ++outside;
                ASSERT_EQ(got[0] | got[1] | got[2] | got[3], 0) << "outside at " << px << "," << py;
                continue;
            }
            if (fx < margin || fy < margin || fx > 320 - margin || fy > 180 - margin) continue; // the edge itself
            ++inside;
            const double u = 1 - fx / 320, v = 1 - fy / 180; // mirrored horizontally; v = 0 at the top
            // Texel centres lie at half positions, hence the - 0.5, and the clamp repeats the edge
            // texels. At u = 0.5, sx is 319.5, so red should be 127.5; the tolerance of 2 leaves
            // room for byte rounding.
            const double sx = std::clamp(u * iw - 0.5, 0.0, iw - 1.0), sy = std::clamp(v * ih - 0.5, 0.0, ih - 1.0);
            ASSERT_NEAR(got[2], sx * 255.0 / (iw - 1), 2) << "red at " << px << "," << py;
            ASSERT_NEAR(got[1], sy * 255.0 / (ih - 1), 2) << "green at " << px << "," << py;
            ASSERT_EQ(got[3], 255);
        }
    // These floors keep the test from passing on a loop that checked almost nothing. Taking every
    // third pixel both ways gives roughly 6,200 inner points and 95,000 outer ones.
    EXPECT_GT(inside, 5000);
    EXPECT_GT(outside, 50000);
    // The quad's top corner (the frame's top-right corner turned up by 30 degrees) shows the mirrored
    // picture's top-left texel: little red, little green.
    const double topX = 640 + 160 * c - 90 * s, topY = ch - (360 + 160 * s + 90 * c);
    // The corner lies near (733.6, 202.1), so (732, 205) is just inside the turned quad: clear of
    // the edge, yet only a few texels from the picture's corner.
    const int x = int(topX) - 1, y = int(topY) + 3;
    const uint8_t* corner = reinterpret_cast<const uint8_t*>(out.constData()) + (size_t(y) * cw + x) * 4;
    EXPECT_EQ(corner[3], 255);
    EXPECT_LT(corner[2], 16);
    EXPECT_LT(corner[1], 16);
}

TEST(QVMetalImageCanvasFilterTest, OpacityScalesThePremultipliedPicture)
{
    auto source = flatSource(8, 8, {200, 100, 50, 255});
    auto canvas = placed({0, 0, 8, 8}, {0, 0}, true);
    canvas->setAlpha(0.5f);
    const QByteArray out = render(source, canvas, 8, 8);
    ASSERT_EQ(out.size(), 8 * 8 * 4);
    // Alpha 0.5 scales colour and coverage together: 200, 100, 50 and 255 become 100, 50, 25 and
    // 127.5. The tolerance of 1 accepts either rounding of the last.
    EXPECT_NEAR(uint8_t(out[2]), 100, 1);
    EXPECT_NEAR(uint8_t(out[1]), 50, 1);
    EXPECT_NEAR(uint8_t(out[0]), 25, 1);
    EXPECT_NEAR(uint8_t(out[3]), 128, 1);
}

// A synchronous commit calls the frame callback before the push returns, once the node has let go of its
// lock: the callback reads the node (a callback under the lock would deadlock on it).
TEST(QVMetalImageCanvasFilterTest, SyncCommitCallbackCanReadTheNode)
{
    auto source = flatSource(8, 8, {200, 100, 50, 255});
    auto canvas = placed({0, 0, 8, 8}, {0, 0}, true);
    canvas->setIsSyncCommit(true);
    canvas->setProjectSize(QSizeF(8, 8));
    canvas->updateOutputSize(QSizeF(8, 8));
    source->addTarget(canvas);
    int calls = 0;
    QByteArray seen;
    // The lambda captures locals by reference and calls is checked straight after the push, with
    // no wait. Both depend on the callback having finished by then.
    source->processImageWithHander([&](const QVMetalImageNode& node, const std::shared_ptr<gpu::Texture>& texture) {
        ++calls;
        EXPECT_EQ(node, canvas);
        EXPECT_EQ(node->outputTexture(), texture);
        seen = node->data();
    });
    ASSERT_EQ(calls, 1);
    ASSERT_EQ(seen.size(), 8 * 8 * 4);
    EXPECT_NEAR(uint8_t(seen[2]), 200, 1);
    EXPECT_NEAR(uint8_t(seen[0]), 50, 1);
}

// Placement values read from a damaged project document draw nothing, and never NaN corners.
TEST(QVMetalImageCanvasFilterTest, BadPlacementGivesAClearCanvas)
{
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        QRectF frame;
        QPointF anchor;
        float rotate;
        QTransform transform;
        QSizeF project;
    } cases[] = {
        {"zero frame", {0, 0, 0, 0}, {0.5, 0.5}, 0, QTransform(), {16, 16}},
        {"zero-width frame", {4, 4, 0, 8}, {0.5, 0.5}, 0, QTransform(), {16, 16}},
        {"NaN frame", {nan, 0, nan, 8}, {0.5, 0.5}, 0, QTransform(), {16, 16}},
        {"infinite frame", {0, 0, inf, 8}, {0.5, 0.5}, 0, QTransform(), {16, 16}},
        {"NaN anchor", {0, 0, 16, 16}, {nan, 0}, 0, QTransform(), {16, 16}},
        {"NaN rotation", {0, 0, 16, 16}, {0.5, 0.5}, float(nan), QTransform(), {16, 16}},
        {"all-zero transform", {0, 0, 16, 16}, {0.5, 0.5}, 0, QTransform(0, 0, 0, 0, 0, 0), {16, 16}},
        {"infinite transform", {0, 0, 16, 16}, {0.5, 0.5}, 0, QTransform(inf, 0, 0, 1, 0, 0), {16, 16}},
        {"NaN project size", {0, 0, 16, 16}, {0.5, 0.5}, 0, QTransform(), {nan, nan}},
    };
    for (const Case& c : cases) {
        auto source = flatSource(16, 16, {255, 255, 255, 255});
        auto canvas = placed(c.frame, c.anchor, true);
        canvas->setRotate(c.rotate);
        canvas->setRenderTransform(c.transform);
        for (const V& v : canvas->vertices({16, 16}))
            ASSERT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << c.what;
        for (float p : canvas->params()) ASSERT_TRUE(std::isfinite(p)) << c.what;
        canvas->setProjectSize(c.project);
        canvas->updateOutputSize(QSizeF(16, 16));
        source->addTarget(canvas);
        Frames frames;
        source->processImageWithHander(frames.hander());
        // A placement that cannot be drawn still delivers its frame, so a caller waiting on the
        // callback is not left hanging.
        ASSERT_TRUE(frames.waitFor(1)) << c.what;
        const QByteArray out = canvas->data();
        ASSERT_EQ(out.size(), 16 * 16 * 4) << c.what;
        // The source is opaque white, so a single drawn pixel would leave nonzero bytes and lower
        // the count of zeros.
        EXPECT_EQ(out.count('\0'), out.size()) << c.what << ": the canvas stays clear";
    }
}

TEST(QVMetalImageCanvasFilterTest, MissingInputLogsAndDrawsNothing)
{
    auto canvas = placed({0, 0, 8, 8}, {0, 0}, true);
    canvas->setProjectSize(QSizeF(8, 8));
    canvas->updateOutputSize(QSizeF(8, 8));
    Frames frames;
    // Without an input the result is empty and the handler does not run. The count stays 0, so the
    // wait below can be met only by the later frame.
    EXPECT_TRUE(canvas->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{}, 0, frames.hander()).empty());
    EXPECT_EQ(frames.count.load(), 0);
    // The next frame with an input renders normally.
    auto source = flatSource(8, 8, {255, 0, 0, 255});
    source->addTarget(canvas);
    source->processImageWithHander(frames.hander());
    EXPECT_TRUE(frames.waitFor(1));
}
