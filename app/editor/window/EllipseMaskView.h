#pragma once

#include "app/editor/window/QVMaskView.h"

// The ellipse that fills the bounds. Owned by its Qt parent or by the caller of initWithFrame; main thread.
class EllipseMaskView : public QVMaskView {
public:
    using QVMaskView::QVMaskView;
    void drawWithContext(QPainter& context) const override;
};
