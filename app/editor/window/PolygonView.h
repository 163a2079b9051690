#pragma once

#include "app/editor/window/QVMaskView.h"

// A six-sided figure in the centred square of side s = min(W, H), corners pointing down and up, sides vertical.
// Owned by its Qt parent or by the caller of initWithFrame; main thread.
class PolygonView : public QVMaskView {
public:
    using QVMaskView::QVMaskView;
    void drawWithContext(QPainter& context) const override;
};
