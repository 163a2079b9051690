#pragma once

#include <functional>
#include <optional>

#include <QObject>
#include <QString>

class QClipboard;
class QTimer;

// Notices when the content of the system clipboard changes and hands its new plain text (none when the
// content holds no text) to one receiver. The clipboard has no change count of its own: the watcher counts
// its change signals. watch() polls once a second: a count that differs from the one seen last is reported
// once, whatever happened in between. Polls wait while a modal run or a menu is open and run at the first
// turn after it. Clipboard texts are never logged. The application's start-up (the shell) calls
// sharedWatcher().watch() once. One watcher in the process; main thread.
class PasteWatcher : public QObject {
public:
    using Receiver = std::function<void(PasteWatcher& watcher, const std::optional<QString>& text)>;
    static constexpr int kPollMilliseconds = 1000;
    // While a modal run holds polls back, they are tried again this often.
    static constexpr int kHeldPollMilliseconds = 100;

    static PasteWatcher& sharedWatcher();
    // Stores the receiver, replacing the one before.
    static void pasteBoardDidChange(Receiver receiver);

    // One poll now, then one every second for the life of the process. A second call starts no second chain.
    void watch();
    // One poll: reports a change when the count differs from the one seen last.
    void poll();
    void cancle() {}

    qint64 changeCount() const { return changeCount_; }
    void setChangeCount(qint64 count) { changeCount_ = count; }
    // The count of the clipboard's changes so far.
    qint64 pasteboardChangeCount() const { return pasteboardChanges_; }
    QClipboard* pasteboard() const { return pasteboard_; }

private:
    PasteWatcher();
    void scheduledPoll();

    Receiver receiver_;
    QClipboard* pasteboard_ = nullptr;
    qint64 pasteboardChanges_ = 0;
    qint64 changeCount_ = 0;
    QTimer* timer_ = nullptr;
};
