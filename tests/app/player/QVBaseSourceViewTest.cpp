#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include "WidgetGrab.h"
#include "app/player/QVBaseSourceView.h"
#include "controls/rules/YUpGeometry.h"
#include "foundation/MathConstants.h"
#include "model/QVProject.h"
#include "model/QVProjectManager.h"
#include "model/QVSource.h"

namespace {

using H = QVSourceHandle;
const QColor kGround(0x70, 0x70, 0x70);

// The handle layer of the tests: a grey ground that counts the presses and moves reaching it.
class TestLayer : public QWidget {
public:
    TestLayer()
    {
        resize(400, 300);
        QPalette p = palette();
        p.setColor(QPalette::Window, kGround);
        setPalette(p);
        setAutoFillBackground(true);
    }
    int moves = 0;
    int presses = 0;

protected:
    void mouseMoveEvent(QMouseEvent* e) override
    {
        ++moves;
        e->accept();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        e->accept();
    }
};

// A clip frame of (60, 50, 160, 90) project units over a preview at (50, 40), scale 1.
struct Scene {
    TestLayer layer;
    QVBaseSourceView* view;

    Scene(double radian, bool selected)
    {
        view = new QVBaseSourceView(&layer);
        QVBaseSourceGesture& g = view->model();
        g.setPreviewRect({50, 40, 300, 220});
        g.resetWithBaseFrame({60, 50, 160, 90}, radian);
        g.setModelType(1);
        if (selected) {
            g.setSelected(true);
            g.setSelected(true);
        }
        layer.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&layer));
    }
    QVBaseSourceGesture& model() { return view->model(); }
    QWindow* window() { return layer.windowHandle(); }
    // A point of the frame's own coordinates in the layer's y-up coordinates, and that in Qt's.
    QPointF layerPoint(const QPointF& local) { return model().mapToLayer(local); }
    QPoint qt(const QPointF& layerYUp) { return YUpGeometry::flipPoint(layerYUp, layer.height()).toPoint(); }
    QPointF yUp(const QPoint& qtPoint) { return YUpGeometry::flipPoint(QPointF(qtPoint), layer.height()); }

    // A drag of the held button to a y-up point of the layer (QTest::mouseMove takes no modifiers).
    void move(const QPointF& to, Qt::KeyboardModifiers mods = {})
    {
        QTest::mouseEvent(QTest::MouseMove, window(), Qt::NoButton, mods, qt(to));
    }
    // A press at a layer point, drags along `path` (y-up points of the layer) and a release at its end.
    void drag(const QPointF& from, const std::function<QPointF(double)>& path, int steps,
              Qt::KeyboardModifiers mods = {})
    {
        QTest::mousePress(window(), Qt::LeftButton, mods, qt(from));
        for (int i = 1; i <= steps; ++i) move(path(double(i) / steps), mods);
        QTest::mouseRelease(window(), Qt::LeftButton, mods, qt(path(1)));
    }
};

QPointF bodyPoint(QVBaseSourceGesture& g)
{
    const QRectF c = g.contentFrame();
    return {c.x() + c.width() / 4, c.y() + c.height() / 2};
}

} // namespace

TEST(QVBaseSourceView, DragsMoveASelectedFrameAndNoWidgetSeesThem)
{
    for (double radian : {0.0, kPi / 6}) {
        Scene s(radian, true);
        const QPointF from = s.layerPoint(bodyPoint(s.model()));
        const QPointF start = s.yUp(s.qt(from));
        s.drag(from, [&](double t) { return start + QPointF(30 * t, 0); }, 10);
        EXPECT_NEAR(s.model().baseFrame().x(), 90, 1e-6) << radian;
        EXPECT_NEAR(s.model().baseFrame().y(), 50, 1e-6) << radian;
        EXPECT_EQ(s.layer.moves, 0) << "a running move swallows its drags";
        EXPECT_EQ(s.model().operateType(), 0);
        // The widget follows its frame: its centre is the frame's centre.
        const QPointF centre = s.layerPoint(s.model().bounds().center());
        EXPECT_LE(QLineF(QRectF(s.view->geometry()).center(), YUpGeometry::flipPoint(centre, 300)).length(), 1.0);
    }
}

