#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Core/player/QVBaseSourceGesture.h"
#include "RectExpectations.h"
#include "foundation/MathConstants.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "model/QVSource.h"

namespace {

using H = QVSourceHandle;

// A frame that records its hooks; the answers of two hooks can be changed.
struct RecordingFrame : QVBaseSourceGesture {
    bool startScaleAnswer = true;
    int startScaleAsked = 0, shouldRotateAsked = 0, startSelectAsked = 0;
    int endMoves = 0, endScales = 0, endRotates = 0, endSelects = 0;
    QPointF moved; // the sum of the applied move steps
    std::vector<QVFlip> flips;

    bool viewShouldStartScale(const QVHandleMouseEvent& e) override
    {
        ++startScaleAsked;
        return startScaleAnswer && QVBaseSourceGesture::viewShouldStartScale(e);
    }
    bool viewShouldRotate(float d) override
    {
        ++shouldRotateAsked;
        return QVBaseSourceGesture::viewShouldRotate(d);
    }
    bool viewShouldStartSelect(const QVHandleMouseEvent& e) override
    {
        ++startSelectAsked;
        return QVBaseSourceGesture::viewShouldStartSelect(e);
    }
    void viewDidMove(const QPointF& d) override
    {
        QVBaseSourceGesture::viewDidMove(d);
        moved += d;
    }
    void viewEndMove(const QPointF&) override { ++endMoves; }
    void viewEndScale(const QPointF&) override { ++endScales; }
    void viewEndRotate(float) override { ++endRotates; }
    void viewEndSelect(bool) override { ++endSelects; }
    void viewDidUpdateFlip(QVFlip f) override { flips.push_back(f); }
};

// A selected clip frame offering every gesture (mask 30, rotate handle shown).
void makeSelected(RecordingFrame& g, const QRectF& base, float scale = 1, double radian = 0)
{
    g.setScale(scale);
    g.resetWithBaseFrame(base, radian);
    g.setModelType(1);
    g.setSelected(true);
    g.setSelected(true); // the rotate handle follows the mask set by the first selection
}

// The pointer at a point of the layer, in the frame's coordinates of this moment (the frame moves under it).
QVHandleMouseEvent at(const QVBaseSourceGesture&, const QPointF& layer, bool command = false, bool shift = false)
{
    return {layer, true, command, shift};
}

// The pointer at a point of the frame's own coordinates of this moment.
QVHandleMouseEvent atLocal(const QVBaseSourceGesture& g, const QPointF& local)
{
    return {g.mapToLayer(local), true, false, false};
}

QPointF layerCentreOf(const QVBaseSourceGesture& g, H h)
{
    return g.mapToLayer(g.handleFrame(h).center());
}

// A point of the clip's body away from the rotate handle at its centre.
QPointF bodyPoint(const QVBaseSourceGesture& g)
{
    const QRectF c = g.contentFrame();
    return g.mapToLayer({c.x() + c.width() / 4, c.y() + c.height() / 2});
}

// A press, `steps` drags to `to` through the monitor, and a release through the monitor and then the view's
// own release, as the view does. Returns how many drags the monitor passed on.
int dragGesture(RecordingFrame& g, const QPointF& from, const QPointF& to, int steps, bool command = false,
                bool shift = false)
{
    g.mouseDown(at(g, from, command, shift));
    int passed = 0;
    for (int i = 1; i <= steps; ++i)
        passed += g.monitorMouseDragged(at(g, from + (to - from) * i / steps, command, shift));
    g.monitorMouseUp(at(g, to, command, shift));
    g.view_mouseUp(at(g, to, command, shift));
    return passed;
}

QPointF turned(const QPointF& p, double r)
{
    return {p.x() * std::cos(r) - p.y() * std::sin(r), p.x() * std::sin(r) + p.y() * std::cos(r)};
}

using playertest::expectRect;

} // namespace

