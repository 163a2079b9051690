/*
 * Copies to the application's clipboard and checks what the shared paste watcher reports, calling
 * poll() by hand where timing is irrelevant and leaving it to the watcher's own polling where it
 * is the subject. The watcher and its single receiver are shared by the whole process, so the
 * fixture consumes earlier changes before a test and removes the receiver after it. listen()
 * installs a receiver that gathers reports in a list the test can inspect. A last test checks
 * nested modal runs without the watcher.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

#include "QVTestSupport.h"
#include "controls/widgets/ApplicationModalRun.h"
#include "download/PasteWatcher.h"
#include "foundation/NotificationCenter.h"

namespace {

// An entry without a value stands for a change that carried no text.
struct Reports {
    QList<std::optional<QString>> texts;
};

// Replaces the current receiver. The list is shared with the callback, so it stays valid for as
// long as the watcher holds that callback.
std::shared_ptr<Reports> listen()
{
    auto reports = std::make_shared<Reports>();
    PasteWatcher::pasteBoardDidChange([reports](PasteWatcher&, const std::optional<QString>& text) { reports->texts.append(text); });
    return reports;
}

class PasteWatcherTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PasteWatcher& watcher = PasteWatcher::sharedWatcher();
        watcher.poll(); // what came before is not this test's
    }
    void TearDown() override { PasteWatcher::pasteBoardDidChange(nullptr); }
    QClipboard* clipboard() { return QGuiApplication::clipboard(); }
};

TEST_F(PasteWatcherTest, CopiesBetweenPollsAreReportedOnceWithTheLastText)
{
    const auto reports = listen();
    PasteWatcher& watcher = PasteWatcher::sharedWatcher();
    watcher.poll();
    EXPECT_TRUE(reports->texts.isEmpty()) << "no change, no report";
    // Three changes before one poll: a single report is expected, holding the text present when
    // the poll looks.
    clipboard()->setText(QStringLiteral("first"));
    clipboard()->setText(QStringLiteral("second"));
    clipboard()->setText(QStringLiteral("https://example.com/v"));
    watcher.poll();
    ASSERT_EQ(reports->texts.size(), 1);
    EXPECT_EQ(reports->texts.at(0).value_or(QString()), QStringLiteral("https://example.com/v"));
    watcher.poll();
    EXPECT_EQ(reports->texts.size(), 1);

    // The same text copied again is a change of its own.
    clipboard()->setText(QStringLiteral("https://example.com/v"));
    watcher.poll();
    // A watcher that compared texts would still stand at one report here.
    ASSERT_EQ(reports->texts.size(), 2);
    EXPECT_EQ(reports->texts.at(1).value_or(QString()), QStringLiteral("https://example.com/v"));

    // An image holds no text.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    clipboard()->setImage(image);
    watcher.poll();
    ASSERT_EQ(reports->texts.size(), 3);
    // A missing value is expected, not an empty string.
    EXPECT_FALSE(reports->texts.at(2).has_value());
}

TEST_F(PasteWatcherTest, ChangesBeforeAReceiverAreConsumedAndASecondReceiverReplacesTheFirst)
{
    PasteWatcher& watcher = PasteWatcher::sharedWatcher();
    // With no receiver set, the poll below must still mark the change as seen; otherwise the
    // receiver installed next would be told of "unheard".
    PasteWatcher::pasteBoardDidChange(nullptr);
    clipboard()->setText(QStringLiteral("unheard"));
    watcher.poll();
    const auto first = listen();
    watcher.poll();
    EXPECT_TRUE(first->texts.isEmpty());
    const auto second = listen();
    clipboard()->setText(QStringLiteral("www.example.org"));
    watcher.poll();
    EXPECT_TRUE(first->texts.isEmpty());
    ASSERT_EQ(second->texts.size(), 1);
    EXPECT_EQ(second->texts.at(0).value_or(QString()), QStringLiteral("www.example.org"));
}

TEST_F(PasteWatcherTest, TheOneSecondPollHoldsBackDuringAModalRun)
{
    const auto reports = listen();
    PasteWatcher& watcher = PasteWatcher::sharedWatcher();
    watcher.watch();
    watcher.watch(); // no second chain
    clipboard()->setText(QStringLiteral("polled"));
    // Nobody calls poll() here, so the event loop has to turn until the watcher's own poll comes
    // due.
    ASSERT_TRUE(QVTest::waitUntil([&] { return reports->texts.size() == 1; }, 5000));
    EXPECT_EQ(reports->texts.at(0).value_or(QString()), QStringLiteral("polled"));

    // During a modal run a change waits; it is reported after the run has ended.
    QWidget modal;
    modal.resize(100, 60);
    bool changedDuringRun = false;
    // Stays -1 if the delayed check inside the run does not happen, which makes the later
    // comparison with 1 fail.
    int reportsAtRunEnd = -1;
    QTimer driver;
    driver.setInterval(20);
    // Fires from the event loop that the modal run spins, since runModalForWindow() does not
    // return until the run is stopped.
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!ApplicationModalRun::isRunning()) return;
        if (!changedDuringRun) {
            changedDuringRun = true;
            clipboard()->setText(QStringLiteral("during the run"));
            // Well past the next poll, still inside the run.
            QTimer::singleShot(2500, [&] {
                // Counted before the run is stopped, because a poll may report the change soon
                // afterwards. The 2500 ms since the copy leave room for two one-second polls.
                reportsAtRunEnd = static_cast<int>(reports->texts.size());
                ApplicationModalRun::stopModal();
            });
        }
    });
    driver.start();
    ApplicationModalRun::runModalForWindow(&modal);
    driver.stop();
    EXPECT_TRUE(changedDuringRun);
    // The one report is "polled", from before the run.
    EXPECT_EQ(reportsAtRunEnd, 1) << "nothing reported inside the run";
    ASSERT_TRUE(QVTest::waitUntil([&] { return reports->texts.size() == 2; }, 5000));
    EXPECT_EQ(reports->texts.at(1).value_or(QString()), QStringLiteral("during the run"));
}

TEST(ApplicationModalRunTest, AWindowCloseEndsTheInnermostRunOnly)
{
    // Needed before the closes below, which reach the observer as notifications.
    ApplicationModalRun::installWindowCloseNotifications();
    // As the link window and the rows do: any window's close stops the current run.
    const NotificationToken observer = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ApplicationModalRun::kWindowWillCloseNotification), nullptr, nullptr,
        [](const Notification&) { ApplicationModalRun::stopModal(); });
    QWidget outer;
    QWidget inner;
    QWidget unrelated;
    unrelated.show();
    QList<QString> order;
    // Queued before the blocking call at the end, so it runs inside the outer run. It starts the
    // inner run there, and the code behind that call goes on only once the inner run has ended.
    QTimer::singleShot(0, [&] {
        EXPECT_EQ(ApplicationModalRun::modalWindow(), &outer);
        QTimer::singleShot(0, [&] {
            EXPECT_EQ(ApplicationModalRun::modalWindow(), &inner);
            unrelated.close(); // ends the inner run, not the outer one
        });
        ApplicationModalRun::runModalForWindow(&inner);
        order << QStringLiteral("inner ended");
        EXPECT_TRUE(ApplicationModalRun::isRunning());
        EXPECT_EQ(ApplicationModalRun::modalWindow(), &outer);
        // Queued from inside the outer run, whose loop then delivers the close that ends it.
        QTimer::singleShot(0, [&] { outer.close(); });
    });
    ApplicationModalRun::runModalForWindow(&outer);
    order << QStringLiteral("outer ended");
    EXPECT_FALSE(ApplicationModalRun::isRunning());
    EXPECT_EQ(order, (QList<QString>{QStringLiteral("inner ended"), QStringLiteral("outer ended")}));
    ApplicationModalRun::stopModal(); // no run: nothing
    // Left registered, the observer would stop later modal runs whenever a window closed.
    NotificationCenter::defaultCenter().removeObserver(observer);
}

} // namespace
