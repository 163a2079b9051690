#pragma once

#include "app/editor/window/QVMaskView.h"

// The triangle with its apex at the top centre and its base along the bottom edge. Owned by its Qt parent or by the
// caller of initWithFrame; main thread.
class TriangleView : public QVMaskView {
public:
    using QVMaskView::QVMaskView;
    void drawWithContext(QPainter& context) const override;
};
