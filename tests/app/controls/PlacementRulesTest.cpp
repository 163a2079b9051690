// The placement overlays' drag arithmetic, the crop selection's numeric edits, the six-handle frame, the
// position stepper's counting and the stepped slider's layout, as plain functions in y-up points.
#include <gtest/gtest.h>

#include <QRectF>

#include "controls/rules/CropSelectionRules.h"
#include "controls/rules/OverlayDragRules.h"
#include "controls/rules/PositionStepCounter.h"
#include "controls/rules/StepSliderRules.h"
#include "controls/rules/VideoCuttingFrameRules.h"

namespace {

// Gives failure messages readable numbers in the order x, y, width, height. std::to_string writes
// six decimals, so two frames that differ by less than that print the same.
std::string show(const QRectF& r)
{
    return "(" + std::to_string(r.x()) + ", " + std::to_string(r.y()) + ", " + std::to_string(r.width()) + ", " +
           std::to_string(r.height()) + ")";
}

// One drag step with its input and result. In these y-up points a QRectF's y() is the lower edge
// and y() + height() the upper one, so Qt's own top() and bottom() read the other way round here.
struct DragCase {
    const char* what;
    OverlayPanType type;
    QRectF frame;
    QPointF pointer;
    QSizeF bounds;
    // Smallest width or height a resize may leave. The overlay's sides take precedence over it, as
    // the shrunken-overlay case shows with a height of 20 under a minimum of 40.
    double minimum;
    QRectF expected;
};

} // namespace

