#pragma once

#include <memory>

#include <QWidget>

class QLabel;
class QToolButton;
class VideoConfigItem;
class VideoParams;

// Told of a preset row's clicks; the argument is the row.
class VideoConfigItemDelegate {
public:
    virtual ~VideoConfigItemDelegate() = default;
    virtual void videoConfigItemDidSelected(VideoConfigItem* item) = 0;
    virtual void videoConfigItemDidEdit(VideoConfigItem* item) = 0;
    virtual void videoConfigItemDidRemove(VideoConfigItem* item) = 0;
};

// One preset row of a settings page, 72 points high: the kind icon, the name, the size and bit rate, the
// format and channels, the edit button and, under the pointer when offered, the remove button. A click on the
// icon or elsewhere on the row chooses it. Owned by its page's list; main thread.
class VideoConfigItem : public QWidget {
public:
    static constexpr int kRowHeight = 72;

    explicit VideoConfigItem(QWidget* parent = nullptr);

    // Keeps the object itself and fills the labels.
    void setVideoParams(std::shared_ptr<VideoParams> params);
    const std::shared_ptr<VideoParams>& videoParams() const { return videoParams_; }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected);
    bool showCloseBtn() const { return showCloseBtn_; }
    // Hides the remove button; it shows only under the pointer, and only when offered.
    void setShowCloseBtn(bool show);
    qint64 rowIndex() const { return rowIndex_; }
    void setRowIndex(qint64 index) { rowIndex_ = index; }
    void setDelegate(VideoConfigItemDelegate* delegate) { delegate_ = delegate; }

    QLabel* typeField() const { return typeField_; }
    QLabel* sizeField() const { return sizeField_; }
    QLabel* encodeField() const { return encodeField_; }
    QToolButton* typeBtn() const { return typeBtn_; }
    QToolButton* editBtn() const { return editBtn_; }
    QToolButton* closeBtn() const { return closeBtn_; }
    const QString& typeImage() const { return typeImage_; }
    QColor backgroundColor() const { return background_; }

    void typeBtnClick();
    void editBtnClick();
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
    bool showCloseBtn_ = true;
    qint64 rowIndex_ = 0;
    VideoConfigItemDelegate* delegate_ = nullptr;
    QLabel* typeField_ = nullptr;
    QLabel* sizeField_ = nullptr;
    QLabel* encodeField_ = nullptr;
    QToolButton* typeBtn_ = nullptr;
    QToolButton* editBtn_ = nullptr;
    QToolButton* closeBtn_ = nullptr;
    QString typeImage_;
    QColor background_;
};
