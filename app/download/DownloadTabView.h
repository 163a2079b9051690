#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "foundation/DispatchLifetime.h"
#include "foundation/NotificationCenter.h"

class AfterDownloadsControl;
class DownloadListPane;

// The main window's Download tab: the two download lists (DownloadListPane) and the after-downloads control
// (its popover 138 x 160). A download added while the finished list shows ("BeginDownloadTaskNoti") switches
// the tab to the running list and, after the reload, starts that download through its row; while the running
// list shows, the rows react themselves. Made once by the main window; main thread.
class DownloadTabView : public QWidget {
public:
    explicit DownloadTabView(QWidget* parent = nullptr);
    ~DownloadTabView() override;

    void beginDownload(const Notification& notification);
    void reloadData();
    void reloadList();
    // "Downloading" and "Complete".
    QStringList downloadTypes();

    DownloadListPane* pane() const { return pane_; }
    AfterDownloadsControl* afterDownloads() const { return afterDownloads_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    DownloadListPane* pane_ = nullptr;
    AfterDownloadsControl* afterDownloads_ = nullptr;
    QStringList downloadStatus_;
    NotificationToken beginObserver_;
    DispatchLifetime lifetime_;
};