TEST(QVBaseSourceGesture, ClickSelectsUnderTenPoints)
{
    struct Case {
        qint64 mask;
        QPointF release; // from the press
        bool selects;
    };
    const Case cases[] = {
        {30, {0, 0}, true}, {30, {9.9, -9.9}, true}, {30, {10, 0}, false}, {30, {0, -10}, false},
        {16, {-9, 9}, true},
        // A new frame offers nothing: the select gesture starts, and the default hook then refuses.
        {0, {0, 0}, false},
    };
    for (const Case& c : cases) {
        RecordingFrame g;
        g.setBaseFrame({0, 0, 100, 50});
        g.setAvailableOperateType(c.mask);
        const QPointF press(50, 25);
        g.mouseDown(at(g, press));
        EXPECT_EQ(g.operateType(), QVBaseSourceGesture::kOperateSelect) << c.mask;
        EXPECT_EQ(g.startSelectAsked, 1);
        // Drags of a select gesture pass on.
        EXPECT_TRUE(g.monitorMouseDragged(at(g, press + c.release)));
        g.monitorMouseUp(at(g, press + c.release));
        g.view_mouseUp(at(g, press + c.release));
        EXPECT_EQ(g.selected(), c.selects) << c.mask << " " << c.release.x() << "," << c.release.y();
        EXPECT_EQ(g.endSelects, c.selects ? 1 : 0);
        EXPECT_EQ(g.operateType(), 0);
        EXPECT_EQ(g.dragView(), H::none);
    }
}

TEST(QVBaseSourceGesture, MoveIsTheSameInOneStepOrMany)
{
    for (double radian : {0.0, kPi / 2}) {
        for (int steps : {1, 30}) {
            RecordingFrame g;
            makeSelected(g, {10, 20, 100, 50}, 2, radian);
            const QPointF press = bodyPoint(g);
            const int passed = dragGesture(g, press, press + QPointF(30, 0), steps);
            EXPECT_EQ(passed, 0) << "a running move swallows its drags";
            expectRect(g.baseFrame(), {25, 20, 100, 50}, 1e-9);
            EXPECT_EQ(g.endMoves, 1) << "the view's second release finds nothing to do";
            EXPECT_EQ(g.operateType(), 0);
            // The steps are along the frame's own axes: at a quarter turn the pointer's x is the frame's -y.
            EXPECT_NEAR(g.moved.x(), radian == 0 ? 15 : 0, 1e-9);
            EXPECT_NEAR(g.moved.y(), radian == 0 ? 0 : -15, 1e-9);
        }
    }
}

namespace {

struct ScaleCase {
    const char* name;
    bool anchorMode;
    bool aspect;
    H handle;
    QPointF drag;
    QRectF base; // after the drag, at no turn
    QVFlip flip;
};

// Base frame (0, 0, 100, 50) at scale 1: the layer's points are the project's.
const ScaleCase kScaleCases[] = {
    {"corner about the centre", true, false, H::rt, {10, 6}, {-10, -6, 120, 62}, {}},
    {"corner about the opposite corner", false, false, H::rt, {10, 6}, {0, 0, 110, 56}, {}},
    {"aspect: rt dragged right does not scale", true, true, H::rt, {10, 0}, {0, 0, 100, 50}, {}},
    {"aspect: lb dragged left scales", true, true, H::lb, {-10, 0}, {-10, -5, 120, 60}, {}},
    {"aspect: lb about rt", false, true, H::lb, {-10, 0}, {-10, -5, 110, 55}, {}},
    {"aspect: lt follows dx alone", false, true, H::lt, {-10, 40}, {-10, 0, 110, 55}, {}},
    {"right edge past the left edge mirrors x", false, false, H::r, {-150, 0}, {-50, 0, 50, 50}, {true, false}},
    {"top edge past the centre mirrors y only", true, false, H::t, {0, -60}, {0, -10, 100, 70}, {false, true}},
    {"corner past the fixed corner mirrors both", false, false, H::rt, {-150, -80}, {-50, -30, 50, 30}, {true, true}},
};

} // namespace

