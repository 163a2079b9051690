// The editor as a user meets it: the "Edit" window opened on a project folder, clips placed, selected, split,
// joined by a transition, dragged, saved on release, reopened and exported; checked with ffprobe.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "Core/editor/QVProjectEditManager.h"
#include "QVTestSupport.h"
#include "TechVideoExportTestSupport.h"
#include "UserInput.h"
#include "WidgetGrab.h"
#include "app/editor/QVEditViewCenterToolView.h"
#include "app/editor/QVEditViewController.h"
#include "app/editor/QVEditorLaunch.h"
#include "app/editor/timeline/QVBaseButton.h"
#include "app/editor/timeline/QVEditorTimeLineView.h"
#include "app/editor/timeline/QVTrackFilterSourceCell.h"
#include "app/editor/timeline/QVTrackTableView.h"
#include "app/editor/timeline/QVTrackTextSourceCell.h"
#include "app/editor/timeline/QVTrackTransitionView.h"
#include "app/editor/timeline/QVTrackVideoSourceCell.h"
#include "app/editor/toolbar/QVEditToolItemButton.h"
#include "app/editor/window/QVEditWindow.h"
#include "app/player/QVPlayerHandleView.h"
#include "export/TechExportProjectSource.h"
#include "model/QVFilterSource.h"
#include "model/QVProjectBackground.h"
#include "model/QVProjectManager.h"
#include "model/QVSourceClasses.h"
#include "model/QVSourceMultiSelectManager.h"
#include "model/QVTextSource.h"
#include "model/QVTrackItem.h"
#include "model/QVTransition.h"
#include "model/QVTransitionParameter.h"

using namespace exporttest;

namespace {

constexpr int kW = 320, kH = 180;
constexpr double kFps = 25;

// A 2 s clip of one colour with a tone.
QString colourClip(const QString& folder, const QString& name, const QString& colour, int hz)
{
    const QString out = QDir(folder).filePath(name);
    QByteArray err;
    runProgram(QStringLiteral("ffmpeg"),
               {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                QStringLiteral("color=c=%1:size=%2x%3:rate=25:duration=2").arg(colour).arg(kW).arg(kH), "-f",
                "lavfi", "-i", QStringLiteral("sine=frequency=%1:sample_rate=48000:duration=2").arg(hz), "-c:v",
                "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-shortest", out},
               &err);
    return QFileInfo(out).size() > 0 ? out : QString();
}

// What a saved project holds, in a form two projects can be compared by.
QStringList summary(QVProject& project)
{
    QStringList lines;
    for (const auto& s : project.allSources()) {
        const auto head = s->transitionParameter()->headTransition();
        const auto tail = s->transitionParameter()->tailTransition();
        lines.append(QStringLiteral("%1 track %2 at %3 for %4 trim %5 %6 head %7 tail %8 linked %9")
                         .arg(s->sourceType())
                         .arg(s->trackIndex())
                         .arg(s->startTime(), 0, 'f', 4)
                         .arg(s->duration(), 0, 'f', 4)
                         .arg(s->trimLocation(), 0, 'f', 4)
                         .arg(QFileInfo(s->filePath()).fileName())
                         .arg(head ? head->transitionType() : 0)
                         .arg(tail ? tail->transitionType() : 0)
                         .arg(s->isLink()));
    }
    lines.sort();
    lines.append(QStringLiteral("tracks %1 canvas %2x%3 fps %4")
                     .arg(project.tracks().size())
                     .arg(project.videoSize().width())
                     .arg(project.videoSize().height())
                     .arg(project.fps()));
    return lines;
}

class QVEditorEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerBuiltInSourceClasses();
        media = QVTest::makeTempDir(QStringLiteral("media"));
        red = colourClip(media, QStringLiteral("red.mp4"), QStringLiteral("red"), 440);
        blue = colourClip(media, QStringLiteral("blue.mp4"), QStringLiteral("blue"), 660);
        ASSERT_FALSE(red.isEmpty());
        ASSERT_FALSE(blue.isEmpty());
        folder = QDir(QVTest::makeTempDir(QStringLiteral("project"))).filePath(QStringLiteral("Trip"));
        ASSERT_TRUE(QDir().mkpath(folder));
        auto project = QVProject::create();
        project->setProjectPath(folder);
        project->setVideoSize(QSizeF(kW, kH));
        project->setFps(kFps);
        // The editor's layout: audio tracks below the video tracks.
        project->setTracks({});
        project->addTrackWithType(2);
        project->addTrackWithType(1);
        auto background = QVProjectBackground::create();
        background->setBackgroundType(0);
        background->setColor(Qt::black);
        project->setProjectBackground(background);
        project->save(false);
    }
    void TearDown() override
    {
        window.reset();
        QVProjectManager::defaultManager()->setCurrentProject(nullptr);
        QVSourceMultiSelectManager::sourceMultiSelectManager()->setCurrentSelectSources({});
    }

    void openWindow()
    {
        window = QVEditorLaunch::openEditWindow(folder);
        ASSERT_TRUE(window);
        window->resize(1200, 760);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        controller = dynamic_cast<QVEditViewController*>(window->viewController());
        ASSERT_TRUE(controller);
        ASSERT_TRUE(controller->project());
    }
    QVTrackTableView& table() const { return *controller->trackView()->trackView()->tableView(); }
    std::shared_ptr<QVProject> project() const { return controller->project(); }

    // Places a clip through the edit manager and tells both views, as the editor's host does.
    std::shared_ptr<QVSource> place(const std::function<void(const QVProjectEditManager::EditCompletion&)>& edit)
    {
        std::shared_ptr<QVSource> placed;
        edit([&](bool ok, const QVSourceList& sources, const std::shared_ptr<QVTrackItem>& track, const auto&) {
            if (!ok || sources.isEmpty()) return;
            placed = sources.first();
            if (track) {
                controller->trackView()->addTracks({track});
                controller->previewView()->updateTracks({track});
            }
            controller->trackView()->updateSources(sources);
            controller->previewView()->updateSources(sources);
        });
        return placed;
    }
    void clickStrip(qint64 tag) const
    {
        auto* strip = controller->editCenterToolView();
        auto* button = dynamic_cast<QVEditToolItemButton*>(strip->itemViewForItem(strip->itemWithTag(tag).get()));
        ASSERT_TRUE(button);
        QVTest::clickLikeUser(button->button());
    }
    qsizetype clipCells() const
    {
        qsizetype n = 0;
        // Shown, or parked beyond the screen.
        for (auto* cell : table().cachedSourceCells()) n += cell && (cell->isVisible() || table().isParked(cell));
        return n;
    }

    QString media, red, blue, folder;
    std::unique_ptr<QVEditWindow> window;
    QVEditViewController* controller = nullptr;
};

