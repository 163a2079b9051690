/*
 * Takes a row chosen in the export pop-over through choose() to an MP4 save, a GIF export or a
 * hand-over. The two saves first pass pauseForRetry(), then open a save panel whose fileSelected
 * signal carries the work on. The GIF path continues in processWithGIFUrl(), whose lock callback
 * runs exportGIFPreHandler() and later exportGIFFinishHandlerWithBlock(); these share lockedMin_
 * and lockedMax_ and must be called in that order. Window state is read through the Host
 * functions, and callbacks that may run late check a lifetime watch before they use this object.
 */
#include "app/player/PlayWindowProExport.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTimer>
#include <QToolButton>

#include "app/player/PlayWindowExport.h"
#include "app/player/PlayWindowGifSettingsView.h"
#include "app/player/PlayerHandOver.h"
#include "app/player/PlayerOpening.h"
#include "app/player/QVPlayerView.h"
#include "app/player/SaveAsPopOverController.h"
#include "app/player/SaveAsPopover.h"
#include "controls/widgets/QTitleBarButton.h"
#include "controls/widgets/QTitleBarView.h"
#include "system/FileManagerReveal.h"

// The order of initialisation matters: the QObject base reads host.window before the move, and
// window_ reads host_, not the moved-from parameter. host_ must therefore stay declared before
// window_.
PlayWindowProExport::PlayWindowProExport(Host host) : QObject(host.window), host_(std::move(host)), window_(host_.window)
{
    // The engine window's list is always the video one (its Save As button is off for sound files).
    vc1_ = new SaveAsPopOverController();
    // The stored block captures this as a raw pointer; the watch tells it whether the object still
    // exists, and a choice arriving after that is dropped.
    const DispatchLifetime::Watch alive = lifetime_.watch();
    vc1_->setSelectedBlock([this, alive](uint64_t code) {
        if (!alive.expired())
            choose(code);
    });
    // contentView is called already here, so the window must have filled in that function before
    // it makes this object.
    saveAsOver_ = new SaveAsPopover(host_.contentView(), vc1_, QSize(110, 115));
    vc1_->rows();
}

PlayWindowGifSettingsView* PlayWindowProExport::qualityCV() const
{
    // savePanel_ is a QPointer, so after the panel is destroyed this passes null, not a dangling
    // pointer.
    return PlayWindowExport::gifSettingsOf(savePanel_);
}

void PlayWindowProExport::exportMenuAction()
{
    if (saveAsOver_->isShown()) {
        saveAsOver_->dismiss();
    } else {
        saveAsOver_->showRelativeTo(host_.exportBtn());
    }
    // Runs on both paths, so the controller gets the last choice even when the press only closed
    // the pop-over.
    vc1_->setType(type_);
}

void PlayWindowProExport::choose(uint64_t code)
{
    saveAsOver_->dismiss();
    switch (code) {
    case SaveAsPopOverController::kMP4: exportMP4Action(); break;
    case SaveAsPopOverController::kGIF: exportGIFAction(); break;
    case SaveAsPopOverController::kOthers: handOver(); break;
    default: break; // no MP3 row in this window
    }
    // Recorded as soon as the action returns, without waiting for the save panel's answer, so a
    // cancelled save still counts as the last choice. A retry calls the action directly and does
    // not come through here again.
    type_ = code;
}

// Returns true when the caller must stop, because the action will be run again from its beginning.
// For a GIF chosen during playback, the first exportGIFAction() pauses and returns; 33 ms later it
// is called anew, finds the play state no longer 1 and opens the panel. If the state were still 1,
// it would go round once more.
bool PlayWindowProExport::pauseForRetry(void (PlayWindowProExport::*action)())
{
    QVPlayerView* view = host_.playView();
    if (!view || view->playState() != 1)
        return false;
    host_.playAction();
    const DispatchLifetime::Watch alive = lifetime_.watch();
    // With this as the context object, Qt drops the pending call if the object is destroyed first.
    QTimer::singleShot(kRetryMs, this, [this, alive, action] {
        if (!alive.expired())
            (this->*action)();
    });
    return true;
}

void PlayWindowProExport::showFailure(const QString& text, const std::optional<QVError>& error)
{
    // Made on the heap because open() returns at once. WA_DeleteOnClose frees it when the user
    // closes it, and the parent window frees it if it is destroyed earlier.
    auto* alert = new QMessageBox(QMessageBox::Warning, QCoreApplication::translate("Localizable", "Note"), text,
                                  QMessageBox::Ok, window_);
    alert->setObjectName(QStringLiteral("exportFailedAlert"));
    if (error)
        alert->setInformativeText(error->localizedDescription());
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->open();
}

void PlayWindowProExport::exportMP4Action()
{
    // pauseForRetry() has to come first: when it schedules a retry, the URL is left for the second
    // pass to check.
    if (pauseForRetry(&PlayWindowProExport::exportMP4Action) || host_.fileURL().isEmpty())
        return;
    QFileDialog* panel = PlayWindowExport::savePanelFor(window_, host_.saveName(), 1, host_.videoSize(), 0);
    savePanel_ = panel;
    const DispatchLifetime::Watch alive = lifetime_.watch();
    // Taken while the panel opens, so the file saved is the one that was current then, even if the
    // window's file changes before a name is chosen.
    const QString source = PlayerOpening::pathOfURL(host_.fileURL());
    connect(panel, &QFileDialog::fileSelected, this, [this, alive, source](const QString& file) {
        if (alive.expired())
            return;
        // The outcome may arrive long after the panel has closed, so the inner block carries its
        // own watch. Success needs only the captured file name and is shown even if this object is
        // gone; the alert needs window_, hence the check on the failure path.
        PlayWindowExport::saveMP4(window_, source, file, [this, alive, file](const std::optional<QVError>& error) {
            if (!error) {
                FileManagerReveal::shared().showItem(file);
            } else if (!alive.expired()) {
                showFailure(QCoreApplication::translate("Localizable", "The MP4 file could not be saved."), error);
            }
        });
    });
    panel->open();
}