TEST(QVBaseSourceGesture, ScaleTable)
{
    for (const ScaleCase& c : kScaleCases) {
        for (double radian : {0.0, kPi / 2}) {
            SCOPED_TRACE(std::string(c.name) + (radian == 0 ? " at 0" : " at 90"));
            RecordingFrame g;
            makeSelected(g, {0, 0, 100, 50}, 1, radian);
            g.setScaleWithAnchorPos(c.anchorMode);
            g.setLockAspectRadio(c.aspect);
            const QPointF press = layerCentreOf(g, c.handle);
            // Where the fixed point lies on screen: the centre, or the opposite handle.
            const H fixed = c.anchorMode ? H::rotateCenter : static_cast<H>(8 - static_cast<int>(c.handle));
            const QPointF fixedAt = g.mapToLayer(g.contentPointForView(fixed));

            const QPointF to = press + turned(c.drag, radian);
            g.mouseDown(at(g, press));
            ASSERT_EQ(g.operateType(), QVBaseSourceGesture::kOperateScale);
            EXPECT_FALSE(g.monitorMouseDragged(at(g, to)));
            if (radian == 0) expectRect(g.baseFrame(), c.base);
            else EXPECT_NEAR(g.baseFrame().width(), c.base.width(), 1e-9);
            EXPECT_NEAR(g.baseFrame().height(), c.base.height(), 1e-9);
            EXPECT_EQ(g.flip(), c.flip);

            // The fixed point stays where it was: it is one of the grid points of the new frame.
            double nearest = 1e9;
            for (int i = 0; i < 9; ++i) {
                const QPointF grid = g.mapToLayer(g.contentPointForView(static_cast<H>(i)));
                nearest = std::min(nearest, QLineF(grid, fixedAt).length());
            }
            EXPECT_LT(nearest, 1e-7);
            // The grabbed side lies under the pointer again: the same pointer changes nothing more.
            const QRectF show = g.showFrame();
            g.monitorMouseDragged(at(g, to));
            expectRect(g.showFrame(), show, 1e-7);

            g.monitorMouseUp(at(g, to));
            g.view_mouseUp(at(g, to));
            EXPECT_EQ(g.endScales, 1);
        }
    }
}

TEST(QVBaseSourceGesture, ScaleIsTheSameInOneStepOrMany)
{
    for (const ScaleCase& c : kScaleCases) {
        for (double radian : {0.0, kPi / 2}) {
            SCOPED_TRACE(std::string(c.name) + (radian == 0 ? " at 0" : " at 90"));
            RecordingFrame one, many;
            for (RecordingFrame* g : {&one, &many}) {
                makeSelected(*g, {0, 0, 100, 50}, 1, radian);
                g->setScaleWithAnchorPos(c.anchorMode);
                g->setLockAspectRadio(c.aspect);
                const QPointF press = layerCentreOf(*g, c.handle);
                dragGesture(*g, press, press + turned(c.drag, radian), g == &one ? 1 : 7);
            }
            expectRect(many.baseFrame(), one.baseFrame(), 1e-7);
            EXPECT_EQ(many.flip(), one.flip());
        }
    }
}

TEST(QVBaseSourceGesture, ScaleFactorsAreOverTheOffsetAtThePress)
{
    RecordingFrame g;
    makeSelected(g, {0, 0, 100, 50});
    g.setLockAspectRadio(false);
    const QPointF press = layerCentreOf(g, H::rt);
    dragGesture(g, press, press + QPointF(10, 5), 1);
    // Half-size 50 x 25 became 60 x 30.
    EXPECT_NEAR(g.changeScale().x(), 1.2, 1e-12);
    EXPECT_NEAR(g.changeScale().y(), 1.2, 1e-12);
    // A side handle with the centre fixed has no offset across: that factor is 0 / 0.
    const QPointF top = layerCentreOf(g, H::t);
    dragGesture(g, top, top + QPointF(0, 10), 1);
    EXPECT_TRUE(std::isnan(g.changeScale().x()));
    EXPECT_NEAR(g.changeScale().y(), 40.0 / 30.0, 1e-12);
}