TEST_F(QVEditorEndToEndTest, EditsReachTheTimelineThePreviewTheSavedProjectAndTheExport) {
    openWindow();
    const auto manager = QVProjectEditManager::projectEditManager();

    // Two coloured clips end to end on the video track.
    const auto redClip = place([&](const auto& done) {
        manager->addSourceWithFilePath(red, nullptr, 0, 0, QStringLiteral("red.mp4"), false, done);
    });
    ASSERT_TRUE(redClip);
    const double joint = redClip->startTime() + redClip->duration();
    EXPECT_NEAR(joint, 2.0, 0.05);
    const auto blueClip = place([&](const auto& done) {
        // On the red clip's track (a track counts as taken at a clip's very end).
        manager->addSourceWithFilePath(blue, project()->tracks().at(redClip->trackIndex()), 0, joint,
                                       QStringLiteral("blue.mp4"), false, done);
    });
    ASSERT_TRUE(blueClip);
    ASSERT_EQ(redClip->trackIndex(), blueClip->trackIndex());
    // The project fitted into the timeline.
    clickStrip(QVEditViewController::kTagAutoFit);
    auto* redCell = table().cellForSourceRowAtSource(redClip);
    ASSERT_TRUE(redCell);
    ASSERT_TRUE(table().cellForSourceRowAtSource(blueClip));
    EXPECT_EQ(clipCells(), 2);

    // A click selects the red clip in the timeline and on the canvas.
    QVTest::clickLikeUser(redCell);
    EXPECT_EQ(controller->currentSources(), QVSourceList{redClip});
    EXPECT_EQ(QVSourceMultiSelectManager::sourceMultiSelectManager()->currentSelectSources(), QVSourceList{redClip});
    QVPlayerHandleView* handles = controller->previewView()->playerPreviewView()->handleView();
    EXPECT_EQ(handles->multiSelectSourceArray(), QVSourceList{redClip});

    // The needle to 1 s by a ruler click, then the split item: three clips.
    QVEditorTimeLineView* ruler = controller->trackView()->editorTimeLineView();
    const double wos = controller->trackView()->widthOfSeconds();
    ASSERT_GT(wos, 0);
    QVTest::clickLikeUser(ruler, QPoint(qRound(1.0 * wos), ruler->height() / 2));
    EXPECT_NEAR(controller->currentTime(), 1.0, 1.0 / wos + 1e-6);
    clickStrip(QVEditViewController::kTagSplit);
    ASSERT_EQ(project()->allSources().size(), 3);
    EXPECT_EQ(clipCells(), 3);
    ASSERT_EQ(controller->currentSources().size(), 2);
    const auto redTail = controller->currentSources().last();
    EXPECT_NEAR(redTail->startTime(), 1.0, 1.0 / wos + 1e-6);
    EXPECT_NEAR(redTail->startTime() + redTail->duration(), joint, 1e-6);

    // A shared transition on the joint of the red tail and the blue clip, set through the model.
    project()->addTransitionWithType(3, 1.0f, true, true, blueClip);
    ASSERT_TRUE(redTail->transitionParameter()->tailTransition());
    controller->trackView()->reloadData();
    int shown = 0;
    for (auto* b : table().transitionViewsArray()) shown += b->isVisible() && b->state() != QVTrackTransitionView::kHidden;
    EXPECT_GE(shown, 1);

    // A text clip and an effect clip, each in its own cell.
    auto text = QVSource::create<QVTextSource>();
    text->setDuration(1.5);
    const auto textClip = place([&](const auto& done) {
        manager->addTextSourceWithSource(text, nullptr, nullptr, 0.5, QStringLiteral("Title"), false, done);
    });
    auto effect = QVFilterSource::create();
    effect->setStartTime(8.0);
    effect->setDuration(1.0);
    const auto effectClip = place([&](const auto& done) { manager->addFilterWithSource(nullptr, effect, nullptr, false, done); });
    ASSERT_TRUE(textClip && effectClip);
    auto* textCell = dynamic_cast<QVTrackTextSourceCell*>(table().cellForSourceRowAtSource(textClip));
    ASSERT_TRUE(textCell);
    EXPECT_TRUE(dynamic_cast<QVTrackFilterSourceCell*>(table().cellForSourceRowAtSource(effectClip)));
    EXPECT_EQ(clipCells(), 5);

    // The text clip dragged 2 s later: the project changes at the release only, and the canvas follows.
    const double startBefore = textClip->startTime();
    const QPoint press = textCell->mapToGlobal(textCell->rect().center());
    QVTest::pressLikeUser(textCell, textCell->mapFromGlobal(press));
    for (int step = 1; step <= 10; ++step) {
        const QPoint at = press + QPoint(qRound(step * 0.2 * wos), 0);
        QVTest::moveLikeUser(textCell, textCell->mapFromGlobal(at));
        EXPECT_EQ(textClip->startTime(), startBefore) << "step " << step;
    }
    QVTest::releaseLikeUser(textCell, textCell->mapFromGlobal(press + QPoint(qRound(2.0 * wos), 0)));
    const double moved = textClip->startTime();
    EXPECT_NEAR(moved, startBefore + 2.0, 0.25);
    // The canvas shows the text at its new time and no longer at its old one.
    controller->previewView()->seekToTime(moved + textClip->duration() / 2, 3);
    EXPECT_TRUE(handles->visibleViewForSource(textClip.get()));
    controller->previewView()->seekToTime(startBefore + 0.1, 3);
    EXPECT_FALSE(handles->visibleViewForSource(textClip.get()));

    // The editor with a picture in the preview and the clips on the timeline.
    // (After the preview's own zoom reset, a second after it got the project.)
    ASSERT_TRUE(QVTest::waitUntil([&] { return controller->previewView()->scale() == QVEditPreviewView::kResetScale; }));
    controller->trackView()->seekToTime(0.3);
    controller->editTrackViewTimeChange(controller->trackView(), 0.3, 3);
    QColor seen;
    EXPECT_TRUE(QVTest::waitUntil([&] {
        const QImage shot = controller->previewView()->playerPreviewView()->screenImage();
        if (shot.isNull()) return false;
        seen = shot.pixelColor(shot.width() / 8, shot.height() / 8);
        return seen.red() > 200 && seen.blue() < 60;
    }, 10000)) << "the preview shows the red clip under the needle, not " << qPrintable(seen.name()) << " at "
               << controller->previewView()->currentTime();
    QVTest::grabWidget(*window, QStringLiteral("editor"), QStringLiteral("window"));

    // Released, the controller saves; the reopened project is the one edited.
    const QStringList edited = summary(*project());
    window.reset();
    const auto reopened = QVProject::initWithFilePath(folder);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(summary(*reopened).join('\n').toStdString(), edited.join('\n').toStdString());

    // Exported to MP4: H.264 and AAC at the canvas size for the project's length, with progress to the end.
    reopened->publishSnapshot();
    auto job = TechVideoExport::initWithProject(reopened, TechExportProjectSource::factory());
    Reports reports;
    const QString out = QDir(QVTest::makeTempDir(QStringLiteral("out"))).filePath(QStringLiteral("trip.mp4"));
    job->exportWithPath(out, QSizeF(kW, kH), kFps, QStringLiteral("H264"), 2000, QStringLiteral("AAC"), 128, 48000,
                        QStringLiteral("Stereo"), reports.progressBlock(), reports.completedBlock());
    ASSERT_TRUE(reports.waitDone(120000));
    ASSERT_TRUE(reports.success) << qPrintable(reports.message());
    ASSERT_FALSE(reports.progress.empty());
    EXPECT_FLOAT_EQ(reports.progress.back(), 1.0f);
    const Probed p = probe(out);
    EXPECT_EQ(p.videoCodec, QStringLiteral("h264"));
    EXPECT_EQ(p.audioCodec, QStringLiteral("aac"));
    EXPECT_EQ(p.width, kW);
    EXPECT_EQ(p.height, kH);
    EXPECT_NEAR(p.duration, reopened->duration(), 1.0 / kFps + 0.03);
    // The middle of the transition, the joint itself, mixes red and blue (sampled away from the text).
    const QByteArray rgb = decodedPicture(out, joint, kW, kH);
    ASSERT_FALSE(rgb.isEmpty());
    const Rgb mid = pixelAt(rgb, kW, kW / 8, kH / 8);
    EXPECT_GT(mid.r, 50) << mid.r << "," << mid.g << "," << mid.b;
    EXPECT_LT(mid.r, 205);
    EXPECT_GT(mid.b, 50);
    EXPECT_LT(mid.b, 205);
    const Rgb early = pixelAt(decodedPicture(out, 0.2, kW, kH), kW, kW / 8, kH / 8);
    EXPECT_TRUE(near(early, Rgb{255, 0, 0}, 40)) << early.r << "," << early.g << "," << early.b;
}

