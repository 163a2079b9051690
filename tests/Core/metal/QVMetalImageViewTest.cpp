/*
 * Checks where a view places a picture and what it presents, first through the placement
 * arithmetic alone and then through real drawings read back texel by texel. Drawing is not
 * immediate: a test puts a texture in slot 0, asks for a frame and uses waitUntil until the
 * presented texture or a callback shows the result. Frames asked for on another thread are drawn
 * through the main queue, so those tests join the producer first and let the queue run afterwards.
 * The other cases cover layout, background colour, overlapping frames and frames that can't be
 * drawn.
 */
#include "metal/QVMetalImageView.h"

#include <atomic>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

#include "MetalTestSupport.h"
#include "QVTestSupport.h"
#include "QuadrantPicture.h"
#include "foundation/Dispatch.h"
#include "gpu/Buffer.h"
#include "gpu/Texture.h"
#include "metal/QVMetalImageInput.h"

using metaltest::Rgba;

namespace {

// A content mode with the picture size (tw, th), the drawable size (dw, dh) and the rectangle to
// expect: four positions in the range -1 to 1, then four fractions of the picture from 0 to 1.
struct ModeCase {
    int64_t mode;
    double tw, th, dw, dh;
    QVMetalImageView::ContentRect expected;
};

// Mode 1 fits: 1920 x 1080 scales to 1000 x 562.5, so y spans 0.5625 each way. Mode 2 fills: the
// scaled width is 1777.8, of which 0.5625 shows, so 0.21875 is cut from each side. Modes 3 to 12
// keep the picture's own size and differ in where it is held; a side longer than the drawable is
// cropped instead, as in mode 9, where 1000 of 2000 columns give 0 to 0.5. Unknown modes, 13 and
// -1, stretch like mode 0.
const ModeCase kModeCases[] = {
    {0, 1920, 1080, 1000, 1000, {-1, 1, -1, 1, 0, 1, 0, 1}},
    {1, 1920, 1080, 1000, 1000, {-1, 1, -0.5625f, 0.5625f, 0, 1, 0, 1}},
    {2, 1920, 1080, 1000, 1000, {-1, 1, -1, 1, 0.21875f, 0.78125f, 0, 1}},
    {3, 500, 300, 1000, 1000, {-0.5f, 0.5f, -0.3f, 0.3f, 0, 1, 0, 1}},
    {4, 500, 300, 1000, 1000, {-0.5f, 0.5f, -0.3f, 0.3f, 0, 1, 0, 1}},
    {5, 500, 300, 1000, 1000, {-0.5f, 0.5f, -1, -0.4f, 0, 1, 0, 1}},
    {6, 500, 300, 1000, 1000, {-0.5f, 0.5f, 0.4f, 1, 0, 1, 0, 1}},
    {7, 500, 300, 1000, 1000, {-1, 0, -0.3f, 0.3f, 0, 1, 0, 1}},
    {8, 500, 300, 1000, 1000, {0, 1, -0.3f, 0.3f, 0, 1, 0, 1}},
    {9, 2000, 500, 1000, 1000, {-1, 1, -1, 0, 0, 0.5f, 0, 1}},
    {10, 2000, 500, 1000, 1000, {-1, 1, -1, 0, 0.5f, 1, 0, 1}},
    {11, 2000, 500, 1000, 1000, {-1, 1, 0, 1, 0, 0.5f, 0, 1}},
    {12, 2000, 500, 1000, 1000, {-1, 1, 0, 1, 0.5f, 1, 0, 1}},
    // Larger than the drawable on both axes, centred: the middle of the picture.
    {3, 4000, 2000, 1000, 1000, {-1, 1, -1, 1, 0.375f, 0.625f, 0.25f, 0.75f}},
    {13, 500, 300, 1000, 1000, {-1, 1, -1, 1, 0, 1, 0, 1}},
    {-1, 500, 300, 1000, 1000, {-1, 1, -1, 1, 0, 1, 0, 1}},
};

// Runs the layout pass by hand, because that pass gives the drawable its size. A null view is
// handed back for the caller's ASSERT to report.
std::shared_ptr<QVMetalImageView> newView(QSizeF frame)
{
    auto view = QVMetalImageView::initWithFrame(QRectF(QPointF(0, 0), frame));
    if (view) view->layout();
    return view;
}

// The texture stores B, G, R, A, so bytes 2 and 0 change places to give an Rgba.
Rgba viewTexel(const gpu::Texture& t, uint32_t x, uint32_t y)
{
    uint8_t p[4] = {};
    t.getBytes(p, 4, gpu::Region::make2D(x, y, 1, 1), 0);
    return {p[2], p[1], p[0], p[3]};
}

// Counts frame callbacks and remembers the thread they came on.
struct Callbacks {
    // Atomic because a callback can come on a thread other than the one that polls the count.
    std::atomic<int> count{0};
    QVMetalImageHander hander()
    {
        return [this](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>&) { ++count; };
    }
};

} // namespace

