/*
 * Renders the animation filters over a small test picture and checks where each one leaves the
 * picture alone, where it visibly changes it, and what it writes into its kernel buffers. A table
 * lists the filters with the kind of motion that decides which progress values count as rest. The
 * fixture owns one source; a test links a node to it, sets progress or radius, pushes a frame and
 * waits for the callback before reading anything back. The blur tests go further and read the tap
 * table that the node builds for a frame.
 */
#include "filters/QVMetalImageAlphaAnimationFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "FilterTestSupport.h"
#include "filters/QVMetalImageBlurAnimationFilter.h"
#include "gpu/Buffer.h"
#include "metal/QVMetalImageInput.h"

namespace {

using filtertest::Picture;

constexpr int kW = 48, kH = 32;

// Groups the filters by their rest states. All rest at progress 0; Cycle and Printer rest again at
// 1, Light rests where its curve returns to 0, and EntranceExit and Blur are changed at both ends
// of the range from -1 to 1.
enum class Kind { EntranceExit, Cycle, Light, Printer, Blur };

struct Member {
    const char* name;
    // A factory instead of a node, so nothing is created while the static table is being
    // initialised.
    std::function<std::shared_ptr<QVMetalImageAlphaAnimationFilter>()> make;
    Kind kind;
};

// T has to derive from QVMetalImageAlphaAnimationFilter for the cast to compile. A null from
// create stays null and is caught by the test that uses it.
template <class T>
std::function<std::shared_ptr<QVMetalImageAlphaAnimationFilter>()> maker()
{
    return [] { return std::static_pointer_cast<QVMetalImageAlphaAnimationFilter>(T::create()); };
}

// The rest state test walks this table, so a filter added here is covered without further code,
// provided its kind matches its rest states.
const Member kMembers[] = {
    {"Alpha", maker<QVMetalImageAlphaAnimationFilter>(), Kind::EntranceExit},
    {"ToRight", maker<QVMetalImageToRightAnimationFilter>(), Kind::EntranceExit},
    {"ToLeft", maker<QVMetalImageToLeftAnimationFilter>(), Kind::EntranceExit},
    {"ToUp", maker<QVMetalImageToUpAnimationFilter>(), Kind::EntranceExit},
    {"ToDown", maker<QVMetalImageToDownAnimationFilter>(), Kind::EntranceExit},
    {"Enlarge", maker<QVMetalImageEnlargeAnimationFilter>(), Kind::EntranceExit},
    {"Shrink", maker<QVMetalImageShrinkAnimationFilter>(), Kind::EntranceExit},
    {"ScrollRight", maker<QVMetalImageScrollRightAnimationFilter>(), Kind::EntranceExit},
    {"ScrollLeft", maker<QVMetalImageScrollLeftAnimationFilter>(), Kind::EntranceExit},
    {"ScrollUp", maker<QVMetalImageScrollUpAnimationFilter>(), Kind::EntranceExit},
    {"ScrollDown", maker<QVMetalImageScrollDownAnimationFilter>(), Kind::EntranceExit},
    {"Blur", maker<QVMetalImageBlurAnimationFilter>(), Kind::Blur},
    {"HorizentalBlur", maker<QVMetalImageHorizentalBlurAnimationFilter>(), Kind::Blur},
    {"JumpUp", maker<QVMetalImageJumpUpAnimationFilter>(), Kind::Cycle},
    {"PositiveRotateZ", maker<QVMetalImagePositiveRotateZAnimationFilter>(), Kind::Cycle},
    {"ReverseRotateZ", maker<QVMetalImageReverseRotateZAnimationFilter>(), Kind::Cycle},
    {"RotateY", maker<QVMetalImageRotateYAnimationFilter>(), Kind::Cycle},
    {"RotateX", maker<QVMetalImageRotateXAnimationFilter>(), Kind::Cycle},
    {"Seesaw", maker<QVMetalImageSeesawAnimationFilter>(), Kind::Cycle},
    {"Shake", maker<QVMetalImageShakeAnimationFilter>(), Kind::Cycle},
    {"Heartbeat", maker<QVMetalImageHeartbeatAnimationFilter>(), Kind::Cycle},
    {"Swing", maker<QVMetalImageSwingAnimationFilter>(), Kind::Cycle},
    {"Light", maker<QVMetalImageLightAnimationFilter>(), Kind::Light},
    {"Printer", maker<QVMetalImagePrinterAnimationFilter>(), Kind::Printer},
};

class AnimationTest : public ::testing::Test {
protected:
    // One frame of `node` over the test picture at `progress` (and, for the blurs, the driver's radius).
    QByteArray frame(QVMetalImageAlphaAnimationFilter& node, float progress)
    {
        // The blurs take their strength from a radius, here three times the size of the progress:
        // -0.5 gives 1.5. The check goes by the node's class and not by the table's kind.
        if (auto* blur = dynamic_cast<QVMetalImageTapBlurAnimationFilter*>(&node)) {
            blur->setBlurRadius(3 * std::fabs(progress));
            // The full blur stays at progress 1 and varies by radius alone. At progress 0 its
            // radius is 0, which leaves a single tap of weight 1 and so the picture unchanged.
            // Other tap blurs get the progress as given.
            node.setProgress(dynamic_cast<QVMetalImageBlurAnimationFilter*>(&node) ? 1.0f : progress);
        } else {
            node.setProgress(progress);
        }
        filtertest::FrameWaiter done;
        source_->processImageWithHander(done.hander());
        // An empty array stands for a frame that did not arrive in time.
        if (!done.wait()) return {};
        return node.data();
    }
    // Links the node but leaves a null one for the caller to assert on. The caller also has to
    // unlink it, or later frames would be drawn into it as well.
    std::shared_ptr<QVMetalImageAlphaAnimationFilter> attach(const Member& m)
    {
        auto node = m.make();
        if (node) source_->addTarget(node);
        return node;
    }