TEST(QVEditorLaunchTest, TheEditOptionNamesTheFolderAndTheFiles) {
    const QString fallback = QVEditViewController::defaultProjectPath();
    const QString media = QDir(QVTest::makeTempDir(QStringLiteral("media"))).filePath(QStringLiteral("film.mp4"));
    QFile file(media);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString here = QDir::current().absolutePath();
    struct Case {
        QStringList arguments;
        std::optional<QString> path;
        QStringList files;
    };
    const Case cases[] = {
        {{"quellix-converter"}, std::nullopt, {}},
        {{"quellix-converter", "film.mp4"}, std::nullopt, {}},
        {{"quellix-converter", "--edit"}, fallback, {}},
        {{"quellix-converter", "--edit", "--action=convert"}, fallback, {}},
        {{"quellix-converter", "--edit", "/home/u/Videos/Trip"}, QStringLiteral("/home/u/Videos/Trip"), {}},
        {{"quellix-converter", "--edit", "Trip"}, here + QStringLiteral("/Trip"), {}},
        {{"quellix-converter", "--edit", "/home/u/Trip", "a.mp4", "/m/b.wav"}, QStringLiteral("/home/u/Trip"),
         {here + QStringLiteral("/a.mp4"), QStringLiteral("/m/b.wav")}},
        // An existing file right after the option is a file: the default folder takes it.
        {{"quellix-converter", "--edit", media, "--verbose", "/m/b.wav"}, fallback, {media, QStringLiteral("/m/b.wav")}},
    };
    for (const Case& c : cases) {
        const auto request = QVEditorLaunch::editRequestFromArguments(c.arguments);
        EXPECT_EQ(QVEditorLaunch::editProjectPathFromArguments(c.arguments), c.path) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(request ? request->files : QStringList(), c.files) << c.arguments.join(' ').toStdString();
    }
}