TEST(QVMetalImageView, ContentModeTableIsExact)
{
    for (const ModeCase& c : kModeCases) {
        const auto r = QVMetalImageView::contentRect(c.mode, c.tw, c.th, c.dw, c.dh);
        // Both rectangles are laid out in the same order, so the index in a failure message names
        // the value that differs.
        const float got[8] = {r.xa, r.xb, r.ya, r.yb, r.ua, r.ub, r.va, r.vb};
        const float want[8] = {c.expected.xa, c.expected.xb, c.expected.ya, c.expected.yb,
                               c.expected.ua, c.expected.ub, c.expected.va, c.expected.vb};
        for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << "mode " << c.mode << " value " << i;
    }
}

TEST(QVMetalImageView, LayoutSetsTheDrawableAndRedrawsTheLastPicture)
{
    // The drawable has 1.7 pixels per frame unit: 400 x 300 gives 680 x 510, and 100 x 50 gives
    // 170 x 85. The output size stays in frame units.
    EXPECT_EQ(QVMetalImageView::drawableSizeForFrame(QSizeF(400, 300)), QSize(680, 510));
    auto view = newView(QSizeF(100, 50));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->drawableSize(), QSize(170, 85));
    EXPECT_EQ(view->outputSize(), QSizeF(100, 50));
    view->setInputTexture(metaltest::quadrantPicture(8, 4), 0, nullptr);
    Callbacks cb;
    view->renderToTextureAtTime(QVMediaTime::invalid(), {}, 0, cb.hander());
    ASSERT_TRUE(QVTest::waitUntil([&] { return cb.count == 1; }));
    ASSERT_TRUE(view->presentedTexture());
    EXPECT_EQ(view->presentedTexture()->width(), 170u);

    view->setFrame(QRectF(0, 0, 400, 300));
    view->layout();
    // The first drawing, 170 wide, is still presented at this point, so the wait is for the new
    // width and not just for a texture.
    ASSERT_TRUE(QVTest::waitUntil([&] { return view->presentedTexture() && view->presentedTexture()->width() == 680; }));
    EXPECT_EQ(view->presentedTexture()->height(), 510u);
    // The picture kept in the input slot is what the layout pass drew.
    EXPECT_TRUE(metaltest::near(viewTexel(*view->presentedTexture(), 10, 10), metaltest::kRed));
    // Red near the top left and white near the bottom right together show that the picture is
    // neither flipped nor mirrored.
    EXPECT_TRUE(metaltest::near(viewTexel(*view->presentedTexture(), 670, 500), metaltest::kWhite));
    EXPECT_EQ(cb.count, 1) << "a layout pass has no callback";
}

TEST(QVMetalImageView, VertexBufferHoldsTheStripOfTheContentMode)
{
    auto view = newView(QSizeF(100, 100)); // 170 x 170 drawable
    ASSERT_TRUE(view);
    view->setMetalContentMode(1);
    view->setInputTexture(metaltest::quadrantPicture(340, 170), 0, nullptr);
    // A null handler is allowed: the frame is drawn and nobody is told, so the test waits for the
    // presented texture instead.
    view->processImageWithHander(nullptr);
    ASSERT_TRUE(QVTest::waitUntil([&] { return view->presentedTexture() != nullptr; }));
    auto buffer = view->vertexBuffer();
    ASSERT_TRUE(buffer);
    // Four vertices of eight floats, 4 bytes each: 4 * 8 * 4 = 128.
    ASSERT_EQ(buffer->length(), 128u);
    float v[32];
    std::memcpy(v, buffer->contents(), sizeof(v));
    // Each row holds a position of four values and then two picture coordinates. The last two
    // floats of each vertex are not compared. The order of the corners is that of a triangle
    // strip.
    const float want[4][6] = {{-1, -0.5f, 0, 1, 0, 0}, {1, -0.5f, 0, 1, 1, 0}, {-1, 0.5f, 0, 1, 0, 1}, {1, 0.5f, 0, 1, 1, 1}};
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(v[i * 8 + k], want[i][k]) << "vertex " << i << " field " << k;
    // Fit leaves bars of the clear colour (a new view's is transparent) above and below the picture.
    const auto drawn = view->presentedTexture();
    // The picture covers rows 42.5 to 127.5, so row 5 is in a bar while rows 50 and 120 are inside
    // the picture.
    EXPECT_TRUE(metaltest::near(viewTexel(*drawn, 5, 5), Rgba{0, 0, 0, 0}, 0));
    EXPECT_TRUE(metaltest::near(viewTexel(*drawn, 5, 50), metaltest::kRed));
    EXPECT_TRUE(metaltest::near(viewTexel(*drawn, 165, 120), metaltest::kWhite));
}

