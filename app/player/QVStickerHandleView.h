#pragma once

#include "app/player/QVSourceView.h"

// The handle of a sticker (an image clip of sub-type 2, still or animated): its rotate handle stands above the
// top edge, and setting its clip reloads the clip's picture. Owned by its Qt parent; main thread only.
class QVStickerHandleView : public QVSourceView {
public:
    explicit QVStickerHandleView(QWidget* parent = nullptr);

    qint64 gifIndex() const { return gifIndex_; }
    void setGifIndex(qint64 index) { gifIndex_ = index; }

private:
    qint64 gifIndex_ = 0;
};
