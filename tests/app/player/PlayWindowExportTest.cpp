/*
 * Checks what a play window saves: MP4 and MP3 copies, GIFs, the size estimate and the GIF
 * settings in the save panel. A typical test opens a window, starts exportCopy or exportGif with a
 * recorder, and runs the event loop until the recorder has been called. It then judges the written
 * file by its bytes, its ffprobe data, its GIF frames or its mode, and the folder by the names
 * left in it. Tests that replace the frame sources must hand back an empty list at the end,
 * because the setting is static and would reach later tests.
 */
#include "app/player/PlayWindowExport.h"

#include <cmath>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>

#include "QVTestSupport.h"
#include "WidgetGrab.h"
#include "app/player/GifConversion.h"
#include "app/player/PlayWindow.h"
#include "app/player/PlayWindowGifSettingsView.h"
#include "app/player/PlayWindowRules.h"
#include "app/player/PlayerExportJobs.h"
#include "av/MediaPlayer.h"
#include "controls/widgets/ExportProgressPanel.h"
#include "export/GifSizeEstimate.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace {

// A save that succeeds reports no error, so the error alone cannot tell success from a save still
// running. The called flag makes that difference.
struct Outcome {
    bool called = false;
    std::optional<QVError> error;
};

// The returned function keeps a reference, so the Outcome must outlive the save that reports to
// it.
PlayWindowExport::Done recorder(Outcome& outcome)
{
    return [&outcome](const std::optional<QVError>& error) {
        outcome.called = true;
        outcome.error = error;
    };
}