// Each row is a single dragStep call. A resize holds the pointer inside the overlay, keeps the
// opposite edge and then applies the minimum by moving the dragged edge back. With the left edge
// at 100 and the right one fixed at 110, the width would be 10, so it becomes 40 and x is 110 - 40
// = 70.
TEST(OverlayDragRules, DragStepsKeepTheEdgeOppositeTheDraggedOneAndHoldToTheOverlay)
{
    using P = OverlayPanType;
    const QSizeF crop(400, 300);
    const QRectF sel(50, 50, 60, 60); // right 110, top 110
    // Right edge at 160 and already above the 100-point minimum, so a left edge dragged to 100
    // leaves 60, which is raised to 100 and puts x at 60.
    const QRectF box(50, 50, 110, 120);
    // Starts at 96 high, under the 100-point minimum. Dragging the top edge to 200 would leave 50
    // above the bottom at 150, and the step answers with 100, more than the box had before.
    const QRectF newBox(200, 150, 180, 96); // top 246
    // Two rows fix the order of the limits. The 180-wide box centred on 75 starts at x -15, and
    // the far limit 150 - 180 = -30 wins over the near limit 0. The selection at x 100 in a
    // 30-wide overlay would get 30 - 100 = -70 as its width, which becomes 0.
    const DragCase cases[] = {
        // The crop selection, 40-point minimum.
        {"right edge to 80: the left edge stays", P::RightEdge, sel, {80, 0}, crop, 40, {50, 50, 40, 60}},
        {"right edge to exactly 40 wide", P::RightEdge, sel, {90, 0}, crop, 40, {50, 50, 40, 60}},
        {"bottom-right corner to exactly 40 wide", P::BottomRight, sel, {90, 50}, crop, 40, {50, 50, 40, 60}},
        {"left edge to 100: the right edge stays", P::LeftEdge, sel, {100, 0}, crop, 40, {70, 50, 40, 60}},
        {"top edge to 10 high: the bottom stays", P::TopEdge, sel, {0, 60}, crop, 40, {50, 50, 60, 40}},
        {"bottom edge to 10 high: the top stays", P::BottomEdge, sel, {0, 100}, crop, 40, {50, 70, 60, 40}},
        {"top-left corner too small both ways", P::TopLeft, sel, {100, 60}, crop, 40, {70, 50, 40, 40}},
        {"top-right corner too small both ways", P::TopRight, sel, {60, 60}, crop, 40, {50, 50, 40, 40}},
        {"bottom-left corner past the left and bottom sides", P::BottomLeft, sel, {-20, -30}, crop, 40,
         {0, 0, 110, 110}},
        {"top-right corner past the right and top sides", P::TopRight, sel, {450, 350}, crop, 40, {50, 50, 350, 250}},
        {"top-left corner past the left and top sides", P::TopLeft, sel, {-5, 320}, crop, 40, {0, 50, 110, 250}},
        {"bottom-right corner past the right and bottom sides", P::BottomRight, sel, {420, -9}, crop, 40,
         {50, 0, 350, 110}},
        {"a move puts the centre under the pointer", P::Move, sel, {200, 150}, crop, 40, {170, 120, 60, 60}},
        {"a move is held at the bottom left", P::Move, sel, {10, 10}, crop, 40, {0, 0, 60, 60}},
        {"a move is held at the top right", P::Move, sel, {395, 299}, crop, 40, {340, 240, 60, 60}},
        {"no press moves nothing", P::None, sel, {300, 300}, crop, 40, sel},
        // The watermark box, 100-point minimum.
        {"box right edge to 130: 100 wide from 50", P::RightEdge, box, {130, 0}, crop, 100, {50, 50, 100, 120}},
        {"box right edge to exactly 100 wide", P::RightEdge, box, {150, 0}, crop, 100, {50, 50, 100, 120}},
        {"box left edge to 60 wide: the right edge stays", P::LeftEdge, box, {100, 0}, crop, 100, {60, 50, 100, 120}},
        {"new box's top edge: 100 high, the bottom stays", P::TopEdge, newBox, {0, 200}, crop, 100,
         {200, 150, 180, 100}},
        {"new box's bottom edge: 100 high, the top stays", P::BottomEdge, newBox, {0, 196}, crop, 100,
         {200, 146, 180, 100}},
        {"a 180-wide box moved in a 150-wide overlay ends at x -30", P::Move, {0, 0, 180, 96}, {75, 100},
         {150, 300}, 100, {-30, 52, 180, 96}},
        // Rectangles that do not fit: never a negative size.
        {"a selection outside a shrunken overlay", P::TopRight, {100, 10, 50, 50}, {120, 40}, {30, 30}, 40,
         {100, 10, 0, 20}},
        {"a zero overlay, right edge", P::RightEdge, {}, {5, 0}, {0, 0}, 40, {0, 0, 0, 0}},
        {"a zero overlay, left edge", P::LeftEdge, {}, {5, 0}, {0, 0}, 40, {0, 0, 0, 0}},
        {"a zero overlay, bottom-left corner", P::BottomLeft, {}, {-5, -5}, {0, 0}, 40, {0, 0, 0, 0}},
    };
    for (const DragCase& c : cases) {
        // The step is worked out from the frame passed in and keeps nothing between calls, so the
        // rows can stand in any order.
        const QRectF got = OverlayDragRules::dragStep(c.type, c.frame, c.pointer, c.bounds, c.minimum);
        EXPECT_EQ(got, c.expected) << c.what << ": " << show(got);
    }
}

