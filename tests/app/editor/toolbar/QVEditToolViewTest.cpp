// The edit tool strip: one view per known item type at its model's frame, replacing items, the slider's layout
// and pointer rules, the reports of each control to the delegate (and none without one), and its look.
#include "app/editor/toolbar/QVEditToolView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <vector>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/editor/pop/QVBasePopView.h"
#include "app/editor/pop/QVPopMenu.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "app/editor/timeline/QVProgressView.h"
#include "app/editor/timeline/QVVolumeButton.h"
#include "app/editor/toolbar/QVEditToolItemButton.h"
#include "app/editor/toolbar/QVEditToolItemPopButton.h"
#include "app/editor/toolbar/QVEditToolItemSlider.h"
#include "app/editor/toolbar/QVEditToolItemVolume.h"
#include "controls/widgets/BasePopMenuCell.h"
#include "controls/widgets/LayerBackedView.h"

namespace {

using Slider = QVEditToolItemSlider;

// An item of a type no view is made for.
struct OtherItem : QVEditToolItem {
    explicit OtherItem(qint64 type) : QVEditToolItem(type) {}
};

// One delegate call in a form that can be compared. Parts a control does not supply stay 0, and
// the defaulted equality lets a test compare the whole list, which checks order and count as well
// as content.
struct Report {
    char kind; // b button, p pop-up, v volume, s slider
    qint64 tag;
    double value; // index for a pop-up
    // For a slider or volume: 1 at the start of a drag, 2 for a change, 3 at its end.
    qint64 state;
    bool operator==(const Report&) const = default;
};

// Puts the calls of all four kinds into one list, so a report from the wrong control or in the
// wrong order shows up too. The strip is given a plain pointer to it, so tests declare it where it
// can be reached for as long as they send input.
struct Recorder : QVEditToolViewDelegate {
    std::vector<Report> reports;
    void editToolViewButtonDidSelect(QVEditToolView*, const std::shared_ptr<QVEditToolButtonItem>& i) override
    {
        // A button reports just its tag; whether it is now selected has to be read from the
        // button.
        reports.push_back({'b', i->tag(), 0, 0});
    }
    void editToolViewPopButtonDidSelectItem(QVEditToolView*, const std::shared_ptr<QVEditToolPopButtonItem>& i,
                                            qint64 index) override
    {
        reports.push_back({'p', i->tag(), double(index), 0});
    }
    void editToolViewVolumeDidChange(QVEditToolView*, const std::shared_ptr<QVEditToolVolumeItem>& i, double v,
                                     qint64 s) override
    {
        reports.push_back({'v', i->tag(), v, s});
    }
    void editToolViewSliderDidChange(QVEditToolView*, const std::shared_ptr<QVEditToolSliderItem>& i, double v,
                                     qint64 s) override
    {
        reports.push_back({'s', i->tag(), v, s});
    }
    // For drags where the sequence of states matters and the values in between are not compared.
    std::vector<qint64> states() const
    {
        std::vector<qint64> out;
        for (const auto& r : reports) out.push_back(r.state);
        return out;
    }
};

// One item of each kind (tags 1 to 4) and two of no kind, each in its own place.
QVEditToolItemList allKinds()
{
    auto button = QVEditToolButtonItem::create();
    button->setTag(1);
    button->setFrame(QRectF(8, 10, 20, 20));
    button->setImage(QStringLiteral("ic_palyer_play_nor"));
    button->setSelectImage(QStringLiteral("ic_palyer_stop_sel"));
    auto pop = QVEditToolPopButtonItem::create();
    pop->setTag(2);
    pop->setFrame(QRectF(36, 10, 80, 20));
    pop->setItems({QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("100%")});
    // The last of the three titles, so a pick of row 0 later differs from the model's choice.
    pop->setSelectIndex(2);
    auto volume = QVEditToolVolumeItem::create();
    volume->setTag(3);
    volume->setFrame(QRectF(124, 10, 20, 20));
    volume->setImage(QStringLiteral("ic_axis_sound_on"));
    volume->setMuteImage(QStringLiteral("ic_axis_sound_off"));
    volume->setVolume(0.5f);
    auto slider = QVEditToolSliderItem::create();
    slider->setTag(4);
    slider->setFrame(QRectF(152, 10, 116, 20));
    auto none = std::make_shared<OtherItem>(0);
    // As large as the whole strip, so a view made for it by mistake would lie across the controls
    // of the other items.
    none->setFrame(QRectF(0, 0, 300, 40));
    auto five = std::make_shared<OtherItem>(5);
    five->setFrame(QRectF(0, 0, 300, 40));
    // The items without a view stand between the others, so positions differ: the pop-up is item 2
    // but view 1, the slider item 5 but view 3.
    return {button, none, pop, five, volume, slider};
}

template <class T>
T* viewOf(const QVEditToolView& strip, qsizetype index)
{
    // The index counts views, not items. value() gives null past the end and dynamic_cast gives
    // null for another type, so a wrong index or type ends as a null result, not as a bad cast.
    return dynamic_cast<T*>(strip.itemViews().value(index));
}

} // namespace

