#pragma once

#include "app/editor/timeline/QVTrackTableViewSourceCell.h"

// The cell of a mosaic effect clip: the clip cell in the colours of its kind. Owned by its Qt parent; main thread.
class QVTrackMosaicSourceCell : public QVTrackTableViewSourceCell {
public:
    explicit QVTrackMosaicSourceCell(QWidget* parent = nullptr);
};
