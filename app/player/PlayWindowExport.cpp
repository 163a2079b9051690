/*
 * Runs the saves of a played file and builds the panel in which their destination is picked.
 * saveMP4, saveMP3 and exportGifFile fill in a MediaSaveJob request and pass the job to runSave,
 * which puts up the progress panel, registers the job with PlayerExportJobs and forwards the
 * outcome. A State shared by the panel's Cancel and the job's callbacks lets whichever comes first
 * finish the save. GIF exports also read the process-wide frame sources and stall limit held here,
 * and can lock the caller's window while they run.
 */
#include "app/player/PlayWindowExport.h"

#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLayout>
#include <QPointer>
#include <QStandardPaths>

#include "app/player/PlayWindowGifSettingsView.h"
#include "app/player/PlayWindowRules.h"
#include "app/player/PlayerExportJobs.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/ExportProgressPanel.h"

namespace {

// The override that setFrameSources writes. An empty list means no override is set, and the job
// then gets an empty list too.
struct FrameSources {
    QList<PlayWindowExport::FrameSource> sources;
    int stallMs = PlayWindowExport::kStallMs;
};

// Built on first use and returned by reference, so a change made through it is seen by later GIF
// exports. There is no locking: stay on the main thread.
FrameSources& frameSources()
{
    static FrameSources state;
    return state;
}

// Starts `job` under a progress panel titled `title` on `window`; at its end the panel goes, `unlock` runs and
// `done` gets the outcome. The panel's Cancel stops the save instead: the panel goes and `unlock` runs, and
// `done` is not called (the user asked for no file). A save with nothing to run (over its own file) shows no
// panel.
void runSave(QWidget* window, const std::shared_ptr<MediaSaveJob>& job, const QString& title,
             std::function<void()> unlock, PlayWindowExport::Done done)
{
    // Held by shared_ptr in the Cancel block and in both job callbacks, so it outlives runSave.
    // The panel owns the Cancel block and thereby the state, while the state points back weakly,
    // which avoids an ownership cycle.
    struct State {
        // The panel lives on the window and goes with it: the save only reaches it through this guard.
        QPointer<ExportProgressPanel> panel;
        std::function<void()> unlock;
        uint64_t token = 0;
        bool ended = false;

        // Common ending for Cancel and completion. Both callers test `ended` first, so a
        // completion that arrives after a cancel neither unlocks again nor reaches `done`.
        void end()
        {
            ended = true;
            PlayerExportJobs::remove(token);
            if (panel) {
                panel->hide();
                panel->deleteLater();
            }
            // Moved out before the call, so whatever the block captured is released here even
            // though job callbacks may still hold the state. It is empty for saves that lock
            // nothing.
            if (auto block = std::move(unlock))
                block();
        }
    };
    auto state = std::make_shared<State>();
    state->unlock = std::move(unlock);
    if (!job->writesOverSource()) {
        state->panel = ExportProgressPanel::panel(window);
        state->panel->setTitleString(title);
        state->panel->setProgress(0);
        // Weak, so that a panel still on the window does not keep a finished job alive.
        std::weak_ptr<MediaSaveJob> weak = job;
        state->panel->setCancelBlock([state, weak] {
            if (state->ended)
                return;
            if (const auto running = weak.lock())
                running->cancel();
            state->end();
        });
        state->panel->show();
    }
    // Registered before start(), because the completion removes the job by this token.
    state->token = PlayerExportJobs::add(job);
    job->start(
        [state](float progress) {
            // Null when the save runs without a panel, or when the window took the panel with it;
            // the save itself goes on.
            if (state->panel)
                state->panel->setProgress(progress);
        },
        [state, done = std::move(done)](const std::optional<QVError>& error) {
            if (state->ended)
                return;
            state->end();
            if (done)
                done(error);
        });
}

} // namespace

bool PlayWindowExport::isContainer(const QString& path, bool mp3)
{
    return MediaSaveJob::isContainer(path, mp3);
}

// Cuts at the last dot: "clip.v2.mov" with "gif" loses 3 + 1 characters and becomes "clip.v2.gif".
// A name without a suffix is kept whole, so "clip" becomes "clip.gif".
QString PlayWindowExport::proposedName(const QString& saveName, const QString& extension)
{
    const QFileInfo info(saveName);
    const QString base = info.suffix().isEmpty() ? saveName : saveName.left(saveName.size() - info.suffix().size() - 1);
    return base + QLatin1Char('.') + extension;
}

// "Custom" returns the typed size unchecked. An item that sizeFromItem cannot parse falls back to
// the presentation size, just like "Origin Size".
QSizeF PlayWindowExport::gifSizeForItem(const QString& item, QSizeF presentationSize, QSizeF customSize)
{
    if (item == QLatin1String("Custom"))
        return customSize;
    QSizeF size;
    if (item != QLatin1String("Origin Size") && PlayWindowRules::sizeFromItem(item, &size))
        return size;
    return presentationSize;
}

void PlayWindowExport::saveMP4(QWidget* window, const QString& source, const QString& destination, Done done)
{
    saveFile(window, source, destination, false, std::move(done));
}

void PlayWindowExport::saveMP3(QWidget* window, const QString& source, const QString& destination, Done done)
{
    saveFile(window, source, destination, true, std::move(done));
}

void PlayWindowExport::saveFile(QWidget* window, const QString& source, const QString& destination, bool mp3, Done done)
{
    MediaSaveJob::Request request;
    request.kind = mp3 ? MediaSaveJob::Kind::MP3 : MediaSaveJob::Kind::MP4;
    request.source = source;
    request.destination = destination;
    // The null argument is the unlock step: MP3 and MP4 saves leave the window usable while they
    // run.
    runSave(window, MediaSaveJob::create(std::move(request)),
            mp3 ? QStringLiteral("Saving MP3...") : QStringLiteral("Saving MP4..."), nullptr, std::move(done));
}

