#pragma once

#include <memory>

#include <QPointer>
#include <QWidget>

#include "foundation/DispatchLifetime.h"
#include "foundation/NotificationCenter.h"

class QLabel;
#include <QMessageBox>
class QPushButton;
class DeleteWindow;
class DownloadTask;
class LayerBackedView;
class QToolTipIconView;

// The row of one finished download: order number, thumbnail, title, container format, duration, picture
// height and file size, and three icons: play the file in a player window, reveal it in the file manager,
// add it to the conversion list. Delete asks first, then removes the task from the finished list. The file is
// probed and its thumbnail made once per task: the source is kept on the task. Owned by its list; main
// thread.
class ToolBoxCompleteView : public QWidget {
public:
    static constexpr int kRowHeight = 148;

    explicit ToolBoxCompleteView(QWidget* parent = nullptr);
    ~ToolBoxCompleteView() override;

    std::shared_ptr<DownloadTask> task() const { return task_; }
    void setTask(std::shared_ptr<DownloadTask> task);

    void playAction();
    void showInFinder();
    void transferAction();
    void closeAction();
    void showFileErrorAlert();
    // <Movies>/<display name>/Download/<title>.
    static QString projectPathForVideoInfo(const QString& title);
    // The path the reveal selects: the nearest existing entry at or above `path`; empty for an empty path or
    // when nothing on the way exists.
    static QString revealPath(const QString& path);

    QLabel* orderLabel() const { return orderLabel_; }
    QLabel* videoImageView() const { return videoImageView_; }
    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* videoFormat() const { return videoFormat_; }
    QLabel* videoDuration() const { return videoDuration_; }
    QLabel* videoSize() const { return videoSize_; }
    QLabel* videoWidthSize() const { return videoWidthSize_; }
    QPushButton* closeBtn() const { return closeBtn_; }
    QToolTipIconView* playIcon() const { return icons_[0]; }
    QToolTipIconView* openFolderIcon() const { return icons_[1]; }
    QToolTipIconView* transferIcon() const { return icons_[2]; }
    DeleteWindow* deleteWindow() const { return deleteWindow_; }
    QMessageBox* errorAlert() const { return errorAlert_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fillDetails();
    void setHovered(bool hovered);
    QString filePath() const;

    std::shared_ptr<DownloadTask> task_;
    quint64 generation_ = 0;
    QPointer<DeleteWindow> deleteWindow_;
    QPointer<QMessageBox> errorAlert_;
    LayerBackedView* contendView_ = nullptr;
    QLabel* orderLabel_ = nullptr;
    QLabel* videoImageView_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* videoFormat_ = nullptr;
    QLabel* videoDuration_ = nullptr;
    QLabel* videoSize_ = nullptr;
    QLabel* videoWidthSize_ = nullptr;
    QPushButton* closeBtn_ = nullptr;
    QToolTipIconView* icons_[3] = {nullptr, nullptr, nullptr};
    NotificationToken closeObserver_;
    DispatchLifetime lifetime_;
};
