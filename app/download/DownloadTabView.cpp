/*
 * Shows the download lists with a control in their side bar, and starts a newly added download
 * when the finished list was showing. Reloads are passed on to the pane. The notification handler
 * switches the pane to the running list and then works in two queued steps: the first reloads, the
 * second finds the row with the link and starts it. Each step checks first that the view still
 * exists.
 */
#include "download/DownloadTabView.h"

#include "controls/services/LocalizedText.h"
#include "controls/services/NSColorHexString.h"
#include "controls/widgets/LayerBackedView.h"
#include "download/AfterDownloadsControl.h"
#include "download/DownloadInfoWindow.h"
#include "download/DownloadListPane.h"
#include "download/DownloadManager.h"
#include "download/DownloadTask.h"
#include "download/ToolBoxDownloadDetailView.h"
#include "foundation/Dispatch.h"

using app_detail::localizedString;

DownloadTabView::DownloadTabView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("downloadTabView"));
    setStyleSheet(QStringLiteral("#downloadTabView { background-color: #36343D; }"));
    pane_ = new DownloadListPane(this);
    afterDownloads_ = new AfterDownloadsControl(QSize(138, 160), pane_->leftBottomView());
    beginObserver_ = NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(DownloadInfoWindow::kBeginDownloadTaskNoti),
                                                                     nullptr, nullptr,
                                                                     [this](const Notification& n) { beginDownload(n); });
}

DownloadTabView::~DownloadTabView()
{
    NotificationCenter::defaultCenter().removeObserver(beginObserver_);
}

void DownloadTabView::reloadData()
{
    pane_->reloadData();
}

void DownloadTabView::reloadList()
{
    pane_->reloadList();
}

// Filled at the first call, so the localized texts are looked up once for each view.
QStringList DownloadTabView::downloadTypes()
{
    if (downloadStatus_.isEmpty()) downloadStatus_ = {localizedString("Downloading"), localizedString("Complete")};
    return downloadStatus_;
}

void DownloadTabView::beginDownload(const Notification& notification)
{
    if (pane_->selectedStatus() == DownloadListPane::kDownloading) return;
    pane_->setSelectedStatus(DownloadListPane::kDownloading);
    const QString url = notification.userInfo.value(QString::fromLatin1(kDownloadUrlKey)).toString();
    const DispatchLifetime::Watch alive = lifetime_.watch();
    // Reload first, then start through the row the reload made.
    DispatchQueue::main()->async([this, alive, url] {
        if (alive.expired()) return;
        reloadData();
        // Queued a second time so that anything the reload itself put on the main queue runs
        // before the rows are read.
        DispatchQueue::main()->async([this, alive, url] {
            if (alive.expired()) return;
            const DownloadManager::TaskList& tasks = DownloadManager::defaultManager().downloadTasks();
            int index = -1;
            for (int i = 0; i < tasks.size(); ++i)
                if (tasks[i]->originalUrlLink() == url) {
                    index = i;
                    break;
                }
            const QList<QWidget*> rows = pane_->rows();
            // The index comes from the task list but is used on the rows. If the rows are fewer,
            // nothing is started, and the link is compared once more on the row itself.
            if (index < 0 || index >= rows.size()) return;
            auto* row = dynamic_cast<ToolBoxDownloadDetailView*>(rows[index]);
            // A row whose download another list already started would pause it: start only what is not running.
            if (row && row->task() && row->task()->originalUrlLink() == url && !row->task()->isRunning()) row->downloadAction();
        });
    });
}

void DownloadTabView::resizeEvent(QResizeEvent*)
{
    pane_->setGeometry(rect());
    // These coordinates are relative to the pane's bottom left view, the control's parent, not to
    // this tab. The width leaves 20 on either side of the side bar.
    afterDownloads_->setGeometry(20, 68, DownloadListPane::kSideBarWidth - 40, 24);
}
