#pragma once

#include <memory>

// The common record of a decoded frame on its way between the engine's stages. Shared (std::shared_ptr) by
// producer and consumer; no locks: a producer fills it on its thread and hands it over whole.
class QVFrame {
public:
    QVFrame() = default;
    virtual ~QVFrame() = default;
    QVFrame(const QVFrame&) = delete;
    QVFrame& operator=(const QVFrame&) = delete;

    // Drops the frame's heavy payload before the frame itself goes away; nothing on a plain frame.
    virtual void manualRelease() {}

    // 1 sound samples, 2 YUV planes, 4 pixel buffer, 0 plain.
    int type() const { return type_; }
    void setType(int t) { type_ = t; }
    // Media seconds at which the frame was decoded.
    double framePosition() const { return framePosition_; }
    void setFramePosition(double s) { framePosition_ = s; }
    // Seconds the frame stands for where it is used.
    double position() const { return position_; }
    void setPosition(double s) { position_ = s; }
    double duration() const { return duration_; }
    void setDuration(double s) { duration_ = s; }
    // Number of 16-bit samples (all channels together) at data().
    int dataLength() const { return dataLength_; }
    void setDataLength(int n) { dataLength_ = n; }
    // Sample memory; never freed by the frame (see isAutoRelease).
    void* data() const { return data_; }
    void setData(void* p) { data_ = p; }
    // YES: data() belongs to an object the frame holds; NO: the consumer done with the frame frees data().
    bool isAutoRelease() const { return isAutoRelease_; }
    void setIsAutoRelease(bool v) { isAutoRelease_ = v; }
    // Any object a producer attaches; released with the frame.
    const std::shared_ptr<void>& content() const { return content_; }
    void setContent(std::shared_ptr<void> c) { content_ = std::move(c); }
    float width() const { return width_; }
    void setWidth(float w) { width_ = w; }
    float height() const { return height_; }
    void setHeight(float h) { height_ = h; }
    // 1 upright, 2 turned 180, 3 turned 90, 4 turned 270.
    int orientation() const { return orientation_; }
    void setOrientation(int o) { orientation_ = o; }

private:
    int type_ = 0;
    double framePosition_ = 0;
    double position_ = 0;
    double duration_ = 0;
    int dataLength_ = 0;
    void* data_ = nullptr;
    bool isAutoRelease_ = false;
    std::shared_ptr<void> content_;
    float width_ = 0;
    float height_ = 0;
    int orientation_ = 0;
};