    // Declared before source_, whose initialiser reads it; members are initialised in this order.
    // The source takes the RGBA bytes, while results are compared with the BGRA ones.
    Picture picture_ = Picture::detailed(kW, kH);
    std::shared_ptr<QVMetalImageInput> source_ = QVMetalImageInput::inputWithTextureSize(QSizeF(kW, kH), picture_.rgba);
};

TEST_F(AnimationTest, RestStatesOfEveryMember)
{
    // A tenth of the pixels, 1536 / 10 = 153. More than this many must differ by the threshold of
    // 8 before a frame counts as visibly changed.
    const int some = kW * kH / 10;
    for (const Member& m : kMembers) {
        SCOPED_TRACE(m.name);
        auto node = attach(m);
        ASSERT_TRUE(node) << "the member's kernel exists";
        EXPECT_EQ(node->progress(), 0.0f);
        const QByteArray rest = frame(*node, 0);
        ASSERT_FALSE(rest.isEmpty());
        EXPECT_LE(filtertest::maxDifference(rest, picture_.bgra), 1) << "progress 0 is the picture unchanged";
        switch (m.kind) {
        case Kind::EntranceExit:
        case Kind::Blur:
            // Both signs are tried, at half and full progress, as these filters must alter the
            // picture in either direction.
            for (float p : {-1.0f, -0.5f, 0.5f, 1.0f})
                EXPECT_GT(filtertest::pixelsDiffering(frame(*node, p), picture_.bgra, 8), some) << p;
            break;
        case Kind::Cycle:
            EXPECT_LE(filtertest::maxDifference(frame(*node, 1), picture_.bgra), 1) << "a cycle ends where it began";
            for (float p : {0.3f, 0.6f})
                EXPECT_GT(filtertest::pixelsDiffering(frame(*node, p), picture_.bgra, 8), some) << p;
            break;
        case Kind::Light:
            // The node takes the curve's value and not the phase: 0.05 becomes 0.35, 0.5 becomes 1
            // and 0.85 stays 0.85. Phase 1.0 becomes 0, which is why the picture has to be back at
            // the end.
            for (double phase : {0.05, 0.5, 0.85})
                EXPECT_GT(filtertest::pixelsDiffering(frame(*node, QVMetalImageLightAnimationFilter::lightProgress(phase)),
                                                      picture_.bgra, 8),
                          some)
                    << phase;
            EXPECT_LE(filtertest::maxDifference(frame(*node, QVMetalImageLightAnimationFilter::lightProgress(1.0)),
                                                picture_.bgra),
                      1);
            break;
        case Kind::Printer:
            EXPECT_GT(filtertest::pixelsDiffering(frame(*node, 0.5f), picture_.bgra, 8), some);
            EXPECT_LE(filtertest::maxDifference(frame(*node, 1), picture_.bgra), 1) << "typed out completely";
            break;
        }
        // Unlinked so that the next filter in the table is the source's only target.
        source_->removeTarget(node);
    }
}

TEST_F(AnimationTest, ProgressReachesTheKernelThroughItsBuffer)
{
    auto node = QVMetalImageToRightAnimationFilter::create();
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->progressBuffer()) << "made on the first frame";
    source_->addTarget(node);
    frame(*node, 0.25f);
    auto buffer = node->progressBuffer();
    ASSERT_TRUE(buffer);
    ASSERT_EQ(buffer->length(), 4u);
    float stored;
    // The bytes are copied out because the buffer is untyped memory. The exact comparison is fine:
    // 0.25 has an exact float form and is stored without arithmetic.
    std::memcpy(&stored, buffer->contents(), 4);
    EXPECT_EQ(stored, 0.25f);
    // Sliding towards the right: halfway through the exit the left half is empty, the right half shows
    // the picture's left half.
    const QByteArray half = frame(*node, 0.5f);
    // Covers columns 0 to 22, one short of the half, so sampling at the picture's moving edge does
    // not count.
    EXPECT_EQ(filtertest::regionDifference(half, QByteArray(half.size(), '\0'), kW, 0, 0, kW / 2 - 1, kH), 0);
    // The shift is half the width, 24 columns, so output column 25 shows source column 1. Offset 2
    // is red in BGRA.
    EXPECT_EQ(uint8_t(half[(kW / 2 + 1) * 4 + 2]), uint8_t(picture_.bgra[1 * 4 + 2]));
    EXPECT_EQ(buffer, node->progressBuffer()) << "rewritten, not replaced";
}

