#pragma once

#include <memory>

#include <QList>

class QVSource;

// The clips selected together in the editor. One shared instance for the process; main thread.
class QVSourceMultiSelectManager {
public:
    // The shared instance, made once even when first asked from several threads at once.
    static std::shared_ptr<QVSourceMultiSelectManager> sourceMultiSelectManager();

    QList<std::shared_ptr<QVSource>>& currentSelectSources() { return currentSelectSources_; }
    void setCurrentSelectSources(const QList<std::shared_ptr<QVSource>>& sources) { currentSelectSources_ = sources; }
    qint64 minTrackIndex() const { return minTrackIndex_; }
    void setMinTrackIndex(qint64 v) { minTrackIndex_ = v; }
    qint64 maxTrackIndex() const { return maxTrackIndex_; }
    void setMaxTrackIndex(qint64 v) { maxTrackIndex_ = v; }
    bool holdCommand() const { return holdCommand_; }
    void setHoldCommand(bool v) { holdCommand_ = v; }
    bool holdShift() const { return holdShift_; }
    void setHoldShift(bool v) { holdShift_ = v; }

    // Recomputes the lowest and highest track index of the selection (both 0 when nothing is selected).
    void reloadInfo();

private:
    QList<std::shared_ptr<QVSource>> currentSelectSources_;
    qint64 minTrackIndex_ = 0;
    qint64 maxTrackIndex_ = 0;
    bool holdCommand_ = false;
    bool holdShift_ = false;
};
