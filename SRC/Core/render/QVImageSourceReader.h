#pragma once

#include <cstdint>

#include <QImage>

#include "render/QVSourceReader.h"

// The reader of image clips (type 2): a still picture, loaded into the input node once per file, or an
// animated GIF, whose frame for the reader's time is loaded as the time moves. The picture comes from the
// clip's snapshot (or from the file, read by the reader itself, when the clip had not loaded it), a GIF's
// frames from the frames object the snapshot shares with the clip; the frame shown is the reader's own and
// nothing is written back to the clip. A clip whose file has gone shows a transparent picture of the render
// size. Pictures are RGB: localOutput stays null.
//
// Shared like every reader; driven from one thread at a time (the compositor's render queue); no locks of
// its own (the input node serialises its texture access, the frames object is thread-safe).
class QVImageSourceReader : public QVSourceReader {
public:
    QVImageSourceReader();
    ~QVImageSourceReader() override;

    // The time rule, then the first load when there is no input node yet.
    void setCurrentTime(double time) override;
    // The input node's texture has been loaded.
    bool isVisiable() const override;
    // Reloads a still picture when the file changed; a GIF loads its frame for the current time.
    void updateSource() override;
    void update() override { updateSource(); }
    // Reloads unconditionally.
    void resetSource() override;

    // Loads the picture for the current time (`time` is that time); `isReset` forces the load.
    void updateSourceWithTime(double time, bool isReset);
    // The GIF frame for a clip time, kept by the reader; the clip's picture for a GIF without frames or
    // without a delay.
    QImage fetchGifImageWithTime(double time);

    // Hash of the (tilde-expanded) file path whose picture the input holds; 0 before the first load.
    uint64_t hashValue() const { return hashValue_; }
    // Index of the GIF frame last shown, and the reader time it was loaded for.
    int64_t gifIndex() const { return gifIndex_; }
    double tempTime() const { return tempTime_; }

private:
    // The still picture of the clip: the snapshot's, else the file's (read once per path).
    QImage stillPicture();

    QImage picture_; // the picture last read from the file, for picturePath_
    QString picturePath_;
    QImage gifFrame_; // the GIF frame last shown
    uint64_t hashValue_ = 0;
    int64_t gifIndex_ = 0;
    double tempTime_ = 0;
};