TEST(QVMetalImageView, BackgroundColourClearsTheDrawable)
{
    struct Case {
        std::vector<double> color;
        Rgba expected;
    };
    // Two components are grey and alpha (0.2 * 255 = 51), three get alpha 1, and none gives
    // transparent black. In the four-component case blue stays 255 at half alpha, so the colour is
    // not multiplied by its alpha.
    const Case cases[] = {{{0.2, 1}, {51, 51, 51, 255}},
                          {{1, 0, 0}, {255, 0, 0, 255}},
                          {{0, 0, 1, 0.5}, {0, 0, 255, 128}},
                          {{}, {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        auto view = newView(QSizeF(20, 20));
        ASSERT_TRUE(view);
        EXPECT_EQ(view->bgColor(), (std::vector<double>{0, 0, 0, 0})) << "a new view clears to the clear colour";
        view->setBgColor(c.color);
        // Mode 3 leaves the 4 x 4 picture unscaled in the middle of a 34 x 34 drawable, so texel
        // (0, 0) shows only the background.
        view->setMetalContentMode(3);
        view->setInputTexture(metaltest::quadrantPicture(4, 4), 0, nullptr);
        view->processImageWithHander(nullptr);
        ASSERT_TRUE(QVTest::waitUntil([&] { return view->presentedTexture() != nullptr; }));
        EXPECT_TRUE(metaltest::near(viewTexel(*view->presentedTexture(), 0, 0), c.expected, 1))
            << "colour of " << c.color.size() << " components";
    }
    // Views made this way start with opaque black, not the transparent colour of initWithFrame.
    auto general = QVMetalImageView::gpuImageViewWithFrame(QRectF(0, 0, 20, 20));
    ASSERT_TRUE(general);
    EXPECT_EQ(general->bgColor(), (std::vector<double>{0, 0, 0, 1}));
    EXPECT_EQ(general->clearColor().alpha, 1.0);
    EXPECT_EQ(general->frame(), QRectF(0, 0, 20, 20));
}

TEST(QVMetalImageView, FrameRenderedOffTheMainThreadIsDrawnOnIt)
{
    auto view = newView(QSizeF(40, 20));
    ASSERT_TRUE(view);
    auto source = QVMetalImageInput::inputWithTextureSize(QSizeF(8, 4), metaltest::rgbaPattern(8, 4));
    ASSERT_TRUE(source);
    // This input is never processed; it is here for the questions about targets at the end of the
    // test.
    source->addTarget(view);
    std::atomic<bool> callbackOnMain{false};
    std::atomic<int> calls{0};
    std::atomic<bool> answeredEmpty{false};
    std::thread producer([&] {
        view->setInputTexture(metaltest::quadrantPicture(8, 4), 0, nullptr);
        const QVFenceList answer = view->renderToTextureAtTime(
            QVMediaTime::invalid(), {}, 0, [&](const QVMetalImageNode& node, const std::shared_ptr<gpu::Texture>& t) {
                // Stored before the counter goes up, so once the test sees calls == 1 this value
                // is already set.
                callbackOnMain = DispatchQueue::isMainThread();
                if (node.get() == view.get() && t) ++calls;
            });
        answeredEmpty = answer.empty();
    });
    // The main thread is blocked here and runs nothing from its queue, so it is certain that
    // nothing has been presented right after the join.
    producer.join();
    EXPECT_TRUE(answeredEmpty);
    EXPECT_FALSE(view->presentedTexture()) << "the drawing waits for the main queue";
    ASSERT_TRUE(QVTest::waitUntil([&] { return calls == 1; }));
    EXPECT_FALSE(callbackOnMain);
    EXPECT_EQ(view->waitFences().size(), 1u) << "the drawing's fence becomes the view's";
    EXPECT_TRUE(metaltest::near(viewTexel(*view->presentedTexture(), 2, 2), metaltest::kRed));
    // The drawable is 68 x 34 (40 x 20 times 1.7), so this is its bottom right corner.
    EXPECT_TRUE(metaltest::near(viewTexel(*view->presentedTexture(), 66, 32), metaltest::kWhite));
    EXPECT_EQ(source->textureLocationForTarget(view), 0);
    // -1 means "not a target". The view ends a chain, so addTarget below leaves its list empty.
    EXPECT_EQ(view->textureLocationForTarget(source), -1);
    view->addTarget(source);
    EXPECT_EQ(view->targets().size(), 0u);
}

// A frame that arrives while one is in flight is drawn, with its callback, once that one ends: a paused view
// that gets no further frame still ends on the latest picture.
TEST(QVMetalImageView, FrameArrivingWhileOneIsInFlightIsDrawnWhenItEnds)
{
    auto view = newView(QSizeF(20, 20));
    ASSERT_TRUE(view);
    // The callback receives the input picture that was drawn, so comparing it with first and
    // second tells the two frames apart.
    std::atomic<int> red{0}, blue{0};
    auto first = metaltest::quadrantPicture(4, 4);
    auto second = metaltest::quadrantPicture(6, 6);
    std::thread producer([&] {
        view->setInputTexture(first, 0, nullptr);
        view->renderToTextureAtTime(QVMediaTime::invalid(), {}, 0,
                                    [&](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>& t) {
                                        if (t == first) ++red;
                                    });
        // The first frame's drawing is still queued on the main queue: this one waits for it.
        view->setInputTexture(second, 0, nullptr);
        // The main thread is waiting in join, so the first drawing cannot have run yet and this
        // call is sure to find it pending.
        const QVFenceList answer = view->renderToTextureAtTime(
            QVMediaTime::invalid(), {}, 0, [&](const QVMetalImageNode&, const std::shared_ptr<gpu::Texture>& t) {
                if (t == second) ++blue;
            });
        EXPECT_TRUE(answer.empty());
    });
    producer.join();
    ASSERT_TRUE(QVTest::waitUntil([&] { return red == 1 && blue == 1; }));
    // Runs the queue a little longer, so that a repeated drawing would show up in the counts.
    QVTest::pumpFor(50);
    EXPECT_EQ(red, 1) << "each drawn once";
    EXPECT_EQ(blue, 1);
    EXPECT_EQ(view->inputTexture1(), second);
}

TEST(QVMetalImageView, MissingPictureIsReportedAndTheViewDrawsAgain)
{
    auto view = newView(QSizeF(20, 20));
    ASSERT_TRUE(view);
    Callbacks cb;
    {
        // The inner scope ends this capture before the later one begins, so each counts its own
        // messages.
        metaltest::LogCapture log;
        EXPECT_TRUE(view->renderToTextureAtTime(QVMediaTime::invalid(), {}, 0, cb.hander()).empty());
        EXPECT_EQ(log.count(QStringLiteral("QVMetalImageView 渲染失败")), 1);
    }
    view->setInputTexture(metaltest::quadrantPicture(4, 4), 0, nullptr);
    // The failed frame must not leave the view marked as busy, or this frame would wait for good.
    view->renderToTextureAtTime(QVMediaTime::invalid(), {}, 0, cb.hander());
    ASSERT_TRUE(QVTest::waitUntil([&] { return cb.count == 1; }));

    // An empty frame makes an empty drawable, so even a valid picture cannot be drawn. The failure
    // is logged before the call returns, and the callback count stays at 1.
    auto hidden = newView(QSizeF(0, 0));
    ASSERT_TRUE(hidden);
    hidden->setInputTexture(metaltest::quadrantPicture(4, 4), 0, nullptr);
    metaltest::LogCapture log;
    hidden->renderToTextureAtTime(QVMediaTime::invalid(), {}, 0, cb.hander());
    EXPECT_EQ(log.count(QStringLiteral("Metal Image View 渲染失败 1")), 1) << "no drawable for an empty frame";
    EXPECT_EQ(cb.count, 1);
}
