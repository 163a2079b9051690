#pragma once

#include <atomic>
#include <memory>

// Which kinds of overlay clip the preview hides (text, stickers, music, recordings). Owned by its project,
// set on the main thread and read wherever the project's overlays are listed (flags are atomic).
class QVPreviewLayerConfig {
public:
    static std::shared_ptr<QVPreviewLayerConfig> create() { return std::make_shared<QVPreviewLayerConfig>(); }

    bool isTextInvisible() const { return text_; }
    void setIsTextInvisible(bool v) { text_ = v; }
    bool isStickerInvisible() const { return sticker_; }
    void setIsStickerInvisible(bool v) { sticker_ = v; }
    bool isMusicInvisible() const { return music_; }
    void setIsMusicInvisible(bool v) { music_ = v; }
    bool isRecordInvisible() const { return record_; }
    void setIsRecordInvisible(bool v) { record_ = v; }

private:
    std::atomic<bool> text_{false};
    std::atomic<bool> sticker_{false};
    std::atomic<bool> music_{false};
    std::atomic<bool> record_{false};
};
