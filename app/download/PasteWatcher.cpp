/*
 * Turns clipboard change signals into at most one report per poll. The signal handler only raises
 * a counter; scheduledPoll() runs poll() and re-arms the single-shot timer, and poll() compares
 * the counter with the last one seen before it reads any text. The QGuiApplication must exist
 * before the first use, because the constructor takes its parent and clipboard from it.
 */
#include "download/PasteWatcher.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

#include "controls/widgets/ApplicationModalRun.h"

PasteWatcher& PasteWatcher::sharedWatcher()
{
    static PasteWatcher* watcher = new PasteWatcher();
    return *watcher;
}

void PasteWatcher::pasteBoardDidChange(Receiver receiver)
{
    sharedWatcher().receiver_ = std::move(receiver);
}

PasteWatcher::PasteWatcher()
    : QObject(QGuiApplication::instance())
{
    pasteboard_ = QGuiApplication::clipboard();
    if (pasteboard_) {
        connect(pasteboard_, &QClipboard::dataChanged, this, [this] { ++pasteboardChanges_; });
    }
    changeCount_ = pasteboardChanges_;
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] { scheduledPoll(); });
}

void PasteWatcher::watch()
{
    if (timer_->isActive()) return;
    scheduledPoll();
}

void PasteWatcher::scheduledPoll()
{
    // A modal run or an open menu holds the poll back until it ends.
    if (ApplicationModalRun::isOtherRunModeActive()) {
        timer_->start(kHeldPollMilliseconds);
        return;
    }
    poll();
    timer_->start(kPollMilliseconds);
}

void PasteWatcher::poll()
{
    if (pasteboardChanges_ == changeCount_) return;
    std::optional<QString> text;
    if (pasteboard_) {
        const QMimeData* data = pasteboard_->mimeData(QClipboard::Clipboard);
        if (data && data->hasText()) text = data->text();
    }
    // Stored before the receiver runs, so a poll() made from inside it does not report the same
    // change again. The receiver is copied because it may replace itself through
    // pasteBoardDidChange() while running.
    changeCount_ = pasteboardChanges_;
    const Receiver receiver = receiver_;
    if (receiver) receiver(*this, text);
}
