// The placement overlays as widgets: the crop selection, the watermark box and the six-handle frame driven by
// the mouse, their redraw passes, tiny overlays, and their look over a picture at 1x and 2x.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTest>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/rules/CropSelectionRules.h"
#include "controls/rules/QOverlayCordinateSelectDelegate.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/widgets/HollowView.h"
#include "controls/widgets/LayerBackedView.h"
#include "controls/widgets/QDottedOverlayView.h"
#include "controls/widgets/QNamedImageView.h"
#include "controls/widgets/QWaterMarkOverlayView.h"
#include "controls/widgets/SnipView.h"
#include "controls/widgets/VideoCuttingDottedView.h"

namespace {

// A landscape to lay the overlays over: sky, sun, hills and a road.
QImage testPicture(const QSize& size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x3A, 0x7B, 0xD5));
    sky.setColorAt(1, QColor(0xF2, 0xC1, 0x7D));
    p.fillRect(image.rect(), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFF, 0xE0, 0x66));
    p.drawEllipse(QPointF(size.width() * 0.75, size.height() * 0.3), 30, 30);
    QPainterPath hills;
    hills.moveTo(0, size.height() * 0.7);
    hills.cubicTo(size.width() * 0.3, size.height() * 0.45, size.width() * 0.6, size.height() * 0.85, size.width(),
                  size.height() * 0.6);
    hills.lineTo(size.width(), size.height());
    hills.lineTo(0, size.height());
    p.setBrush(QColor(0x2E, 0x8B, 0x57));
    p.drawPath(hills);
    p.setBrush(QColor(0x55, 0x55, 0x55));
    p.drawPolygon(QPolygonF({QPointF(size.width() * 0.45, size.height()), QPointF(size.width() * 0.55, size.height()),
                             QPointF(size.width() * 0.51, size.height() * 0.68),
                             QPointF(size.width() * 0.49, size.height() * 0.68)}));
    return image;
}

// A watermark: a translucent badge with a letter, on a clear ground.
QImage watermarkPicture()
{
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 12));
    p.setBrush(QColor(255, 255, 255, 90));
    p.drawEllipse(QRectF(130, 30, 140, 140));
    p.setPen(QPen(Qt::white, 16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(165, 70), QPointF(200, 135), QPointF(235, 70)}));
    return image;
}

// A picture with an overlay of its size on top.
struct Host {
    explicit Host(const QSize& size, const QImage& picture = QImage())
    {
        window.resize(size);
        backdrop = new QLabel(&window);
        backdrop->setGeometry(window.rect());
        if (!picture.isNull()) backdrop->setPixmap(QPixmap::fromImage(picture));
    }
    QWidget window;
    QLabel* backdrop = nullptr;
};

struct OverlayRecorder : QOverlayCordinateSelectDelegate {
    void overlayView(QDottedOverlayView*, const QRectF& rect, OverlayDragType type) override
    {
        calls.push_back({rect, type});
    }
    std::vector<std::pair<QRectF, OverlayDragType>> calls;
    std::vector<OverlayDragType> types() const
    {
        std::vector<OverlayDragType> t;
        for (const auto& c : calls) t.push_back(c.second);
        return t;
    }
};

// A y-up point of a widget as the Qt point QTest takes.
QPoint at(const QWidget& widget, double x, double y)
{
    return YUpGeometry::toWidget(widget, QPointF(x, y)).toPoint();
}

// Mouse events sent straight to a widget (QTest cannot aim at a widget of no size).
void send(QWidget& widget, QEvent::Type type, const QPointF& yUp)
{
    const QPointF local = YUpGeometry::toWidget(widget, yUp);
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, local, widget.mapToGlobal(local), Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

void drag(QWidget& widget, const QPointF& from, const QPointF& to)
{
    send(widget, QEvent::MouseButtonPress, from);
    send(widget, QEvent::MouseMove, (from + to) / 2);
    send(widget, QEvent::MouseMove, to);
    send(widget, QEvent::MouseButtonRelease, to);
}

using DT = OverlayDragType;

} // namespace

