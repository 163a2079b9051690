/*
 * Checks how a clip's rectangle converts between base, show and preview coordinates, and how the
 * view is then placed, turned, scaled, moved and mirrored in its layer. Base to show adds the
 * insets; base to preview multiplies by the scale and then adds the same insets unscaled. Most
 * tests set scale and base frame first, then change one property or call one update method, and
 * compare the resulting frames with values worked out by hand. Where a point must stay fixed, it
 * is mapped to the layer before and after the change, so the check also covers turned frames.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Core/player/QVBaseTransformGeometry.h"

#include "RectExpectations.h"
#include "foundation/MathConstants.h"

namespace {

using playertest::expectRect;

// The tolerance is absolute and applies to each coordinate separately. A NaN coordinate fails,
// because no comparison with NaN holds.
void expectPoint(const QPointF& actual, const QPointF& expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual.x(), expected.x(), tolerance);
    EXPECT_NEAR(actual.y(), expected.y(), tolerance);
}

// A geometry that counts its placements.
struct CountingGeometry : QVBaseTransformGeometry {
    // The handler is installed in the constructor body, so placements made while the base class is
    // constructed are not counted. It captures this, so the counted object must stay where it was
    // created.
    CountingGeometry()
    {
        setChangeHandler([this] { ++changes; });
    }
    // Setup calls count too, so a test compares this with a value saved after its setup, not with
    // zero.
    int changes = 0;
};

// The layer position of the view's centre.
QPointF viewCentre(const QVBaseTransformGeometry& g)
{
    // Maps through the current turn, so this is the point on screen, not the middle of the
    // unturned frame() rectangle.
    return g.mapToLayer(g.bounds().center());
}

struct ConversionCase {
    QVEdgeInsets insets;
    float scale;
    QRectF rect;
};

} // namespace

TEST(QVBaseTransformGeometry, ConversionsRoundTrip)
{
    // Unequal insets expose swapped sides. The last rectangle is smaller than its insets, so
    // taking them off gives a negative width and height; the round trip holds only while the
    // conversions do not clamp at zero.
    const ConversionCase cases[] = {
        {QVEdgeInsets::all(5), 1.0f, {10, 20, 100, 50}},
        {QVEdgeInsets::all(5), 2.0f, {-30.5, 7.25, 12, 300}},
        {{20, 10, 10, 10}, 0.5f, {0, 0, 1920, 1080}},
        {{3, 0, 11, 7}, 1.75f, {-1, -2, 0.5, 0.25}},
    };
    for (const ConversionCase& c : cases) {
        QVBaseTransformGeometry g;
        g.setContentEdgeInsets(c.insets);
        g.setScale(c.scale);
        expectRect(g.baseFrameWithShowFrame(g.showFrameWithBaseFrame(c.rect)), c.rect);
        expectRect(g.showFrameWithBaseFrame(g.baseFrameWithShowFrame(c.rect)), c.rect);
        expectRect(g.baseFrameWithPreviewFrame(g.previewFrameWithBaseFrame(c.rect)), c.rect);
        expectRect(g.previewFrameWithBaseFrame(g.baseFrameWithPreviewFrame(c.rect)), c.rect);
        expectRect(g.showFrameWithPreviewFrame(g.previewFrameWithShowFrame(c.rect)), c.rect);
        expectRect(g.previewFrameWithShowFrame(g.showFrameWithPreviewFrame(c.rect)), c.rect);
        // The preview frame of a base frame is that of its show frame: the insets are never scaled.
        expectRect(g.previewFrameWithShowFrame(g.showFrameWithBaseFrame(c.rect)), g.previewFrameWithBaseFrame(c.rect));
    }
}

TEST(QVBaseTransformGeometry, PlacesTheViewOverThePreview)
{
    QVBaseTransformGeometry g;
    g.setScale(2);
    g.setBaseFrame({10, 20, 100, 50});
    expectRect(g.showFrame(), {5, 15, 110, 60});
    // Scaling the base frame by 2 gives (20, 40, 200, 100); the insets of 5 then widen it to (15,
    // 35, 210, 110). Scaling the show frame instead would give a wrong (10, 30, 220, 120).
    expectRect(g.frame(), {15, 35, 210, 110});
    EXPECT_EQ(g.frameRotation(), 0);
    expectRect(g.contentFrame(), {5, 5, 200, 100});
    EXPECT_EQ(g.minSize(), QSizeF(10, 10));

    // The preview's origin moves the view; its size does not matter.
    g.setPreviewRect({100, 200, 7, 7});
    expectRect(g.frame(), {115, 235, 210, 110});
}

TEST(QVBaseTransformGeometry, AnchorTable)
{
    // The position divided by 3 picks x and the remainder picks y, in steps of one half: 5 gives 1
    // and 2, so (0.5, 1).
    const QPointF expected[] = {{0, 0}, {0, 0.5}, {0, 1}, {0.5, 0}, {0.5, 0.5}, {0.5, 1}, {1, 0}, {1, 0.5}, {1, 1}};
    for (int pos = 0; pos < 9; ++pos) EXPECT_EQ(QVBaseTransformGeometry::anchorPointForAnchorPos(pos), expected[pos]);
    // Positions outside 0 to 8 fall back to the centre.
    for (int pos : {9, -1, 1000}) EXPECT_EQ(QVBaseTransformGeometry::anchorPointForAnchorPos(pos), QPointF(0.5, 0.5));
}

TEST(QVBaseTransformGeometry, SetAnchorPosOnlyActsOnAChange)
{
    QVBaseTransformGeometry g;
    EXPECT_EQ(g.anchorPos(), 4);
    g.setAnchorPoint({0.1, 0.2});
    g.setAnchorPos(4); // the current value: anchorPoint stays as set directly
    EXPECT_EQ(g.anchorPoint(), QPointF(0.1, 0.2));
    g.setAnchorPos(8);
    EXPECT_EQ(g.anchorPoint(), QPointF(1, 1));
}

TEST(QVBaseTransformGeometry, TurnAboutTheCentreKeepsTheCentre)
{
    QVBaseTransformGeometry g;
    g.setScale(2);
    g.setBaseFrame({10, 20, 100, 50});
    const QPointF centre = viewCentre(g);
    for (double r : {kPi / 2, kPi / 6, 5.0}) {
        g.setRadian(r);
        // The angle is not wrapped: 5 radians reads as about 286 degrees, not as a negative turn.
        EXPECT_NEAR(g.frameRotation(), r / kPi * 180, 1e-9);
        expectPoint(viewCentre(g), centre);
        // The frame keeps its size; only its origin moves by the turn of the origin about the centre.
        EXPECT_EQ(g.frame().size(), QSizeF(210, 110));
    }
    g.setRadian(kPi / 2);
    // The centre is (120, 90) and the unturned origin lies at (-105, -55) from it. A quarter turn
    // takes (x, y) to (-y, x), so the offset becomes (55, -105).
    expectPoint(g.frame().topLeft(), {120 + 55, 90 - 105});

    // About the bottom-left corner of the content that corner stays.
    g.setRadian(0);
    g.setAnchorPos(0);
    const QPointF corner = g.mapToLayer({5, 5});
    g.setRadian(1.1);
    expectPoint(g.mapToLayer({5, 5}), corner);
}

TEST(QVBaseTransformGeometry, RefusedFramesKeepThePreviousFrameUnturned)
{
    QVBaseTransformGeometry g;
    // With the default insets a base width of 1 would give a view 11 wide, which would not test
    // the refusal.
    g.setContentEdgeInsets(QVEdgeInsets::all(0));
    g.setRadian(0.5);
    g.setBaseFrame({0, 0, 100, 50});
    const QRectF placed = g.frame();
    // Without a turn here, the zero rotation expected after the refusal would prove nothing.
    ASSERT_NE(g.frameRotation(), 0);

    g.setBaseFrame({0, 0, 1, 50}); // one point wide in the view
    EXPECT_EQ(g.frame(), placed);
    EXPECT_EQ(g.frameRotation(), 0);

    g.setBaseFrame({0, 0, 100, 50});
    g.setRadian(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(g.frameRotation(), 0);
    g.setRadian(std::numeric_limits<double>::infinity());
    EXPECT_EQ(g.frameRotation(), 0);
    // A finite turn again, so that the next zero comes from the infinite anchor point alone.
    g.setRadian(0.25);
    g.setAnchorPoint({std::numeric_limits<double>::infinity(), 0.5});
    EXPECT_EQ(g.frameRotation(), 0);
}

TEST(QVBaseTransformGeometry, EqualPreviewAndInsetsChangeNothing)
{
    CountingGeometry g;
    g.setPreviewRect({1, 2, 3, 4});
    const int before = g.changes;
    g.setPreviewRect({1, 2, 3, 4});
    EXPECT_EQ(g.changes, before);
    g.setContentEdgeInsets(QVEdgeInsets::all(5));
    EXPECT_EQ(g.changes, before);
    // The reset flag makes equal insets act as a change. Setting the flag and the insets together
    // accounts for just one placement.
    g.setIsReset(true);
    g.setContentEdgeInsets(QVEdgeInsets::all(5));
    EXPECT_EQ(g.changes, before + 1);
}

TEST(QVBaseTransformGeometry, InsetsKeepTheBaseFrame)
{
    QVBaseTransformGeometry g;
    g.setBaseFrame({10, 20, 100, 50});
    g.setContentEdgeInsets({20, 10, 10, 10});
    expectRect(g.baseFrame(), {10, 20, 100, 50});
    // The first inset lies on the high y side: y drops by 10 while the height grows by 30. At
    // scale 1 the view's frame equals the show frame.
    expectRect(g.showFrame(), {0, 10, 120, 80});
    expectRect(g.frame(), {0, 10, 120, 80});
}

TEST(QVBaseTransformGeometry, UpdateScale)
{
    QVBaseTransformGeometry g;
    g.setScale(2);
    g.setBaseFrame({10, 20, 100, 50});
    const QRectF show = g.showFrame();

    // One unusable factor refuses the whole step: the valid 2 for y is dropped as well, and (1, 1)
    // reports that nothing was applied.
    EXPECT_EQ(g.updateScale({0.000001, 2}), QPointF(1, 1));
    EXPECT_EQ(g.showFrame(), show);
    EXPECT_EQ(g.updateScale({2, std::numeric_limits<double>::quiet_NaN()}), QPointF(1, 1));
    EXPECT_EQ(g.showFrame(), show);

    const QPointF centre = viewCentre(g);
    expectPoint(g.updateScale({0.5, 0.5}), {0.5, 0.5});
    expectPoint(viewCentre(g), centre);
    // The base centre (60, 45) stays, so half of 100 x 50 starts at (60 - 25, 45 - 12.5).
    expectRect(g.baseFrame(), {35, 32.5, 50, 25});

    // A factor that would make the content negative leaves zero content.
    const QPointF applied = g.updateScale({-3, 1});
    EXPECT_EQ(applied.x(), 0);
    EXPECT_NEAR(applied.y(), 1, 1e-12);
    EXPECT_EQ(g.baseFrame().width(), 0);
    // Zero content still leaves the insets, 5 + 5, as the width of the show frame.
    EXPECT_EQ(g.showFrame().width(), g.minSize().width());
}

TEST(QVBaseTransformGeometry, ScaleKeepsTheChosenPointOfATurnedFrame)
{
    QVBaseTransformGeometry g;
    g.setScale(1.5f);
    g.setBaseFrame({40, 30, 120, 80});
    g.setRadian(kPi / 6);
    // The bottom-left and the top-right corners of the content, each kept in its turn.
    for (int pos : {0, 8, 5}) {
        const QPointF f = QVBaseTransformGeometry::anchorPointForAnchorPos(pos);
        // Reads the content frame anew at each call, so it follows the same relative point after
        // the size has changed.
        const auto reference = [&] {
            const QRectF c = g.contentFrame();
            return g.mapToLayer({c.x() + f.x() * c.width(), c.y() + f.y() * c.height()});
        };
        const QPointF before = reference();
        // Taken inside the loop because the steps compound: the width goes from 120 to 180, 270
        // and 405.
        const QSizeF size = g.baseFrame().size();
        const QPointF applied = g.updateScale({1.5, 0.8}, pos);
        expectPoint(applied, {1.5, 0.8});
        expectPoint(reference(), before, 1e-7);
        EXPECT_NEAR(g.baseFrame().width(), size.width() * 1.5, 1e-9);
    }
}

TEST(QVBaseTransformGeometry, UpdateContentSize)
{
    QVBaseTransformGeometry g;
    g.setScale(2);
    g.setBaseFrame({10, 20, 100, 50});
    const QPointF centre = viewCentre(g);
    // Sizes are in base units, so the factors are 50 / 100 and 100 / 50 whatever the scale is.
    expectPoint(g.updateContentSize({50, 100}), {0.5, 2});
    expectRect(g.baseFrame(), {35, -5, 50, 100});
    expectPoint(viewCentre(g), centre);
    expectPoint(g.updateContentSize({-10, 100}), {0, 1});
    EXPECT_EQ(g.baseFrame().width(), 0);
}

TEST(QVBaseTransformGeometry, MovesAlongTheTurnedAxes)
{
    struct Clamped : QVBaseTransformGeometry {
        // A subclass hook keeps the show frame's x at 0 or more.
        QRectF viewFrameDidChange(const QRectF& r) override { return r.x() < 0 ? r.translated(-r.x(), 0) : r; }
    } g;
    g.setBaseFrame({10, 20, 100, 50});
    g.setRadian(kPi / 2);
    expectPoint(g.translateWithInOffset({10, 0}), {0, 10}); // returns the turned step
    expectRect(g.baseFrame(), {10, 30, 100, 50});
    g.translateWithOutOffset({-100, 0});
    // The outer step follows the unturned axes and would take the show frame's x from 5 to -95;
    // the hook moves it back to 0. The y of 25 is the base y of 30 less the inset.
    expectRect(g.showFrame(), {0, 25, 110, 60});
    EXPECT_EQ(g.rotate(0.5), 0.5);
    EXPECT_NEAR(g.radian(), kPi / 2 + 0.5, 1e-12);
}

TEST(QVBaseTransformGeometry, FlipMirrorsTheContentAboutItsCentre)
{
    CountingGeometry g;
    g.setBaseFrame({0, 0, 100, 50});
    const QRectF frame = g.frame();
    EXPECT_TRUE(g.contentTransform().isIdentity());
    g.setFlip({true, false});
    EXPECT_EQ(g.frame(), frame);
    // The transform works in the content's own coordinates, without the insets: x becomes 100 - x,
    // and the view's frame stays as it was.
    expectPoint(g.contentTransform().map(QPointF(0, 10)), {100, 10});
    expectPoint(g.contentTransform().map(QPointF(50, 25)), {50, 25});
    g.setFlip({true, true});
    expectPoint(g.contentTransform().map(QPointF(10, 0)), {90, 50});
}

TEST(QVBaseTransformGeometry, ResetFamilyKeepsTheGivenValues)
{
    QVBaseTransformGeometry g;
    g.resetWithBaseFrame({0, 0, 10, 10}, 1.0, {true, false});
    EXPECT_EQ(g.radian(), 1.0);
    EXPECT_TRUE(g.flip().flipX);
    // Leaving out the turn and the flip keeps the current ones instead of clearing them.
    g.resetWithShowFrame({0, 0, 30, 30});
    EXPECT_EQ(g.radian(), 1.0);
    EXPECT_TRUE(g.flip().flipX);
    expectRect(g.baseFrame(), {5, 5, 20, 20});
}
