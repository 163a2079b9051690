#pragma once

#include <functional>

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "foundation/DispatchLifetime.h"

class QScrollArea;
class QVBoxLayout;
class LayerBackedView;
class ToolBoxDownloadConfigItem;

// The two download lists as the list window and the Download tab show them: a side bar with "Downloading"
// and "Complete", and one row per download of the chosen list, numbered from 1 (ToolBoxDownloadDetailView
// rows for the running list, ToolBoxCompleteView rows for the finished one). The rows are made again on
// every reload; a change of either list ("kDownlodUrlChangeNoti") queues a reload. While the finished list
// is on screen, finishes do not raise the "completeTask" badge. Owned by its host; main thread.
class DownloadListPane : public QWidget {
public:
    static constexpr int kSideBarWidth = 200;
    static inline const QString kDownloading = QStringLiteral("downloading");
    static inline const QString kFinished = QStringLiteral("finished");

    explicit DownloadListPane(QWidget* parent = nullptr);
    ~DownloadListPane() override;

    const QStringList& statusArr() const { return statusArr_; }
    QString selectedStatus() const { return selectedStatus_; }
    void setSelectedStatus(const QString& status);
    void videoStatusDidSelected(ToolBoxDownloadConfigItem* item);
    void reloadData();
    void reloadList();

    // Called before the finished list is counted (the list window hides its link window there).
    void setFinishedListWillShow(std::function<void()> hook) { finishedListWillShow_ = std::move(hook); }

    QList<ToolBoxDownloadConfigItem*> sideItems() const { return sideItems_; }
    // The row views of the list on display, in order.
    QList<QWidget*> rows() const { return rows_; }
    LayerBackedView* leftView() const { return leftView_; }
    // The side bar's lower part, where the host puts its controls.
    LayerBackedView* leftBottomView() const { return leftBottomView_; }
    LayerBackedView* rightView() const { return rightView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void reloadSideBar();
    void reloadTasks();
    void updateFinishedShown();

    QStringList statusArr_{kDownloading, kFinished};
    QString selectedStatus_ = kDownloading;
    std::function<void()> finishedListWillShow_;
    LayerBackedView* leftView_ = nullptr;
    LayerBackedView* leftBottomView_ = nullptr;
    LayerBackedView* rightView_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* rowsHolder_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    QList<ToolBoxDownloadConfigItem*> sideItems_;
    QList<QWidget*> rows_;
    DispatchLifetime lifetime_;
    QList<std::shared_ptr<void>> observers_;
};