TEST(QDottedOverlayView, DraggingTheRightEdgeByMouseKeepsTheLeftEdgeAndReportsEachPhase)
{
    Host host(QSize(400, 300));
    auto* overlay = new QDottedOverlayView(&host.window);
    overlay->setGeometry(host.window.rect());
    OverlayRecorder recorder;
    overlay->setDelegate(&recorder);
    overlay->setClipRect(QRectF(50, 50, 60, 60));
    host.window.show();
    ASSERT_TRUE(QVTest::waitUntil([&] { return overlay->hollowView()->currentRect() == QRectF(50, 50, 60, 60); }));
    EXPECT_TRUE(recorder.calls.empty()); // drawing reports nothing

    QVTest::pressLikeUser(overlay, at(*overlay, 110, 80)); // the right edge's square
    EXPECT_EQ(overlay->panType(), OverlayPanType::RightEdge);
    QVTest::moveLikeUser(overlay, at(*overlay, 95, 80));
    EXPECT_EQ(overlay->selectionFrame(), QRectF(50, 50, 45, 60));
    QVTest::moveLikeUser(overlay, at(*overlay, 80, 80));
    QVTest::releaseLikeUser(overlay, at(*overlay, 80, 80));
    EXPECT_EQ(overlay->selectionFrame(), QRectF(50, 50, 40, 60));
    EXPECT_EQ(overlay->panType(), OverlayPanType::None);
    ASSERT_EQ(recorder.types(), (std::vector<DT>{DT::Press, DT::Step, DT::Step, DT::Settled}));
    EXPECT_EQ(recorder.calls.front().first, QRectF(50, 50, 60, 60));
    EXPECT_EQ(recorder.calls.back().first, QRectF(50, 50, 40, 60));

    // The parts followed the step: the selection view, the dimming, the hit squares and the move mark.
    EXPECT_EQ(overlay->coverView()->geometry(), QRect(50, 190, 40, 60));
    EXPECT_EQ(overlay->coverView()->drawingRect(), QRectF(0, 0, 40, 60));
    EXPECT_EQ(overlay->hollowView()->currentRect(), QRectF(50, 50, 40, 60));
    EXPECT_EQ(overlay->hitSquares().rightBorder, QRectF(80, 70, 20, 20));
    EXPECT_EQ(overlay->centerDragView()->geometry(), QRect(10, 20, 20, 20));
    EXPECT_EQ(overlay->handleViews().bottomRightIcon->geometry(), QRect(23, 42, 18, 18));
}

TEST(QDottedOverlayView, APressOutsideTheSquaresMovesTheCentreToThePointerAndTheCentreSquareWins)
{
    Host host(QSize(400, 300));
    auto* overlay = new QDottedOverlayView(&host.window);
    overlay->setGeometry(host.window.rect());
    OverlayRecorder recorder;
    overlay->setDelegate(&recorder);
    overlay->setClipRect(QRectF(50, 50, 60, 60));
    host.window.show();

    QVTest::pressLikeUser(overlay, at(*overlay, 300, 250));
    EXPECT_EQ(overlay->panType(), OverlayPanType::Move);
    QVTest::moveLikeUser(overlay, at(*overlay, 200, 150));
    QVTest::releaseLikeUser(overlay, at(*overlay, 200, 150));
    EXPECT_EQ(overlay->selectionFrame(), QRectF(170, 120, 60, 60));
    QVTest::pressLikeUser(overlay, at(*overlay, 200, 150));
    QVTest::moveLikeUser(overlay, at(*overlay, 390, 290));
    QVTest::releaseLikeUser(overlay, at(*overlay, 390, 290));
    EXPECT_EQ(overlay->selectionFrame(), QRectF(340, 240, 60, 60)); // held inside

    // A selection 20 wide from the numeric edit: the left edge's square and the centre one overlap.
    overlay->resetPosition();
    EXPECT_EQ(recorder.calls.back(), std::make_pair(QRectF(0, 0, 400, 300), DT::Settled));
    overlay->setPosition(CropSelectionRules::kFieldWidth, QStringLiteral("10"));
    EXPECT_EQ(recorder.calls.back(), std::make_pair(QRectF(0, 0, 20, 300), DT::Settled));
    QVTest::pressLikeUser(overlay, at(*overlay, 5, 150));
    EXPECT_EQ(overlay->panType(), OverlayPanType::Move);
    QVTest::moveLikeUser(overlay, at(*overlay, 200, 150));
    QVTest::releaseLikeUser(overlay, at(*overlay, 200, 150));
    EXPECT_EQ(overlay->selectionFrame(), QRectF(190, 0, 20, 300));
}

