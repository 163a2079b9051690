#pragma once

#include <functional>

#include <QList>
#include <QUrl>

class QWidget;

// The player windows' hand-over of their file to the conversion list ("Others" in the Save As pop-over):
// "download2TranferNotification" is posted at once with the window as its object (the main window shows its
// Convert tab), and 0.3 s later the receiver (the main window, brought to the front, then its
// addTaskWithFileURLs) gets the window's file, or an empty list when the window closed within that time.
// Main thread.
class PlayerHandOver {
public:
    static constexpr const char* kNotification = "download2TranferNotification";
    static constexpr int kDelayMs = 300;
    using Receiver = std::function<void(const QList<QUrl>& files)>;

    // The main window's side; unset, the files go to DownloadShellSeam's addTaskWithFileURLs when set.
    static void setReceiver(Receiver receiver);
    static void handOver(QWidget* window, const QUrl& file);
};
