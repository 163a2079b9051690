#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class VideoTypeItemView;

// Told when a group row is clicked.
class VideoTypeItemViewDelegate {
public:
    virtual ~VideoTypeItemViewDelegate() = default;
    virtual void videoTypeItemDidSelected(VideoTypeItemView* item) = 0;
};

// One group row of a settings page (a format name or a device group name), 48 points high: the name, bold
// while selected, on the state's background; a selected row keeps its colour under the pointer. Owned by
// its page's list; main thread.
class VideoTypeItemView : public QWidget {
public:
    static constexpr int kRowHeight = 48;

    explicit VideoTypeItemView(QWidget* parent = nullptr);

    const QString& videoType() const { return videoType_; }
    void setVideoType(const QString& videoType);
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected);
    // Held as an observer: the page owns its rows.
    void setDelegate(VideoTypeItemViewDelegate* delegate) { delegate_ = delegate; }
    QLabel* typeField() const { return typeField_; }
    QColor backgroundColor() const { return background_; }

    void selectBtnClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setBackground(const QColor& color);

    QString videoType_;
    bool isSelected_ = false;
    VideoTypeItemViewDelegate* delegate_ = nullptr;
    QLabel* typeField_ = nullptr;
    QColor background_;
};
