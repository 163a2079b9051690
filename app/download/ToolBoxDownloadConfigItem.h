#pragma once

#include <functional>

#include <QString>
#include <QWidget>

class QLabel;
class LayerBackedView;
class QNamedImageView;

// A side-bar item of the download lists: "Downloading" or "Complete" with its icon; the finished item carries
// a badge with "completeTask" (hidden at 0, at most "99"). Drawn selected, it is the list on display, and the
// finished item then stores 0 in "completeTask". A click tells the host. Owned by its side bar; main thread.
class ToolBoxDownloadConfigItem : public QWidget {
public:
    static constexpr int kRowHeight = 48;

    explicit ToolBoxDownloadConfigItem(QWidget* parent = nullptr);

    QString status() const { return status_; }
    void setStatus(const QString& status);
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool selected);
    void setSelectedHandle(std::function<void(ToolBoxDownloadConfigItem*)> handle) { selectedHandle_ = std::move(handle); }
    void btnClickAction();

    QLabel* titleLabel() const { return titleLabel_; }
    QLabel* comleteLabel() const { return comleteLabel_; }
    LayerBackedView* popBackView() const { return popBackView_; }
    LayerBackedView* contendView() const { return contendView_; }
    QNamedImageView* iconImageView() const { return iconImageView_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setTitleLook(bool selected);

    bool isSelected_ = false;
    QString status_;
    std::function<void(ToolBoxDownloadConfigItem*)> selectedHandle_;
    LayerBackedView* contendView_ = nullptr;
    QNamedImageView* iconImageView_ = nullptr;
    QLabel* titleLabel_ = nullptr;
    QLabel* comleteLabel_ = nullptr;
    LayerBackedView* popBackView_ = nullptr;
};