TEST(QVEditToolViewTest, OneViewPerKnownTypeAtItsOwnFrame)
{
    const QVEditToolItemList items = allKinds();
    QVEditToolView strip(items);
    strip.resize(300, 40);
    ASSERT_EQ(strip.itemViews().size(), 4);
    EXPECT_TRUE(viewOf<QVEditToolItemButton>(strip, 0));
    EXPECT_TRUE(viewOf<QVEditToolItemPopButton>(strip, 1));
    EXPECT_TRUE(viewOf<QVEditToolItemVolume>(strip, 2));
    EXPECT_TRUE(viewOf<Slider>(strip, 3));
    // Counts the real child widgets as well, so a view that was created but left out of itemViews
    // would be noticed.
    EXPECT_EQ(strip.findChildren<QVEditToolItemView*>(Qt::FindDirectChildrenOnly).size(), 4);
    for (QVEditToolItemView* v : strip.itemViews()) {
        EXPECT_EQ(QRectF(v->geometry()), v->item()->frame()) << v->item()->tag();
        // The lookup goes by the identity of the model object, and the view must hand back the
        // very item it was made for.
        EXPECT_EQ(v, strip.itemViewForItem(v->item().get()));
    }
    // Item 1 has type 0 and got no view, so the lookup answers null; callers have to expect that.
    EXPECT_EQ(strip.itemViewForItem(items[1].get()), nullptr);
    // Each control covers its view.
    EXPECT_EQ(viewOf<QVEditToolItemButton>(strip, 0)->button()->geometry(), QRect(0, 0, 20, 20));
    EXPECT_EQ(viewOf<QVEditToolItemPopButton>(strip, 1)->popButton()->geometry(), QRect(0, 0, 80, 20));
    EXPECT_EQ(viewOf<QVEditToolItemVolume>(strip, 2)->button()->geometry(), QRect(0, 0, 20, 20));
    // A model moved later takes effect with updateFrame.
    items[0]->setFrame(QRectF(200, 5, 30, 30));
    strip.updateFrame();
    EXPECT_EQ(strip.itemViews()[0]->geometry(), QRect(200, 5, 30, 30));
    // The control inside has to grow with its view, here from 20 to 30, or part of the view would
    // not react to clicks.
    EXPECT_EQ(viewOf<QVEditToolItemButton>(strip, 0)->button()->geometry(), QRect(0, 0, 30, 30));

    // Four items replaced by two leave two views.
    QVEditToolItemList two{items[0], items[5]};
    // View 1 belongs to the pop-up, which is missing from the new list. QPointer turns null when
    // the widget is destroyed, which a plain pointer could not show.
    QPointer<QVEditToolItemView> old = strip.itemViews()[1];
    strip.setItems(two);
    // Widgets released with deleteLater live until their DeferredDelete event is handled. No event
    // loop runs here, so the event is sent by hand before the children are counted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(strip.items(), two);
    ASSERT_EQ(strip.itemViews().size(), 2);
    EXPECT_EQ(strip.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 2);
    // The second view now carries the slider's item, number 5 of the old list.
    EXPECT_EQ(strip.itemViews()[1]->item(), items[5]);
    strip.setItems({});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(strip.itemViews().isEmpty());
    EXPECT_TRUE(strip.findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty());
}

