#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include "foundation/QVError.h"

class PlayWindow_Pro;
class PlayWindowGifSettingsView;
class SaveAsPopOverController;
class SaveAsPopover;

// The engine player window's Save As button and what it opens: the pop-over of export choices (MP4, GIF,
// Others), the MP4 save, the GIF export with its settings in the save panel, and the hand-over to the
// conversion list. A choice made while the file plays pauses it and runs 1/30 s later. Saved files are shown
// in the file manager; failures are told in an alert. Owned by the window (Qt parent); main thread.
class PlayWindowProExport : public QObject {
public:
    static constexpr int kRetryMs = 33; // 1/30 s after the pause

    explicit PlayWindowProExport(PlayWindow_Pro* window);

    SaveAsPopover* saveAsOver() const { return saveAsOver_; }
    SaveAsPopOverController* vc1() const { return vc1_; }
    // The last choice of the window (0 until one is made).
    uint64_t type() const { return type_; }

    // The Save As button: closes a shown pop-over, else shows it with the last choice marked.
    void exportMenuAction();
    // The pop-over's choice: 1 MP4, 2 GIF, 3 Others (0 does nothing here).
    void choose(uint64_t code);
    void exportMP4Action();
    void exportGIFAction();
    void editAction();
    void handOver();

    // The save panel now open (tests), and the GIF settings inside it.
    QFileDialog* savePanel() const { return savePanel_; }
    PlayWindowGifSettingsView* qualityCV() const;

    // Exports the played file as a GIF at `url` and calls `block` on the main thread with the outcome.
    void processWithGIFUrl(const QString& url, int fps, QSizeF size,
                           std::function<void(const std::optional<QVError>&)> block);
    // Lock and unlock the window around a GIF export.
    void exportGIFPreHandler();
    void exportGIFFinishHandlerWithBlock();

private:
    bool pauseForRetry(void (PlayWindowProExport::*action)());
    void showFailure(const QString& text, const std::optional<QVError>& error);

    PlayWindow_Pro* window_ = nullptr;
    SaveAsPopover* saveAsOver_ = nullptr;
    SaveAsPopOverController* vc1_ = nullptr;
    uint64_t type_ = 0;
    QPointer<QFileDialog> savePanel_;
    QSize lockedMin_;
    QSize lockedMax_;
};