TEST(QDottedOverlayView, ResetAndNumericEditsSettleTheSelection)
{
    Host host(QSize(400, 300));
    auto* overlay = new QDottedOverlayView(&host.window);
    overlay->setGeometry(host.window.rect());
    OverlayRecorder recorder;
    overlay->setDelegate(&recorder);
    host.window.show();
    overlay->resetPosition();
    EXPECT_TRUE(overlay->isReset());
    // While reset, a redraw keeps the whole overlay selected whatever clipRect says.
    overlay->setClipRect(QRectF(10, 10, 100, 80));
    overlay->setNeedsDisplay();
    EXPECT_EQ(overlay->selectionFrame(), QRectF(0, 0, 400, 300));
    EXPECT_EQ(overlay->centerDragView()->geometry(), QRect(190, 140, 20, 20));

    overlay->setCropRect(QRectF(30, 0, 100, 50));
    EXPECT_EQ(overlay->cropRect(), QRectF(30, 0, 100, 50));
    overlay->setPosition(CropSelectionRules::kFieldX, QStringLiteral("12.7"));
    EXPECT_EQ(recorder.calls.back(), std::make_pair(QRectF(double(12.7f), 0, 118, 50), DT::Settled));
    // The right edge stays where the decimal left edge put it: 118 + 12.7 wide from 0.
    overlay->setPosition(CropSelectionRules::kFieldX, QStringLiteral("-5"));
    EXPECT_EQ(overlay->selectionFrame(), QRectF(0, 0, 118 + double(12.7f), 50));
    overlay->setPosition(CropSelectionRules::kFieldHeight, QStringLiteral("500"));
    EXPECT_EQ(overlay->selectionFrame().height(), 300);
    EXPECT_EQ(overlay->hollowView()->currentRect(), overlay->selectionFrame());
    const size_t reports = recorder.calls.size();
    overlay->setPosition(9, QStringLiteral("5")); // no such field: nothing changes, nothing is reported
    EXPECT_EQ(recorder.calls.size(), reports);
}

TEST(QDottedOverlayView, ARedrawDimsAfterItsDeferredPassAndAClosedOverlayIsLeftAlone)
{
    Host host(QSize(400, 300));
    host.backdrop->setAutoFillBackground(true);
    host.backdrop->setStyleSheet(QStringLiteral("background: rgb(255, 0, 0);"));
    auto* overlay = new QDottedOverlayView(&host.window);
    overlay->setGeometry(host.window.rect());
    overlay->setClipRect(QRectF(10, 10, 100, 80));
    host.window.show();
    EXPECT_EQ(overlay->selectionFrame(), QRectF(10, 10, 100, 80));
    EXPECT_EQ(overlay->hollowView()->currentRect(), QRectF(0, 0, 400, 300)); // nothing dimmed for the moment
    ASSERT_TRUE(QVTest::waitUntil([&] { return overlay->hollowView()->currentRect() == QRectF(10, 10, 100, 80); }));
    EXPECT_EQ(overlay->hitSquares().centerBorder, QRectF(50, 40, 20, 20));

    // The hole shows the picture through the faint tint; outside it is dimmed to half.
    const QImage shot = host.window.grab().toImage();
    const QColor inside = shot.pixelColor(at(*overlay, 60, 50));
    const QColor outside = shot.pixelColor(at(*overlay, 300, 200));
    EXPECT_GT(inside.red(), 220);
    EXPECT_NEAR(outside.red(), 128, 3);
    EXPECT_EQ(outside.green(), 0);
    // The frame along the selection's bottom edge, inside it: white dashes between black.
    int white = 0, black = 0;
    for (int x = 12; x < 108; ++x) {
        const QColor c = shot.pixelColor(x, 300 - 10 - 2); // the band 1 to 2.5 points inside the bottom edge
        if (c.red() > 240 && c.green() > 240) ++white;
        if (c.red() < 15 && c.green() < 15) ++black;
    }
    EXPECT_GT(white, 20);
    EXPECT_GT(black, 10);

    // clipRect never set: an empty selection at the origin, everything dimmed.
    Host plain(QSize(200, 100));
    auto* empty = new QDottedOverlayView(&plain.window);
    empty->setGeometry(plain.window.rect());
    plain.window.show();
    EXPECT_EQ(empty->selectionFrame(), QRectF(0, 0, 0, 0));
    EXPECT_EQ(empty->hitSquares().corner4, QRectF(-10, -10, 20, 20));

    // An overlay gone before its deferred pass runs: the pass does nothing.
    QPointer<QDottedOverlayView> gone = new QDottedOverlayView(&plain.window);
    gone->setGeometry(plain.window.rect());
    gone->show();
    delete gone.data();
    QVTest::pumpFor(30);
    EXPECT_TRUE(gone.isNull());
}

