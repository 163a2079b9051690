// "Save As" > "MP4" in both player windows, pressed with the pointer: the file becomes an MP4 that common
// players take (H.264 or HEVC tagged "hvc1" with AAC), the streams MP4 holds widely copied and the others
// converted, written beside the destination and moved in at the end; the progress panel's Cancel stops it.

#include <atomic>
#include <memory>

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include "FFmpegCodec/Command/FFMpegCommandManager.h"
#include "FFmpegCodec/Command/FFMpegDriver.h"
#include "QVTestSupport.h"
#include "UserInput.h"
#include "app/player/PlayWindow.h"
#include "app/player/PlayWindowProExport.h"
#include "app/player/PlayWindow_Pro.h"
#include "app/player/PlayerExportJobs.h"
#include "app/player/QVPlayerRenderView.h"
#include "app/player/SaveAsPopOverController.h"
#include "app/player/SaveAsPopover.h"
#include "controls/widgets/ExportProgressPanel.h"
#include "controls/widgets/INPopItem.h"
#include "foundation/Dispatch.h"

namespace player_save_mp4_test {

QString probe(const QString& path, const QString& entries, const QString& streams = QString())
{
    QStringList arguments = {"-v", "error"};
    if (!streams.isEmpty())
        arguments << "-select_streams" << streams;
    arguments << "-show_entries" << entries << "-of" << "csv=p=0" << path;
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"), arguments);
    ffprobe.waitForFinished(60000);
    return QString::fromUtf8(ffprobe.readAllStandardOutput()).trimmed();
}

QStringList namesIn(const QTemporaryDir& dir)
{
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// The class has no meta-object of its own: findChild would take any dialog.
ExportProgressPanel* progressPanel(QWidget* window)
{
    for (auto* dialog : window->findChildren<QDialog*>())
        if (auto* panel = dynamic_cast<ExportProgressPanel*>(dialog); panel && panel->isVisible())
            return panel;
    return nullptr;
}

QMessageBox* alertOn(QWidget* window)
{
    for (auto* box : window->findChildren<QMessageBox*>())
        if (box->isVisible())
            return box;
    return nullptr;
}

// One of the two player windows, driven as a user drives it.
struct Window {
    QPointer<QWidget> widget;
    QAbstractButton* button = nullptr;
    SaveAsPopOverController* rows = nullptr;
};

// Presses Save As, then the "MP4" row of the pop-over, types the name into the save panel and presses its
// Save button; the save then runs.
void saveMp4LikeUser(const Window& w, const QString& target)
{
    QVTest::clickLikeUser(w.button);
    ASSERT_TRUE(w.rows);
    INPopItem* mp4 = nullptr;
    for (INPopItem* row : w.rows->rows())
        if (row->title() == QLatin1String("MP4"))
            mp4 = row;
    ASSERT_TRUE(mp4);
    QVTest::clickLikeUser(mp4);
    QFileDialog* panel = nullptr;
    ASSERT_TRUE(QVTest::waitUntil([&] {
        panel = w.widget ? w.widget->findChild<QFileDialog*>() : nullptr;
        return panel && panel->isVisible();
    }, 10000));
    EXPECT_EQ(panel->windowTitle(), "Export to MP4");
    panel->setDirectory(QFileInfo(target).absolutePath());
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(name);
    name->selectAll();
    QTest::keyClicks(name, QFileInfo(target).fileName());
    auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_TRUE(buttons);
    QPushButton* save = buttons->button(QDialogButtonBox::Save);
    ASSERT_TRUE(save && save->isEnabled());
    QVTest::clickLikeUser(save);
}

class PlayerSaveMp4Test : public testing::TestWithParam<bool> {
protected:
    void TearDown() override
    {
        FFMpegCommandManager::defaultManager().setDriver(nullptr);
        for (PlayWindow* w : QList<PlayWindow*>(PlayWindow::openWindows()))
            w->close();
        for (QPointer<PlayWindow_Pro>& w : pro) {
            if (!w)
                continue;
            std::weak_ptr<QVPlayerRenderController> weak;
            if (w->playView())
                weak = w->playView()->playerRenderView()->controller();
            w->close();
            EXPECT_TRUE(QVTest::waitUntil([&] { return w.isNull() && weak.expired(); }, 20000));
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // The engine window when the parameter is true, else the system-player window.
    Window open(const QString& path)
    {
        Window w;
        if (GetParam()) {
            PlayWindow_Pro* window = PlayWindow_Pro::windowWithFile(QUrl::fromLocalFile(path));
            if (!window)
                return w;
            window->show();
            pro << window;
            w.widget = window;
            w.button = window->exportBtn();
            w.rows = window->exporter()->vc1();
        } else {
            PlayWindow* window = PlayWindow::windowWithFile(path);
            if (!window)
                return w;
            window->show();
            // The pop-over's rows are made with it.
            QVTest::clickLikeUser(window->exportBtn());
            window->popover()->dismiss();
            w.widget = window;
            w.button = window->exportBtn();
            w.rows = window->popoverController();
        }
        EXPECT_TRUE(QVTest::waitUntil([&] { return w.button->isEnabled() && w.button->isVisible(); }, 20000));
        return w;
    }

    QTemporaryDir dir;
    QList<QPointer<PlayWindow_Pro>> pro;
};

// Each source saved from the window: the MP4 holds H.264 (or HEVC tagged "hvc1") and AAC of the source's
// length; a stream MP4 holds widely is copied (its packets unchanged) while the other is converted.
TEST_P(PlayerSaveMp4Test, EverySourceBecomesAnMp4ThatPlayersTake)
{
    struct Case {
        const char* fixture;
        const char* video;      // codec name in the MP4
        const char* tag;        // its tag
        bool videoCopied;
        bool audioCopied;
    } cases[] = {
        {"save_wmv.wmv", "h264", "avc1", false, false},
        {"save_vp8.webm", "h264", "avc1", false, false},
        {"save_vp9.webm", "h264", "avc1", false, false},
        {"save_h264_vorbis.mkv", "h264", "avc1", true, false},
        {"save_hevc.mkv", "hevc", "hvc1", true, true},
        // MP4s that players refuse are made anew, not copied byte for byte.
        {"save_hev1.mp4", "hevc", "hvc1", true, true},
        {"save_vp9.mp4", "h264", "avc1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        QV_REQUIRE_FIXTURE(path, c.fixture);
        const Window w = open(path);
        ASSERT_TRUE(w.widget);
        const QString target = dir.filePath(QFileInfo(path).completeBaseName() + QStringLiteral(".mp4"));
        saveMp4LikeUser(w, target);
        ASSERT_TRUE(QVTest::waitUntil([&] { return (QFile::exists(target) && !progressPanel(w.widget)) || alertOn(w.widget); },
                                      120000));
        ASSERT_FALSE(alertOn(w.widget)) << qPrintable(alertOn(w.widget)->informativeText());
        EXPECT_TRUE(probe(target, "format=format_name").contains("mp4"));
        EXPECT_EQ(probe(target, "stream=codec_name,codec_tag_string", "v"), QStringLiteral("%1,%2").arg(c.video, c.tag));
        EXPECT_EQ(probe(target, "stream=codec_name", "a"), "aac");
        EXPECT_NEAR(probe(target, "format=duration").toDouble(), probe(path, "format=duration").toDouble(), 0.15);
        EXPECT_EQ(probe(target, "packet=size", "v") == probe(path, "packet=size", "v"), c.videoCopied);
        EXPECT_EQ(probe(target, "packet=size", "a") == probe(path, "packet=size", "a"), c.audioCopied);
        EXPECT_EQ(namesIn(dir), QStringList({QFileInfo(target).fileName()})) << "nothing but the MP4 is left";
        QFile::remove(target);
        w.widget->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// A run of the ffmpeg program that writes a little of its output and then waits to be cancelled.
class WaitingDriver : public FFMpegDriver {
public:
    FFMpegDriverResult run(const QStringList& words, const QByteArray&, const std::atomic<bool>& cancel) override
    {
        QFile out(words.last());
        if (out.open(QIODevice::WriteOnly))
            out.write("partial");
        out.close();
        started = true;
        FFMpegDriverResult result;
        result.started = true;
        for (int i = 0; i < 3000 && !cancel.load(); ++i)
            QThread::msleep(10);
        result.cancelled = cancel.load();
        result.normalExit = !result.cancelled;
        result.exitCode = result.cancelled ? 255 : 1;
        return result;
    }
    std::atomic<bool> started{false};
};

// The progress panel's Cancel, pressed while a conversion runs: the panel goes, no alert shows, the window
// can save again, and neither the destination nor the file written beside it is left.
TEST_P(PlayerSaveMp4Test, CancelInTheProgressPanelStopsTheConversion)
{
    QV_REQUIRE_FIXTURE(path, "save_vp8.webm");
    auto driver = std::make_shared<WaitingDriver>();
    FFMpegCommandManager::defaultManager().setDriver(driver);
    const Window w = open(path);
    ASSERT_TRUE(w.widget);
    const QString target = dir.filePath("cancelled.mp4");
    saveMp4LikeUser(w, target);
    ExportProgressPanel* panel = nullptr;
    ASSERT_TRUE(QVTest::waitUntil([&] { return driver->started && (panel = progressPanel(w.widget)); }, 20000));
    ASSERT_TRUE(panel->cancelBtn() && panel->cancelBtn()->isVisible());
    ASSERT_EQ(namesIn(dir).size(), 1) << "the conversion writes beside the destination";
    EXPECT_TRUE(namesIn(dir).first().startsWith(".cancelled.mp4.")) << qPrintable(namesIn(dir).first());
    QVTest::clickLikeUser(panel->cancelBtn());
    EXPECT_TRUE(QVTest::waitUntil([&] { return !progressPanel(w.widget) && PlayerExportJobs::running() == 0; }, 10000));
    EXPECT_TRUE(QVTest::waitUntil([&] { return namesIn(dir).isEmpty(); }, 10000)) << qPrintable(namesIn(dir).join(' '));
    // The run's end comes after the cancel and shows nothing: its completion is on the main queue once the
    // command has left the registry, a few hops before this.
    ASSERT_TRUE(QVTest::waitUntil([] { return FFMpegCommandManager::defaultManager().processAry().isEmpty(); }, 10000));
    auto hops = std::make_shared<std::atomic<int>>(0);
    auto hop = std::make_shared<std::function<void()>>();
    *hop = [hops, weak = std::weak_ptr<std::function<void()>>(hop)] {
        if (++*hops < 3)
            if (const auto next = weak.lock())
                DispatchQueue::main()->async(*next);
    };
    DispatchQueue::main()->async(*hop);
    ASSERT_TRUE(QVTest::waitUntil([&] { return hops->load() >= 3; }, 10000));
    EXPECT_FALSE(alertOn(w.widget));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_TRUE(w.button->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(BothWindows, PlayerSaveMp4Test, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Engine" : "System"; });

} // namespace player_save_mp4_test
