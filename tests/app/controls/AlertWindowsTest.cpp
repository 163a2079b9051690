// The alert, notice, delete and merge-tip windows.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "QVTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/CombineTipWindow.h"
#include "controls/widgets/ConvertAlertWindow.h"
#include "controls/widgets/CustomAlertWindow.h"
#include "controls/widgets/DeleteWindow.h"

namespace {

// 10 points a character at 14 points (the message font), about 9.29 at 13 (the buttons'); lines 1.25 high.
std::unique_ptr<TextMeasurer> fixedAlertMetrics()
{
    return std::make_unique<FixedTextMeasurer>(10.0 / 14.0, 1.25);
}

// Ends any alert a failed test left out, so each test starts with none.
void noAlertOut()
{
    if (ConvertAlertWindow* w = ConvertAlertWindow::currentAlertWindow()) w->hidden();
    QVTest::pumpFor(0);
}

TEST(ConvertAlertWindow, MessageAndButtonsAreSizedFromTheirTexts)
{
    noAlertOut();
    ScopedTextMeasurer fixed(fixedAlertMetrics());
    const QFont font = TextMeasurer::font(QStringLiteral("Helvetica Neue"), 14);
    EXPECT_EQ(ConvertAlertWindow::messageSize(QString(20, QLatin1Char('x')), font), QSizeF(250, 17.5));
    // 500 wide: 336 for the window, the text wrapped at 300 (two lines of these words).
    const QString long500 = QStringLiteral("xxxx xxxx xxxx xxxx xxxx xxxx xxxx xxxx xxxx xxxxx");
    ASSERT_EQ(long500.size(), 50);
    EXPECT_EQ(ConvertAlertWindow::messageSize(long500, font), QSizeF(336, 35));

    std::unique_ptr<ConvertAlertWindow> alert(ConvertAlertWindow::create());
    ASSERT_TRUE(alert);
    alert->setAlertString(QString(20, QLatin1Char('x')));
    const int hMargin = alert->width() - 254; // 250 + the margins + 4
    alert->setAlertString(long500);
    EXPECT_EQ(alert->width(), 336 + hMargin + 4);
    EXPECT_EQ(alert->alertLbl()->text(), long500);
    const QPoint centre = alert->geometry().center();
    alert->setAlertString(QString());
    EXPECT_EQ(alert->alertLbl()->text(), QString());
    EXPECT_NEAR(alert->geometry().center().x(), centre.x(), 1); // resized about its centre

    // Cancel first: it stands 12 left of the done button's frame at that time and keeps its place after.
    const QRect doneBefore = alert->doneBtn()->geometry();
    alert->setCancelBtnString(QStringLiteral("Cancel"));
    EXPECT_EQ(alert->cancelBtn()->geometry().right() + 1, doneBefore.left() - 12);
    EXPECT_EQ(alert->cancelBtn()->size(), QSize(96, 32));
    const QRect cancel = alert->cancelBtn()->geometry();
    alert->setSureBtnString(QStringLiteral("OK"));
    EXPECT_EQ(alert->doneBtn()->size(), QSize(96, 32));
    alert->setSureBtnString(QStringLiteral("Open the output folder")); // 22 x 13/14 x 10 + 20
    EXPECT_NEAR(ConvertAlertWindow::buttonSize(QStringLiteral("Open the output folder"), alert->doneBtn()->font()).width(),
                22 * 130.0 / 14 + 20, 1e-9);
    EXPECT_EQ(alert->doneBtn()->width(), 225);
    EXPECT_EQ(alert->doneBtn()->geometry().right(), doneBefore.right()); // right and bottom kept
    EXPECT_EQ(alert->doneBtn()->geometry().bottom(), doneBefore.bottom());
    EXPECT_EQ(alert->cancelBtn()->geometry(), cancel);

    alert->hiddenCancelBtn();
    EXPECT_TRUE(alert->cancelBtn()->isHidden());
    alert->setDisableConvertBtn(false);
    EXPECT_FALSE(alert->cancelBtn()->isHidden());
    alert->hidden();
}

TEST(ConvertAlertWindow, EachButtonReportsItsCodeOnceAndEndsTheAlert)
{
    noAlertOut();
    const std::pair<int, QPushButton* (ConvertAlertWindow::*)() const> buttons[] = {
        {ConvertAlertWindow::kDoneCode, &ConvertAlertWindow::doneBtn},
        {ConvertAlertWindow::kCancelCode, &ConvertAlertWindow::cancelBtn},
        {ConvertAlertWindow::kCloseCode, &ConvertAlertWindow::closeBtn}};
    for (const auto& [code, button] : buttons) {
        QPointer<ConvertAlertWindow> alert = ConvertAlertWindow::create();
        ASSERT_TRUE(alert);
        EXPECT_EQ(ConvertAlertWindow::create(), nullptr); // one out at a time
        QList<int> codes;
        alert->setHander([&](int c) { codes.append(c); });
        alert->show();
        QVTest::clickLikeUser((alert->*button)());
        EXPECT_EQ(codes, QList<int>{code});
        // The click ends the alert; Qt may already have deleted it by the time the release returns.
        if (alert) {
            EXPECT_FALSE(alert->isVisible());
            alert->installAction(); // the block ran once and was let go
            EXPECT_EQ(codes, QList<int>{code});
        }
        EXPECT_TRUE(QVTest::waitUntil([&] { return alert.isNull(); }));
    }
    QPointer<ConvertAlertWindow> next = ConvertAlertWindow::create();
    ASSERT_TRUE(next); // each ended alert let the next one out
    next->hidden();
}

TEST(ConvertAlertWindow, AnAlertThatClosesOrDiesWithItsParentLetsTheNextOneOut)
{
    noAlertOut();
    auto parent = std::make_unique<QWidget>();
    ConvertAlertWindow* first = ConvertAlertWindow::create(parent.get());
    ASSERT_TRUE(first);
    EXPECT_EQ(ConvertAlertWindow::create(), nullptr);
    parent.reset(); // takes the alert with it, no button pressed
    QPointer<ConvertAlertWindow> second = ConvertAlertWindow::create();
    ASSERT_TRUE(second);
    second->show();
    second->close(); // closed any other way
    QPointer<ConvertAlertWindow> third = ConvertAlertWindow::create();
    ASSERT_TRUE(third);
    // showForMenu ends the alert that is out without its block and becomes the one out; with no tray icon
    // it stands at the screen's centre.
    bool called = false;
    third->setHander([&](int) { called = true; });
    third->showForMenu(nullptr);
    EXPECT_EQ(ConvertAlertWindow::currentAlertWindow(), third.data());
    EXPECT_FALSE(called);
    third->hidden();
    EXPECT_EQ(ConvertAlertWindow::currentAlertWindow(), nullptr);
}

TEST(NoticeWindows, BlocksRunAndWindowsCloseInOrder)
{
    // The notice: the click, then the close, then the disappearance.
    QStringList events;
    QPointer<CustomAlertWindow> notice = CustomAlertWindow::create();
    notice->setClickHandle([&](int code) { events << QStringLiteral("click %1 visible %2").arg(code).arg(notice->isVisible()); });
    notice->setDisapperHandle([&] { events << QStringLiteral("gone visible %1").arg(notice && notice->isVisible()); });
    notice->show();
    notice->buttonClicked(nullptr); // another sender: nothing
    EXPECT_TRUE(events.isEmpty());
    QVTest::clickLikeUser(notice->button1());
    EXPECT_EQ(events, (QStringList{QStringLiteral("click 1 visible 1"), QStringLiteral("gone visible 0")}));
    // Closing through the title bar: only the disappearance.
    events.clear();
    QPointer<CustomAlertWindow> closed = CustomAlertWindow::create();
    closed->setClickHandle([&](int) { events << QStringLiteral("click"); });
    closed->setDisapperHandle([&] { events << QStringLiteral("gone"); });
    closed->show();
    closed->close();
    EXPECT_EQ(events, QStringList{QStringLiteral("gone")});

    // Delete: confirm runs the block while the window is up, then closes; cancel and a bare confirm only close.
    events.clear();
    QPointer<DeleteWindow> del = DeleteWindow::create();
    del->setTitleString(QStringLiteral("Delete the task?"));
    del->setConfirmString(QStringLiteral("Delete"));
    del->setCancelString(QStringLiteral("Cancel"));
    EXPECT_EQ(del->okLabel()->text(), QStringLiteral("Delete"));
    del->setDeleteBlcok([&] { events << QStringLiteral("delete visible %1").arg(del->isVisible()); });
    del->show();
    QVTest::clickLikeUser(del->certainView());
    EXPECT_EQ(events, QStringList{QStringLiteral("delete visible 1")});
    EXPECT_TRUE(!del || !del->isVisible());
    QPointer<DeleteWindow> cancelled = DeleteWindow::create();
    cancelled->setDeleteBlcok([&] { events << QStringLiteral("deleted anyway"); });
    cancelled->show();
    QVTest::clickLikeUser(cancelled->cancelView());
    EXPECT_TRUE(!cancelled || !cancelled->isVisible());
    QPointer<DeleteWindow> bare = DeleteWindow::create();
    bare->show();
    bare->confirmAction();
    EXPECT_FALSE(bare->isVisible());
    EXPECT_EQ(events.size(), 1);
    EXPECT_FALSE(bare->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(bare->windowFlags() & Qt::WindowCloseButtonHint);

    // Merge tip: window-modal, its texts, "Format" runs the block then closes, "Cancel" only closes.
    events.clear();
    QWidget owner;
    QPointer<CombineTipWindow> tip = CombineTipWindow::create(&owner);
    EXPECT_EQ(tip->windowModality(), Qt::WindowModal);
    EXPECT_EQ(tip->size(), QSize(512, 163));
    EXPECT_EQ(tip->changeFormatLabel()->text(), QStringLiteral("Format"));
    EXPECT_EQ(tip->cancelLabel()->text(), QStringLiteral("Cancel"));
    EXPECT_TRUE(CombineTipWindow::tipText().startsWith(QStringLiteral("The target file formats are different.")));
    tip->setSelectParamaBlock([&] { events << QStringLiteral("format visible %1").arg(tip->isVisible()); });
    tip->show();
    QVTest::clickLikeUser(tip->changeFormatView());
    EXPECT_EQ(events, QStringList{QStringLiteral("format visible 1")});
    EXPECT_TRUE(!tip || !tip->isVisible());
    QPointer<CombineTipWindow> second = CombineTipWindow::create(&owner);
    second->setSelectParamaBlock([&] { events << QStringLiteral("format again"); });
    second->show();
    QVTest::clickLikeUser(second->cancelView());
    EXPECT_TRUE(!second || !second->isVisible());
    EXPECT_EQ(events.size(), 1);
    // Closed windows go away.
    EXPECT_TRUE(QVTest::waitUntil([&] { return notice.isNull() && closed.isNull() && del.isNull() && tip.isNull(); }));
}

TEST(AlertWindows, GrabbedAtBothScales)
{
    noAlertOut();
    DarkTheme::install(*static_cast<QApplication*>(QCoreApplication::instance()));
    QPointer<ConvertAlertWindow> alert = ConvertAlertWindow::create();
    alert->setAlertString(QStringLiteral("The file \"holiday.mov\" could not be converted. Please check that the "
                                         "file is not damaged and try again."));
    alert->setCancelBtnString(QStringLiteral("Cancel"));
    alert->setSureBtnString(QStringLiteral("OK"));
    ASSERT_TRUE(QVTest::grabWidget(*alert, QStringLiteral("controls"), QStringLiteral("alert")).ok());
    alert->hidden();

    QPointer<CustomAlertWindow> notice = CustomAlertWindow::create();
    notice->infoLbl1()->setText(QStringLiteral("The output folder cannot be written. Choose another folder."));
    notice->button1()->setText(QStringLiteral("OK"));
    ASSERT_TRUE(QVTest::grabWidget(*notice, QStringLiteral("controls"), QStringLiteral("notice")).ok());
    notice->close();

    QPointer<DeleteWindow> del = DeleteWindow::create();
    del->setTitleString(QStringLiteral("Are you sure you want to delete this task?"));
    del->setCancelString(QStringLiteral("Cancel"));
    del->setConfirmString(QStringLiteral("Delete"));
    ASSERT_TRUE(QVTest::grabWidget(*del, QStringLiteral("controls"), QStringLiteral("delete")).ok());
    del->close();

    QPointer<CombineTipWindow> tip = CombineTipWindow::create();
    ASSERT_TRUE(QVTest::grabWidget(*tip, QStringLiteral("controls"), QStringLiteral("merge_tip")).ok());
    tip->close();
}

} // namespace
