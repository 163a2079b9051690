/*
 * Shows one of the download manager's two lists beside a side bar that chooses between them.
 * selectedStatus_ decides which list reloadTasks reads; side bar clicks, change notifications and
 * finishing rows all lead to reloadData, which marks the side bar and makes every row again.
 * Blocks that can outlive the pane check a watch on lifetime_ before they touch it. Each change of
 * status or visibility is also passed to AfterDownloadsAction, so it knows whether the finished
 * list is on screen.
 */
#include "download/DownloadListPane.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "controls/services/NSColorHexString.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/LayerBackedView.h"
#include "download/AfterDownloadsAction.h"
#include "download/DownloadManager.h"
#include "download/DownloadTask.h"
#include "download/ToolBoxCompleteView.h"
#include "download/ToolBoxDownloadConfigItem.h"
#include "download/ToolBoxDownloadDetailView.h"
#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"

DownloadListPane::DownloadListPane(QWidget* parent)
    : QWidget(parent)
{
    leftView_ = new LayerBackedView(this, hexColor("#3F3D47"));
    leftBottomView_ = new LayerBackedView(leftView_, hexColor("#3F3D47"));
    rightView_ = new LayerBackedView(this, hexColor("#29272E"));
    scroll_ = new QScrollArea(rightView_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    rowsHolder_ = new QWidget;
    rowsHolder_->setObjectName(QStringLiteral("downloadRows"));
    rowsHolder_->setStyleSheet(QStringLiteral("#downloadRows { background: #29272E; }"));
    rowsLayout_ = new QVBoxLayout(rowsHolder_);
    AccessibleControl::markAsList(rowsHolder_, QString(), true);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    rowsLayout_->addStretch(1);
    scroll_->setWidget(rowsHolder_);

    // Items are made in the order of statusArr_; reloadSideBar pairs the two lists by index, so
    // they must keep the same length and order.
    for (int i = 0; i < statusArr_.size(); ++i) {
        auto* item = new ToolBoxDownloadConfigItem(leftView_);
        item->setSelectedHandle([this](ToolBoxDownloadConfigItem* clicked) { videoStatusDidSelected(clicked); });
        sideItems_ << item;
    }
    const DispatchLifetime::Watch alive = lifetime_.watch();
    observers_ << NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kDownlodUrlChangeNoti), nullptr, nullptr,
                                                                  [this, alive](const Notification&) {
                                                                      // Queued, so the rows are not replaced inside the
                                                                      // post itself. Removing the observer does not call
                                                                      // back a block already queued, hence the check on
                                                                      // alive when it runs.
                                                                      DispatchQueue::main()->async([this, alive] {
                                                                          if (!alive.expired()) reloadData();
                                                                      });
                                                                  });
    reloadData();
}

DownloadListPane::~DownloadListPane()
{
    for (const auto& token : observers_) NotificationCenter::defaultCenter().removeObserver(token);
    // Withdraws this pane under its own pointer, which must not stay marked as showing the list
    // once the pane is gone.
    AfterDownloadsAction::shared().setFinishedListShown(this, false);
}

void DownloadListPane::setSelectedStatus(const QString& status)
{
    // Changes the status only; the rows and the side bar mark follow at the next reloadData.
    selectedStatus_ = status;
    updateFinishedShown();
}

void DownloadListPane::videoStatusDidSelected(ToolBoxDownloadConfigItem* item)
{
    setSelectedStatus(item->status());
    reloadData();
}

void DownloadListPane::reloadData()
{
    reloadSideBar();
    reloadTasks();
}

void DownloadListPane::reloadList()
{
    // The finished list is left alone here; reloadData refreshes either one.
    if (selectedStatus_ == kDownloading) reloadTasks();
}

void DownloadListPane::reloadSideBar()
{
    for (int i = 0; i < sideItems_.size(); ++i) {
        ToolBoxDownloadConfigItem* item = sideItems_[i];
        item->setStatus(statusArr_[i]);
        item->setIsSelected(false);
        if (statusArr_[i] == selectedStatus_) item->setIsSelected(true);
    }
}

void DownloadListPane::reloadTasks()
{
    // A reload can start inside a row's own finish block, so that row has to live until the call
    // returns: it is hidden now and deleted later.
    for (QWidget* row : rows_) {
        rowsLayout_->removeWidget(row);
        row->hide();
        row->deleteLater();
    }
    rows_.clear();
    DownloadManager& manager = DownloadManager::defaultManager();
    const bool running = selectedStatus_ == kDownloading;
    // Runs before completeTasks() is read, so what the hook changes there is already in the rows.
    if (!running && finishedListWillShow_) finishedListWillShow_();
    // A local list, so the loop does not depend on the manager's own list staying the same.
    const DownloadManager::TaskList tasks = running ? manager.downloadTasks() : manager.completeTasks();
    for (int i = 0; i < tasks.size(); ++i) {
        const QString order = QString::number(i + 1);
        QWidget* row = nullptr;
        if (running) {
            auto* detail = new ToolBoxDownloadDetailView(rowsHolder_);
            detail->setTask(tasks[i]);
            detail->setOrder(order);
            const std::shared_ptr<DownloadTask> task = tasks[i];
            const DispatchLifetime::Watch alive = lifetime_.watch();
            // The block shares ownership of the task and reaches the manager without the pane, so
            // the task still moves to the finished list when the pane is gone; only the reload
            // needs the pane alive.
            detail->setCompleteBlcok([this, alive, task] {
                DownloadManager::defaultManager().removeDownloadTask(task);
                DownloadManager::defaultManager().addCompleteTask(task);
                if (!alive.expired()) reloadData();
            });
            row = detail;
        } else {
            auto* complete = new ToolBoxCompleteView(rowsHolder_);
            complete->setTask(tasks[i]);
            complete->orderLabel()->setText(order);
            row = complete;
        }
        row->setFixedHeight(ToolBoxCompleteView::kRowHeight);
        // Position i is always before the stretch added in the constructor, which keeps the rows
        // at the top.
        rowsLayout_->insertWidget(i, row);
        rows_ << row;
    }
}

void DownloadListPane::updateFinishedShown()
{
    // Both parts are needed: a pane in a hidden tab may still have the finished list chosen. Qt
    // updates the visible flag before it sends show and hide events, so the handlers below read
    // the new state.
    AfterDownloadsAction::shared().setFinishedListShown(this, isVisible() && selectedStatus_ == kFinished);
}

void DownloadListPane::showEvent(QShowEvent*)
{
    updateFinishedShown();
}

void DownloadListPane::hideEvent(QHideEvent*)
{
    updateFinishedShown();
}

void DownloadListPane::resizeEvent(QResizeEvent*)
{
    const int h = height();
    leftView_->setGeometry(0, 0, kSideBarWidth, h);
    for (int i = 0; i < sideItems_.size(); ++i)
        sideItems_[i]->setGeometry(0, 16 + i * ToolBoxDownloadConfigItem::kRowHeight, kSideBarWidth, ToolBoxDownloadConfigItem::kRowHeight);
    leftBottomView_->setGeometry(0, h - 110, kSideBarWidth, 110);
    // A pane narrower than the side bar gives width 0 instead of a negative one; at 150 the sum
    // would be -50.
    rightView_->setGeometry(kSideBarWidth, 0, std::max(0, width() - kSideBarWidth), h);
    // Reads the rectangle set just above, so it has to come after it.
    scroll_->setGeometry(rightView_->rect());
}