// The squares are 20 points wide and centred on the corners, the edge middles and the centre of
// the selection. When several hold the pointer, the one tested last decides, which puts the centre
// square ahead of the corners and edges.
TEST(OverlayDragRules, HitSquaresTakeTheirLeftAndBottomSidesAndTheLastSquareWins)
{
    using P = OverlayPanType;
    const OverlayHitSquares wide = OverlayDragRules::hitSquares(QRectF(50, 50, 60, 60));
    // Centred on the bottom-left corner (50, 50), so half of the square lies outside the selection
    // and can still be pressed there.
    EXPECT_EQ(wide.corner1, QRectF(40, 40, 20, 20));
    // The middle of the upper edge is (80, 110) in y-up points. Less 10 each way, that gives (70,
    // 100).
    EXPECT_EQ(wide.topBorder, QRectF(70, 100, 20, 20));
    EXPECT_EQ(wide.centerBorder, QRectF(70, 70, 20, 20));
    // A 20-point selection: every square overlaps the centre one.
    const OverlayHitSquares narrow = OverlayDragRules::hitSquares(QRectF(100, 100, 20, 20));
    // For the narrow selection corner1 covers 90 to 110 both ways and the centre square 100 to
    // 120. The point (105, 105) is in both, while (95, 95) is in corner1 alone.
    const struct {
        QPointF point;
        std::optional<P> expected;
    } cases[] = {
        {{105, 105}, P::Move},        // corner1 holds it too: the centre wins
        {{95, 95}, P::BottomLeft},    // only corner1
        {{110, 95}, P::BottomEdge},   // corner1's right side is out; corner3 then the bottom border hold it
        {{90, 90}, P::BottomLeft},    // a square's bottom-left corner is in
        {{130, 130}, std::nullopt},   // corner4's top-right corner is out
        {{200, 200}, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(OverlayDragRules::panTypeAt(narrow, c.point), c.expected) << c.point.x();
    // The right border's square runs from 100 to 120 across and 70 to 90 up. The centre square
    // ends at 90, so it does not compete here.
    EXPECT_EQ(OverlayDragRules::panTypeAt(wide, QPointF(110, 80)), P::RightEdge);
    // With the left and bottom sides in and the right and top sides out, an empty rectangle holds
    // no point, not even its own origin. A square that has not been laid out therefore cannot be
    // hit.
    EXPECT_FALSE(OverlayDragRules::pointInRect(QPointF(0, 0), QRectF()));
}

// Editing x or y moves that side and keeps the opposite one, while editing width or height keeps
// the origin. The text is corrected separately from the frame: x 380 is rewritten to 400 - 40 =
// 360, and the frame then stops at its right edge 130. For x 200 only the second limit applies, so
// the text stays as typed.
TEST(CropSelectionRules, NumericEditsHoldEachCoordinateAndNeverGiveANegativeSize)
{
    using R = CropSelectionRules;
    const QSizeF bounds(400, 300);
    const QRectF frame(30, 0, 100, 50);
    // Its upper edge is at 20 + 50 = 70, the value the y edits keep. An edit to y 0 therefore
    // gives height 70, and y 100 stops at 70 with height 0.
    const QRectF raised(30, 20, 100, 50);
    const struct {
        const char* what;
        // Selects the coordinate to edit. A number that matches none of the four constants, such
        // as 4 in the last row, returns both the frame and the text unchanged.
        quint64 field;
        QString text;
        QRectF from;
        QRectF expected;
        // Text the field shows after the edit. A value replaced by an upper limit comes back with
        // six decimals ("370.000000"), one replaced by a lower limit as a plain whole number ("0",
        // "20").
        QString held;
    } cases[] = {
        {"x -5 gives 0", R::kFieldX, "-5", frame, {0, 0, 130, 50}, "0"},
        {"x 12.7: the whole number sizes, the decimal places", R::kFieldX, "12.7", frame,
         {double(12.7f), 0, 118, 50}, "12.7"},
        {"x beyond Wv - 40 stops at the right edge, width 0", R::kFieldX, "380", frame, {130, 0, 0, 50},
         "360.000000"},
        {"x past the right edge stops there", R::kFieldX, "200", frame, {130, 0, 0, 50}, "200"},
        {"x that is no number reads 0", R::kFieldX, "left", frame, {0, 0, 130, 50}, "left"},
        {"y -5 gives 0", R::kFieldY, "-5", raised, {30, 0, 100, 70}, "0"},
        {"y past the top edge stops there, height 0", R::kFieldY, "100", raised, {30, 70, 100, 0}, "100"},
        {"width 10 gives 20", R::kFieldWidth, "10", frame, {30, 0, 20, 50}, "20"},
        {"width past the side gives Wv - x", R::kFieldWidth, "500", frame, {30, 0, 370, 50}, "370.000000"},
        {"width 55.5", R::kFieldWidth, "55.5", frame, {30, 0, 55.5, 50}, "55.5"},
        {"height 10 gives 20", R::kFieldHeight, "10", raised, {30, 20, 100, 20}, "20"},
        {"height past the top gives Hv - y", R::kFieldHeight, "400", raised, {30, 20, 100, 280}, "280.000000"},
        {"height that is no number gives 20", R::kFieldHeight, "tall", raised, {30, 20, 100, 20}, "20"},
        {"another field changes nothing", 4, "10", frame, frame, "10"},
    };
    for (const auto& c : cases) {
        const CropPositionEdit edit = R::positionEdit(c.field, c.text, c.from, bounds);
        EXPECT_EQ(edit.frame, c.expected) << c.what << ": " << show(edit.frame);
        EXPECT_EQ(edit.text, c.held) << c.what;
    }
    // Leading spaces are skipped and reading stops at the first character that is not a digit, so
    // the decimals and the unit are dropped without rounding: 12.9 gives 12.
    EXPECT_EQ(R::wholeNumber(QStringLiteral(" 12.9px")), 12);
    // A number too large for int is held at the largest int instead of wrapping to a negative one.
    EXPECT_EQ(R::wholeNumber(QStringLiteral("99999999999")), std::numeric_limits<int>::max());
    // The decimals pass through a float, which is why the x 12.7 row above expects double(12.7f)
    // and not 12.7.
    EXPECT_FLOAT_EQ(R::number(QStringLiteral("12.7")), 12.7f);
}

// The frames are relative to the selection's own bottom-left corner, so only its size is passed
// in. Negative origins, such as the left handle's x -7, put part of an image outside the
// selection.
TEST(CropSelectionRules, HandleImagesAndMoveMarkSitAroundTheSelection)
{
    const CropHandleFrames f = CropSelectionRules::handleFrames(QSizeF(100, 60));
    // The upper handles start 17.5 below the upper edge, 60 - 17.5 = 42.5. Being 18 high, they
    // reach half a point above the selection.
    EXPECT_EQ(f.leftTop, QRectF(0, 42.5, 18, 18));
    EXPECT_EQ(f.rightTop, QRectF(82.5, 42.5, 18, 18));
    EXPECT_EQ(f.topCenter, QRectF(40, 48, 20, 20));
    // The side handles differ by one point in height, 21.5 on the left and 20.5 on the right, so
    // they cannot share one y value.
    EXPECT_EQ(f.left, QRectF(-7, 21.5, 18, 18));
    EXPECT_EQ(f.right, QRectF(90, 20.5, 18, 18));
    EXPECT_EQ(f.bottomRight, QRectF(82.5, 0, 18, 18));
    EXPECT_EQ(f.bottomCenter, QRectF(40, -8, 18, 18));
    EXPECT_EQ(CropSelectionRules::moveMarkFrame(QSizeF(100, 60)), QRectF(40, 20, 20, 20));
}

// A step changes only the edges its handle belongs to and then sets the centre to the middle of
// left and right: with left 20 and right 390 it becomes 205. Left, right and bottom follow the
// pointer without limits. Only the top row is held, at H - d - 1 = 289 for the left and centre
// handles and at H - d = 290 for the right one.
TEST(VideoCuttingFrameRules, HandlesMoveTheirEdgesWithBoundsOnlyAtTheTop)
{
    using T = VideoCuttingPositionType;
    const double W = 400, H = 300, d = 10;
    const VideoCuttingFrame start = VideoCuttingFrameRules::initialFrame(W, H);
    // The fields are left, right, centre, bottom and top. Right and top are handle origins, W - d
    // and H - d, while the centre starts at W / 2 = 200 and becomes 195 only once a step works it
    // out from 0 and 390.
    EXPECT_EQ(start, (VideoCuttingFrame{0, 390, 200, 0, 290}));
    const struct {
        const char* what;
        T type;
        QPointF pointer;
        VideoCuttingFrame expected;
    } cases[] = {
        {"top-left above the top stops at H - d - 1", T::LeftTop, {20, 400}, {20, 390, 205, 0, 289}},
        {"top-centre above the top: the same row bound", T::CenterTop, {90, 500}, {0, 390, 200, 0, 289}},
        {"top-right beyond the corner stops at W - d, H - d", T::RightTop, {500, 500}, {0, 390, 195, 0, 290}},
        {"top-right inside", T::RightTop, {300, 200}, {0, 300, 150, 0, 200}},
        {"left-bottom below and left: unbounded", T::LeftBottom, {-20, -30}, {-20, 390, 185, -30, 290}},
        {"left-bottom past the right handles", T::LeftBottom, {395, 10}, {395, 390, 392.5, 10, 290}},
        {"right-bottom puts its bottom-right corner under the pointer", T::RightBottom, {300, 20},
         {0, 290, 145, 20, 290}},
        {"right-bottom beyond the right side is not held", T::RightBottom, {500, 0}, {0, 490, 245, 0, 290}},
        {"bottom-centre moves only the bottom row", T::CenterBottom, {7, 40}, {0, 390, 200, 40, 290}},
        {"the square slides the frame sideways keeping its width", T::CenterAdjust, {250, 100},
         {50, 440, 250, 0, 290}},
        {"nothing pressed", T::None, {1, 1}, start},
    };
    // Each row starts again from the same initial frame. The right-bottom handle takes its right
    // side from the pointer, 300 - 10 = 290, but the right-top handle takes its origin from it,
    // 300.
    for (const auto& c : cases) {
        const VideoCuttingFrame got = VideoCuttingFrameRules::dragStep(start, c.type, c.pointer, W, H, d);
        EXPECT_EQ(got, c.expected) << c.what << ": " << got.left << " " << got.right << " " << got.center << " "
                                   << got.bottom << " " << got.top;
    }
    // The square keeps the outer width R + d - L.
    const VideoCuttingFrame slid = VideoCuttingFrameRules::dragStep(start, T::CenterAdjust, {250, 100}, W, H, d);
    // The square puts the centre at the pointer's x, 250, and left and right follow: 250 - 200 =
    // 50 and 50 + 400 - 10 = 440. The pointer's y is not used.
    EXPECT_EQ(slid.right + d - slid.left, 400);

    const VideoCuttingLayout topRight =
        VideoCuttingFrameRules::layout(VideoCuttingFrameRules::dragStep(start, T::RightTop, {500, 500}, W, H, d));
    // The line lies along the upper side of the handles, top + d - 1 = 290 + 10 - 1. The left
    // handle's lower limit of 289 is what makes it 298 below.
    EXPECT_EQ(topRight.topLine, QRectF(0, 299, 400, 1)); // at H - 1
    const VideoCuttingLayout topLeft =
        VideoCuttingFrameRules::layout(VideoCuttingFrameRules::dragStep(start, T::LeftTop, {0, 400}, W, H, d));
    EXPECT_EQ(topLeft.topLine.y(), 298); // at H - 2
    // A 40-point square around the middle of the frame: the centre 195 less 20 is 175, and half of
    // the top 289, which is 144.5, less 20 is 124.5.
    EXPECT_EQ(topLeft.centerAdjust, QRectF(175, 124.5, 40, 40));
    // Crossed handles: the region comes out normalised.
    const VideoCuttingLayout crossed =
        VideoCuttingFrameRules::layout(VideoCuttingFrameRules::dragStep(start, T::LeftBottom, {395, 310}, W, H, d));
    // Left 395 has passed right 390, and bottom 310 has passed top 290. The region takes the
    // smaller value of each pair as its origin and the distance as its size, so it is never
    // negative.
    EXPECT_EQ(crossed.clip, QRectF(390, 290, 5, 20));
}

// The initial layout places the lines and handles but leaves the clip region and the centre square
// empty. Hit tests follow the same half-open rule as the overlay's squares, so (399, 299) still
// hits the last handle and (400, 300) does not.
TEST(VideoCuttingFrameRules, PressesTakeTheFirstHandleThenTheSquare)
{
    using T = VideoCuttingPositionType;
    const VideoCuttingLayout initial = VideoCuttingFrameRules::initialLayout(400, 300);
    EXPECT_EQ(initial.bottomLine, QRectF(0, 0, 400, 1));
    EXPECT_EQ(initial.rightLine, QRectF(399, 0, 1, 300));
    EXPECT_EQ(initial.centerTop, QRectF(200, 290, 10, 10));
    EXPECT_TRUE(initial.clip.isEmpty());
    EXPECT_EQ(VideoCuttingFrameRules::positionTypeAt(initial, {5, 5}), T::LeftBottom);
    EXPECT_EQ(VideoCuttingFrameRules::positionTypeAt(initial, {205, 295}), T::CenterTop);
    EXPECT_EQ(VideoCuttingFrameRules::positionTypeAt(initial, {399, 299}), T::RightTop);
    EXPECT_EQ(VideoCuttingFrameRules::positionTypeAt(initial, {400, 300}), T::None); // right and top sides are out
    // The square has no frame until the first step.
    EXPECT_EQ(VideoCuttingFrameRules::positionTypeAt(initial, {200, 150}), T::None);
    const VideoCuttingLayout laid = VideoCuttingFrameRules::layout(VideoCuttingFrameRules::initialFrame(400, 300));
    // With a real layout the square covers 180 to 220 across and 125 to 165 up, so the same point
    // that missed before now hits it.
    EXPECT_EQ(VideoCuttingFrameRules::positionTypeAt(laid, {200, 150}), T::CenterAdjust);
}

// The counter keeps the text as given next to a whole number read from it. Steps work on the whole
// number, are held to the limits and become the new position, which is why minus after add goes
// from 13 back to 12.
TEST(PositionStepCounter, StepsWithinTheLimitsAndTakesWholeNumbersFromTexts)
{
    PositionStepCounter c;
    c.setThresholdMin(QStringLiteral("0"));
    c.setThresholdMax(QStringLiteral("10"));
    c.setPosition(QStringLiteral("10"));
    EXPECT_EQ(c.add(), QStringLiteral("10")); // max 10 at 10 stays 10
    EXPECT_EQ(c.temp(), 10);
    c.setPosition(QStringLiteral("0"));
    EXPECT_EQ(c.minus(), QStringLiteral("0"));

    c.setThresholdMax(QStringLiteral("100"));
    c.setPosition(QStringLiteral("25"));
    EXPECT_EQ(c.add(), QStringLiteral("26"));
    c.setPosition(QStringLiteral("12.5"));
    // Setting a position does not rewrite its text, so the decimals stay visible until the next
    // step replaces them.
    EXPECT_EQ(c.position(), QStringLiteral("12.5"));
    EXPECT_EQ(c.temp(), 12);
    EXPECT_EQ(c.add(), QStringLiteral("13"));
    EXPECT_EQ(c.minus(), QStringLiteral("12"));
    c.setPosition(QStringLiteral("x"));
    // Text without a leading number counts as 0, so a later step starts from there.
    EXPECT_EQ(c.temp(), 0);

    // Missing limits count as 0.
    PositionStepCounter open;
    open.setPosition(QStringLiteral("5"));
    // The step to 6 is held to the missing maximum, 0. A counter whose limits are not set can
    // therefore only answer 0 here, so the limits must be set before the first step.
    EXPECT_EQ(open.add(), QStringLiteral("0"));
    open.setPosition(QStringLiteral("1"));
    EXPECT_EQ(open.minus(), QStringLiteral("0"));
    // The largest whole number steps without overflowing.
    PositionStepCounter top;
    top.setThresholdMax(QStringLiteral("99999999999"));
    top.setPosition(QStringLiteral("2147483647"));
    // The limit text is itself held to the largest int, and adding 1 to that value in an int would
    // overflow, so the result has to stay where it is.
    EXPECT_EQ(top.add(), QStringLiteral("2147483647"));
}

// The track comes first, the dots are laid on it, and titles, touch areas and snapping then work
// from the dot rectangles. Values are mapped to the track directly, without the dots.
TEST(StepSliderRules, DotsTitlesTouchAreasAndSnapping)
{
    const StepSliderTrack track = StepSliderRules::track(QSizeF(200, 80), 20, 0);
    EXPECT_EQ(track.startPoint, 20);
    EXPECT_EQ(track.endPoint, 180);
    EXPECT_EQ(track.y, 40);
    // Five dots make four intervals over 180 - 20 = 160 points, so the centres are 40 apart.
    const QList<QRectF> dots = StepSliderRules::stepRects(track, 5, 8);
    ASSERT_EQ(dots.size(), 5);
    const double centres[] = {20, 60, 100, 140, 180};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(dots[i].center(), QPointF(centres[i], 40));
        EXPECT_EQ(dots[i].size(), QSizeF(8, 8));
    }
    // A single dot has no interval to divide the track by, and the answer is an empty list.
    // Callers must not index into it unchecked.
    EXPECT_TRUE(StepSliderRules::stepRects(track, 1, 8).isEmpty());
    // A title 30 x 16 over the first dot (bottom at 36): centred, its bottom 20 higher.
    EXPECT_EQ(StepSliderRules::titleRect(dots[0], QSizeF(30, 16), 20), QRectF(5, 56, 30, 16));
    // The size is multiplied and the centre kept: the 8-point dot at (60, 40) becomes 16 wide and
    // starts at 60 - 8 = 52.
    EXPECT_EQ(StepSliderRules::enlarged(dots[1], 2), QRectF(52, 32, 16, 16));

    // Touch areas: a tap at the third dot's centre; overlapping areas (rate 12, 96 wide) give the press the
    // last dot and the release the first.
    EXPECT_EQ(StepSliderRules::firstDotAt(dots, {100, 40}, 2), 2);
    EXPECT_EQ(StepSliderRules::firstDotAt(dots, {108, 40}, 2), std::nullopt); // the area's right side is out
    EXPECT_EQ(StepSliderRules::firstDotAt(dots, {92, 32}, 2), 2);
    // At rate 12 the second dot's area runs from 12 to 108 and the third's from 52 to 148. Both
    // hold x 80, so the search order decides between 1 and 2.
    EXPECT_EQ(StepSliderRules::firstDotAt(dots, {80, 40}, 12), 1);
    EXPECT_EQ(StepSliderRules::lastDotAt(dots, {80, 40}, 12), 2);

    // Snapping: a tie keeps the earlier dot.
    EXPECT_EQ(StepSliderRules::nearestDot(dots, 120), 2);
    EXPECT_EQ(StepSliderRules::nearestDot(dots, 121), 3);
    EXPECT_EQ(StepSliderRules::nearestDot(dots, -50), 0);
    // No dots gives -1, which must be checked before it is used as an index.
    EXPECT_EQ(StepSliderRules::nearestDot({}, 10), -1);

    // Values and the thumb's drag.
    const StepSliderTrack wide{20, 180, 40};
    // 0 is halfway from -10 to 10, so it lands halfway along the track: 20 + 160 / 2 = 100.
    EXPECT_EQ(StepSliderRules::changeX(0, -10, 10, wide), 100);
    EXPECT_EQ(StepSliderRules::changeX(10, -10, 10, wide), 180);
    // The way back: (115 - 20) / 160 = 0.59375 of the range 0 to 1. Positions beyond the track
    // give values beyond the range, so a caller that needs a limit must apply it.
    EXPECT_EQ(StepSliderRules::valueForX(115, 0, 1, wide), 0.59375);
    EXPECT_EQ(StepSliderRules::valueForX(250, 0, 1, wide), 1.4375); // not held
    // Start and end coincide, so there is no length to divide by, and the minimum is returned.
    EXPECT_EQ(StepSliderRules::valueForX(30, 0, 1, StepSliderTrack{20, 20, 0}), 0);
    // The thumb's centre is held to the track and its origin is half a width to the left: 180 -
    // 12.5 = 167.5. At the near end this gives 20 - 12.5 = 7.5, left of the track's start.
    EXPECT_EQ(StepSliderRules::thumbOriginForDrag(250, 25, wide), 167.5);
    EXPECT_EQ(StepSliderRules::thumbOriginForDrag(-5, 25, wide), 7.5);
    EXPECT_EQ(StepSliderRules::thumbOriginForDrag(90, 25, wide), 77.5);
}
