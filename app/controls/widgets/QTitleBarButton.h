#pragma once

#include "controls/widgets/QStateButton.h"

class QSetHoverDelegate;

// One button of the title bar, 16 x 16: kind 0 close, 1 minimise, 2 zoom, each with its normal, hover and
// pressed images. It tells its delegate when the pointer enters or leaves, so the bar lights all three
// together. The delegate (the bar that owns it) is a plain observer. Owned by its Qt parent; main thread.
class QTitleBarButton : public QStateButton {
public:
    enum Kind { Close = 0, Minimise = 1, Zoom = 2 };

    explicit QTitleBarButton(int type, QWidget* parent = nullptr);
    // No images.
    explicit QTitleBarButton(QWidget* parent = nullptr);

    // Kinds 0, 1 and 2 set their images; any other changes nothing.
    void setType(int type);

    QSetHoverDelegate* delegate() const { return delegate_; }
    void setDelegate(QSetHoverDelegate* delegate) { delegate_ = delegate; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QSetHoverDelegate* delegate_ = nullptr;
};
