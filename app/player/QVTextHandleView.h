#pragma once

#include "app/player/QVSourceView.h"

// The handle of a text clip: its rotate handle stands above the top edge; a text that turns without end keeps
// a square frame around it. Owned by its Qt parent; main thread only.
class QVTextHandleView : public QVSourceView {
public:
    explicit QVTextHandleView(QWidget* parent = nullptr);
};
