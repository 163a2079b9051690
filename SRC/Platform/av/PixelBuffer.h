#pragma once

#include <cstdint>
#include <memory>

struct AVFrame;

// Pixel-format codes of picture buffers (four-character codes, as stored and compared by the engine).
inline constexpr uint32_t kPixelFormat32BGRA = 0x42475241;                          // 'BGRA'
inline constexpr uint32_t kPixelFormat420YpCbCr8BiPlanarVideoRange = 0x34323076;    // '420v' (NV12)
inline constexpr uint32_t kPixelFormat420YpCbCr8BiPlanarFullRange = 0x34323066;     // '420f'
inline constexpr uint32_t kPixelFormat420YpCbCr8Planar = 0x79343230;                // 'y420' (I420)
inline constexpr uint32_t kPixelFormat420YpCbCr8PlanarFullRange = 0x66343230;       // 'f420'
inline constexpr uint32_t kPixelFormat32ARGB = 0x00000020;                          // 32: A, R, G, B bytes
inline constexpr uint32_t kPixelFormat32RGBA = 0x52474241;                          // 'RGBA'
// 10-bit samples in the high bits of 16-bit words, bi-planar 4:2:0, video range (P010).
inline constexpr uint32_t kPixelFormat420YpCbCr10BiPlanarVideoRange = 0x78343230;   // 'x420'

// The matrix of Y'CbCr samples. BT2020 is the non-constant-luminance matrix of BT.2020 video; only the
// matrix is carried: its transfer (PQ, HLG) and wide primaries are not converted, so HDR pictures show with
// their own code values as if they were SDR (no tone mapping).
enum class ColorMatrix { BT601, BT709, BT2020 };

// A decoded frame's matrix as tagged (BT.2020 constant-luminance is read as its non-constant twin); untagged
// SD is BT.601, HD BT.709.
ColorMatrix colorMatrixOfFrame(const AVFrame* frame);
// The swscale colourspace (SWS_CS_*) of a matrix.
int swsColorspaceOf(ColorMatrix matrix);

// A picture in memory: BGRA, ARGB, RGBA, planar 4:2:0 or bi-planar 4:2:0 (8 or 16 bits a sample), with its
// colour matrix and range. Either owns
// its memory (create) or holds a reference on a decoded FFmpeg frame without copying it (wrapFrame).
// Shared (std::shared_ptr) by whoever holds it; no locks: one producer fills it, then hands it on.
class PixelBuffer {
public:
    static constexpr int kMaxPlanes = 3;
    // The largest width or height of a picture.
    static constexpr int kMaxSide = 16384;

    // Owning buffer; rows are 64-byte aligned. Null for a zero or oversized (> kMaxSide) size or unknown format.
    static std::shared_ptr<PixelBuffer> create(uint32_t pixelFormat, int width, int height);
    // Takes a new reference on the frame's data (no copy). Null when the frame's pixel format has no code
    // here (yuv420p/yuvj420p, nv12, bgra are mapped), a side past kMaxSide, or a plane whose stride is negative
    // (bottom-up rows) or shorter than its row. The caller keeps its own reference.
    static std::shared_ptr<PixelBuffer> wrapFrame(const AVFrame* frame);

    ~PixelBuffer();
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    uint32_t pixelFormat() const { return format_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool isPlanar() const { return planeCount_ > 1; }
    int planeCount() const { return planeCount_; }
    uint8_t* baseAddressOfPlane(int plane) const;
    int bytesPerRowOfPlane(int plane) const;
    int widthOfPlane(int plane) const;
    int heightOfPlane(int plane) const;
    // Bytes per pixel of a plane: 4 for BGRA, ARGB, RGBA, 1 for Y and planar chroma, 2 for interleaved CbCr
    // (twice that for 16-bit samples).
    int bytesPerPixelOfPlane(int plane) const;

    bool isFullRange() const;
    ColorMatrix colorMatrix() const { return matrix_; }
    void setColorMatrix(ColorMatrix m) { matrix_ = m; }

private:
    PixelBuffer() = default;
    struct Plane {
        uint8_t* data = nullptr;
        int stride = 0;
        int width = 0;
        int height = 0;
        int bytesPerPixel = 1;
    };
    void layOutPlanes();

    uint32_t format_ = 0;
    int width_ = 0;
    int height_ = 0;
    int planeCount_ = 0;
    Plane planes_[kMaxPlanes];
    ColorMatrix matrix_ = ColorMatrix::BT601;
    std::unique_ptr<uint8_t[], void (*)(uint8_t*)> owned_{nullptr, nullptr};
    AVFrame* frame_ = nullptr; // our own reference, when wrapping
};
