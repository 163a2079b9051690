#pragma once

#include "app/editor/timeline/QVTrackTableViewSourceCell.h"

// The cell of an audio clip: the clip cell in the colours of its kind. Owned by its Qt parent; main thread.
class QVTrackAudioSourceCell : public QVTrackTableViewSourceCell {
public:
    explicit QVTrackAudioSourceCell(QWidget* parent = nullptr);
};
