#pragma once

#include <memory>

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class StreamsCell;
class VPVideoInfo;
struct VPStreamInfo;

// The stream chooser: lists every stream of a looked-up video (one StreamsCell of 32 points each, the first
// chosen at the start; a link of several videos lists each entry's title over its streams, and the chosen
// row picks its entry), shows the first audio stream's format and size when the video has audio streams,
// and on Download makes the download task (state 5), gives it to the download manager and, 1.0 s later, posts
// "BeginDownloadTaskNoti" with {"url": the link}. Download and Cancel close it; the link entry window runs it
// modally. A new chooser per window() call; it deletes itself once closed. Main thread.
class DownloadInfoWindow : public QWidget {
public:
    static constexpr int kWidth = 550;
    static constexpr int kHeight = 561;
    // The narrowest the chooser is made: its title, the rows' texts and the two buttons still fit.
    static constexpr int kMinimumWidth = 460;
    static constexpr double kBeginDelaySeconds = 1.0;
    static constexpr const char* kBeginDownloadTaskNoti = "BeginDownloadTaskNoti";

    static DownloadInfoWindow* window();

    // The chosen entry's description.
    std::shared_ptr<VPVideoInfo> info() const { return info_; }
    void setInfo(std::shared_ptr<VPVideoInfo> info);
    void setEntries(QList<std::shared_ptr<VPVideoInfo>> entries);
    const QList<std::shared_ptr<VPVideoInfo>>& entries() const { return entries_; }
    qint64 selectedEntry() const { return selectedEntry_; }
    QString dlLink() const { return dlLink_; }
    void setDlLink(const QString& link) { dlLink_ = link; }
    qint64 selectedIndex() const { return selectedIndex_; }

    void downloadAction();
    void cancelAction();
    void streamStatusDidSelected(StreamsCell& cell);
    void reloadData();

    const QList<StreamsCell*>& rows() const { return rows_; }
    const QList<QLabel*>& entryTitles() const { return entryTitles_; }
    QLabel* videoTitle() const { return videoTitle_; }
    QWidget* audioControlView() const { return audioControlView_; }
    QWidget* audioParamsView() const { return audioParamsView_; }
    QLabel* audioFormatLbl() const { return audioFormatLbl_; }
    QLabel* bpsLbl() const { return bpsLbl_; }
    QLabel* capacityLbl() const { return capacityLbl_; }
    int bottomTopConstant() const { return bottomTopConstant_; }
    QPushButton* confirmView() const { return confirmView_; }
    QPushButton* cancelView() const { return cancelView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    DownloadInfoWindow();
    void layoutViews();

    std::shared_ptr<VPVideoInfo> info_;
    QList<std::shared_ptr<VPVideoInfo>> entries_;
    QString dlLink_;
    // Each row's entry and stream.
    struct Row {
        qsizetype entry = 0;
        qsizetype stream = 0;
    };
    QList<Row> datasource_;
    QList<QLabel*> entryTitles_;
    qint64 selectedEntry_ = 0;
    qint64 selectedIndex_ = 0;
    int bottomTopConstant_ = -100;
    QList<StreamsCell*> rows_;

    QLabel* videoTitle_ = nullptr;
    QLabel* videoTitleLabel_ = nullptr;
    QLabel* audioTitleLabel_ = nullptr;
    QWidget* videoView_ = nullptr;
    QWidget* audioView_ = nullptr;
    QWidget* bottomView_ = nullptr;
    QScrollArea* streamsTable_ = nullptr;
    QWidget* tableBody_ = nullptr;
    QVBoxLayout* tableLayout_ = nullptr;
    QWidget* audioControlView_ = nullptr;
    QWidget* audioParamsView_ = nullptr;
    QLabel* audioFormatLbl_ = nullptr;
    QLabel* bpsLbl_ = nullptr;
    QLabel* capacityLbl_ = nullptr;
    QPushButton* confirmView_ = nullptr;
    QPushButton* cancelView_ = nullptr;
};
