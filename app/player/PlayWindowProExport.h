#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QList>
#include <QStringList>

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include "foundation/DispatchLifetime.h"
#include "foundation/QVError.h"

class PlayWindowGifSettingsView;
class QTitleBarView;
class QVPlayerView;
class SaveAsPopOverController;
class SaveAsPopover;

// The engine player window's Save As button and what it opens: the pop-over of export choices (MP4, GIF,
// Others), the MP4 save, the GIF export with its settings in the save panel, and the hand-over to the
// conversion list. A choice made while the file plays pauses it and runs 1/30 s later. Saved files are shown
// in the file manager; failures are told in an alert. Owned by the window (Qt parent); main thread.
class PlayWindowProExport : public QObject {
public:
    static constexpr int kRetryMs = 33; // 1/30 s after the pause

    // What the exports read and change of their window, filled by the window that makes them. The window
    // owns the exports (Qt parent), so the calls never outlive it.
    struct Host {
        QWidget* window = nullptr;
        std::function<QWidget*()> contentView;
        std::function<QVPlayerView*()> playView;
        std::function<QUrl()> fileURL;
        std::function<QString()> saveName;
        std::function<QSizeF()> videoSize;
        std::function<QStringList()> qualityItems;
        std::function<QWidget*()> exportBtn;
        // The transport and export controls, turned off while a GIF is written.
        std::function<QList<QWidget*>()> lockedControls;
        std::function<QTitleBarView*()> titleBar;
        std::function<void()> playAction;
        std::function<void()> updatePlayStatus;
        std::function<void(bool)> setIsProcessGif;
        std::function<void()> updateTimeLine;
    };

    explicit PlayWindowProExport(Host host);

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

    Host host_;
    QWidget* window_ = nullptr;
    SaveAsPopover* saveAsOver_ = nullptr;
    SaveAsPopOverController* vc1_ = nullptr;
    uint64_t type_ = 0;
    QPointer<QFileDialog> savePanel_;
    QSize lockedMin_;
    QSize lockedMax_;
    DispatchLifetime lifetime_;
};
