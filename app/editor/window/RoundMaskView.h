#pragma once

#include "app/editor/window/QVMaskView.h"

// A circle of diameter s = min(W, H) centred in the bounds. Owned by its Qt parent or by the caller of
// initWithFrame; main thread.
class RoundMaskView : public QVMaskView {
public:
    using QVMaskView::QVMaskView;
    void drawWithContext(QPainter& context) const override;
};