TEST(QVBaseSourceGesture, ShiftDuringAScaleRestartsIt)
{
    RecordingFrame g;
    makeSelected(g, {0, 0, 100, 50});
    g.setScaleWithAnchorPos(false);
    g.setLockAspectRadio(false);
    const QPointF press = layerCentreOf(g, H::rt);
    g.mouseDown(at(g, press));
    g.monitorMouseDragged(at(g, press + QPointF(10, 6)));
    expectRect(g.baseFrame(), {0, 0, 110, 56});
    EXPECT_EQ(g.originOffsetSize(), QSizeF(100, 50));

    // Shift held from here: the step is still free, then the scale starts again under the pointer.
    g.monitorMouseDragged(at(g, press + QPointF(20, 6), false, true));
    expectRect(g.baseFrame(), {0, 0, 120, 56});
    EXPECT_TRUE(g.currentLockAspectRadio());
    EXPECT_EQ(g.operateType(), QVBaseSourceGesture::kOperateScale);
    EXPECT_NEAR(g.originOffsetSize().width(), 120, 1e-9);
    EXPECT_NEAR(g.originOffsetSize().height(), 56, 1e-9);
    EXPECT_NEAR(g.lockAPSize().width(), 120, 1e-9);
    // With the aspect kept, rt dragged straight right no longer scales.
    g.monitorMouseDragged(at(g, press + QPointF(40, 6), false, true));
    expectRect(g.baseFrame(), {0, 0, 120, 56}, 1e-9);
}

TEST(QVBaseSourceGesture, ShiftRestartsAScaleAboutTheCentreUnderThePointer)
{
    // The centre stays, so the frame's origin moves under the pointer: the restart takes the pointer in the
    // frame as the step left it.
    RecordingFrame g;
    makeSelected(g, {0, 0, 100, 50});
    g.setLockAspectRadio(false);
    const QPointF press = layerCentreOf(g, H::rt);
    g.mouseDown(at(g, press));
    g.monitorMouseDragged(at(g, press + QPointF(10, 6)));
    g.monitorMouseDragged(at(g, press + QPointF(20, 6), false, true));
    expectRect(g.baseFrame(), {-20, -6, 140, 62});
    EXPECT_EQ(g.dragView(), H::rt);
    EXPECT_NEAR(g.originOffsetSize().width(), 70, 1e-9);
    EXPECT_NEAR(g.lockAPSize().width(), 140, 1e-9);
    g.monitorMouseDragged(at(g, press + QPointF(40, 6), false, true));
    expectRect(g.baseFrame(), {-20, -6, 140, 62});
}

TEST(QVBaseSourceGesture, ModifiersChangeNothingWhenTheModesAreOn)
{
    RecordingFrame g;
    makeSelected(g, {0, 0, 100, 50});
    const QPointF press = layerCentreOf(g, H::lb);
    g.mouseDown(at(g, press));
    const QSizeF offset = g.originOffsetSize();
    g.monitorMouseDragged(at(g, press + QPointF(-10, 0), true, true));
    EXPECT_EQ(g.originOffsetSize(), offset);

    // Command (Control here) at the press gives the anchor mode when it is off.
    RecordingFrame h;
    makeSelected(h, {0, 0, 100, 50});
    h.setScaleWithAnchorPos(false);
    h.mouseDown(at(h, layerCentreOf(h, H::rt), true));
    EXPECT_TRUE(h.currentScaleWithAnchorPos());
    EXPECT_EQ(h.originAnchorPos(), 4);
}

