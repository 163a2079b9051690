// The Convert tab's merge of every task into one file: the merge switch, the tip window when the tasks'
// settings differ, the format choice for all, and the merge under a progress sheet.
#include "shell/ConvertTabView.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPushButton>

#include "controls/widgets/ApplicationModalRun.h"
#include "shell/ConvertlistView.h"
#include "shell/ShellPrompts.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/VideoParams.h"

namespace {

void post(const char* name)
{
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(name));
}

} // namespace

// updateListData goes first because it turns the new state of the merge box into isCombine_. With
// merging off, the button starts out disabled and is enabled by the first task that can convert
// and is not finished: three finished tasks leave it at 0.5, one failed but convertible task among
// them brings it back to 1.0.
void ConvertTabView::combineSwitchAction()
{
    updateListData();
    if (isCombine_) {
        setAllConvertAlpha(1.0);
        return;
    }
    setAllConvertAlpha(0.5);
    allConvertBtn_->setEnabled(false);
    for (const auto& t : queue_.convertTasks)
        if (t->canConvert() && t->status != ConvertTask::kFinished) {
            setAllConvertAlpha(1.0);
            allConvertBtn_->setEnabled(true);
        }
}

void ConvertTabView::showSelectWindow()
{
    // Window and observer are set up together and once, so showing the tip again adds no second
    // observer.
    if (!combineWindow_) {
        combineWindow_ = CombineTipWindow::create(window());
        // Kept and shown again where it was.
        combineWindow_->setAttribute(Qt::WA_DeleteOnClose, false);
        const QRect w = window()->geometry();
        // Centres the 512 by 163 tip on the main window, 256 and 81.5 being half its size: for a
        // window at 100,100 of 1200 by 800 it lands at 444,418, the fraction being cut off.
        combineWindow_->setGeometry(int(w.x() + w.width() / 2.0 - 256), int(w.y() + w.height() / 2.0 - 81.5), 512, 163);
        combineWindow_->setSelectParamaBlock([this, alive = lifetime_.watch()] {
            if (!alive.expired()) chooseCombineFormat();
        });
        // The modal loop ends when the tip window itself closes, not when any window does.
        tokens_.append(NotificationCenter::defaultCenter().addObserver(
            QString::fromLatin1(ApplicationModalRun::kWindowWillCloseNotification), combineWindow_.data(), nullptr,
            [tip = combineWindow_](const Notification&) {
                if (tip && ApplicationModalRun::modalWindow() == tip) ApplicationModalRun::stopModal();
            }));
    }
    combineWindow_->raise();
    // Blocks until the observer above stops the modal loop, so the caller goes on only after the
    // tip has closed.
    ApplicationModalRun::runModalForWindow(combineWindow_);
}

void ConvertTabView::chooseCombineFormat()
{
    // The pop-over works in the main window once the tip's modal loop has ended.
    later([this] {
        // Offers the default settings rather than the global one. The choice is only stored; it
        // does not start the merge, which takes another press of the convert button.
        showConfigContendViewWithVideoParams(VideoParams::defaultParams(), [this, alive = lifetime_.watch()](
                                                                               const std::shared_ptr<VideoParams>& p) {
            if (alive.expired() || !p) return;
            combineParams_ = p->copy();
            // The folder is read before the global setting is replaced, as it would be lost with
            // the old object. It then goes to the new global setting and to each task updated
            // below.
            const VideoParams::Text folder = queue_.goableOutputParams ? queue_.goableOutputParams->filePath : std::nullopt;
            queue_.goableOutputParams = p->copy();
            queue_.goableOutputParams->filePath = folder;
            queue_.saveData();
            setDefaultVideoParams(queue_.goableOutputParams);
            for (const auto& t : queue_.convertTasks) {
                // With merging on every task gets the format, so they no longer differ; with
                // merging off only ready tasks do.
                if (t->status != ConvertTask::kReady && !isCombine_) continue;
                t->outputParams = combineParams_->copy();
                t->outputParams->filePath = folder;
            }
            convertlistView_->reloadData();
            updateGobleSettings();
        });
    });
}

// Expects combineParams_ to be set, as convertAction does just before the call.
void ConvertTabView::combineAction()
{
    queue_.CombineToOneProjWithParams(combineParams_);
    panel_ = ExportProgressPanel::panel(window());
    panel_->setTitleString(QCoreApplication::translate("Localizable", "Converting files..."));
    post("kDisEnableImprotUpdateNotificationKey");
    post("kCellHighLightedNoUpdateNotificationKey");
    const DispatchLifetime::Watch alive = lifetime_.watch();
    QPointer<ExportProgressPanel> panel = panel_;
    // The panel is captured apart from the tab, so the sheet closes even if the tab is gone. It
    // closes before combineEnded, so that no message opens while it is still up.
    queue_.convertMergeComplentionHander = [this, alive, panel](const QString& path, const std::optional<QVError>& error) {
        if (panel) {
            panel->hide();
            panel->close();
        }
        if (!alive.expired()) combineEnded(path, error);
    };
    queue_.convertMergeProgressHander = [this, alive, panel](float progress, float) {
        if (panel) panel->setProgress(progress);
        if (!alive.expired()) combineProgress(progress);
    };
    panel_->open();
}

void ConvertTabView::combineProgress(float)
{
    // Progress comes many times, but the merge is announced once: the first report sets the flag
    // and later ones return here until combineEnded clears it.
    if (queue_.iscombining) return;
    queue_.iscombining = true;
    post("kCombiningNotificationKey");
    post("kDisEnableImprotUpdateNotificationKey");
    post("kCellHighLightedNoUpdateNotificationKey");
}

void ConvertTabView::combineEnded(const QString& path, const std::optional<QVError>& error)
{
    // A failed merge says so; only a file that is there is revealed.
    if (!error && QFileInfo::exists(path)) ShellPrompts::reveal(path);
    // Cleared before the notifications, so an observer that reads the flag finds the merge over.
    // Success and failure both pass through here, and the error message comes last, once the
    // controls have been released.
    queue_.iscombining = false;
    post("kNotCombiningNotificationKey");
    post("kEnableImprotUpdateNotificationKey");
    post("kCellHighLightedUpdateNotificationKey");
    if (error)
        ShellPrompts::ask(this, QCoreApplication::translate("Localizable", "Note"), error->localizedDescription(),
                          {QCoreApplication::translate("Localizable", "OK")}, [](int) {});
}
