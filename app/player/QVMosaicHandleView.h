#pragma once

#include "app/player/QVSourceView.h"

// The handle of a mosaic effect clip (sub-type 8): no rotation, it does not follow the player's time, and
// every placement writes the clip's rectangle, as fractions of the shown picture, into the mosaic settings
// (while the handle edits; a show-only handle changes nothing). Owned by its Qt parent; main thread only.
class QVMosaicHandleView : public QVSourceView {
public:
    explicit QVMosaicHandleView(QWidget* parent = nullptr);
};