TEST(QWaterMarkOverlayView, TheBoxStartsInsideAndFollowsItsHandlesByMouse)
{
    Host host(QSize(400, 300));
    host.window.move(0, 0);
    // Placed away from its parent's origin: the box still starts at the middle of the overlay itself.
    auto* overlay = new QWaterMarkOverlayView(&host.window);
    overlay->setGeometry(100, 50, 300, 250);
    overlay->setWaterImage(watermarkPicture());
    EXPECT_EQ(overlay->coverView(), nullptr);
    host.window.show();
    ASSERT_NE(overlay->coverView(), nullptr);
    EXPECT_EQ(overlay->boxFrame(), QRectF(150, 125, 180, 96));
    ASSERT_FALSE(overlay->waterImageView()->pixmap().isNull());
    EXPECT_EQ(overlay->waterImageView()->pixmap().size(), QSize(180, 96));
    EXPECT_EQ(overlay->coverView()->drawingRect(), QRectF(0, 0, 180, 96));

    // The right edge dragged until 100 wide or less: exactly 100, the left edge stays.
    // Sent to the overlay: the starting box overhangs the 300-wide overlay, so its right edge's square is off it.
    QTest::mousePress(overlay, Qt::LeftButton, {}, at(*overlay, 330, 173));
    EXPECT_EQ(overlay->panType(), OverlayPanType::RightEdge);
    QTest::mouseMove(overlay, at(*overlay, 230, 173));
    EXPECT_TRUE(overlay->centerDragView()->isVisible());
    EXPECT_EQ(overlay->centerDragView()->geometry(), QRect(40, 38, 20, 20));
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, at(*overlay, 230, 173));
    EXPECT_EQ(overlay->boxFrame(), QRectF(150, 125, 100, 96));
    EXPECT_FALSE(overlay->centerDragView()->isVisible());
    EXPECT_EQ(overlay->waterImageView()->pixmap().size(), QSize(100, 96));

    // A press outside every square moves nothing, but the move mark shows while the drag lasts.
    QVTest::pressLikeUser(overlay, at(*overlay, 20, 20));
    QVTest::moveLikeUser(overlay, at(*overlay, 60, 60));
    EXPECT_EQ(overlay->boxFrame(), QRectF(150, 125, 100, 96));
    EXPECT_TRUE(overlay->centerDragView()->isVisible());
    QVTest::releaseLikeUser(overlay, at(*overlay, 60, 60));

    // The top edge of the 96-high box: 100 high, the bottom stays.
    QVTest::pressLikeUser(overlay, at(*overlay, 200, 221));
    EXPECT_EQ(overlay->panType(), OverlayPanType::TopEdge);
    QVTest::moveLikeUser(overlay, at(*overlay, 200, 180));
    QVTest::releaseLikeUser(overlay, at(*overlay, 200, 180));
    EXPECT_EQ(overlay->boxFrame(), QRectF(150, 125, 100, 100));

    // A move by the centre square, held inside.
    QVTest::pressLikeUser(overlay, at(*overlay, 200, 175));
    EXPECT_EQ(overlay->panType(), OverlayPanType::Move);
    QVTest::moveLikeUser(overlay, at(*overlay, 290, 10));
    QVTest::releaseLikeUser(overlay, at(*overlay, 290, 10));
    EXPECT_EQ(overlay->boxFrame(), QRectF(200, 0, 100, 100));
    EXPECT_EQ(overlay->coverView()->geometry(), QRect(200, 150, 100, 100));
}