TEST(QVEditToolViewTest, SliderLayoutAndPointerValues)
{
    // W 116, H 20, knob 8, track 2: the track runs from 8 to 108.
    struct Case {
        double value;
        QRectF progress;
        QRectF point;
    } cases[] = {
        {0.0, QRectF(8, 9, 0, 2), QRectF(4, 6, 8, 8)},
        {0.25, QRectF(8, 9, 25, 2), QRectF(29, 6, 8, 8)},
        {1.0, QRectF(8, 9, 100, 2), QRectF(104, 6, 8, 8)},
    };
    for (const auto& c : cases) {
        // The track is inset by one knob width at both ends: 116 − 2 × 8 = 100 long. For 0.25 the
        // filled part is 25 wide and ends at 33, and the knob is centred there, so its left edge
        // is 33 − 4 = 29. Vertically both are centred: (20 − 2) / 2 = 9 for the track and (20 − 8)
        // / 2 = 6 for the knob.
        const Slider::Layout l = Slider::layoutFor(QSizeF(116, 20), 8, 2, c.value);
        EXPECT_EQ(l.background, QRectF(8, 9, 100, 2)) << c.value;
        EXPECT_EQ(l.progress, c.progress) << c.value;
        EXPECT_EQ(l.point, c.point) << c.value;
    }
    struct Pointer {
        double x, width, r, value;
    } pointers[] = {{8, 116, 8, 0},   {58, 116, 8, 0.5}, {108, 116, 8, 1}, {500, 116, 8, 1},
                    {-40, 116, 8, 0}, {10, 16, 8, 0},    {10, 10, 8, 0}};
    // The inverse of the layout, (x − r) / (width − 2r) held within 0 to 1: (58 − 8) / 100 = 0.5.
    // Widths of 16 and 10 leave a track of length 0 and −6; both must give 0 and not a division by
    // zero or a reversed value.
    for (const auto& p : pointers) EXPECT_DOUBLE_EQ(Slider::valueForX(p.x, p.width, p.r), p.value) << p.x << " " << p.width;

    // The views: the initial value 1 fills the whole track; value 0 shows no filled part.
    auto item = QVEditToolSliderItem::create();
    item->setFrame(QRectF(0, 0, 116, 20));
    // This strip is neither shown nor resized, so the geometry checked below has to be in place
    // once the views are made.
    QVEditToolView strip({item});
    auto* full = viewOf<Slider>(strip, 0);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->value(), 1.0);
    EXPECT_EQ(full->progressView()->geometry(), full->backgroundView()->geometry());
    EXPECT_EQ(full->pointView()->geometry(), QRect(104, 6, 8, 8));
    // Half of the knob's size of 8, which makes it a circle.
    EXPECT_EQ(full->pointView()->cornerRadius(), 4);
    item->setValue(0);
    // The list equals the one already set, yet the call has to bring the model's new value into
    // the view. The old view may be released by it, so the pointer full is not used after this
    // line.
    strip.setItems({item});
    auto* empty = viewOf<Slider>(strip, 0);
    EXPECT_EQ(empty->progressView()->geometry().width(), 0);
    // At value 0 the knob is centred on the track's start at 8, so its left edge is 4 and it stays
    // inside the slider.
    EXPECT_EQ(empty->pointView()->geometry(), QRect(4, 6, 8, 8));
}

