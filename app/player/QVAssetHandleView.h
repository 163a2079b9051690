#pragma once

#include "app/player/QVSourceView.h"

// The handle of a video clip or of an image clip of sub-type 1: the clip handle as it is, its rotate handle on
// the clip's centre. Owned by its Qt parent; main thread only.
class QVAssetHandleView : public QVSourceView {
public:
    explicit QVAssetHandleView(QWidget* parent = nullptr);
};