TEST(QWaterMarkOverlayView, ABoxWiderThanTheOverlayMovesToItsRightSide)
{
    Host host(QSize(150, 300));
    auto* overlay = new QWaterMarkOverlayView(&host.window);
    overlay->setGeometry(host.window.rect());
    host.window.show();
    EXPECT_EQ(overlay->boxFrame(), QRectF(75, 150, 180, 96));
    // The centre square lies beyond the overlay's right side, where no pointer reaches it through the window:
    // the events go to the overlay directly.
    send(*overlay, QEvent::MouseButtonPress, {165, 198});
    EXPECT_EQ(overlay->panType(), OverlayPanType::Move);
    send(*overlay, QEvent::MouseMove, {75, 100});
    send(*overlay, QEvent::MouseButtonRelease, {75, 100});
    EXPECT_EQ(overlay->boxFrame(), QRectF(-30, 52, 180, 96));
}

TEST(VideoCuttingDottedView, HandlesDraggedByMouseStopAtTheTopAndTheRegionStaysNormalised)
{
    Host host(QSize(400, 300));
    auto* frame = new VideoCuttingDottedView(QSize(400, 300), &host.window);
    host.window.show();
    EXPECT_EQ(frame->leftTopHandle()->geometry(), QRect(0, 0, 10, 10));
    EXPECT_EQ(frame->centerAdjustView()->geometry().size(), QSize(0, 0));
    // A drag from no handle moves none, but lays out the square: on the centre column, between the rows.
    QVTest::pressLikeUser(frame, at(*frame, 100, 150));
    EXPECT_EQ(frame->positionType(), VideoCuttingPositionType::None);
    QVTest::moveLikeUser(frame, at(*frame, 120, 170));
    QVTest::releaseLikeUser(frame, at(*frame, 120, 170));
    EXPECT_EQ(frame->frame(), VideoCuttingFrameRules::initialFrame(400, 300));
    EXPECT_EQ(frame->centerAdjustView()->geometry(), QRect(180, 135, 40, 40));

    // The top-left handle dragged above the view stops one point below the top row's bound.
    QVTest::pressLikeUser(frame, at(*frame, 5, 295));
    EXPECT_EQ(frame->positionType(), VideoCuttingPositionType::LeftTop);
    QVTest::moveLikeUser(frame, at(*frame, 20, 400));
    QVTest::releaseLikeUser(frame, at(*frame, 20, 400));
    EXPECT_EQ(frame->frame(), (VideoCuttingFrame{20, 390, 205, 0, 289}));
    EXPECT_EQ(frame->leftTopHandle()->geometry(), QRect(20, 1, 10, 10));
    // The first step laid out the square: centred on the centre column, halfway between the rows.
    EXPECT_EQ(frame->centerAdjustView()->geometry(), QRect(185, 136, 40, 40));

    // The right-bottom handle puts its bottom-right corner under the pointer.
    QVTest::pressLikeUser(frame, at(*frame, 395, 5));
    EXPECT_EQ(frame->positionType(), VideoCuttingPositionType::RightBottom);
    QVTest::moveLikeUser(frame, at(*frame, 300, 20));
    QVTest::releaseLikeUser(frame, at(*frame, 300, 20));
    const QRect corner = frame->rightBottomHandle()->geometry();
    EXPECT_EQ(QPoint(corner.right() + 1, corner.bottom() + 1), at(*frame, 300, 20));
    EXPECT_EQ(frame->clipRegion(), QRectF(20, 20, 270, 269));

    // The yellow square slides the frame sideways, keeping its outer width.
    const QPointF square = frame->parts().centerAdjust.center();
    QVTest::pressLikeUser(frame, at(*frame, square.x(), square.y()));
    EXPECT_EQ(frame->positionType(), VideoCuttingPositionType::CenterAdjust);
    QVTest::moveLikeUser(frame, at(*frame, 200, 100));
    QVTest::releaseLikeUser(frame, at(*frame, 200, 100));
    EXPECT_EQ(frame->frame().right + 10 - frame->frame().left, 280);
    EXPECT_EQ(frame->frame().center, 200);
    EXPECT_EQ(frame->frame().bottom, 20);

    // The left-bottom handle dragged past the right column: the region is handed out normalised.
    const QRectF leftBottom = frame->parts().leftBottom;
    QVTest::pressLikeUser(frame, at(*frame, leftBottom.x() + 2, leftBottom.y() + 2));
    EXPECT_EQ(frame->positionType(), VideoCuttingPositionType::LeftBottom);
    QVTest::moveLikeUser(frame, at(*frame, 380, 50));
    QVTest::releaseLikeUser(frame, at(*frame, 380, 50));
    const double right = frame->frame().right;
    EXPECT_EQ(frame->clipRegion(), QRectF(right, 50, 380 - right, 239));
    EXPECT_EQ(YUpGeometry::frame(*frame->clipView()), frame->clipRegion());
}