TEST(QVEditToolViewTest, SliderDragsAndClicks)
{
    auto item = QVEditToolSliderItem::create();
    item->setTag(15);
    item->setValue(0.5);
    item->setFrame(QRectF(0, 0, 116, 20));
    QVEditToolView strip({item});
    strip.resize(300, 40);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    Recorder recorder;
    // Set after the strip was built and before any input, so the list holds reports of the pointer
    // alone.
    strip.setDelegate(&recorder);
    auto* slider = viewOf<Slider>(strip, 0);
    // The pointer's events go to the window at the slider's points; a drag may leave the slider.
    const auto press = [&](QPointF at) { QVTest::pressLikeUser(slider, at.toPoint()); };
    const auto move = [&](QPointF at) { QVTest::moveLikeUser(slider, at.toPoint()); };
    const auto release = [&](QPointF at) { QVTest::releaseLikeUser(slider, at.toPoint()); };

    // A drag from the knob past the right end pins 1; states 1, 2..., 3.
    press(QPointF(58, 10));
    EXPECT_TRUE(slider->isDrag());
    EXPECT_EQ(slider->startPoint(), QPointF(58, 10));
    // (83 − 8) / 100 = 0.75. The next move, to 300, lies outside the 116 wide slider and is held
    // at 1.
    move(QPointF(83, 10));
    move(QPointF(300, 10));
    release(QPointF(300, 10));
    EXPECT_FALSE(slider->isDrag());
    // The press reports the value before the drag, 0.5. The release reports 1 once more although
    // the last move had reached it, so a receiver can rely on state 3 to finish a change.
    EXPECT_EQ(recorder.reports, (std::vector<Report>{{'s', 15, 0.5, 1}, {'s', 15, 0.75, 2}, {'s', 15, 1, 2},
                                                     {'s', 15, 1, 3}}));
    EXPECT_EQ(slider->pointView()->geometry(), QRect(104, 6, 8, 8));
    // And back past the left end pins 0.
    recorder.reports.clear();
    // The knob now reaches from 104 to 112 and from y 6 to 14, so this point grabs it away from
    // its centre.
    press(QPointF(107, 12));
    move(QPointF(-50, 12));
    release(QPointF(-50, 12));
    EXPECT_EQ(recorder.states(), (std::vector<qint64>{1, 2, 3}));
    EXPECT_EQ(slider->value(), 0.0);
    EXPECT_EQ(item->value(), 0.5); // the model keeps its value

    // A click on the track away from the knob: one state 2 at the release position.
    recorder.reports.clear();
    // The knob lies at the left end, from 4 to 12, so this press misses it. The release then sets
    // (88 − 8) / 100 = 0.8 in one step, with no state 1 or 3 around it.
    press(QPointF(88, 10));
    EXPECT_FALSE(slider->isDrag());
    release(QPointF(88, 10));
    EXPECT_EQ(recorder.reports, (std::vector<Report>{{'s', 15, 0.8, 2}}));
    // A press beside the knob and a drag move nothing until the release.
    recorder.reports.clear();
    // With 0.8 the knob is centred on 88, far from this press, so no drag begins and the move is
    // ignored.
    press(QPointF(20, 10));
    move(QPointF(40, 10));
    EXPECT_TRUE(recorder.reports.empty());
    EXPECT_DOUBLE_EQ(slider->value(), 0.8);
    // The release position decides: 33 gives 0.25, while the press at 20 would give 0.12 and the
    // move to 40 would give 0.32.
    release(QPointF(33, 10));
    EXPECT_EQ(recorder.reports, (std::vector<Report>{{'s', 15, 0.25, 2}}));
}

