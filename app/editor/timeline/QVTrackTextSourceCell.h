#pragma once

#include "app/editor/timeline/QVTrackTableViewSourceCell.h"

// The cell of a text clip: the clip cell in the colours of its kind. Owned by its Qt parent; main thread.
class QVTrackTextSourceCell : public QVTrackTableViewSourceCell {
public:
    explicit QVTrackTextSourceCell(QWidget* parent = nullptr);
};