TEST(AnimationLightCurve, Table)
{
    // The curve gains 0.7 in the first tenth and 0.3 in the second, is 1 in the middle and falls
    // the same way at the end: 0.85 matches 0.15, and 0.95 matches 0.05. Past the end it gives 0.
    const struct {
        double p;
        float v;
    } cases[] = {{0.0, 0.0f}, {0.05, 0.35f}, {0.1, 0.7f}, {0.15, 0.85f}, {0.2, 1.0f}, {0.5, 1.0f},
                 {0.85, 0.85f}, {0.9, 0.7f}, {0.95, 0.35f}, {1.0, 0.0f}, {1.5, 0.0f}};
    for (const auto& c : cases) EXPECT_NEAR(QVMetalImageLightAnimationFilter::lightProgress(c.p), c.v, 1e-6f) << c.p;
}

// The tap table of a blur animation after one frame.
struct Table {
    // Stays -1 if no frame arrived, since 0 is a real count that a negative radius produces.
    int32_t count = -1;
    // Each tap is its x offset, its y offset and its weight.
    std::vector<std::array<float, 3>> taps;
};

class BlurTableTest : public AnimationTest {
protected:
    // Needs a node already linked to source_, because the table is built while the frame is
    // rendered.
    Table tableFor(QVMetalImageTapBlurAnimationFilter& node, float radius)
    {
        node.setBlurRadius(radius);
        filtertest::FrameWaiter done;
        source_->processImageWithHander(done.hander());
        Table t;
        if (!done.wait()) return t;
        // buffer3 holds the tap count as one 32-bit integer, and buffer2 the taps themselves.
        std::memcpy(&t.count, node.buffer3()->contents(), 4);
        const auto* p = static_cast<const uint8_t*>(node.buffer2()->contents());
        // Entries lie 16 bytes apart with 12 bytes in use. The second condition stops the read at
        // the buffer's end even if the count claims more taps than fit.
        for (int32_t k = 0; k < t.count && size_t(k) * 16 + 12 <= node.buffer2()->length(); ++k) {
            std::array<float, 3> v;
            std::memcpy(v.data(), p + 16 * k, 12);
            t.taps.push_back(v);
        }
        return t;
    }
};

