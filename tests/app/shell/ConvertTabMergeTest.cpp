// The Convert tab's merge of fixture files with the real export: three equal tasks merge at once into
// "combine_<secs>.mp4" in the output folder, as long as the three together, under a sheet that rises to the end.
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include "../../Core/export/TechVideoExportTestSupport.h"
#include "QVTestSupport.h"
#include "controls/theme/DarkTheme.h"
#include "presets/VideoParamsManager.h"
#include "render/QVSourceFrameReader.h"
#include "shell/ConvertTabView.h"
#include "shell/ShellPrompts.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/ConvertTaskImport.h"
#include "tasks/TechConvertExport.h"
#include "tasks/TechConvertMerge.h"
#include "tasks/VideoParams.h"

namespace {

// Takes three copies of one clip through the real import, tab, export and merge. The result is
// then checked three ways: by the handler's arguments, by the file's name and folder, and by
// probing its length against that of the source.
TEST(ConvertTabMergeTest, ThreeEqualTasksMergeAtOnceIntoOneFileOfTheirLengths)
{
    QV_REQUIRE_FIXTURE(av, "tasks_av.mp4");
    DarkTheme::install(*qApp);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString outputFolder = QDir(dir.path()).filePath(QStringLiteral("Convert"));
    QDir().mkpath(outputFolder);
    ConvertDataManager queue;
    queue.convertTasks.clear();
    // A new manager starts with whatever settings were saved before, so the format and folder are
    // set here and do not depend on earlier runs.
    queue.goableOutputParams = VideoParamsManager::defaultManager().defaultVideoParamsWithFormatType(QStringLiteral("MP4"));
    queue.goableOutputParams->filePath = outputFolder;
    queue.setExportFactory(TechConvertExport::factory());
    queue.setMergeFactory(TechConvertMerge::factory());
    QStringList revealed;
    ShellPrompts::setReveal([&](const QString& p) { revealed.append(p); });
    ShellPrompts::setQuestion([](QWidget*, const QString&, const QString& i, const QStringList&, std::function<void(int)> a) {
        // Equal tasks must merge without asking anything, so any prompt is a failure. It is still
        // answered, so the code that asked can go on.
        ADD_FAILURE() << qPrintable(i);
        a(0);
    });

    auto import = ConvertTaskImport::create(queue, QVSourceFrameReader::provider());
    QList<QUrl> urls;
    for (const char* name : {"one", "two", "three"}) {
        const QString copy = QDir(dir.path()).filePath(QString::fromLatin1(name) + QStringLiteral(".mp4"));
        ASSERT_TRUE(QFile::copy(av, copy));
        urls.append(QUrl::fromLocalFile(copy));
    }
    import->addTaskWithFileURLs(urls);
    ASSERT_TRUE(QVTest::waitUntil([&] { return !import->isLoadingFiles() && import->waitingAddURLs().isEmpty(); }, 30000));
    ASSERT_EQ(queue.convertTasks.size(), 3);
    // Each task gets its own copy of the same settings. Their being equal is what lets the merge
    // start at once instead of opening the tip window.
    for (const auto& t : queue.convertTasks) t->outputParams = queue.goableOutputParams->copy();

    QWidget host;
    host.resize(1000, 700);
    auto* tab = new ConvertTabView(queue, VideoParamsManager::defaultManager(), &host);
    tab->setGeometry(host.rect());
    host.show();
    tab->reloadConvertTasks();
    tab->combineBtn()->setChecked(true);
    // setChecked() does not emit clicked(), so the switch's action is called by hand after the
    // state is set.
    tab->combineSwitchAction();
    ASSERT_TRUE(tab->isCombine());
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    tab->convertAction();
    EXPECT_FALSE(tab->combineWindow());
    ASSERT_TRUE(tab->progressPanel());
    EXPECT_EQ(tab->progressPanel()->titleString(), QStringLiteral("Converting files..."));

    // The sheet's last value before it closes.
    QPointer<ExportProgressPanel> panel = tab->progressPanel();
    float lastProgress = -1;
    QString output;
    std::optional<QVError> error;
    bool done = false;
    // The handler already in place is wrapped, not replaced, because it does the tab's own
    // finishing work. The sheet's progress has to be read before it is called, since the sheet
    // closes afterwards.
    auto installed = queue.convertMergeComplentionHander;
    queue.convertMergeComplentionHander = [&](const QString& path, const std::optional<QVError>& e) {
        if (panel) lastProgress = panel->progress();
        output = path;
        error = e;
        done = true;
        installed(path, e);
    };
    ASSERT_TRUE(QVTest::waitUntil([&] { return done; }, 120000));
    ASSERT_FALSE(error) << qPrintable(error->localizedDescription());
    // The engine's last report comes just before the end of the encode.
    EXPECT_GE(lastProgress, 0.98f);
    EXPECT_EQ(QFileInfo(output).path(), outputFolder);
    const QString name = QFileInfo(output).fileName();
    ASSERT_TRUE(name.startsWith(QStringLiteral("combine_")) && name.endsWith(QStringLiteral(".mp4"))) << qPrintable(name);
    // The prefix has 8 characters and the suffix 4, so 12 come off the length:
    // "combine_1700000000.mp4" has 22 and leaves the 10 digits from position 8.
    const qint64 secs = name.mid(8, name.size() - 12).toLongLong();
    EXPECT_GE(secs, before);
    EXPECT_LE(secs, QDateTime::currentSecsSinceEpoch() + 1);
    EXPECT_EQ(revealed, QStringList{output});
    EXPECT_FALSE(queue.iscombining);

    const exporttest::Probed one = exporttest::probe(av);
    const exporttest::Probed merged = exporttest::probe(output);
    // The video stream's length is preferred, and the file's overall length is used when the probe
    // reports none. The merged file is measured the same way, so like is compared with like.
    const double single = one.videoDuration > 0 ? one.videoDuration : one.duration;
    EXPECT_NEAR(merged.videoDuration > 0 ? merged.videoDuration : merged.duration, 3 * single, 0.15);
    // The reveal hook refers to a local list and the hooks outlive this function, so they are
    // cleared before the list goes out of scope.
    ShellPrompts::setReveal({});
    ShellPrompts::setQuestion({});
}

} // namespace