void PlayWindowProExport::exportGIFAction()
{
    if (pauseForRetry(&PlayWindowProExport::exportGIFAction) || host_.fileURL().isEmpty())
        return;
    const double duration = host_.playView() ? host_.playView()->duration() : 0;
    QFileDialog* panel = PlayWindowExport::savePanelFor(window_, host_.saveName(), 2, host_.videoSize(),
                                                        duration, host_.qualityItems(),
                                                        PlayerOpening::pathOfURL(host_.fileURL()));
    savePanel_ = panel;
    const DispatchLifetime::Watch alive = lifetime_.watch();
    connect(panel, &QFileDialog::fileSelected, this, [this, alive, panel](const QString& file) {
        if (alive.expired())
            return;
        // The settings are read when the name is accepted, so they are the user's final choice.
        // The panel is the sender of this signal and so still exists here.
        PlayWindowGifSettingsView* settings = PlayWindowExport::gifSettingsOf(panel);
        // Without a settings view the export falls back to 11 frames per second, the rate that
        // view starts with, and to the full video size.
        const int fps = settings ? settings->fps() : 11;
        const QSizeF size = settings ? settings->chosenSize() : host_.videoSize();
        processWithGIFUrl(file, fps, size, [this, alive, file](const std::optional<QVError>& error) {
            if (!error) {
                FileManagerReveal::shared().showItem(file);
            } else if (!alive.expired()) {
                showFailure(QCoreApplication::translate("Localizable", "The GIF file could not be saved."), error);
            }
        });
    });
    panel->open();
}

void PlayWindowProExport::processWithGIFUrl(const QString& url, int fps, QSizeF size,
                                            std::function<void(const std::optional<QVError>&)> block)
{
    PlayWindowExport::GifRequest request;
    // Path and duration are read from the host at the time of the call; only destination, rate and
    // size come from the caller.
    request.path = PlayerOpening::pathOfURL(host_.fileURL());
    request.duration = host_.playView() ? host_.playView()->duration() : 0;
    request.destination = url;
    request.fps = fps;
    request.size = size;
    // The engine's frame reader, unless other sources were configured.
    request.sources = PlayWindowExport::configuredFrameSources();
    if (request.sources.isEmpty())
        request.sources = {PlayWindowExport::readerFrames};
    const DispatchLifetime::Watch alive = lifetime_.watch();
    // The callback is given true to lock the window and false to unlock it. block is passed on
    // without std::move because it may still be needed below.
    const bool started = PlayWindowExport::exportGifFile(
        window_, request,
        [this, alive](bool locked) {
            if (alive.expired())
                return;
            if (locked)
                exportGIFPreHandler();
            else
                exportGIFFinishHandlerWithBlock();
        },
        block);
    // An export that never started is reported here, so the caller gets an outcome either way.
    // This relies on exportGifFile() not calling block itself when it returns false; otherwise the
    // caller would hear twice.
    if (!started && block)
        block(QVError::make(QString::fromLatin1(PlayWindowExport::kErrorDomain), -1,
                            QStringLiteral("The video cannot be read.")));
}

void PlayWindowProExport::exportGIFPreHandler()
{
    host_.setIsProcessGif(true);
    for (QWidget* control : host_.lockedControls())
        control->setEnabled(false);
    if (QTitleBarView* bar = host_.titleBar()) {
        for (QWidget* button : std::initializer_list<QWidget*>{bar->closeButton(), bar->minButton(), bar->zoomButton()})
            if (button)
                button->setEnabled(false);
    }
    // No resizing while the export runs.
    lockedMin_ = window_->minimumSize();
    // setFixedSize() overwrites both limits, so they must be saved before it. A second lock
    // without an unlock between would save the fixed size as the limits, and the window could not
    // be resized afterwards.
    lockedMax_ = window_->maximumSize();
    window_->setFixedSize(window_->size());
}

void PlayWindowProExport::exportGIFFinishHandlerWithBlock()
{
    // Puts back the limits saved by exportGIFPreHandler(), which must have run before.
    window_->setMinimumSize(lockedMin_);
    window_->setMaximumSize(lockedMax_);
    if (QTitleBarView* bar = host_.titleBar()) {
        for (QWidget* button : std::initializer_list<QWidget*>{bar->closeButton(), bar->minButton(), bar->zoomButton()})
            if (button)
                button->setEnabled(true);
    }
    // The list is asked for again, so it must hold the same controls as at the lock; one left out
    // now would stay disabled.
    for (QWidget* control : host_.lockedControls())
        control->setEnabled(true);
    host_.setIsProcessGif(false);
    // Comes after the flag is cleared, so the refresh sees a window that is no longer exporting.
    host_.updateTimeLine();
}

void PlayWindowProExport::editAction()
{
    if (host_.playView() && host_.playView()->playState() == 1)
        host_.playView()->pause();
    // Runs even when there was nothing to pause, or no view at all.
    host_.updatePlayStatus();
}

void PlayWindowProExport::handOver()
{
    PlayerHandOver::handOver(window_, host_.fileURL());
}