// Returns false for a frame rate of zero or less or an empty path, before anything is locked or
// started; neither `lock` nor `done` is called then. Otherwise it returns true at once and the
// outcome arrives through `done`.
bool PlayWindowExport::exportGifFile(QWidget* window, const GifRequest& gif, std::function<void(bool)> lock, Done done)
{
    if (gif.fps <= 0 || gif.path.isEmpty())
        return false;
    MediaSaveJob::Request request;
    request.kind = MediaSaveJob::Kind::GIF;
    request.source = gif.path;
    request.destination = gif.destination;
    request.duration = gif.duration;
    request.frameTimes =
        PlayWindowRules::gifFrameTimes(PlayWindowRules::gifFrameCount(gif.duration, gif.fps), gif.fps, gif.duration);
    // Seconds per frame, in floating point: 10 fps gives 0.1, where an integer division would give
    // 0.
    request.frameDelay = 1.0 / gif.fps;
    request.size = gif.size;
    request.sources = gif.sources.isEmpty() ? frameSources().sources : gif.sources;
    // Taken from the shared setting even when the request brings its own sources.
    request.stallMs = frameSources().stallMs;
    auto job = MediaSaveJob::create(std::move(request));
    // The GIF is written beside its destination and moved in at the end: never over the file it reads.
    const bool locks = lock && !job->writesOverSource();
    // Locked before runSave, so the window is already locked when the job starts. The unlock block
    // is made under the same condition, which keeps the two calls paired.
    if (locks)
        lock(true);
    std::function<void()> unlock;
    if (locks)
        unlock = [lock] { lock(false); };
    runSave(window, job, QStringLiteral("Saving GIF..."), std::move(unlock), std::move(done));
    return true;
}

// Affects exports started afterwards; a job already created works from the copies in its request.
void PlayWindowExport::setFrameSources(QList<FrameSource> sources, int stallMs)
{
    frameSources().sources = std::move(sources);
    frameSources().stallMs = stallMs;
}

QList<PlayWindowExport::FrameSource> PlayWindowExport::configuredFrameSources()
{
    return frameSources().sources;
}

std::shared_ptr<void> PlayWindowExport::grabberFrames(const QString& path, const QList<double>& times, QSizeF size,
                                                      FrameDelivery deliver)
{
    return MediaSaveJob::grabberFrames(path, times, size, std::move(deliver));
}

std::shared_ptr<void> PlayWindowExport::readerFrames(const QString& path, const QList<double>& times, QSizeF size,
                                                     FrameDelivery deliver)
{
    return MediaSaveJob::readerFrames(path, times, size, std::move(deliver));
}

// Returns the panel without showing it. It is deleted when it closes, so a caller should read the
// file name and GIF settings before then and not keep the pointer.
QFileDialog* PlayWindowExport::savePanelFor(QWidget* window, const QString& saveName, int code, QSizeF videoSize,
                                            double duration, const QStringList& qualityItems,
                                            const QString& sourcePath)
{
    static const char* titles[] = {"Export to MP3", "Export to MP4", "Export to GIF"};
    static const char* extensions[] = {"mp3", "mp4", "gif"};
    // `code` indexes both tables above, so this check has to come before they are used.
    if (code < 0 || code > 2)
        return nullptr;
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // Falls back to the home folder when the desktop is unknown or is not an existing folder.
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir())
        desktop = QDir::homePath();
    auto* panel = new QFileDialog(window, QCoreApplication::translate("Localizable", titles[code]), desktop);
    panel->setObjectName(QStringLiteral("savePanel"));
    // The GIF settings are added to the dialog's own layout further down, which shows only in the
    // dialog drawn by Qt.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    panel->setWindowModality(Qt::WindowModal);
    panel->setPalette(DarkTheme::palette());
    panel->setAcceptMode(QFileDialog::AcceptSave);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    const QString extension = QString::fromLatin1(extensions[code]);
    panel->setNameFilter(extension.toUpper() + QStringLiteral(" (*.") + extension + QLatin1Char(')'));
    // Added by the dialog when the user types a name without an extension.
    panel->setDefaultSuffix(extension);
    panel->selectFile(proposedName(saveName, extension));
    if (code == 2) {
        auto* settings = new PlayWindowGifSettingsView(videoSize, duration, qualityItems, panel);
        // gifSettingsOf finds the view by this name, so the two strings must stay equal.
        settings->setObjectName(QStringLiteral("gifSettings"));
        if (!sourcePath.isEmpty())
            settings->setSourcePath(sourcePath);
        // The row index rowCount() is one past the last row, so the settings go below the dialog's
        // own widgets and span its full width.
        if (auto* grid = qobject_cast<QGridLayout*>(panel->layout()))
            grid->addWidget(settings, grid->rowCount(), 0, 1, grid->columnCount());
        else if (QLayout* layout = panel->layout())
            layout->addWidget(settings);
    }
    return panel;
}

// Gives null for a null panel and for the MP3 and MP4 panels, which hold no such view. The view
// belongs to the panel and goes with it.
PlayWindowGifSettingsView* PlayWindowExport::gifSettingsOf(QFileDialog* panel)
{
    // By name and dynamic_cast: the view has no meta-object of its own, so findChild<> would take any widget.
    return panel ? dynamic_cast<PlayWindowGifSettingsView*>(panel->findChild<QWidget*>(QStringLiteral("gifSettings")))
                 : nullptr;
}