TEST(QVBaseSourceGesture, RotationSnapsToQuarterTurns)
{
    struct Case {
        double degrees;
        int steps;
        double expected; // negative: the turn itself
    };
    const Case cases[] = {
        {85, 1, kPi / 2}, {85, 17, kPi / 2}, {79, 1, -1}, {-5, 1, 2 * kPi}, {5, 1, 0}, {175, 1, kPi}, {30, 3, -1},
    };
    for (const Case& c : cases) {
        RecordingFrame g;
        makeSelected(g, {0, 0, 100, 50});
        const QPointF centre = layerCentreOf(g, H::content);
        const QPointF press = centre + QPointF(6, 10);
        ASSERT_FALSE(g.isHandleHidden(H::rotate));
        g.mouseDown(at(g, press));
        ASSERT_EQ(g.operateType(), QVBaseSourceGesture::kOperateRotate);
        for (int i = 1; i <= c.steps; ++i)
            EXPECT_FALSE(g.monitorMouseDragged(at(g, centre + turned({6, 10}, c.degrees / 180 * kPi * i / c.steps))));
        const double expected = c.expected >= 0 ? c.expected : c.degrees / 180 * kPi;
        if (c.expected >= 0) EXPECT_EQ(g.radian(), expected) << c.degrees;
        else EXPECT_NEAR(g.radian(), expected, 1e-9) << c.degrees;
        g.monitorMouseUp(at(g, centre + turned({6, 10}, c.degrees / 180 * kPi)));
        EXPECT_EQ(g.endRotates, 1);
        EXPECT_NEAR(g.changeRadian(), static_cast<float>(g.radian()), 1e-6);
        // The centre keeps its place on screen.
        EXPECT_NEAR(QLineF(layerCentreOf(g, H::content), centre).length(), 0, 1e-9);
    }
}

TEST(QVBaseSourceGesture, NothingTurnsStraightAboveTheCentre)
{
    RecordingFrame g;
    makeSelected(g, {0, 0, 100, 50});
    const QPointF centre = layerCentreOf(g, H::content);
    g.mouseDown(at(g, centre + QPointF(6, 10)));
    g.monitorMouseDragged(at(g, centre + QPointF(0, 40)));
    g.monitorMouseDragged(at(g, centre + QPointF(0, -40)));
    EXPECT_EQ(g.radian(), 0);
    EXPECT_EQ(g.shouldRotateAsked, 0);
}

TEST(QVBaseSourceGesture, ANoFromShouldStartScaleFallsThrough)
{
    struct Case {
        bool selected;
        qint64 mask;
        bool startScale;
        qint64 expected;
    };
    const Case cases[] = {
        {true, 30, true, QVBaseSourceGesture::kOperateScale},
        {true, 30, false, QVBaseSourceGesture::kOperateRotate},
        {true, 22, false, QVBaseSourceGesture::kOperateMove},
        {false, 30, true, QVBaseSourceGesture::kOperateSelect}, // handles are hidden while unselected
    };
    for (const Case& c : cases) {
        RecordingFrame g;
        // A small clip: the bottom-left handle, the rotate handle and the body overlap at (5.5, 6).
        makeSelected(g, {0, 0, 12, 20});
        if (!c.selected) g.setSelected(false);
        g.setAvailableOperateType(c.mask);
        g.startScaleAnswer = c.startScale;
        const QPointF local(5.5, 6);
        const QVHandleMouseEvent e = atLocal(g, local);
        ASSERT_TRUE(g.handleFrame(H::lb).contains(local));
        ASSERT_TRUE(g.handleFrame(H::rotate).contains(local));
        const bool passed = g.view_mouseDown(e);
        EXPECT_EQ(g.operateType(), c.expected) << c.mask << " " << c.startScale;
        EXPECT_EQ(passed, c.expected == QVBaseSourceGesture::kOperateSelect);
        EXPECT_EQ(g.startScaleAsked, c.selected ? 1 : 0);
    }
}

TEST(QVBaseSourceGesture, APressOutsideTheVisibleRectangleIsUntouched)
{
    RecordingFrame g;
    makeSelected(g, {0, 0, 100, 50});
    g.setVisibleRect({0, 0, 50, 60});
    EXPECT_TRUE(g.view_mouseDown(atLocal(g, {80, 30})));
    EXPECT_FALSE(g.autoFlipWhenScale());
    EXPECT_EQ(g.operateType(), 0);
    EXPECT_FALSE(g.view_mouseDown(atLocal(g, {30, 30})));
    EXPECT_TRUE(g.autoFlipWhenScale());
    EXPECT_EQ(g.operateType(), QVBaseSourceGesture::kOperateMove);
}

