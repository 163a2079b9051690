#pragma once

#include <functional>
#include <memory>

#include <QWidget>

class QLabel;
class QNamedImageView;
struct VPStreamInfo;

// One row of the stream chooser: the chosen / not chosen mark, the stream's format, quality and size. A
// press anywhere on the row sends clickAction. Owned by the chooser's table; main thread.
class StreamsCell : public QWidget {
public:
    static constexpr int kRowHeight = 32;
    using Delegate = std::function<void(StreamsCell& cell)>;

    explicit StreamsCell(QWidget* parent = nullptr);

    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected);
    std::shared_ptr<VPStreamInfo> info() const { return info_; }
    // Fills the labels: the first part's extension, the quality and the size (the first program's format
    // decides instead when the stream has one).
    void setInfo(std::shared_ptr<VPStreamInfo> info);
    qint64 index() const { return index_; }
    void setIndex(qint64 index) { index_ = index; }
    // streamStatusDidSelected of the chooser.
    void setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }
    void clickAction();

    QLabel* fileType() const { return fileType_; }
    QLabel* videoSizeLbl() const { return videoSizeLbl_; }
    QLabel* videoCapacityLbl() const { return videoCapacityLbl_; }
    QNamedImageView* iconView() const { return iconView_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool isSelected_ = false;
    std::shared_ptr<VPStreamInfo> info_;
    qint64 index_ = 0;
    Delegate delegate_;
    QLabel* fileType_ = nullptr;
    QLabel* videoSizeLbl_ = nullptr;
    QLabel* videoCapacityLbl_ = nullptr;
    QNamedImageView* iconView_ = nullptr;
};
