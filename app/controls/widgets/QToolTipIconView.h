#pragma once

#include <functional>

#include <QPointer>
#include <QString>
#include <QWidget>

class QPushButton;
class QNamedImageView;
class QDownloadFunctionTipController;
class GSCustomPopover;

// An action icon that shows its selected image and a tip popover while the pointer is over it. A press on the
// view hands the tip text to onFocusHandle and closes the tip; the click target over the image runs
// clickHandle. The tip is a tool-tip window that never takes the pointer, so the icon keeps its hover.
// Images are named (ControlImages). Owned by its Qt parent (the popover too); main thread.
class QToolTipIconView : public QWidget {
public:
    static constexpr int kSide = 28;
    static constexpr int kImageSide = 16;

    static QToolTipIconView* view(QWidget* parent = nullptr);
    explicit QToolTipIconView(QWidget* parent = nullptr);
    ~QToolTipIconView() override;

    QString normalImage() const { return normalImage_; }
    void setNormalImage(const QString& name);
    QString selectedImage() const { return selectedImage_; }
    void setSelectedImage(const QString& name) { selectedImage_ = name; }
    QString tipString() const { return tipString_; }
    // Also the click target's accessible name.
    void setTipString(const QString& tip);
    bool onFocus() const { return onFocus_; }
    void setOnFocusHandle(std::function<void(const QString& tip)> handle) { onFocusHandle_ = std::move(handle); }
    void setClickHandle(std::function<void()> handle) { clickHandle_ = std::move(handle); }

    void btnClickAction();

    QNamedImageView* imageView() const { return imageView_; }
    QPushButton* clickTarget() const { return clickTarget_; }
    QDownloadFunctionTipController* vc1() const { return vc1_; }
    // Null until the pointer first entered.
    GSCustomPopover* popover1() const { return popover1_; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void makeTip();
    void leaveFocus();

    QString normalImage_;
    QString selectedImage_;
    QString tipString_;
    bool onFocus_ = false;
    std::function<void(const QString&)> onFocusHandle_;
    std::function<void()> clickHandle_;
    QNamedImageView* imageView_ = nullptr;
    QPushButton* clickTarget_ = nullptr;
    QDownloadFunctionTipController* vc1_ = nullptr;
    GSCustomPopover* popover1_ = nullptr;
};