// A file that cannot be opened gives empty bytes, not a failure.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// With csv=p=0 ffprobe prints the bare values without a section name, one line for each stream.
// Comparing stream=codec_type with "audio" therefore also proves that there is no second stream.
// If ffprobe fails, the result is an empty string.
QString probeEntry(const QString& path, const QString& entries)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", entries, "-of", "csv=p=0", path});
    probe.waitForFinished(60000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

// The mode a new file gets from the user's umask.
QFile::Permissions umaskMode()
{
    // umask() cannot just read the mask: it returns the old one while setting a new one. The next
    // line puts the old mask back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // New files start from 0666 less the masked bits: a mask of 022 gives 0644, which is read and
    // write for the owner and read for group and others.
    const mode_t mode = 0666 & ~mask;
    QFile::Permissions p;
    // Qt reports the rights of the current user beside those of the owner. For a file the user
    // owns both flags are set, so both are needed for an equal comparison.
    if (mode & 0400) p |= QFile::ReadOwner | QFile::ReadUser;
    if (mode & 0200) p |= QFile::WriteOwner | QFile::WriteUser;
    if (mode & 0040) p |= QFile::ReadGroup;
    if (mode & 0020) p |= QFile::WriteGroup;
    if (mode & 0004) p |= QFile::ReadOther;
    if (mode & 0002) p |= QFile::WriteOther;
    return p;
}

// The folder holds exactly these names (hidden files included: a partial file would show).
QStringList namesIn(const QTemporaryDir& dir)
{
    // Sorting by name makes the result comparable with a fixed list, whatever order the folder is
    // read in.
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QString probeFormat(const QString& path)
{
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_entries", "format=format_name", "-of", "csv=p=0", path});
    probe.waitForFinished(60000);
    return QString::fromUtf8(probe.readAllStandardOutput()).trimmed();
}

class PlayWindowExportTest : public testing::Test {
protected:
    void TearDown() override
    {
        // Runs over a copy, so that a window leaving openWindows() as it closes does not disturb
        // the loop.
        for (PlayWindow* w : QList<PlayWindow*>(PlayWindow::openWindows()))
            w->close();
        // Objects given to deleteLater() are freed by an event loop, and none runs between tests,
        // so their events are sent by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Returns null when no window could be made, which callers check before use.
    PlayWindow* open(const QString& path)
    {
        PlayWindow* w = PlayWindow::windowWithFile(path);
        if (w)
            w->show();
        return w;
    }

    // A new folder for each test. It is a member, so it is removed after TearDown has closed the
    // windows playing files from it.
    QTemporaryDir dir;
};

TEST_F(PlayWindowExportTest, NamesAndSizes)
{
    EXPECT_EQ(PlayWindowExport::proposedName("clip.mkv", "mp4"), "clip.mp4");
    // Just the last suffix is replaced; earlier dots belong to the name.
    EXPECT_EQ(PlayWindowExport::proposedName("a.b.mov", "gif"), "a.b.gif");
    EXPECT_EQ(PlayWindowExport::proposedName("noext", "mp3"), "noext.mp3");
    const QSizeF presentation(1920, 1080);
    const QSizeF custom(960, 541);
    EXPECT_EQ(PlayWindowExport::gifSizeForItem("Origin Size", presentation, custom), presentation);
    EXPECT_EQ(PlayWindowExport::gifSizeForItem("Custom", presentation, custom), custom);
    // The list entries separate width and height with the multiplication sign U+00D7, not with the
    // letter x.
    EXPECT_EQ(PlayWindowExport::gifSizeForItem(QString("854") + QChar(0x00D7) + "480", presentation, custom),
              QSizeF(854, 480));
}

TEST_F(PlayWindowExportTest, Mp4OfAnMp4IsTheSameBytes)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    PlayWindow* w = open(path);
    ASSERT_TRUE(w);
    // The flag chooses the format asked about: false for MP4, true for MP3. The first argument of
    // exportCopy works the same way.
    EXPECT_TRUE(PlayWindowExport::isContainer(path, false));
    Outcome outcome;
    const QString target = dir.filePath("copy.mp4");
    ASSERT_TRUE(w->exportCopy(false, target, recorder(outcome)));
    ASSERT_TRUE(QVTest::waitUntil([&] { return outcome.called; }));
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(fileBytes(target), fileBytes(path));

    // A copy that cannot be made is reported.
    Outcome failed;
    // The return value only says that the save was started. The missing folder is reported later,
    // through the recorder.
    ASSERT_TRUE(w->exportCopy(false, dir.filePath("missing/folder/x.mp4"), recorder(failed)));
    ASSERT_TRUE(QVTest::waitUntil([&] { return failed.called; }));
    EXPECT_TRUE(failed.error);
}

TEST_F(PlayWindowExportTest, Mp4OfAnMkvIsARealMp4)
{
    QV_REQUIRE_FIXTURE(path, "pattern.mkv");
    PlayWindow* w = open(path);
    ASSERT_TRUE(w);
    EXPECT_FALSE(PlayWindowExport::isContainer(path, false));
    Outcome outcome;
    const QString target = dir.filePath("real.mp4");
    ASSERT_TRUE(w->exportCopy(false, target, recorder(outcome)));
    ASSERT_TRUE(QVTest::waitUntil([&] { return outcome.called; }, 120000));
    // The message is evaluated only when the assertion fails, that is when there is an error to
    // read.
    ASSERT_FALSE(outcome.error) << qPrintable(outcome.error->localizedDescription());
    // ffprobe gives one shared list of names for the MP4 family, so the test looks for "mp4"
    // within it instead of comparing the whole.
    EXPECT_TRUE(probeFormat(target).contains("mp4"));
}

// A 2.5 s clip made with the ffmpeg program.
QString makeClip(const QTemporaryDir& dir)
{
    const QString clip = dir.filePath("clip.mp4");
    QProcess ff;
    // At 11 frames a second 2.5 s make 27.5 frames, so the clip also tests how a part of a frame
    // is counted.
    ff.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc=size=160x120:rate=25:duration=2.5", "-pix_fmt", "yuv420p", clip});
    ff.waitForFinished(60000);
    return QFile::exists(clip) ? clip : QString();
}

// A failed ASSERT in here returns from this helper alone. The calling test goes on, so it still
// reaches its own clean-up.
void expectGifOfTwoAndAHalfSeconds(PlayWindowExportTest* test, PlayWindow* w, const QString& gif)
{
    (void)test;
    Outcome outcome;
    ASSERT_TRUE(w->exportGif(gif, 11, QSizeF(160, 120), recorder(outcome)));
    // Looked at before the event loop runs again: the window must be locked from the moment the
    // save starts, not from the first frame.
    EXPECT_TRUE(w->isProcessGif());
    EXPECT_FALSE(w->exportBtn()->isEnabled());
    ASSERT_TRUE(QVTest::waitUntil([&] { return outcome.called; }, 60000));
    EXPECT_FALSE(outcome.error);
    EXPECT_FALSE(w->isProcessGif());
    EXPECT_TRUE(w->exportBtn()->isEnabled());

    QList<QImage> frames;
    QList<double> delays;
    double total = 0;
    readGifFrames(QUrl::fromLocalFile(gif), frames, delays, &total);
    // 2.5 s times 11 is 27.5, which counts as 28 frames.
    EXPECT_EQ(frames.size(), 28);
    // GIF delays are whole hundredths of a second, and 1/11 s is about 0.0909. If each frame were
    // cut to 0.09 the total would be 2.52 instead of 2.545, outside the tolerance, so the rounding
    // has to be evened out over the frames.
    EXPECT_NEAR(total, 28.0 / 11, 0.011);
    // The length is given because the bytes contain zeros. 16 takes in the literal's closing zero
    // too, which matches the zero that ends the GIF block. A loop count of zero means endless.
    EXPECT_TRUE(fileBytes(gif).contains(QByteArray("NETSCAPE2.0\x03\x01\x00\x00", 16))) << "loops forever";
    EXPECT_EQ(QFileInfo(gif).permissions(), umaskMode()) << "the GIF follows the umask like every other output";
}

TEST_F(PlayWindowExportTest, GifOfTwoAndAHalfSecondsAtElevenFps)
{
    const QString clip = makeClip(dir);
    ASSERT_FALSE(clip.isEmpty());
    PlayWindow* w = open(clip);
    ASSERT_TRUE(w);
    expectGifOfTwoAndAHalfSeconds(this, w, dir.filePath("grabber.gif"));
}

TEST_F(PlayWindowExportTest, GifThroughTheEngineReaderWhenNoGrabber)
{
    const QString clip = makeClip(dir);
    ASSERT_FALSE(clip.isEmpty());
    PlayWindow* w = open(clip);
    ASSERT_TRUE(w);
    // A null handle says that this source cannot serve, and the save moves on to the next one in
    // the list, readerFrames. The result must meet the same expectations as the grabber's.
    PlayWindowExport::setFrameSources({[](const QString&, const QList<double>&, QSizeF, PlayWindowExport::FrameDelivery) {
                                           return std::shared_ptr<void>(); // no grabber
                                       },
                                       PlayWindowExport::readerFrames});
    expectGifOfTwoAndAHalfSeconds(this, w, dir.filePath("reader.gif"));
    PlayWindowExport::setFrameSources({});
}

TEST_F(PlayWindowExportTest, GifWithNoFrameEndsWithAReportAndUnlocks)
{
    const QString clip = makeClip(dir);
    ASSERT_FALSE(clip.isEmpty());
    PlayWindow* w = open(clip);
    ASSERT_TRUE(w);
    // The handle is not null, so the source counts as started, but it never calls its delivery
    // function. With the 50 passed at the end, the save gives up by itself and reports an error.
    PlayWindowExport::setFrameSources(
        {[](const QString&, const QList<double>&, QSizeF, PlayWindowExport::FrameDelivery) {
            return std::make_shared<int>(0); // a source that never answers
        }},
        50);
    Outcome outcome;
    const QString gif = dir.filePath("stalled.gif");
    ASSERT_TRUE(w->exportGif(gif, 11, QSizeF(160, 120), recorder(outcome)));
    EXPECT_TRUE(w->isProcessGif());
    ASSERT_TRUE(QVTest::waitUntil([&] { return outcome.called; }, 20000));
    EXPECT_TRUE(outcome.error);
    EXPECT_FALSE(w->isProcessGif());
    EXPECT_FALSE(QFile::exists(gif));
    PlayWindowExport::setFrameSources({});
}

TEST_F(PlayWindowExportTest, GifSettingsFieldsAndEstimate)
{
    // No source path is set here, so the estimate is there at once instead of coming from a
    // worker.
    PlayWindowGifSettingsView view(QSizeF(1920, 1080), 10);
    view.resize(640, 44);
    EXPECT_EQ(view.fps(), 11);
    EXPECT_EQ(view.sizeAlertLbl()->text(), "About 17MB");
    // The last entry of the list is the custom size, which brings up the two fields. The view is
    // not shown, hence isHidden() and not isVisible().
    view.qualityPop()->setCurrentIndex(view.qualityPop()->count() - 1);
    EXPECT_FALSE(view.customCV()->isHidden());
    struct Case {
        QLineEdit* field;
        const char* typed;
        const char* width;
        const char* height;
    };
    // The other side follows the 1920 x 1080 shape as the whole part plus one: 960 gives 540 + 1 =
    // 541, and a height of 480 gives 853 + 1 = 854. A width of 4000 is first cut to 1920, which
    // gives 1080 + 1 = 1081.
    for (const Case& c : {Case{view.qualityWidthLbl(), "960", "960", "541"},
                          Case{view.qualityWidthLbl(), "4000", "1920", "1081"},
                          Case{view.qualityHeightLbl(), "480", "854", "480"}}) {
        SCOPED_TRACE(c.typed);
        // Without clearing, the typed digits would join the text left by the case before.
        c.field->clear();
        QTest::keyClicks(c.field, c.typed);
        EXPECT_EQ(view.qualityWidthLbl()->text(), c.width);
        EXPECT_EQ(view.qualityHeightLbl()->text(), c.height);
    }
    EXPECT_EQ(view.sizeAlertLbl()->text(), "About 5MB");
    view.qualityWidthLbl()->clear();
    // clear() does not emit editingFinished, and a field that is not shown has no focus to lose,
    // so the signal is sent by hand. An empty width brings back the full size, with the exact 1080
    // and not 1081.
    Q_EMIT view.qualityWidthLbl()->editingFinished();
    EXPECT_EQ(view.qualityWidthLbl()->text(), "1920");
    EXPECT_EQ(view.qualityHeightLbl()->text(), "1080");
    QVTest::grabWidget(view, "player", "gif_settings");
}

TEST_F(PlayWindowExportTest, GifChoiceWhilePlayingPausesThenOpensThePanel)
{
    QV_REQUIRE_FIXTURE(path, "numbered.mp4");
    PlayWindow* w = open(path);
    ASSERT_TRUE(w);
    ASSERT_TRUE(QVTest::waitUntil([&] { return w->player()->status() == MediaPlayer::Status::ReadyToPlay; }, 20000));
    w->autoPlay();
    ASSERT_TRUE(QVTest::waitUntil([&] { return w->isPlaying(); }, 20000));
    w->choose(2);
    // The pause takes effect within the call, while the panel opens later from the event loop.
    // That is why no dialog may be found yet.
    EXPECT_FALSE(w->isPlaying());
    EXPECT_EQ(w->findChild<QFileDialog*>(), nullptr);
    ASSERT_TRUE(QVTest::waitUntil([&] { return w->findChild<QFileDialog*>() != nullptr; }, 10000));
    QFileDialog* panel = w->findChild<QFileDialog*>();
    // A native dialog is no Qt widget: it could neither hold the settings view nor be grabbed as a
    // picture.
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_TRUE(panel->selectedFiles().value(0).endsWith("numbered.gif"));
    ASSERT_NE(PlayWindowExport::gifSettingsOf(panel), nullptr);
    panel->resize(900, 520);
    QVTest::grabWidget(*panel, "player", "gif_save_panel");
    panel->reject();

    // The progress sheet is made directly, with a value chosen for the picture; no save runs
    // behind it.
    ExportProgressPanel* progress = ExportProgressPanel::panel(w);
    progress->setTitleString("Saving GIF...");
    progress->setProgress(0.4f);
    QVTest::grabWidget(*progress, "player", "gif_progress_sheet");
    delete progress;
}

} // namespace

// MP3 of a sound file that is no MP3 (a WAV) and of a video's sound: converted, an MP3 of the file's length with
// the umask's mode; nothing but the destination is left in its folder.
TEST_F(PlayWindowExportTest, Mp3OfAnySoundIsAConvertedMp3)
{
    QV_REQUIRE_FIXTURE(wav, "tone48.wav");     // 4 s
    QV_REQUIRE_FIXTURE(video, "numbered.mp4"); // a picture with a tone
    for (const QString& source : {wav, video}) {
        SCOPED_TRACE(qPrintable(source));
        PlayWindow* w = open(source);
        ASSERT_TRUE(w);
        Outcome outcome;
        const QString target = dir.filePath(QFileInfo(source).completeBaseName() + ".mp3");
        ASSERT_TRUE(w->exportCopy(true, target, recorder(outcome)));
        ASSERT_TRUE(QVTest::waitUntil([&] { return outcome.called; }, 60000));
        ASSERT_FALSE(outcome.error) << qPrintable(outcome.error->localizedDescription());
        EXPECT_EQ(probeEntry(target, "format=format_name"), "mp3");
        // For the video this also shows that its picture was left out, as a second stream would
        // add a line.
        EXPECT_EQ(probeEntry(target, "stream=codec_type"), "audio");
        const double length = probeEntry(source, "format=duration").toDouble();
        // MP3 stores sound in whole frames and encoders pad the ends, so the length can differ
        // slightly from the source.
        EXPECT_NEAR(probeEntry(target, "format=duration").toDouble(), length, 0.1);
        EXPECT_EQ(QFileInfo(target).permissions(), umaskMode());
        // Closed in each round, so the next source starts without the previous window.
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(namesIn(dir), QStringList({"numbered.mp3", "tone48.mp3"}));
}

// Nothing is removed or replaced before a save has succeeded, and the file played is never written: a WAV
// named "song.mp3" saved as MP3 over itself is refused and stays as it was; a save that fails (a file
// without sound) leaves the file it would have replaced whole; an MP3 saved over itself is left as it is.
TEST_F(PlayWindowExportTest, SavesNeverRemoveBeforeSuccessNorWriteTheSource)
{
    QV_REQUIRE_FIXTURE(wav, "tone48.wav");
    QV_REQUIRE_FIXTURE(silent, "step_h264_25.mkv"); // a picture only
    QV_REQUIRE_FIXTURE(mp3, "tone.mp3");
    const QString song = dir.filePath("song.mp3");
    // The content is WAV and only the name says MP3, so isContainer has to judge by the content to
    // answer false.
    ASSERT_TRUE(QFile::copy(wav, song));
    const QByteArray wavBytes = fileBytes(song);
    PlayWindow* w = open(song);
    ASSERT_TRUE(w);
    EXPECT_FALSE(PlayWindowExport::isContainer(song, true));
    Outcome onItself;
    // The target is the file being played. The refusal comes through the recorder like other
    // errors, while the call itself still returns true.
    ASSERT_TRUE(w->exportCopy(true, song, recorder(onItself)));
    ASSERT_TRUE(QVTest::waitUntil([&] { return onItself.called; }, 60000));
    EXPECT_TRUE(onItself.error);
    EXPECT_EQ(fileBytes(song), wavBytes);

    // A file without sound: the save fails and the existing file stays.
    ASSERT_EQ(probeEntry(silent, "stream=codec_type"), "video");
    PlayWindow* picture = open(silent);
    ASSERT_TRUE(picture);
    Outcome failed;
    // Here song.mp3 is an existing target and not this window's source, so the conversion is tried
    // and fails for lack of sound.
    ASSERT_TRUE(picture->exportCopy(true, song, recorder(failed)));
    ASSERT_TRUE(QVTest::waitUntil([&] { return failed.called; }, 60000));
    EXPECT_TRUE(failed.error);
    EXPECT_EQ(fileBytes(song), wavBytes);
    // The failed attempt must leave no partial file behind either, hidden ones included.
    EXPECT_EQ(namesIn(dir), QStringList({"song.mp3"}));

    // A real MP3 over itself: nothing to do, nothing changes.
    const QString real = dir.filePath("real.mp3");
    ASSERT_TRUE(QFile::copy(mp3, real));
    PlayWindow* sound = open(real);
    ASSERT_TRUE(sound);
    Outcome same;
    // Unlike the WAV above this succeeds: the content is already MP3, so source and target being
    // the same file needs no writing.
    ASSERT_TRUE(sound->exportCopy(true, real, recorder(same)));
    ASSERT_TRUE(QVTest::waitUntil([&] { return same.called; }, 60000));
    EXPECT_FALSE(same.error);
    EXPECT_EQ(fileBytes(real), fileBytes(mp3));
}

// The application's end while a GIF is written: the save stops and its partial file goes at once; the
// destination is never made.
TEST_F(PlayWindowExportTest, CancellingEveryRunningSaveLeavesNoPartialFile)
{
    const QString clip = makeClip(dir);
    ASSERT_FALSE(clip.isEmpty());
    PlayWindow* w = open(clip);
    ASSERT_TRUE(w);
    // A source that never answers keeps the save running until it is cancelled.
    PlayWindowExport::setFrameSources(
        {[](const QString&, const QList<double>&, QSizeF, PlayWindowExport::FrameDelivery) {
            return std::make_shared<int>(0);
        }});
    Outcome outcome;
    const QString gif = dir.filePath("cancelled.gif");
    ASSERT_TRUE(w->exportGif(gif, 11, QSizeF(160, 120), recorder(outcome)));
    EXPECT_EQ(PlayerExportJobs::running(), 1);
    // The GIF is written under a hidden name beside its destination.
    QStringList names = namesIn(dir);
    // The clip being played lies in the same folder. Without it, the one name left must be the
    // partial file.
    names.removeAll("clip.mp4");
    ASSERT_EQ(names.size(), 1);
    EXPECT_TRUE(names[0].startsWith(".cancelled.gif.")) << qPrintable(names[0]);
    EXPECT_FALSE(QFile::exists(gif));
    // The checks below follow without running the event loop, so cancelAll has to stop the save
    // and remove its file before it returns.
    PlayerExportJobs::cancelAll();
    EXPECT_EQ(PlayerExportJobs::running(), 0);
    EXPECT_EQ(namesIn(dir), QStringList({"clip.mp4"}));
    PlayWindowExport::setFrameSources({});
    // Set by hand, because the test does not wait for a report from the cancelled save.
    w->setIsProcessGif(false);
}

// The size shown before a GIF is saved comes from the file's content and is within 30 % of the file then
// written, for footage with motion over smooth areas (testsrc2) and for footage under grain that changes every
// frame, at full size and at a smaller size of the quality list. The save panel's estimate is computed on a
// worker: the label shows it once the main queue delivers it, never while the panel is being made.
TEST_F(PlayWindowExportTest, GifSizeEstimateIsNearTheSavedFile)
{
    for (const char* name : {"gif_pattern.mp4", "gif_noise.mp4"}) {
        SCOPED_TRACE(name);
        QV_REQUIRE_FIXTURE(clip, name);
        PlayWindow* w = open(clip);
        ASSERT_TRUE(w);
        const double duration = PlayWindow::systemDuration(clip);
        for (const QSizeF size : {QSizeF(480, 270), QSizeF(320, 180)}) {
            SCOPED_TRACE(size.width());
            // The width is part of the name, so the two sizes of a clip go to different files.
            const QString gif = dir.filePath(QStringLiteral("%1_%2.gif").arg(QFileInfo(clip).completeBaseName()).arg(size.width()));
            Outcome outcome;
            ASSERT_TRUE(w->exportGif(gif, 11, size, recorder(outcome)));
            ASSERT_TRUE(QVTest::waitUntil([&] { return outcome.called; }, 300000));
            ASSERT_FALSE(outcome.error);
            // Size, duration and frame rate must be those of the save above, or the two byte
            // counts could not be compared.
            const std::optional<double> estimate = GifSizeEstimate::estimateBytes(clip, size, duration, 11);
            ASSERT_TRUE(estimate);
            const double written = double(QFileInfo(gif).size());
            // Compared as a ratio, so one tolerance fits small and large files: for 10 MB written,
            // an estimate from 7 to 13 MB passes.
            EXPECT_NEAR(*estimate / written, 1.0, 0.3) << "estimate " << *estimate << " written " << written;
        }
        PlayWindowGifSettingsView view(QSizeF(480, 270), duration);
        view.setSourcePath(clip);
        // Setting the path starts the worker. The loop has not run since, so its answer cannot
        // have been delivered and the label must still be empty.
        EXPECT_TRUE(view.estimating());
        EXPECT_TRUE(view.sizeAlertLbl()->text().isEmpty()) << "nothing is shown before the worker's answer";
        ASSERT_TRUE(QVTest::waitUntil([&] { return !view.estimating(); }, 60000));
        const std::optional<double> estimate = GifSizeEstimate::estimateBytes(clip, QSizeF(480, 270), duration, 11);
        ASSERT_TRUE(estimate);
        // The view starts at its full size and 11 frames a second, so the direct call with the
        // same values must give the same text.
        EXPECT_EQ(view.sizeAlertLbl()->text(), "About " + PlayWindowRules::gifSizeText(*estimate));
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