// Overlays of 30 x 30 and of no size take drags from everywhere without a negative size.
TEST(PlacementOverlays, TinyOverlaysTakeDragsWithoutANegativeSize)
{
    for (const QSize size : {QSize(30, 30), QSize(0, 0)}) {
        Host host(size);
        auto* crop = new QDottedOverlayView(&host.window);
        crop->setGeometry(QRect(QPoint(), size));
        auto* watermark = new QWaterMarkOverlayView(&host.window);
        watermark->setGeometry(QRect(QPoint(), size));
        auto* cutting = new VideoCuttingDottedView(size, &host.window);
        host.window.show();
        crop->resetPosition();
        const double points[] = {-40, -5, 0, 3, 15, 29, 30, 60};
        int drags = 0;
        for (double fx : points)
            for (double fy : points)
                for (double tx : {-50.0, 0.0, 10.0, 31.0, 200.0})
                    for (double ty : {-50.0, 0.0, 20.0, 90.0}) {
                        drag(*crop, {fx, fy}, {tx, ty});
                        drag(*watermark, {fx + 15, fy + 15}, {tx, ty});
                        drag(*cutting, {fx, fy}, {tx, ty});
                        ++drags;
                        ASSERT_GE(crop->selectionFrame().width(), 0) << size.width();
                        ASSERT_GE(crop->selectionFrame().height(), 0) << size.width();
                        ASSERT_GE(watermark->boxFrame().width(), 0) << size.width();
                        ASSERT_GE(watermark->boxFrame().height(), 0) << size.width();
                        ASSERT_GE(cutting->clipRegion().width(), 0) << size.width();
                        ASSERT_GE(cutting->clipRegion().height(), 0) << size.width();
                    }
        EXPECT_EQ(drags, 8 * 8 * 5 * 4);
        EXPECT_EQ(crop->panType(), OverlayPanType::None);
    }
}

TEST(PlacementOverlays, GrabbedOverAPictureAtBothScales)
{
    const QSize size(400, 300);
    const QImage picture = testPicture(size);
    {
        Host host(size, picture);
        auto* overlay = new QDottedOverlayView(&host.window);
        overlay->setGeometry(host.window.rect());
        overlay->setClipRect(QRectF(80, 60, 200, 150));
        host.window.show();
        ASSERT_TRUE(QVTest::waitUntil([&] { return overlay->hollowView()->currentRect() == QRectF(80, 60, 200, 150); }));
        // A drag step lays out the move mark too.
        send(*overlay, QEvent::MouseButtonPress, {180, 135});
        send(*overlay, QEvent::MouseMove, {180, 135});
        send(*overlay, QEvent::MouseButtonRelease, {180, 135});
        const QVTest::WidgetGrab grab = QVTest::grabWidget(host.window, QStringLiteral("controls"),
                                                           QStringLiteral("crop-selection-overlay"));
        ASSERT_TRUE(grab.ok());
        EXPECT_EQ(grab.at2x.size(), size * 2);
    }
    {
        Host host(size, picture);
        auto* overlay = new QWaterMarkOverlayView(&host.window);
        overlay->setGeometry(host.window.rect());
        overlay->setWaterImage(watermarkPicture());
        host.window.show();
        send(*overlay, QEvent::MouseButtonPress, {290, 198});
        send(*overlay, QEvent::MouseMove, {170, 120});
        const QVTest::WidgetGrab grab = QVTest::grabWidget(host.window, QStringLiteral("controls"),
                                                           QStringLiteral("watermark-overlay"));
        ASSERT_TRUE(grab.ok());
        send(*overlay, QEvent::MouseButtonRelease, {170, 120});
    }
    {
        Host host(size, picture);
        auto* frame = new VideoCuttingDottedView(size, &host.window);
        host.window.show();
        drag(*frame, {395, 5}, {330, 40});
        drag(*frame, {5, 295}, {60, 250});
        const QVTest::WidgetGrab grab = QVTest::grabWidget(host.window, QStringLiteral("controls"),
                                                           QStringLiteral("six-handle-crop-frame"));
        ASSERT_TRUE(grab.ok());
    }
}
