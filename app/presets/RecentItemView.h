#pragma once

#include <memory>

#include <QWidget>

class QLabel;
class QToolButton;
class RecentItemView;
class VideoParams;

// Told of a recent row's clicks; the argument is the row.
class RecentItemViewDelegate {
public:
    virtual ~RecentItemViewDelegate() = default;
    virtual void recentItemViewDidSelect(RecentItemView* item) = 0;
    virtual void recentItemViewDidDelete(RecentItemView* item) = 0;
};

// One row of the Recent page, 72 points high: format, name (or "Same As Origion"), bit rate and format with
// channels, and a delete button under the pointer. Never drawn as selected on the page. Owned by the page's
// list; main thread.
class RecentItemView : public QWidget {
public:
    static constexpr int kRowHeight = 72;

    explicit RecentItemView(QWidget* parent = nullptr);

    void setVideoParams(std::shared_ptr<VideoParams> params);
    const std::shared_ptr<VideoParams>& videoParams() const { return videoParams_; }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected);
    qint64 rowIndex() const { return rowIndex_; }
    void setRowIndex(qint64 index) { rowIndex_ = index; }
    void setDelegate(RecentItemViewDelegate* delegate) { delegate_ = delegate; }

    QLabel* nameField() const { return nameField_; }
    QLabel* qualityField() const { return qualityField_; }
    QLabel* kbpsField() const { return kbpsField_; }
    QLabel* StereoField() const { return stereoField_; }
    QToolButton* removeBtn() const { return removeBtn_; }
    QColor backgroundColor() const { return background_; }

    void removeBtnClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setBackground(const QColor& color);

    std::shared_ptr<VideoParams> videoParams_;
    bool isSelected_ = false;
    qint64 rowIndex_ = 0;
    RecentItemViewDelegate* delegate_ = nullptr;
    QLabel* nameField_ = nullptr;
    QLabel* qualityField_ = nullptr;
    QLabel* kbpsField_ = nullptr;
    QLabel* stereoField_ = nullptr;
    QToolButton* removeBtn_ = nullptr;
    QColor background_;
};