TEST(QVBaseSourceGesture, ALockedFrameTakesNoStepEvenAtTheRelease)
{
    RecordingFrame g;
    makeSelected(g, {0, 0, 100, 50});
    g.setIsLock(true);
    const QPointF press = bodyPoint(g);
    EXPECT_EQ(dragGesture(g, press, press + QPointF(30, 20), 3), 3) << "drags pass a locked frame";
    expectRect(g.baseFrame(), {0, 0, 100, 50});
    EXPECT_EQ(g.endMoves, 1) << "the gesture still ends";
    EXPECT_EQ(g.operateType(), 0);
}

TEST(QVBaseSourceGesture, EventsOfAnotherWindow)
{
    RecordingFrame g;
    makeSelected(g, {0, 0, 100, 50});
    const QPointF press = bodyPoint(g);
    g.mouseDown(at(g, press));
    QVHandleMouseEvent other = at(g, press + QPointF(30, 0));
    other.inFrameWindow = false;
    EXPECT_TRUE(g.monitorMouseDragged(other));
    EXPECT_TRUE(g.view_mouseUp(other));
    EXPECT_EQ(g.operateType(), QVBaseSourceGesture::kOperateMove) << "a selected frame ignores that release";
    expectRect(g.baseFrame(), {0, 0, 100, 50});
    EXPECT_FALSE(g.view_mouseUp(at(g, press + QPointF(30, 0))));
    expectRect(g.baseFrame(), {30, 0, 100, 50});
}

TEST(QVBaseSourceGesture, HandleLayoutAndVisibility)
{
    RecordingFrame g;
    g.setBaseFrame({0, 0, 100, 50});
    for (int i = 0; i < 9; ++i) EXPECT_TRUE(g.isHandleHidden(static_cast<H>(i))) << i;
    EXPECT_TRUE(g.isHandleHidden(H::rotate));
    EXPECT_EQ(g.handleFrame(H::rt), QRectF(100, 50, 10, 10));
    EXPECT_EQ(g.handleFrame(H::b), QRectF(50, 0, 10, 10));
    EXPECT_EQ(g.contentPointForView(H::rt), QPointF(105, 55));
    EXPECT_EQ(g.contentPointForView(H::rotate), QPointF(0, 0));

    g.setModelType(1);
    g.setSelected(true);
    EXPECT_EQ(g.availableOperateType(), 30);
    EXPECT_FALSE(g.isHandleHidden(H::rt));
    EXPECT_TRUE(g.isHandleHidden(H::rotate)) << "the mask of before the selection decides";
    g.setSelected(true);
    EXPECT_FALSE(g.isHandleHidden(H::rotate));
    EXPECT_EQ(g.handleFrame(H::rotate), QRectF(48, 18, 15, 24));
    g.setRotationPostionType(2);
    g.updateSelectViews();
    EXPECT_EQ(g.handleFrame(H::rotate), QRectF(48, 50, 15, 24)); // reaches 14 points above the top edge

    g.setModelType(2);
    EXPECT_FALSE(g.lockAspectRadio());
    EXPECT_TRUE(g.isHandleHidden(H::rotate));
    g.setSelected(true);
    EXPECT_EQ(g.availableOperateType(), 22);
    EXPECT_TRUE(g.isHandleHidden(H::rotate));
    g.setModelType(1);
    EXPECT_TRUE(g.lockAspectRadio());
    g.setSelected(false);
    EXPECT_TRUE(g.isHandleHidden(H::lt));
}

TEST(QVBaseSourceGesture, PressGoesToTheNextResponderWhileAClipIsCurrent)
{
    RecordingFrame g;
    const auto manager = QVProjectManager::defaultManager();
    EXPECT_FALSE(g.passesMouseDownToNextResponder());
    const auto project = QVProject::create();
    project->setCurrentSource(std::make_shared<QVSource>());
    manager->setCurrentProject(project);
    EXPECT_TRUE(g.passesMouseDownToNextResponder());
    g.setSelected(true);
    EXPECT_FALSE(g.passesMouseDownToNextResponder());
    manager->setCurrentProject(nullptr);
}
