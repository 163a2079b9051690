// The popover list rows: their grounds by event and their clicks to the delegate.
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/rules/ConfigItemDelegate.h"
#include "controls/rules/SelectItemDelegate.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/INConfigPopView.h"
#include "controls/widgets/INPopItem.h"
#include "controls/widgets/QNamedImageView.h"

namespace {

// Feeds made-up enter and leave events and user-like clicks to both kinds of popover row, then
// checks the ground each one reports and what its delegate receives. The host below writes the
// status of a clicked row of either kind into one list, so a test can check the order of clicks
// across kinds. The last test builds a whole list with one selected and one hovered row and reads
// a pixel of the grabbed picture.
class RowHost : public QObject, public SelectItemDelegate, public ConfigItemDelegate {
public:
    void itemDidSelected(INPopItem* item) override { picked.append(item->status()); }
    void itemDidSelected(INConfigPopView* item) override { picked.append(item->status()); }
    QStringList picked;
};

// A host that does not implement the row's operation.
class SilentHost : public QObject {};

// sendEvent delivers at once, so the colour can be checked on the next line without running the
// event loop or moving the real pointer.
void enter(QWidget& w)
{
    QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&w, &e);
}

void leave(QWidget& w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(&w, &e);
}

TEST(INPopItem, GroundFollowsTheLastEventAndHoverLeavesSelectedRowsNormal)
{
    INPopItem row;
    row.resize(160, INPopItem::kRowHeight);
    const QColor normal = DarkTheme::kPopoverBackground.color();
    // The bytes are 9, 178 and 164, at 40 % alpha.
    const QColor selected = QColor::fromRgbF(0x09 / 255.0, 0xB2 / 255.0, 0xA4 / 255.0, 0.4);
    EXPECT_EQ(row.backgroundColor(), normal);
    row.setIsSelected(true);
    // rgb() reports every colour as opaque, so this compares the hue alone. The alpha is checked
    // separately, with a tolerance because QColor stores it rounded.
    EXPECT_EQ(row.backgroundColor().rgb(), selected.rgb());
    EXPECT_NEAR(row.backgroundColor().alphaF(), 0.4, 0.01);
    enter(row);
    // Hover replaces the selected ground here; INConfigPopView behaves differently.
    EXPECT_EQ(row.backgroundColor(), DarkTheme::kRowHover.color());
    leave(row);
    EXPECT_EQ(row.backgroundColor(), normal); // normal although still selected
    EXPECT_TRUE(row.isSelected());
    row.setIsSelected(true);
    row.setIsSelected(false);
    EXPECT_EQ(row.backgroundColor(), normal);
}

TEST(PopoverRows, ClicksReachOnlyADelegateThatImplementsTheOperation)
{
    RowHost host;
    INPopItem item;
    item.resize(160, INPopItem::kRowHeight);
    item.setTitle(QStringLiteral("MP4"));
    item.setStatus(QStringLiteral("mp4"));
    EXPECT_EQ(item.itemLbl()->text(), QStringLiteral("MP4"));
    INConfigPopView config;
    config.resize(180, INConfigPopView::kRowHeight);
    config.setStatus(QStringLiteral("open"));
    item.show();
    config.show();

    // No delegate, then one that does not answer: nothing happens.
    QVTest::clickLikeUser(&item, QPoint(20, 10));
    // Being a QObject is enough to be set as a delegate, so the row itself has to find out whether
    // the operation is there.
    SilentHost silent;
    item.setDelegate(&silent);
    config.setDelegate(&silent);
    QVTest::clickLikeUser(&item, QPoint(20, 10));
    QVTest::clickLikeUser(&config, QPoint(20, 10));
    EXPECT_TRUE(host.picked.isEmpty());

    item.setDelegate(&host);
    config.setDelegate(&host);
    QVTest::clickLikeUser(&item, QPoint(20, 10));
    QVTest::clickLikeUser(&config, QPoint(20, 10));
    // One entry per click, in click order, and each is the row's status ("mp4"), not its title
    // ("MP4").
    EXPECT_EQ(host.picked, (QStringList{QStringLiteral("mp4"), QStringLiteral("open")}));
    EXPECT_FALSE(item.isSelected()); // the row never selects itself

    // The delegate is held weakly.
    {
        // The host dies at the end of this block while still set as the delegate. The row must
        // then read null, and the click after it must do nothing rather than call a dead object.
        auto gone = std::make_unique<RowHost>();
        item.setDelegate(gone.get());
    }
    EXPECT_EQ(item.delegate(), nullptr);
    QVTest::clickLikeUser(&item, QPoint(20, 10));
}

TEST(INConfigPopView, SelectionHasNoHoverAndAMissingImageShowsNothing)
{
    INConfigPopView row;
    row.resize(180, INConfigPopView::kRowHeight);
    row.setImage(QStringLiteral("no_such_image"));
    EXPECT_TRUE(row.iconImageView()->sizeHint().isEmpty());
    row.setIsSelected(true);
    enter(row);
    // The alpha is still that of the selected ground, so the enter event did not change it.
    EXPECT_NEAR(row.backgroundColor().alphaF(), 0.4, 0.01);
    row.setIsSelected(false);
    // Deselecting gives the plain ground even though no leave event followed the enter.
    EXPECT_EQ(row.backgroundColor(), DarkTheme::kPopoverBackground.color());
}

TEST(PopoverRows, AListOfRowsGrabbedAtBothScales)
{
    // instance() is typed as QCoreApplication; the cast is valid only because the test program
    // runs a QApplication.
    DarkTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()));
    QWidget list;
    auto* column = new QVBoxLayout(&list);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(0);
    const char* titles[] = {"MP4", "MP3", "GIF", "Original file"};
    QList<INPopItem*> rows;
    for (const char* t : titles) {
        // The list owns its rows and, being on the stack, deletes them at the end of the test.
        auto* row = new INPopItem(&list);
        row->setTitle(QString::fromLatin1(t));
        row->setFixedSize(160, INPopItem::kRowHeight);
        column->addWidget(row);
        rows.append(row);
    }
    // Selection and hover go to different rows, MP3 and GIF, so both grounds show in one picture.
    rows[1]->setIsSelected(true);
    enter(*rows[2]);
    const char* actions[][2] = {{"Play", "download_ic_play"}, {"Open in folder", "download_ic_play_select"}};
    for (const auto& a : actions) {
        auto* row = new INConfigPopView(&list);
        row->setTitle(QString::fromLatin1(a[0]));
        row->setImage(QString::fromLatin1(a[1]));
        row->setFixedSize(160, INConfigPopView::kRowHeight);
        column->addWidget(row);
    }
    // Makes the list paint its Window colour, so the 6-point margins above and below the rows get
    // the popover ground too.
    list.setAutoFillBackground(true);
    QPalette p = list.palette();
    p.setColor(QPalette::Window, DarkTheme::kPopoverBackground.color());
    list.setPalette(p);
    const QVTest::WidgetGrab grab = QVTest::grabWidget(list, QStringLiteral("controls"), QStringLiteral("popover_rows"));
    ASSERT_TRUE(grab.ok());
    // The hovered row in the hover colour, the selected one lighter than the ground.
    const QPoint hovered = rows[2]->geometry().topLeft() + QPoint(150, 3);
    // The point lies 150 across a row 160 wide and 3 down, near the right edge and clear of the
    // short title "GIF". The 1x picture is used because its pixels match widget coordinates.
    EXPECT_EQ(QColor(grab.at1x.pixel(hovered)).rgb(), DarkTheme::kRowHover.color().rgb());
}

} // namespace