TEST(QVBaseSourceView, DragsScaleAndTurnThroughTheMonitor)
{
    {
        Scene s(0, true);
        s.model().setLockAspectRadio(false);
        const QPointF from = s.layerPoint(s.model().handleFrame(H::rt).center());
        s.drag(from, [&](double t) { return from + QPointF(20, 10) * t; }, 5);
        const QRectF base = s.model().baseFrame();
        EXPECT_NEAR(base.x(), 40, 1e-6);
        EXPECT_NEAR(base.y(), 40, 1e-6);
        EXPECT_NEAR(base.width(), 200, 1e-6);
        EXPECT_NEAR(base.height(), 110, 1e-6);
        EXPECT_EQ(s.layer.moves, 0);
    }
    {
        Scene s(0, true);
        const QPointF centre = s.layerPoint(s.model().contentFrame().center());
        const QPointF press = s.yUp(s.qt(centre + QPointF(3, 6)));
        const double startAngle = std::atan2(press.y() - centre.y(), press.x() - centre.x());
        QPointF last;
        s.drag(press, [&](double t) {
            const double a = startAngle + t * kPi / 6;
            return last = s.yUp(s.qt(centre + 60 * QPointF(std::cos(a), std::sin(a))));
        }, 6);
        const double expected = std::atan2(last.y() - centre.y(), last.x() - centre.x()) - startAngle;
        EXPECT_NEAR(s.model().radian(), expected, 1e-9);
        EXPECT_NEAR(s.model().radian(), kPi / 6, 0.03);
        EXPECT_EQ(s.layer.moves, 0);
    }
}

TEST(QVBaseSourceView, ShiftRestartsAScaleAndALockedFramePassesItsDrags)
{
    {
        Scene s(0, true);
        s.model().setLockAspectRadio(false);
        const QPointF from = s.layerPoint(s.model().handleFrame(H::rt).center());
        QTest::mousePress(s.window(), Qt::LeftButton, {}, s.qt(from));
        s.move(from + QPointF(10, 6));
        EXPECT_FALSE(s.model().currentLockAspectRadio());
        s.move(from + QPointF(20, 6), Qt::ShiftModifier);
        EXPECT_TRUE(s.model().currentLockAspectRadio());
        const QRectF restarted = s.model().baseFrame();
        EXPECT_NEAR(s.model().lockAPSize().width(), restarted.width(), 1e-9);
        // With the aspect kept from here, the top-right corner dragged straight right does not scale.
        s.move(from + QPointF(40, 6), Qt::ShiftModifier);
        QTest::mouseRelease(s.window(), Qt::LeftButton, Qt::ShiftModifier, s.qt(from + QPointF(40, 6)));
        EXPECT_EQ(s.model().baseFrame(), restarted);
        EXPECT_EQ(s.layer.moves, 0);
    }
    {
        Scene s(0, true);
        s.model().setIsLock(true);
        const QPointF from = s.layerPoint(bodyPoint(s.model()));
        s.drag(from, [&](double t) { return from + QPointF(30 * t, 0); }, 5);
        EXPECT_EQ(s.model().baseFrame(), QRectF(60, 50, 160, 90));
        EXPECT_EQ(s.layer.moves, 5);
        EXPECT_EQ(s.model().operateType(), 0);
    }
}

TEST(QVBaseSourceView, PressesOnAnUnselectedOrTurnedFrame)
{
    {
        // A select gesture lets the drags through; a short drag is a click and selects.
        Scene s(0, false);
        s.model().setAvailableOperateType(30); // what a clip handle in placement mode offers
        const QPointF from = s.layerPoint(bodyPoint(s.model()));
        s.drag(from, [&](double t) { return from + QPointF(5 * t, 0); }, 5);
        EXPECT_GT(s.layer.moves, 0);
        EXPECT_TRUE(s.model().selected());
        EXPECT_EQ(s.model().availableOperateType(), 30);
    }
    {
        // Outside the turned frame but inside the widget's box: the press reaches the layer.
        Scene s(kPi / 6, true);
        const QPoint corner = s.view->geometry().topLeft() + QPoint(2, 2);
        ASSERT_FALSE(s.view->mask().contains(corner - s.view->pos()));
        QTest::mousePress(s.window(), Qt::LeftButton, {}, corner);
        EXPECT_EQ(s.layer.presses, 1);
        EXPECT_EQ(s.model().operateType(), 0);
        QTest::mouseRelease(s.window(), Qt::LeftButton, {}, corner);
    }
    {
        // Control stands for Command: the anchor mode at the press.
        Scene s(0, true);
        s.model().setScaleWithAnchorPos(false);
        QTest::mousePress(s.window(), Qt::LeftButton, Qt::ControlModifier,
                          s.qt(s.layerPoint(s.model().handleFrame(H::rt).center())));
        EXPECT_TRUE(s.model().currentScaleWithAnchorPos());
        EXPECT_EQ(s.model().originAnchorPos(), 4);
        QTest::mouseRelease(s.window(), Qt::LeftButton, Qt::ControlModifier);
    }
    {
        // While the project has a current clip, a press on an unselected frame goes to the layer first.
        const auto manager = QVProjectManager::defaultManager();
        const auto project = QVProject::create();
        project->setCurrentSource(std::make_shared<QVSource>());
        manager->setCurrentProject(project);
        Scene s(0, false);
        const QPoint at = s.qt(s.layerPoint(bodyPoint(s.model())));
        QTest::mousePress(s.window(), Qt::LeftButton, {}, at);
        EXPECT_EQ(s.layer.presses, 1);
        EXPECT_EQ(s.model().operateType(), QVBaseSourceGesture::kOperateSelect);
        QTest::mouseRelease(s.window(), Qt::LeftButton, {}, at);
        manager->setCurrentProject(nullptr);
    }
}