// "--edit FOLDER FILE FILE" on a folder that does not exist yet: a new project there with both files placed one
// after the other, a second editor of the folder refused with a message while the first is open, the project
// saved when the window goes; folders inside the converter's project store refused.
TEST(QVEditorLaunchTest, ANewFolderGetsAProjectWithTheFilesAndIsOpenedOnce) {
    registerBuiltInSourceClasses();
    QV_REQUIRE_FIXTURE(video, "pattern.mp4");
    QV_REQUIRE_FIXTURE(audio, "tone.m4a");
    const QString folder = QDir(QVTest::makeTempDir(QStringLiteral("launch"))).filePath(QStringLiteral("New/Trip"));
    const QString junk = QDir(QVTest::makeTempDir(QStringLiteral("junk"))).filePath(QStringLiteral("notes.txt"));
    QFile notes(junk);
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not media");
    notes.close();
    {
        QVEditorLaunch::Opened opened = QVEditorLaunch::openEditRequest({folder, {video, audio, junk}});
        ASSERT_TRUE(opened.window) << opened.error.toStdString();
        EXPECT_TRUE(opened.error.isEmpty());
        ASSERT_EQ(opened.warnings.size(), 1);
        EXPECT_TRUE(opened.warnings.first().contains(QStringLiteral("notes.txt")));
        auto* controller = dynamic_cast<QVEditViewController*>(opened.window->viewController());
        ASSERT_TRUE(controller && controller->project());
        const QVSourceList clips = controller->project()->allSources();
        ASSERT_EQ(clips.size(), 2);
        std::shared_ptr<QVSource> film, tone;
        for (const auto& c : clips) (c->filePath() == video ? film : tone) = c;
        ASSERT_TRUE(film && tone);
        EXPECT_EQ(film->sourceType(), QVSource::kSourceTypeVideo);
        EXPECT_EQ(tone->sourceType(), QVSource::kSourceTypeAudio);
        EXPECT_DOUBLE_EQ(film->startTime(), 0);
        // Each kind from the start on its own track.
        EXPECT_DOUBLE_EQ(tone->startTime(), 0);
        // The canvas the aspect field shows: 16:9.
        EXPECT_EQ(controller->project()->videoSize(), QSizeF(1920, 1080));
        // On tracks of their kinds: the sound below the picture.
        ASSERT_EQ(controller->project()->tracks().size(), 2);
        EXPECT_EQ(controller->project()->tracks().at(tone->trackIndex())->trackType(), QVTrackItem::kTrackTypeAudio);
        EXPECT_EQ(controller->project()->tracks().at(film->trackIndex())->trackType(), QVTrackItem::kTrackTypeVideo);
        EXPECT_GT(film->duration(), 3.5);
        // The timeline shows both.
        EXPECT_TRUE(controller->trackView()->trackView()->tableView()->cellForSourceRowAtSource(film));
        EXPECT_TRUE(controller->trackView()->trackView()->tableView()->cellForSourceRowAtSource(tone));

        const QVEditorLaunch::Opened second = QVEditorLaunch::openEditRequest({folder, {}});
        EXPECT_FALSE(second.window);
        EXPECT_TRUE(second.error.contains(QStringLiteral("already open"))) << second.error.toStdString();
    }
    // Closed: saved, and the folder may be opened again.
    const auto saved = QVProject::initWithFilePath(folder);
    ASSERT_TRUE(saved);
    QStringList paths;
    for (const auto& c : saved->allSources()) paths.append(c->filePath());
    paths.sort();
    QStringList both{video, audio};
    both.sort();
    EXPECT_EQ(paths, both) << paths.join(' ').toStdString();
    const QVEditorLaunch::Opened again = QVEditorLaunch::openEditRequest({folder, {}});
    EXPECT_TRUE(again.window) << again.error.toStdString();

    for (const QString& inside : {QVProjectManager::defaultProjectDirectory(),
                                  QVProjectManager::defaultProjectDirectory() + QStringLiteral("/Task 1")}) {
        const QVEditorLaunch::Opened refused = QVEditorLaunch::openEditRequest({inside, {video}});
        EXPECT_FALSE(refused.window) << inside.toStdString();
        EXPECT_TRUE(refused.error.contains(QStringLiteral("project store"))) << refused.error.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(QVProjectManager::defaultProjectDirectory() + QStringLiteral("/Task 1")));
}

} // namespace
