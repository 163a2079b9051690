/*
 * Builds the plane table of a picture in one of two ways: over a single allocation of its own, or
 * over the memory of a decoded frame it keeps referenced. Both ways set format and size first,
 * then run layOutPlanes for the plane dimensions, and only then fill in pointers and strides. The
 * per-plane getters read that table and answer null or 0 for an index out of range.
 */
#include "av/PixelBuffer.h"

#include <cstdlib>

#include "av/FFmpegSupport.h"
#include "av/detail/StreamDecoding.h"

namespace {

constexpr int kAlign = 64;

// Rounds up to a multiple of kAlign: 100 becomes (100 + 63) / 64 * 64 = 128, while 128 stays 128.
int alignUp(int v)
{
    return (v + kAlign - 1) / kAlign * kAlign;
}

void freeAligned(uint8_t* p)
{
    std::free(p);
}

} // namespace

PixelBuffer::~PixelBuffer()
{
    // Drops this buffer's own reference; the pixels live on while other references to them remain.
    if (frame_) av_frame_free(&frame_);
}

// Needs format_, width_ and height_ set, and leaves data and stride for the caller to fill. Chroma
// sides are halved rounding up, so a 5x3 picture gets 3x2 chroma that still covers its last column
// and row. An unknown format gives planeCount_ 0, which create takes as failure.
void PixelBuffer::layOutPlanes()
{
    const int cw = (width_ + 1) / 2, ch = (height_ + 1) / 2;
    switch (format_) {
    case kPixelFormat32BGRA:
    case kPixelFormat32ARGB:
    case kPixelFormat32RGBA:
        planeCount_ = 1;
        planes_[0] = {nullptr, 0, width_, height_, 4};
        break;
    case kPixelFormat420YpCbCr10BiPlanarVideoRange:
        planeCount_ = 2;
        planes_[0] = {nullptr, 0, width_, height_, 2};
        planes_[1] = {nullptr, 0, cw, ch, 4};
        break;
    case kPixelFormat420YpCbCr8BiPlanarVideoRange:
    case kPixelFormat420YpCbCr8BiPlanarFullRange:
        planeCount_ = 2;
        planes_[0] = {nullptr, 0, width_, height_, 1};
        planes_[1] = {nullptr, 0, cw, ch, 2};
        break;
    case kPixelFormat420YpCbCr8Planar:
    case kPixelFormat420YpCbCr8PlanarFullRange:
        planeCount_ = 3;
        planes_[0] = {nullptr, 0, width_, height_, 1};
        planes_[1] = {nullptr, 0, cw, ch, 1};
        planes_[2] = {nullptr, 0, cw, ch, 1};
        break;
    default:
        planeCount_ = 0;
    }
}

std::shared_ptr<PixelBuffer> PixelBuffer::create(uint32_t pixelFormat, int width, int height)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return nullptr;
    std::shared_ptr<PixelBuffer> pb(new PixelBuffer);
    pb->format_ = pixelFormat;
    pb->width_ = width;
    pb->height_ = height;
    pb->layOutPlanes();
    if (pb->planeCount_ == 0) return nullptr;
    size_t total = 0;
    for (int i = 0; i < pb->planeCount_; ++i) {
        Plane& p = pb->planes_[i];
        p.stride = alignUp(p.width * p.bytesPerPixel);
        total += static_cast<size_t>(p.stride) * static_cast<size_t>(p.height);
    }
    // aligned_alloc wants a size that is a multiple of the alignment. The planes share this block:
    // a 5x3 bi-planar 8-bit picture takes 64 * 3 + 64 * 2 = 320 bytes, its chroma at offset 192.
    // The pixels start uninitialised.
    auto* mem = static_cast<uint8_t*>(std::aligned_alloc(kAlign, (total + kAlign - 1) / kAlign * kAlign));
    if (!mem) return nullptr;
    pb->owned_ = std::unique_ptr<uint8_t[], void (*)(uint8_t*)>(mem, freeAligned);
    size_t offset = 0;
    for (int i = 0; i < pb->planeCount_; ++i) {
        Plane& p = pb->planes_[i];
        p.data = mem + offset;
        offset += static_cast<size_t>(p.stride) * static_cast<size_t>(p.height);
    }
    return pb;
}

std::shared_ptr<PixelBuffer> PixelBuffer::wrapFrame(const AVFrame* frame)
{
    if (!frame || frame->width <= 0 || frame->height <= 0 || frame->width > kMaxSide || frame->height > kMaxSide)
        return nullptr;
    // An untagged range is read as video range; the YUVJ format below is full range whatever its
    // tag.
    const bool full = frame->color_range == AVCOL_RANGE_JPEG;
    uint32_t code = 0;
    switch (frame->format) {
    case AV_PIX_FMT_YUV420P:
        code = full ? kPixelFormat420YpCbCr8PlanarFullRange : kPixelFormat420YpCbCr8Planar;
        break;
    case AV_PIX_FMT_YUVJ420P:
        code = kPixelFormat420YpCbCr8PlanarFullRange;
        break;
    case AV_PIX_FMT_NV12:
        code = full ? kPixelFormat420YpCbCr8BiPlanarFullRange : kPixelFormat420YpCbCr8BiPlanarVideoRange;
        break;
    case AV_PIX_FMT_BGRA:
        code = kPixelFormat32BGRA;
        break;
    default:
        return nullptr;
    }
    std::shared_ptr<PixelBuffer> pb(new PixelBuffer);
    pb->frame_ = av_frame_alloc();
    // If taking the reference fails, pb's destructor frees the empty frame.
    if (!pb->frame_ || av_frame_ref(pb->frame_, frame) < 0) return nullptr;
    pb->format_ = code;
    pb->width_ = frame->width;
    pb->height_ = frame->height;
    pb->layOutPlanes();
    for (int i = 0; i < pb->planeCount_; ++i) {
        // Rows run downwards and hold a whole row: a negative (bottom-up) or short stride is refused.
        Plane& p = pb->planes_[i];
        if (!pb->frame_->data[i] || pb->frame_->linesize[i] < p.width * p.bytesPerPixel) return nullptr;
        p.data = pb->frame_->data[i];
        p.stride = pb->frame_->linesize[i];
    }
    pb->matrix_ = colorMatrixOfFrame(frame);
    return pb;
}

uint8_t* PixelBuffer::baseAddressOfPlane(int plane) const
{
    return plane >= 0 && plane < planeCount_ ? planes_[plane].data : nullptr;
}

int PixelBuffer::bytesPerRowOfPlane(int plane) const
{
    return plane >= 0 && plane < planeCount_ ? planes_[plane].stride : 0;
}

int PixelBuffer::widthOfPlane(int plane) const
{
    return plane >= 0 && plane < planeCount_ ? planes_[plane].width : 0;
}

int PixelBuffer::heightOfPlane(int plane) const
{
    return plane >= 0 && plane < planeCount_ ? planes_[plane].height : 0;
}

int PixelBuffer::bytesPerPixelOfPlane(int plane) const
{
    return plane >= 0 && plane < planeCount_ ? planes_[plane].bytesPerPixel : 0;
}

// RGB formats count as full range; 10-bit 4:2:0 has only a video-range code here.
bool PixelBuffer::isFullRange() const
{
    return format_ == kPixelFormat420YpCbCr8BiPlanarFullRange || format_ == kPixelFormat420YpCbCr8PlanarFullRange
           || format_ == kPixelFormat32BGRA || format_ == kPixelFormat32ARGB || format_ == kPixelFormat32RGBA;
}
