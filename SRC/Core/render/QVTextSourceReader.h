#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSizeF>

#include "model/QVTextAttributes.h"
#include "render/QVSourceReader.h"

class DispatchQueue;
class DispatchSemaphore;

// The reader of text clips (type 4): draws the clip's styled text for the current time into an RGBA bitmap
// (premultiplied, rows of width x 4 bytes) of the clip's rectangle size and loads it into the input node.
// It draws again only when the text (attributes included), the rectangle size or the background colour
// changed since the last drawing, and keeps the bitmap while the size stays. Text is drawn with QPainter
// (fonts from the clip's style); localOutput stays null.
//
// Shared like every reader. The drawing runs on the caller's thread under the reader's own lock, so two
// threads updating one reader draw one after the other. The serial queue "renderTextQueue" and its runners
// are for work that has to leave the caller's thread; the drawing does not use them.
class QVTextSourceReader : public QVSourceReader {
public:
    QVTextSourceReader();
    ~QVTextSourceReader() override;

    // The time rule, then updateSource.
    void setCurrentTime(double time) override;
    bool isVisiable() const override { return true; }
    void updateSource() override { updateWithComplention(nullptr); }
    void update() override { updateSource(); }
    // Draws when needed, then calls the block, on the calling thread before returning.
    void updateWithComplention(const Complention& complention) override;
    void updateReviewWithComplention(const Complention& complention) override { updateWithComplention(complention); }
    void updateEncoderWithComplention(const Complention& complention) override { updateWithComplention(complention); }

    // Run a block on the text queue: inline when already on it, else handed over (waiting for a sync run).
    void syncRunDecodeVideoQueue(const std::function<void()>& block);
    void asyncRunDecodeVideoQueue(const std::function<void()>& block);

    // The text and rectangle size last drawn; the bitmap's pixels.
    std::optional<QVAttributedString> attriString() const;
    QSizeF textSize() const;
    QByteArray data() const;
    // How many times the text has been drawn (diagnostics).
    uint64_t drawCount() const;

private:
    // Draws `text` over `background` into the bitmap of `size`; lock_ held.
    void drawLocked(const std::optional<QVAttributedString>& text, QSizeF size, const QColor& background);

    std::shared_ptr<DispatchSemaphore> accessSemaphore_;
    std::shared_ptr<DispatchQueue> renderTextQueue_;
    const void* specificTextKey_ = nullptr;

    // lock_ guards everything below.
    mutable std::mutex lock_;
    std::optional<QVAttributedString> attriString_;
    bool hasDrawn_ = false;
    QSizeF textSize_{0, 0};
    QByteArray data_;
    QImage context_; // over data_
    QColor oldBackgroundColor_;
    uint64_t drawCount_ = 0;
};