namespace {

// The pixel of a grab under a point of the frame's own coordinates, with the most colour among its
// neighbours (antialiased lines spread over two pixels at 1x).
QColor strongestNear(const QImage& image, Scene& s, const QPointF& local)
{
    const QPointF qt = YUpGeometry::flipPoint(s.layerPoint(local), s.layer.height()) * image.devicePixelRatio();
    QColor best = kGround;
    int bestDeviation = -1;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = image.pixelColor(int(std::floor(qt.x())) + dx, int(std::floor(qt.y())) + dy);
            const int deviation = std::abs(c.red() - kGround.red()) + std::abs(c.green() - kGround.green()) +
                                  std::abs(c.blue() - kGround.blue());
            if (deviation > bestDeviation) best = c, bestDeviation = deviation;
        }
    }
    return best;
}

QColor pixelAt(const QImage& image, Scene& s, const QPointF& local)
{
    const QPointF qt = YUpGeometry::flipPoint(s.layerPoint(local), s.layer.height()) * image.devicePixelRatio();
    return image.pixelColor(int(std::floor(qt.x())), int(std::floor(qt.y())));
}

bool near(const QColor& a, const QColor& b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

const QColor kPurple(0xC0, 0x4C, 0xF8);

} // namespace

TEST(QVBaseSourceView, GrabsOfTheFrame)
{
    struct Case {
        const char* name;
        double radian;
        bool selected;
        qint64 handleModelState;
    };
    const Case cases[] = {
        {"frame_selected_0", 0, true, 0},
        {"frame_selected_30", kPi / 6, true, 0},
        {"frame_mode3", 0, true, 3},
        {"frame_unselected", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene s(c.radian, c.selected);
        s.view->operateView().setHandleModelState(c.handleModelState);
        const QVTest::WidgetGrab grab = QVTest::grabWidget(s.layer, QStringLiteral("player_handles"), c.name);
        ASSERT_TRUE(grab.ok());
        const QRectF f = s.model().contentFrame(); // the dashed frame's rectangle
        for (const QImage& image : {grab.at1x, grab.at2x}) {
            SCOPED_TRACE(image.devicePixelRatio());
            if (!c.selected) {
                for (int y = 0; y < image.height(); ++y)
                    for (int x = 0; x < image.width(); ++x)
                        ASSERT_EQ(image.pixelColor(x, y).rgb(), kGround.rgb()) << x << "," << y;
                continue;
            }
            // The top edge alternates light and dark dashes.
            int light = 0, dark = 0;
            for (double x = f.left() + 12; x < f.right() - 12; x += 1) {
                const QColor p = strongestNear(image, s, {x, f.bottom()});
                if (p.lightness() > kGround.lightness() + 40) ++light;
                if (p.lightness() < kGround.lightness() - 30) ++dark;
            }
            EXPECT_GE(light, 20);
            EXPECT_GE(dark, 20);
            const QPointF rt(f.right(), f.bottom());
            if (c.handleModelState == 3) {
                // Purple brackets and ticks, no node discs.
                EXPECT_TRUE(near(pixelAt(image, s, rt), kPurple)) << pixelAt(image, s, rt).name().toStdString();
                EXPECT_TRUE(near(pixelAt(image, s, {f.left() + 5, f.top()}), kPurple));
                EXPECT_TRUE(near(pixelAt(image, s, {f.center().x(), f.top()}), kPurple));
                continue;
            }
            // Nodes: a white disc of 4 points in a purple disc of 10.
            for (const QPointF& node : {rt, QPointF(f.left(), f.top()), QPointF(f.center().x(), f.bottom())}) {
                EXPECT_TRUE(near(pixelAt(image, s, node), Qt::white)) << pixelAt(image, s, node).name().toStdString();
                EXPECT_TRUE(near(pixelAt(image, s, node + QPointF(0, 3.5)), kPurple));
                EXPECT_TRUE(near(pixelAt(image, s, node + QPointF(-3.5, 0)), kPurple));
                EXPECT_TRUE(near(pixelAt(image, s, node + QPointF(-4.6, 4.6)), kGround));
            }
            if (c.radian != 0) continue;
            // The rotate handle stands upright on the clip's centre: its disc on top of its stem.
            const QRectF rotate = s.model().handleFrame(H::rotate);
            EXPECT_LT(pixelAt(image, s, {rotate.center().x(), rotate.bottom() - 7.5}).lightness(), 70);
            EXPECT_GT(pixelAt(image, s, {rotate.center().x(), rotate.top() + 3}).lightness(), 170);
        }
    }
}
