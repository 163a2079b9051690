#pragma once

#include <QPointer>
#include <QWidget>

#include "foundation/DispatchLifetime.h"
#include "foundation/NotificationCenter.h"

class QLabel;
class QPushButton;
class AfterDownloadsControl;
class DownloadListPane;
#include "download/InputDownloadUrlWindow.h"

// The free-standing download list window: the two lists (DownloadListPane), an add-link button ("Paste URL")
// that shows the link window as a 512 x 184 child centred on it, and the after-downloads control. Made with no
// download running, it opens the link window by itself 0.5 s later. Showing the finished list hides the link
// window. A new window per window() call; owned by its opener; main thread.
class ToolBoxDownloadWindow : public QWidget {
public:
    static constexpr double kAutoAddDelaySeconds = 0.5;

    static ToolBoxDownloadWindow* window(QWidget* parent = nullptr);
    // The shell's menu action: 0.3 s later a new window, shown centred on the screen; the shell keeps only the
    // latest (menuWindow), earlier ones stay open until closed.
    static void createDownloadAction();
    static ToolBoxDownloadWindow* menuWindow();
    ~ToolBoxDownloadWindow() override;

    void addFileAction();
    void showDownloadWindow();
    void reloadData();

    DownloadListPane* pane() const { return pane_; }
    AfterDownloadsControl* afterDownloads() const { return afterDownloads_; }
    InputDownloadUrlWindow* downloadUrlWindow() const { return downloadUrlWindow_; }
    QLabel* addFileLabel() const { return addFileLabel_; }
    QPushButton* addFileButton() const { return addFileButton_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    explicit ToolBoxDownloadWindow(QWidget* parent);
    void awakeFromNib();

    DownloadListPane* pane_ = nullptr;
    AfterDownloadsControl* afterDownloads_ = nullptr;
    QPointer<InputDownloadUrlWindow> downloadUrlWindow_;
    QPushButton* addFileButton_ = nullptr;
    QLabel* addFileLabel_ = nullptr;
    NotificationToken closeObserver_;
    DispatchLifetime lifetime_;
};