TEST_F(BlurTableTest, CountsWeightsAndClamps)
{
    auto node = QVMetalImageBlurAnimationFilter::create();
    ASSERT_TRUE(node);
    source_->addTarget(node);
    EXPECT_EQ(node->blurRadius(), 0.0f);
    EXPECT_EQ(node->lastNum(), 0);

    const Table none = tableFor(*node, 0);
    ASSERT_EQ(none.count, 1);
    // One centred tap of weight 1 copies the picture, which is what makes radius 0 a rest state.
    EXPECT_EQ(none.taps[0], (std::array<float, 3>{0, 0, 1}));

    const Table one = tableFor(*node, 1);
    // Radius 1 spans offsets -5 to 5 on both axes, 11 * 11 = 121 taps. The fixed indices below
    // depend on this count.
    ASSERT_EQ(one.count, 121);
    ASSERT_EQ(node->lastNum(), 121);
    EXPECT_EQ(one.taps.front()[0], -5.0f);
    EXPECT_EQ(one.taps.front()[1], -5.0f);
    EXPECT_EQ(one.taps[1][1], -4.0f) << "y runs inside x";
    EXPECT_EQ(one.taps[11][0], -4.0f);
    EXPECT_EQ(one.taps.back()[0], 5.0f);
    double sum = 0;
    for (const auto& t : one.taps) sum += t[2];
    EXPECT_NEAR(sum, 1.0, 1e-5);
    // The weight falls as exp(-d^2 / (2 s^2)), s = 5: the tap at (5, 0) against the centre.
    EXPECT_NEAR(one.taps[10 * 11 + 5][2] / one.taps[60][2], std::exp(-0.5), 1e-5);

    // The same count keeps the buffer and rewrites it.
    const auto buffer = node->buffer2();
    const Table close = tableFor(*node, 1.01f);
    EXPECT_EQ(close.count, 121);
    EXPECT_EQ(node->buffer2(), buffer);
    // Radius 1.01 keeps 121 taps but widens the curve, so an unchanged count must not be taken to
    // mean unchanged weights.
    EXPECT_NE(close.taps[60][2], one.taps[60][2]);

    // Radius 3 reaches offset 15, and 31 * 31 = 961.
    EXPECT_EQ(tableFor(*node, 3).count, 961);
    const Table negative = tableFor(*node, -0.5f);
    EXPECT_EQ(negative.count, 0);
    EXPECT_EQ(node->lastNum(), 0);
    // NaN is treated like a negative radius and gives an empty table.
    EXPECT_EQ(tableFor(*node, std::nanf("")).count, 0);
    // Values a document could hold never outgrow the table.
    EXPECT_EQ(tableFor(*node, 20).count, QVMetalImageTapBlurAnimationFilter::kMaxTaps);
    // Infinity has no integer value, so it has to meet the same cap as a merely large radius.
    EXPECT_EQ(tableFor(*node, std::numeric_limits<float>::infinity()).count, QVMetalImageTapBlurAnimationFilter::kMaxTaps);
}

TEST_F(BlurTableTest, BlurKeepsFlatAreasAndTheHorizontalOneOnlySpreadsAlongRows)
{
    // Vertical stripes (flat down each column) and a flat grey picture.
    const Picture stripes = Picture::make(kW, kH, [](int x, int, int& r, int& g, int& b) { r = g = b = (x / 4) % 2 ? 230 : 20; });
    const Picture grey = Picture::make(kW, kH, [](int, int, int& r, int& g, int& b) { r = 90, g = 140, b = 190; });
    for (const Picture* p : {&stripes, &grey}) {
        auto both = QVMetalImageBlurAnimationFilter::create();
        auto rows = QVMetalImageHorizentalBlurAnimationFilter::create();
        ASSERT_TRUE(both && rows);
        both->setBlurRadius(1);
        both->setProgress(1);
        rows->setBlurRadius(1);
        // The horizontal blur must still spread at progress 0, as its strength comes from the
        // radius.
        rows->setProgress(0);
        // Both filters are cast to their common base so that one loop can drive them, each behind
        // a source of its own.
        for (const auto& node : {std::static_pointer_cast<QVMetalImageOutput>(both), std::static_pointer_cast<QVMetalImageOutput>(rows)}) {
            auto source = QVMetalImageInput::inputWithTextureSize(QSizeF(kW, kH), p->rgba);
            source->addTarget(node);
            filtertest::FrameWaiter done;
            source->processImageWithHander(done.hander());
            ASSERT_TRUE(done.wait());
        }
        const QByteArray a = both->data(), h = rows->data();
        // A flat picture must survive any blur. If the weights did not sum to one its level would
        // shift, and if samples outside the picture were not clamped its borders would.
        if (p == &grey) {
            EXPECT_LE(filtertest::maxDifference(a, p->bgra), 1) << "weights sum to one, edges clamp";
            EXPECT_LE(filtertest::maxDifference(h, p->bgra), 1);
            continue;
        }
        // More than half of the 1536 pixels must move by over 30, so a faint blur does not pass.
        EXPECT_GT(filtertest::pixelsDiffering(a, p->bgra, 30), kW * kH / 2) << "stripes are blurred";
        EXPECT_GT(filtertest::pixelsDiffering(h, p->bgra, 30), kW * kH / 2);
        // Along a column nothing changes for the horizontal blur, whatever the row.
        for (int y = 1; y < kH; ++y)
            EXPECT_LE(filtertest::regionDifference(h.mid(y * kW * 4, kW * 4), h.left(kW * 4), kW, 0, 0, kW, 1), 1) << y;
    }
}

} // namespace
