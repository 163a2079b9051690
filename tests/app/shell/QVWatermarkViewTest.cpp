// The row's watermark overlay: its handle's place at any size, hiding it, and clicks that change nothing.
#include <QTest>

#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/rules/YUpGeometry.h"
#include "controls/widgets/QNamedImageView.h"
#include "shell/QVWatermarkView.h"

namespace {

// Checks the handle twice per size: handleFrame's rectangle, whose y runs upwards, and the child
// widget's real geometry, whose y runs downwards. At 256 x 150 the frame has y = 150 - 10 - 25 =
// 115 and its centre at x = 130, while the widget's top is 10.
TEST(QVWatermarkView, TheHandleIs20By25TenFromTheTopTwoRightOfCentreAtAnySize)
{
    QVWatermarkView overlay;
    // Shown first because Qt delivers a resize event at once only to a visible widget; a hidden
    // one gets it later.
    overlay.show();
    ASSERT_NE(overlay.kImageView(), nullptr);
    EXPECT_EQ(overlay.kImageView()->imageName(), QStringLiteral("edit_ic_rotate"));
    EXPECT_EQ(overlay.kImageView()->parentWidget(), &overlay);
    for (const QSize size : {QSize(256, 150), QSize(100, 60), QSize(33, 40), QSize(1000, 500)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        overlay.resize(size);
        const QRectF up = QVWatermarkView::handleFrame(size);
        EXPECT_DOUBLE_EQ(up.width(), 20);
        EXPECT_DOUBLE_EQ(up.height(), 25);
        EXPECT_DOUBLE_EQ(size.height() - up.y() - up.height(), 10); // the top edge, y up
        EXPECT_DOUBLE_EQ(up.center().x(), size.width() / 2.0 + 2);
        const QRect g = overlay.kImageView()->geometry();
        EXPECT_EQ(g.size(), QSize(20, 25));
        EXPECT_EQ(g.top(), 10);
        // Widget positions are whole pixels. At width 33 the centre is due at 18.5, which puts the
        // left edge at 8.5, so half a pixel either way is allowed.
        EXPECT_NEAR(g.x() + g.width() / 2.0, size.width() / 2.0 + 2, 0.5);
    }
}

TEST(QVWatermarkView, HiddenDotTogglesOnlyTheHandleAndClicksChangeNothing)
{
    QWidget host;
    host.resize(256, 150);
    auto* overlay = new QVWatermarkView(&host);
    overlay->setGeometry(0, 0, 256, 150);
    host.show();
    EXPECT_FALSE(overlay->hiddenDot());
    EXPECT_FALSE(overlay->kImageView()->isHidden());
    QVTest::grabWidget(host, QStringLiteral("QVWatermarkView"), QStringLiteral("handle"));
    overlay->setHiddenDot(true);
    EXPECT_TRUE(overlay->hiddenDot());
    // isHidden reports the widget's own hidden flag, so the handle and the overlay can be told
    // apart whatever their parents' state.
    EXPECT_TRUE(overlay->kImageView()->isHidden());
    EXPECT_FALSE(overlay->isHidden());
    overlay->setHiddenDot(false);
    EXPECT_FALSE(overlay->kImageView()->isHidden());

    const QRect before = overlay->kImageView()->geometry();
    QVTest::clickLikeUser(overlay->kImageView());
    // A point near the bottom left corner, well away from the handle, which spans roughly x 120 to
    // 140 and y 10 to 35.
    QVTest::clickLikeUser(overlay, QPoint(5, 140));
    EXPECT_EQ(overlay->kImageView()->geometry(), before);
    EXPECT_FALSE(overlay->hiddenDot());

    // Replacing the reference leaves the children alone.
    QNamedImageView other;
    QNamedImageView* original = overlay->kImageView();
    overlay->setKImageView(&other);
    EXPECT_EQ(original->parentWidget(), overlay);
    EXPECT_EQ(other.parentWidget(), nullptr);
    // Put back before the test ends, because the local image view is destroyed before host and the
    // overlay it owns.
    overlay->setKImageView(original);
}

} // namespace