TEST(QVEditToolViewTest, ButtonPopUpAndVolumeReport)
{
    const QVEditToolItemList items = allKinds();
    QVEditToolView strip(items);
    strip.resize(300, 40);
    strip.show();
    // The clicks below go through the window, so it must be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    Recorder recorder;
    strip.setDelegate(&recorder);

    // Two clicks: two reports, and the toggle ends unselected.
    auto* button = viewOf<QVEditToolItemButton>(strip, 0);
    QVTest::clickLikeUser(button->button());
    EXPECT_TRUE(button->button()->isSelected());
    EXPECT_EQ(button->button()->shownImage(), QStringLiteral("ic_palyer_stop_sel"));
    QVTest::clickLikeUser(button->button());
    EXPECT_FALSE(button->button()->isSelected());
    EXPECT_EQ(button->button()->shownImage(), QStringLiteral("ic_palyer_play_nor"));
    EXPECT_EQ(recorder.reports, (std::vector<Report>{{'b', 1, 0, 0}, {'b', 1, 0, 0}}));

    // The list shows each title once with the model's choice; every pick reports, the model keeps its index.
    auto* pop = viewOf<QVEditToolItemPopButton>(strip, 1);
    QVBasePopView* field = pop->popButton();
    EXPECT_EQ(field->items(), (QStringList{QStringLiteral("25%"), QStringLiteral("50%"), QStringLiteral("100%")}));
    EXPECT_EQ(field->indexOfSelected(), 2u);
    EXPECT_EQ(field->title(), QStringLiteral("100%"));
    recorder.reports.clear();
    // Opens the list, which closes again with a pick, so it has to be called before each one.
    field->itemAction();
    ASSERT_TRUE(field->popMenu()->isVisible());
    QVTest::clickLikeUser(field->popMenu()->itemRow(0), QPoint(5, 5));
    field->itemAction();
    // Picking the same row a second time must still report: a pick is an event here, not a change
    // of value.
    QVTest::clickLikeUser(field->popMenu()->itemRow(0), QPoint(5, 5));
    EXPECT_EQ(recorder.reports, (std::vector<Report>{{'p', 2, 0, 0}, {'p', 2, 0, 0}}));
    // The model still says 2 after two picks of row 0. A receiver that wants to keep the choice
    // has to store it from the report.
    EXPECT_EQ(std::dynamic_pointer_cast<QVEditToolPopButtonItem>(items[2])->selectIndex(), 2);
    std::vector<QStringList> titles;
    pop->didSelect = [&](QVEditToolItemPopButton*, qint64, const QStringList& t) { titles.push_back(t); };
    // Runs the action without the list. The callback receives the titles of the whole list, three
    // of them, and not just the chosen one.
    pop->popButtonAction(1);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].size(), 3);

    // The volume button starts at the model's volume and reports its slider's states with the widened volume.
    auto* volume = viewOf<QVEditToolItemVolume>(strip, 2);
    EXPECT_FLOAT_EQ(volume->button()->volume(), 0.5f);
    EXPECT_EQ(volume->button()->muteImage(), QStringLiteral("ic_axis_sound_off"));
    // The slider sits in its own window, which has to be open before the pointer can press on it.
    QVTest::clickLikeUser(volume->button());
    ASSERT_TRUE(volume->button()->isExpend());
    recorder.reports.clear(); // the opening reports too
    QVProgressView* bar = volume->button()->sliderView();
    QVTest::pressLikeUser(bar, QPoint(15, 50));
    // 55 pt above the bottom of the 95 pt slider: (55 − 10) / 75 = 0.6.
    QVTest::moveLikeUser(bar, QPoint(15, 40));
    QVTest::releaseLikeUser(bar, QPoint(15, 40));
    ASSERT_EQ(recorder.states(), (std::vector<qint64>{1, 2, 3}));
    EXPECT_EQ(recorder.reports.back().kind, 'v');
    EXPECT_EQ(recorder.reports.back().tag, 3);
    // The volume is a float widened to double. Comparing with a literal 0.6 would fail, because
    // the nearest float to 0.6 widens to a slightly different double.
    EXPECT_DOUBLE_EQ(recorder.reports.back().value, double(volume->button()->volume()));
}

TEST(QVEditToolViewTest, WithoutADelegateTheControlsStillWork)
{
    const QVEditToolItemList items = allKinds();
    QVEditToolView strip(items);
    strip.resize(300, 40);
    strip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    QVEditToolViewDelegate silent; // answers to none of the reports
    // One strip goes through both cases: no delegate, then one whose methods are the base class's
    // own. The cast gives both list entries the same pointer type, which the loop needs.
    for (QVEditToolViewDelegate* d : {static_cast<QVEditToolViewDelegate*>(nullptr), &silent}) {
        strip.setDelegate(d);
        auto* button = viewOf<QVEditToolItemButton>(strip, 0);
        // The toggle keeps its state from one pass to the next, so the click is compared with the
        // state before it and not with a fixed value.
        const bool was = button->button()->isSelected();
        QVTest::clickLikeUser(button->button());
        EXPECT_NE(button->button()->isSelected(), was);
        // Nothing is expected of the result; the action just has to get through without a
        // receiver.
        viewOf<QVEditToolItemPopButton>(strip, 1)->popButtonAction(0);
        auto* slider = viewOf<Slider>(strip, 3);
        // (30 − 8) / 100 = 0.22. In the first pass the knob is at the right end and the click
        // lands on the track; in the second it is already centred on 30 and the click grabs it.
        // Both ways must end at the same value.
        QVTest::clickLikeUser(slider, QPoint(30, 10));
        EXPECT_DOUBLE_EQ(slider->value(), 0.22);
    }
}

TEST(QVEditToolViewTest, Screenshot)
{
    QWidget host;
    host.setStyleSheet(QStringLiteral("background: #171717;"));
    host.resize(300, 40);
    const QVEditToolItemList items = allKinds();
    // The host becomes the parent and deletes the strip, so no delete is needed here.
    auto* strip = new QVEditToolView(items, &host);
    strip->resize(300, 40);
    // Called directly because the host is not shown and cannot take a click. It switches the
    // button to its selected image for the picture.
    viewOf<QVEditToolItemButton>(*strip, 0)->buttonAction(); // selected
    EXPECT_TRUE(QVTest::grabWidget(host, QStringLiteral("edit-tool-view"), QStringLiteral("strip")).ok());
}
