#pragma once

#include "app/editor/timeline/QVTrackTableViewSourceCell.h"

// The cell of a picture clip (image of sub-type 1): the clip cell in the colours of its kind. Owned by its Qt parent; main thread.
class QVTrackImageSourceCell : public QVTrackTableViewSourceCell {
public:
    explicit QVTrackImageSourceCell(QWidget* parent = nullptr);
};
