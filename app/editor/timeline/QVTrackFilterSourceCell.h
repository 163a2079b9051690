#pragma once

#include "app/editor/timeline/QVTrackTableViewSourceCell.h"

// The cell of an effect clip other than mosaic: the clip cell in the colours of its kind. Owned by its Qt parent; main thread.
class QVTrackFilterSourceCell : public QVTrackTableViewSourceCell {
public:
    explicit QVTrackFilterSourceCell(QWidget* parent = nullptr);
};
