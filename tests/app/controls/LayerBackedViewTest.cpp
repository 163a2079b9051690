// Layers in the window's hit-testing: controls inside them take the user's clicks, the layers' own areas hand
// the pointer to the control they belong to.
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include "UserInput.h"
#include "controls/widgets/LayerBackedView.h"

namespace {

// A control made of layers: records what reaches it, in its own coordinates.
class LayeredControl : public QWidget {
public:
    QList<QPoint> presses;
    QList<QPoint> releases;
    QList<QPoint> moves;

protected:
    void mousePressEvent(QMouseEvent* event) override { presses << event->position().toPoint(); }
    void mouseReleaseEvent(QMouseEvent* event) override { releases << event->position().toPoint(); }
    void mouseMoveEvent(QMouseEvent* event) override { moves << event->position().toPoint(); }
};

struct Window {
    QWidget top;
    LayeredControl* control = new LayeredControl;
    LayerBackedView* outer = nullptr;
    LayerBackedView* inner = nullptr;
    QPushButton* button = nullptr;

    Window()
    {
        top.resize(300, 200);
        control->setParent(&top);
        control->setGeometry(10, 10, 280, 180);
        control->setMouseTracking(true);
        outer = new LayerBackedView(control, Qt::darkGray);
        outer->setGeometry(20, 20, 240, 140);
        inner = new LayerBackedView(outer, Qt::gray);
        inner->setGeometry(10, 10, 200, 100);
        button = new QPushButton(QStringLiteral("Go"), inner);
        button->setGeometry(20, 20, 80, 30);
        top.show();
    }
};

TEST(LayerBackedView, ControlsInsideNestedLayersTakeTheUserClicks)
{
    Window w;
    int clicked = 0;
    QObject::connect(w.button, &QPushButton::clicked, [&] { ++clicked; });
    EXPECT_EQ(QVTest::widgetUnderPoint(w.button, w.button->rect().center()), w.button);
    QVTest::clickLikeUser(w.button);
    EXPECT_EQ(clicked, 1);
    // Another corner of the button, and a layer shown later over nothing of the button.
    QVTest::clickLikeUser(w.button, QPoint(2, 2));
    EXPECT_EQ(clicked, 2);
    auto* later = new LayerBackedView(w.inner, Qt::red);
    later->setGeometry(150, 0, 50, 50);
    later->show();
    QVTest::clickLikeUser(w.button);
    EXPECT_EQ(clicked, 3);
    EXPECT_TRUE(w.control->presses.isEmpty()); // the button kept its presses
}

TEST(LayerBackedView, PointerOnALayersOwnAreaReachesTheControlItBelongsTo)
{
    Window w;
    // (150, 90) in the control: on the inner layer's ground, off the button.
    const QPoint onLayer = w.inner->mapFrom(w.control, QPoint(150, 90));
    ASSERT_EQ(QVTest::widgetUnderPoint(w.inner, onLayer), w.inner);
    QVTest::clickLikeUser(w.inner, onLayer);
    EXPECT_EQ(w.control->presses, QList<QPoint>{QPoint(150, 90)});
    EXPECT_EQ(w.control->releases, QList<QPoint>{QPoint(150, 90)});

    // A drag that starts on a layer stays with the control; plain moves over layers reach it as it tracks.
    w.control->moves.clear();
    QVTest::pressLikeUser(w.outer, w.outer->mapFrom(w.control, QPoint(25, 25)));
    QVTest::moveLikeUser(w.outer, w.outer->mapFrom(w.control, QPoint(60, 40)));
    QVTest::releaseLikeUser(w.outer, w.outer->mapFrom(w.control, QPoint(60, 40)));
    EXPECT_EQ(w.control->presses.last(), QPoint(25, 25));
    EXPECT_TRUE(w.control->moves.contains(QPoint(60, 40)));
    EXPECT_EQ(w.control->releases.last(), QPoint(60, 40));
    w.control->moves.clear();
    QTest::mouseMove(w.top.windowHandle(), w.control->mapTo(&w.top, QPoint(140, 80)));
    EXPECT_EQ(w.control->moves, QList<QPoint>{QPoint(140, 80)});
}

} // namespace
