#pragma once

#include "app/editor/timeline/QVTrackTableViewSourceCell.h"

// The cell of a sticker clip (image of sub-type 2): the clip cell in the colours of its kind. Owned by its Qt parent; main thread.
class QVTrackStickerSourceCell : public QVTrackTableViewSourceCell {
public:
    explicit QVTrackStickerSourceCell(QWidget* parent = nullptr);
};
