#pragma once

#include <functional>
#include <memory>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "foundation/DispatchLifetime.h"
#include "foundation/NotificationCenter.h"

class QLabel;
class QPushButton;
#include "controls/widgets/DeleteWindow.h"
class DownloadTask;
class LayerBackedView;

// The row of one running download: order number, thumbnail, title, size line ("1.Downloading(12MB/100MB)"),
// bar, time left and one button whose title and colour follow the row's status. The button starts, pauses
// and resumes the task; "BeginDownloadTaskNoti" with the task's link starts it too; the task's progress
// notifications update the texts and bar; its failure shows "Download Failed" and retries at most three
// times over the row's life; its finish gives the row (only that task's row) the finished mark, in which a
// press changes nothing. A row made again shows what its task is: its state, its progress and its last
// failure's reason. Delete asks first, then stops the task and deletes it from the manager.
// Owned by its table; main thread (the thumbnail is read on a queue of its own).
class ToolBoxDownloadDetailView : public QWidget {
public:
    static constexpr int kRowHeight = 110;
    // The finished mark, stored unsigned.
    static constexpr quint64 kFinishedMark = static_cast<quint64>(-9937);
    static constexpr int kMaxRetries = 3;

    explicit ToolBoxDownloadDetailView(QWidget* parent = nullptr);
    ~ToolBoxDownloadDetailView() override;

    std::shared_ptr<DownloadTask> task() const { return task_; }
    void setTask(std::shared_ptr<DownloadTask> task);
    QString order() const { return order_; }
    void setOrder(const QString& order);
    quint64 status() const { return status_; }
    void setStatus(quint64 status);
    void setCompleteBlcok(std::function<void()> block) { completeBlcok_ = std::move(block); }
    float retryTime() const { return retryTime_; }

    void downloadAction();
    void downloadMethod();
    void deleteAction();
    void resetUI();
    void hiddenUI(bool hidden);

    QLabel* fileNameLabel() const { return fileNameLabel_; }
    QLabel* sizeLabel() const { return sizeLabel_; }
    QLabel* progressLbl() const { return progressLbl_; }
    QLabel* startBtn() const { return startBtn_; }
    QLabel* orderField() const { return orderField_; }
    QLabel* videoImageView() const { return videoImageView_; }
    QWidget* downloadBtnView() const;
    QWidget* progressBgView() const;
    QPushButton* closeConvertBtn() const { return closeConvertBtn_; }
    double progressWidthConstant() const { return progressWidth_; }
    QImage thumbnail() const { return thumbnail_; }
    DeleteWindow* deleteWindow() const { return deleteWindow_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void downloadStatusChange(const Notification& n);
    void updateDisplay();
    void showTaskState();
    void showFailure(const QString& reason);
    void downloadFinish(const Notification& n);
    void downloadFailed(const Notification& n);
    void beginDownload(const Notification& n);
    void setThumbnail(const QImage& image);
    void setBarWidth(double width);
    void setHovered(bool hovered);
    void setProgressViewsVisible(bool visible);

    QString order_;
    std::shared_ptr<DownloadTask> task_;
    quint64 status_ = 0;
    std::function<void()> completeBlcok_;
    float retryTime_ = 0;
    QPointer<DeleteWindow> deleteWindow_;
    QImage thumbnail_;
    double progressWidth_ = 0;

    LayerBackedView* contendView_ = nullptr;
    LayerBackedView* downloadBtnView_ = nullptr;
    LayerBackedView* progressBgView_ = nullptr;
    LayerBackedView* progressImg_ = nullptr;
    QLabel* startBtn_ = nullptr;
    QLabel* orderField_ = nullptr;
    QLabel* videoImageView_ = nullptr;
    QLabel* fileNameLabel_ = nullptr;
    QLabel* sizeLabel_ = nullptr;
    QLabel* progressLbl_ = nullptr;
    QLabel* startDownloadLabel_ = nullptr;
    QPushButton* closeConvertBtn_ = nullptr;
    QList<NotificationToken> observers_;
    DispatchLifetime lifetime_;
};
