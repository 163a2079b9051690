/*
 * Exercises the handle that lets a user move, scale, rotate and crop a clip in the preview, and
 * checks what each edit writes back to the clip. A fixture supplies one clip with round numbers,
 * and a handle subclass records reports and counts saves. Some tests send mouse events through the
 * whole gesture path, while others call the edit methods or the view hooks directly. Edits carry a
 * state of 1 at the start, 2 while changing and 3 at the end.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "Core/player/QVSourceViewModel.h"
#include "foundation/MathConstants.h"
#include "model/KeyValuesModel.h"
#include "model/QVCropFilter.h"
#include "model/QVKeyFramesParameter.h"
#include "model/QVProject.h"
#include "model/QVRenderParameter.h"
#include "model/QVTransformParameter.h"
#include "model/QVVideoSource.h"

namespace {

using Kind = QVSourceViewModel::HandleKind;
using Report = QVSourceViewModel::Report;

// A handle whose protected hooks the tests call, recording its reports and saves.
struct Handle : QVSourceViewModel {
    using QVSourceViewModel::viewDidRotate;
    using QVSourceViewModel::viewEndRotate;
    using QVSourceViewModel::viewFrameDidChange;
    using QVSourceViewModel::viewScaleDidChange;
    using QVSourceViewModel::viewShouldStartRotate;

    // Holds each report's kind with its state, in arrival order, so a test can check both the
    // sequence and its two ends.
    std::vector<std::pair<Report, qint64>> reports;
    int saves = 0;

    Handle()
    {
        setReporter([this](Report r, const std::shared_ptr<QVSource>&, const std::shared_ptr<QVSource>&, qint64 s) {
            reports.emplace_back(r, s);
        });
        // Counts the calls instead of saving. The count matters because a move or a rotation saves
        // once, while a corner scale saves twice.
        setProjectSaver([this](QVProject&) { ++saves; });
    }
    std::vector<qint64> states(Report kind) const
    {
        std::vector<qint64> out;
        for (const auto& [r, s] : reports)
            if (r == kind) out.push_back(s);
        return out;
    }
};

// Handles share this clip, so edits made through one are still there for the next handle placed on
// it. A test that needs fresh values has to reset them itself.
struct Fixture {
    std::shared_ptr<QVProject> project = QVProject::create();
    std::shared_ptr<QVVideoSource> clip = QVSource::create<QVVideoSource>();

    // A 200 x 100 clip at (100, 50) shown from 2 s to 5 s.
    Fixture()
    {
        clip->setProject(project);
        // Without this flag the clip counts as invisible even inside its time range.
        clip->setIsFileExist(true);
        clip->setStartTime(2);
        clip->setDuration(3);
        clip->setBaseFrame(QRectF(100, 50, 200, 100));
    }
    // A selected handle in a mode at project time 3 s (clip time 1 s), display scale 1.
    void place(Handle& h, qint64 mode, double time = 3)
    {
        // The display scale is set to 1 here, so a test that wants another scale must set it after
        // this call.
        h.setScale(1);
        h.setPreviewRect(QRectF(0, 0, 800, 600));
        h.setSource(clip);
        h.setHandleModelState(mode);
        // Takes project time. The clip starts at 2 s, so the default 3 s is 1 s in the clip's own
        // time, the time its key frames use.
        h.updateWithTime(time);
        h.setSelected(true);
    }
};

// Presses on the body (away from the centre's rotate handle) and drags by `d` layer points in `steps` steps.
void dragBody(QVBaseSourceGesture& g, const QPointF& d, int steps = 1)
{
    const QRectF c = g.contentFrame();
    // A quarter of the way in from the frame's origin stays clear of the centre and of the
    // corners. The point is computed in the content frame's coordinates and mapped, because the
    // mouse events take layer points.
    const QPointF start = g.mapToLayer(QPointF(c.x() + c.width() * 0.25, c.y() + c.height() * 0.25));
    g.mouseDown({start, true, false, false});
    // Each event carries the absolute position, not an increment. With d = (20, 0) and 4 steps the
    // offsets are 5, 10, 15 and 20, so the release at start + d adds no further movement.
    for (int i = 1; i <= steps; ++i) g.monitorMouseDragged({start + d * (double(i) / steps), true, false, false});
    g.monitorMouseUp({start + d, true, false, false});
}

TEST(QVSourceViewModelTest, HandleKindsByClipType)
{
    // Type 2 depends on its subtype: 1 gives Asset, 2 gives Sticker, and 0 and 3 give None. Type 4
    // is Text for both subtypes tried, while type 5 is Mosaic with 8 but not with 7.
    struct Case {
        qint32 type, subType;
        Kind kind;
    } cases[] = {{1, 0, Kind::Asset},  {2, 1, Kind::Asset},   {2, 2, Kind::Sticker}, {2, 0, Kind::None},
                 {2, 3, Kind::None},   {3, 0, Kind::None},    {4, 0, Kind::Text},    {4, 5, Kind::Text},
                 {5, 8, Kind::Mosaic}, {5, 7, Kind::None},    {0, 0, Kind::None}};
    for (const auto& c : cases)
        EXPECT_EQ(QVSourceViewModel::handleKindForSource(c.type, c.subType), c.kind) << c.type << "/" << c.subType;
}

TEST(QVSourceViewModelTest, VisibleFromStartUpToButNotAtTheEnd)
{
    Fixture f;
    EXPECT_FALSE(QVSourceViewModel::isSourceVisibleAtTime(*f.clip, 1.99));
    // The clip covers 2 s to 2 + 3 = 5 s with the end excluded, so at a cut the ending clip and
    // one starting there are not both visible.
    EXPECT_TRUE(QVSourceViewModel::isSourceVisibleAtTime(*f.clip, 2.0));
    EXPECT_TRUE(QVSourceViewModel::isSourceVisibleAtTime(*f.clip, 4.99));
    EXPECT_FALSE(QVSourceViewModel::isSourceVisibleAtTime(*f.clip, 5.0));
    f.clip->setIsFileExist(false);
    EXPECT_FALSE(QVSourceViewModel::isSourceVisibleAtTime(*f.clip, 3.0));
}

TEST(QVSourceViewModelTest, ShowOnlyNeverChangesTheAnchorEditingMakesItTheCentre)
{
    Fixture f;
    f.clip->transformParameter()->setAnchorPoint(QPointF(0, 0));
    Handle show;
    // Mode 0 has to come first: both handles work on the same clip, and placing the mode 2 handle
    // overwrites the anchor.
    f.place(show, 0);
    EXPECT_EQ(f.clip->transformParameter()->anchorPoint(), QPointF(0, 0));
    EXPECT_EQ(show.availableOperateType(), 0);
    Handle edit;
    f.place(edit, 2);
    EXPECT_EQ(f.clip->transformParameter()->anchorPoint(), QPointF(0.5, 0.5));
    EXPECT_EQ(edit.availableOperateType(), QVSourceViewModel::kPlacementMask);
}

TEST(QVSourceViewModelTest, MoveWithoutKeyFramesMovesTheStaticPositionAndSavesOnceAtTheEnd)
{
    Fixture f;
    for (const int steps : {1, 4}) {
        // The previous pass left the clip at x = 110, so it goes back to 100 before the drag is
        // repeated with more steps.
        f.clip->setBaseFrame(QRectF(100, 50, 200, 100));
        Handle h;
        f.place(h, 2);
        h.setScale(2); // 2 preview points per project unit
        dragBody(h, QPointF(20, 0), steps);
        // 20 layer points at 2 points per unit are 10 project units, so x goes from 100 to 110
        // however many steps the drag takes.
        EXPECT_NEAR(f.clip->baseFrame().x(), 110, 1e-9) << steps;
        EXPECT_NEAR(f.clip->baseFrame().y(), 50, 1e-9);
        EXPECT_TRUE(f.clip->keyFramesParameter()->positionArray().isEmpty());
        EXPECT_TRUE(f.clip->keyFramesParameter()->keyframePoints().isEmpty());
        EXPECT_EQ(h.saves, 1);
        const auto states = h.states(Report::Move);
        ASSERT_GE(states.size(), 3u);
        EXPECT_EQ(states.front(), 1);
        EXPECT_EQ(states.back(), 3);
        for (size_t i = 1; i + 1 < states.size(); ++i) EXPECT_EQ(states[i], 2);
        // The origin is a separate object that keeps the state from before the drag, so it still
        // reads 100 after the clip itself has moved.
        ASSERT_TRUE(h.originSource());
        EXPECT_NE(h.originSource(), std::shared_ptr<QVSource>(f.clip));
        EXPECT_NEAR(h.originSource()->baseFrame().x(), 100, 1e-9);
    }
}

TEST(QVSourceViewModelTest, MoveWithPositionKeyFramesAddsOrReplacesTheKeyFrameAtTheClipTime)
{
    Fixture f;
    // Two equal key frames at clip times 0 and 2 hold the clip still at x = 100, so the key frame
    // the drag adds at 1 s must be exactly 100 + 10.
    KeyValuesModel::setKeyFrameParameterWithValue(QPointF(100, 50), f.clip.get(), QVKeyFrameType::kPosition, 0, true);
    KeyValuesModel::setKeyFrameParameterWithValue(QPointF(100, 50), f.clip.get(), QVKeyFrameType::kPosition, 2, true);
    Handle h;
    f.place(h, 2); // clip time 1 s
    dragBody(h, QPointF(10, 0));
    auto positions = f.clip->keyFramesParameter()->positionArray();
    ASSERT_EQ(positions.size(), 3);
    EXPECT_NEAR(positions[1]->time(), 1.0, 1e-9);
    EXPECT_NEAR(positions[1]->valuePoint().x(), 110, 1e-6);
    EXPECT_EQ(f.clip->baseFrame().x(), 100); // the static position stays

    Handle again;
    f.place(again, 2, 3.02); // the same time to a tenth of a second: replaced
    dragBody(again, QPointF(5, 0));
    positions = f.clip->keyFramesParameter()->positionArray();
    ASSERT_EQ(positions.size(), 3);
    // 115 is the stored 110 plus 5. Linear interpolation at clip time 1.02 s would start from
    // 109.8 instead, so this also checks that the drag begins at the key frame's own value.
    EXPECT_NEAR(positions[1]->valuePoint().x(), 115, 1e-6);
}

TEST(QVSourceViewModelTest, ScaleStopsAtTheMinimumSizeAndSavesTwice)
{
    Fixture f;
    Handle h;
    f.place(h, 2);
    h.setScale(0.5f);
    // The width of 10 is below the minimum and is raised to 25, giving 25 / 200 = 0.125. The
    // height is free to follow: 300 / 100 = 3. State 2 is a change in progress, so nothing is
    // saved yet.
    h.changeScaleKeyframe(QRectF(0, 0, 10, 300), 2);
    // 50 x 0.5 = 25 project units at the least; the clip is 200 x 100.
    EXPECT_NEAR(f.clip->transformParameter()->scalePoint().x(), 25.0 / 200, 1e-9);
    EXPECT_NEAR(f.clip->transformParameter()->scalePoint().y(), 3.0, 1e-9);
    EXPECT_EQ(h.saves, 0);

    f.clip->transformParameter()->setScalePoint(QPointF(1, 1));
    Handle g;
    f.place(g, 2);
    const QPointF corner = g.mapToLayer(g.handleFrame(QVSourceHandle::rt).center());
    g.mouseDown({corner, true, false, false});
    // The offset (20, 10) points outwards along the diagonal of the 200 x 100 clip, so the clip
    // must grow.
    g.monitorMouseDragged({corner + QPointF(20, 10), true, false, false});
    g.monitorMouseUp({corner + QPointF(20, 10), true, false, false});
    EXPECT_EQ(g.saves, 2);
    EXPECT_GT(f.clip->transformParameter()->scalePoint().x(), 1.0);
    EXPECT_EQ(g.states(Report::Scale).back(), 3);
}

TEST(QVSourceViewModelTest, ACounterClockwiseTurnOfThirtyDegreesStoresThreeHundredAndThirty)
{
    Fixture f;
    Handle h;
    f.place(h, 2);
    // The hooks are called in gesture order: start, change, end. They report 1, 2 and 3, and only
    // one save is made for the whole turn.
    h.viewShouldStartRotate({});
    h.viewDidRotate(static_cast<float>(kPi / 6));
    h.viewEndRotate(static_cast<float>(kPi / 6));
    // The clip stores degrees in the opposite direction to the handle's radian: 360 - 30 = 330.
    // The angle passes through a float, hence the loose tolerance.
    EXPECT_NEAR(f.clip->transformParameter()->rotate(), 330, 1e-3);
    EXPECT_EQ(h.saves, 1);
    EXPECT_EQ(h.states(Report::Rotate), (std::vector<qint64>{1, 2, 3}));
    // The handle shows the clip's turn back as its counter-clockwise radian.
    h.updateWithTime(3);
    EXPECT_NEAR(h.radian(), kPi / 6, 1e-6);
}

TEST(QVSourceViewModelTest, CropTypeZeroFramesTheWholeClipOtherTypesTheCroppedPart)
{
    Fixture f;
    f.clip->renderParameter()->cropFilter()->setCropRect(QRectF(0.25, 0.5, 0.5, 0.25));
    Handle h;
    f.place(h, 2);
    EXPECT_EQ(h.baseFrame(), QRectF(100, 50, 200, 100));
    f.clip->renderParameter()->cropFilter()->setCropType(2);
    h.updateWithTime(3);
    // The crop is a fraction of the clip: x = 100 + 0.25 x 200 = 150, y = 50 + 0.5 x 100 = 100,
    // and the size is 0.5 x 200 by 0.25 x 100.
    EXPECT_EQ(h.baseFrame(), QRectF(150, 100, 100, 25));
    // A move stores the origin of the whole clip.
    h.changePositionKeyframe(QRectF(160, 100, 100, 25), 2);
    // The crop's offset of (50, 50) is taken off the proposed origin (160, 100), which leaves
    // (110, 50). Storing the proposed origin directly would shift the clip by the crop offset on
    // every move.
    EXPECT_NEAR(f.clip->baseFrame().x(), 110, 1e-9);
    EXPECT_NEAR(f.clip->baseFrame().y(), 50, 1e-9);
}

TEST(QVSourceViewModelTest, CropMovesAndScalesStopAtTheClipsEdges)
{
    Fixture f;
    const auto crop = f.clip->renderParameter()->cropFilter();
    crop->setCropType(2);
    crop->setCropRect(QRectF(0.25, 0.25, 0.5, 0.5));
    Handle h;
    f.place(h, 3);
    EXPECT_EQ(h.availableOperateType(), QVSourceViewModel::kNoRotateMask);
    EXPECT_EQ(h.modelType(), 2);
    h.changePositionKeyframe(h.baseFrame(), 1); // the gesture's start
    const QRectF b = f.clip->baseFrame();
    struct Case {
        // The clip spans x 100 to 300 and y 50 to 150, so a 100 x 50 crop may have its origin at x
        // 100 to 200 and y 50 to 100. The first two cases are pulled back to those limits, the
        // third already fits.
        QRectF proposed, expected;
    } moves[] = {{{50, 0, 100, 50}, {100, 50, 100, 50}},
                 {{400, 300, 100, 50}, {200, 100, 100, 50}},
                 {{120, 60, 100, 50}, {120, 60, 100, 50}}};
    for (const auto& c : moves)
        EXPECT_EQ(h.baseFrameWithShowFrame(h.viewFrameDidChange(h.showFrameWithBaseFrame(c.proposed))), c.expected)
            << c.proposed.x();
    // From the centred half crop, growing about the centre stops at the whole clip.
    const QSizeF limited = h.viewScaleDidChange(QSizeF(-1000, 1000));
    // The argument is a change of size. The 100 x 50 crop can grow by 100 and 50 before it fills
    // the 200 x 100 clip, and the limit keeps the sign of each component, so -1000 becomes -100.
    EXPECT_NEAR(limited.width(), -b.width() * 0.5, 1e-9);
    EXPECT_NEAR(limited.height(), b.height() * 0.5, 1e-9);
    EXPECT_EQ(h.viewScaleDidChange(QSizeF(60, 30)), QSizeF(60, 30));
    // Placement edits pass through unchanged outside crop mode.
    Handle place;
    f.place(place, 2);
    EXPECT_EQ(place.viewScaleDidChange(QSizeF(-1000, 1000)), QSizeF(-1000, 1000));
}

TEST(QVSourceViewModelTest, AZeroSizeCropStoresNothingThatIsNotFinite)
{
    Fixture f;
    const auto crop = f.clip->renderParameter()->cropFilter();
    crop->setCropType(2);
    // An empty crop gives a shown frame of zero size, and dividing the new 120 x 80 by it would
    // not be finite. The scale must stay at 1 and no key frame may appear, even with the end state
    // 3.
    crop->setCropRect(QRectF(0, 0, 0, 0));
    Handle h;
    f.place(h, 2);
    h.changeScaleKeyframe(QRectF(0, 0, 120, 80), 3);
    const QPointF scale = f.clip->transformParameter()->scalePoint();
    EXPECT_TRUE(std::isfinite(scale.x()) && std::isfinite(scale.y()));
    EXPECT_EQ(scale, QPointF(1, 1));
    EXPECT_TRUE(f.clip->keyFramesParameter()->keyframePoints().isEmpty());
    Handle cropping;
    f.place(cropping, 3);
    cropping.changeScaleKeyframe(QRectF(0, 0, 120, 80), 2);
    const QRectF r = crop->cropRect();
    EXPECT_TRUE(std::isfinite(r.width()) && std::isfinite(r.height()));
}

TEST(QVSourceViewModelTest, MosaicRectangleIsTheClipsFractionOfTheShownPicture)
{
    const QRectF m = QVSourceViewModel::mosaicRectForFrame(QRectF(480, 270, 960, 540), 0.5, QSizeF(960, 540));
    // At scale 0.5 the frame becomes (240, 135, 480, 270) in a 960 x 540 picture, hence 0.25 and
    // 0.5. It is centred, so only the off-centre case below can show that y is flipped.
    EXPECT_FLOAT_EQ(m.x(), 0.25f);
    EXPECT_FLOAT_EQ(m.y(), 0.25f);
    EXPECT_FLOAT_EQ(m.width(), 0.5f);
    EXPECT_FLOAT_EQ(m.height(), 0.5f);
    // y grows downwards in the mosaic: a clip at the picture's bottom edge starts at 1 - height.
    EXPECT_FLOAT_EQ(QVSourceViewModel::mosaicRectForFrame(QRectF(0, 0, 960, 270), 0.5, QSizeF(960, 540)).y(), 0.75f);
}

TEST(QVSourceViewModelTest, GesturesWriteWithoutAReporter)
{
    Fixture f;
    // Uses the plain class with no reporter set, so the edit must reach the clip without anyone
    // listening. The saver does nothing.
    QVSourceViewModel h;
    h.setProjectSaver([](QVProject&) {});
    h.setScale(1);
    h.setSource(f.clip);
    h.setHandleModelState(2);
    h.updateWithTime(3);
    h.setSelected(true);
    dragBody(h, QPointF(-30, 10));
    EXPECT_NEAR(f.clip->baseFrame().x(), 70, 1e-9);
    EXPECT_NEAR(f.clip->baseFrame().y(), 60, 1e-9);
}

} // namespace
