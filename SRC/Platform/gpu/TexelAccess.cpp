/*
 * Converts single texels between a format's bytes and Float4, and builds filtered lookups on top
 * of that. decode and encode hold the per-format layouts, and the one-texel calls, the row
 * fallbacks and samplePoint all go through them. A lookup turns each coordinate into clamped texel
 * indices, a weight and outside flags, then decodes one texel or blends four. Nothing is kept
 * between calls. Reads and writes by index do no bounds check here, whereas lookups clamp their
 * indices before touching memory.
 */
#include "gpu/TexelAccess.h"

#include <algorithm>

#include "gpu/PixelRows.h"
#include "gpu/SamplerState.h"
#include "gpu/Texture.h"

namespace gpu {

namespace {

constexpr float k8 = 1.0f / 255.0f;
constexpr float k16 = 1.0f / 65535.0f;

// Low byte first whatever the host's byte order, and with no alignment needed: bytes 0x34, 0x12
// give 0x1234. store16 writes the same order.
inline uint16_t load16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline void store16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v & 0xff);
    p[1] = static_cast<uint8_t>(v >> 8);
}

inline uint8_t toUint8(float v)
{
    // Uint formats are rounded and clamped but not scaled: 2.6 stores 3 and 300 stores 255. NaN
    // fails the first comparison and stores 0, so lrint only sees values between 0 and 255.
    return static_cast<uint8_t>(v > 0.0f ? (v < 255.0f ? std::lrint(v) : 255) : 0);
}

// Unorm samples are scaled to 0..1 while Uint samples come back as plain code values: a byte of 51
// reads as about 0.2 from R8Unorm but as 51 from R8Uint.
Float4 decode(PixelFormat f, const uint8_t* p)
{
    switch (f) {
    case PixelFormat::A8Unorm:
        return {0, 0, 0, p[0] * k8};
    case PixelFormat::R8Unorm:
        return {p[0] * k8, 0, 0, 1};
    case PixelFormat::R8Uint:
        return {float(p[0]), 0, 0, 1};
    case PixelFormat::R16Unorm:
        return {load16(p) * k16, 0, 0, 1};
    case PixelFormat::RG8Unorm:
        return {p[0] * k8, p[1] * k8, 0, 1};
    case PixelFormat::RG8Uint:
        return {float(p[0]), float(p[1]), 0, 1};
    case PixelFormat::RG16Unorm:
        return {load16(p) * k16, load16(p + 2) * k16, 0, 1};
    case PixelFormat::RGBA8Unorm:
        return {p[0] * k8, p[1] * k8, p[2] * k8, p[3] * k8};
    case PixelFormat::RGBA8Uint:
        return {float(p[0]), float(p[1]), float(p[2]), float(p[3])};
    case PixelFormat::BGRA8Unorm:
        return {p[2] * k8, p[1] * k8, p[0] * k8, p[3] * k8};
    default:
        return {};
    }
}

// The inverse of decode, channel for channel. Components the format has no room for are dropped,
// so A8 stores only w, and a format not listed leaves the destination untouched.
void encode(PixelFormat f, uint8_t* p, const Float4& v)
{
    switch (f) {
    case PixelFormat::A8Unorm:
        p[0] = toUnorm8(v.w);
        break;
    case PixelFormat::R8Unorm:
        p[0] = toUnorm8(v.x);
        break;
    case PixelFormat::R8Uint:
        p[0] = toUint8(v.x);
        break;
    case PixelFormat::R16Unorm:
        store16(p, toUnorm16(v.x));
        break;
    case PixelFormat::RG8Unorm:
        p[0] = toUnorm8(v.x);
        p[1] = toUnorm8(v.y);
        break;
    case PixelFormat::RG8Uint:
        p[0] = toUint8(v.x);
        p[1] = toUint8(v.y);
        break;
    case PixelFormat::RG16Unorm:
        store16(p, toUnorm16(v.x));
        store16(p + 2, toUnorm16(v.y));
        break;
    case PixelFormat::RGBA8Unorm:
        p[0] = toUnorm8(v.x);
        p[1] = toUnorm8(v.y);
        p[2] = toUnorm8(v.z);
        p[3] = toUnorm8(v.w);
        break;
    case PixelFormat::RGBA8Uint:
        p[0] = toUint8(v.x);
        p[1] = toUint8(v.y);
        p[2] = toUint8(v.z);
        p[3] = toUint8(v.w);
        break;
    case PixelFormat::BGRA8Unorm:
        p[0] = toUnorm8(v.z);
        p[1] = toUnorm8(v.y);
        p[2] = toUnorm8(v.x);
        p[3] = toUnorm8(v.w);
        break;
    default:
        break;
    }
}

// Must agree with decode: these are the formats whose w comes from memory. One missing here would
// get an opaque border under clamp-to-zero.
bool hasAlpha(PixelFormat f)
{
    return f == PixelFormat::A8Unorm || f == PixelFormat::RGBA8Unorm || f == PixelFormat::RGBA8Uint
           || f == PixelFormat::BGRA8Unorm;
}

inline Float4 lerp4(const Float4& a, const Float4& b, float t)
{
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
}

// One axis of a lookup: the texel index pair and the weight of the second, or "outside" for clamp-to-zero.
struct Axis {
    int32_t i0;
    int32_t i1;
    float t;
    bool out0;
    bool out1;
};

// Texel centres sit at half-integers, so taking off 0.5 makes the floor the left tap and the
// remainder the weight of the right one. With 4 texels, a normalised 0.5 gives x = 1.5: taps 1 and
// 2, t = 0.5. A coordinate of 0 gives x = -0.5: taps -1 and 0, t = 0.5.
inline Axis linearAxis(float coord, uint32_t size, bool normalized, SamplerAddressMode mode)
{
    const float x = (normalized ? coord * float(size) : coord) - 0.5f;
    const float f = std::floor(x);
    Axis a;
    // Keeps the int conversion defined; NaN lands outside the texture like any far point.
    const float fi = f == f ? std::clamp(f, -2.0f, float(size) + 1.0f) : -2.0f;
    // The clamp limits leave room for both taps to fall outside: -2 gives taps -2 and -1, and size
    // + 1 gives two taps past the end. A lower limit of -1 would bring the second tap back to
    // texel 0.
    a.i0 = int32_t(fi);
    a.i1 = a.i0 + 1;
    a.t = (x == x) ? x - f : 0.0f;
    const int32_t last = int32_t(size) - 1;
    if (mode == SamplerAddressMode::ClampToZero) {
        // Has to be worked out before the indices are clamped below, since afterwards each one
        // lies inside the texture.
        a.out0 = a.i0 < 0 || a.i0 > last;
        a.out1 = a.i1 < 0 || a.i1 > last;
    } else {
        a.out0 = a.out1 = false;
    }
    a.i0 = std::clamp(a.i0, 0, last);
    a.i1 = std::clamp(a.i1, 0, last);
    return a;
}

inline Axis nearestAxis(float coord, uint32_t size, bool normalized, SamplerAddressMode mode)
{
    const float x = normalized ? coord * float(size) : coord;
    const float f = std::clamp(std::floor(x == x ? x : 0.0f), -1.0f, float(size));
    Axis a;
    a.i0 = a.i1 = int32_t(f);
    a.t = 0;
    a.out0 = a.out1 = mode == SamplerAddressMode::ClampToZero && (a.i0 < 0 || a.i0 >= int32_t(size));
    a.i0 = a.i1 = std::clamp(a.i0, 0, int32_t(size) - 1);
    return a;
}

Float4 samplePoint(const Texture& t, const SamplerDescriptor& d, float u, float v)
{
    const PixelFormat f = t.pixelFormat();
    const size_t bpp = bytesPerPixel(f);
    // What an outside tap reads as. It takes part in the blend like a texel, so a linear lookup
    // fades towards it across the border.
    const Float4 zero = hasAlpha(f) ? Float4{0, 0, 0, 0} : Float4{0, 0, 0, 1};
    const bool linear = d.magFilter == SamplerMinMagFilter::Linear;
    const Axis ax = linear ? linearAxis(u, t.width(), d.normalizedCoordinates, d.sAddressMode)
                           : nearestAxis(u, t.width(), d.normalizedCoordinates, d.sAddressMode);
    const Axis ay = linear ? linearAxis(v, t.height(), d.normalizedCoordinates, d.tAddressMode)
                           : nearestAxis(v, t.height(), d.normalizedCoordinates, d.tAddressMode);
    // The row index is already clamped, so the pointer stays within the texture even when the row
    // counts as outside.
    const uint8_t* r0 = t.rowPointer(uint32_t(ay.i0));
    auto at = [&](const uint8_t* row, bool rowOutside, int32_t x, bool colOutside) {
        return (rowOutside || colOutside) ? zero : decode(f, row + size_t(x) * bpp);
    };
    // Nearest lookups have equal index pairs and zero weights, so one texel is the whole answer.
    if (!linear) return at(r0, ay.out0, ax.i0, ax.out0);
    const uint8_t* r1 = t.rowPointer(uint32_t(ay.i1));
    const Float4 top = lerp4(at(r0, ay.out0, ax.i0, ax.out0), at(r0, ay.out0, ax.i1, ax.out1), ax.t);
    const Float4 bottom = lerp4(at(r1, ay.out1, ax.i0, ax.out0), at(r1, ay.out1, ax.i1, ax.out1), ax.t);
    return lerp4(top, bottom, ay.t);
}

} // namespace

void encodeTexel(PixelFormat format, uint8_t* dst, const Float4& v)
{
    encode(format, dst, v);
}

Float4 decodeTexel(PixelFormat format, const uint8_t* src)
{
    return decode(format, src);
}

Float4 readTexel(const Texture& t, uint32_t x, uint32_t y)
{
    return decode(t.pixelFormat(), t.rowPointer(y) + size_t(x) * bytesPerPixel(t.pixelFormat()));
}

void writeTexel(Texture& t, uint32_t x, uint32_t y, const Float4& v)
{
    encode(t.pixelFormat(), t.rowPointer(y) + size_t(x) * bytesPerPixel(t.pixelFormat()), v);
}

// Through the pixel layer's row functions, which are the same rules a row at a time.
void loadRow(const Texture& t, uint32_t x0, uint32_t y, uint32_t count, Float4* out)
{
    const PixelFormat f = t.pixelFormat();
    const size_t bpp = bytesPerPixel(f);
    const uint8_t* p = t.rowPointer(y) + size_t(x0) * bpp;
    // Formats without a row function get a null pointer here and take the texel loop below.
    if (const LoadRowFn load = loadRowFunction(f)) return load(p, out, count);
    for (uint32_t i = 0; i < count; ++i, p += bpp) out[i] = decode(f, p);
}

void storeRow(Texture& t, uint32_t x0, uint32_t y, uint32_t count, const Float4* in)
{
    const PixelFormat f = t.pixelFormat();
    const size_t bpp = bytesPerPixel(f);
    uint8_t* p = t.rowPointer(y) + size_t(x0) * bpp;
    if (const StoreRowFn store = storeRowFunction(f)) return store(in, p, count);
    for (uint32_t i = 0; i < count; ++i, p += bpp) encode(f, p, in[i]);
}

Float4 sample(const Texture& t, const SamplerState& s, float u, float v)
{
    return samplePoint(t, s.descriptor(), u, v);
}

// Point i gets exactly what sample would return for it, as both go through samplePoint with the
// same descriptor.
void sampleSpan(const Texture& t, const SamplerState& s, const float* u, const float* v, uint32_t count,
                Float4* out)
{
    const SamplerDescriptor& d = s.descriptor();
    for (uint32_t i = 0; i < count; ++i) out[i] = samplePoint(t, d, u[i], v[i]);
}

} // namespace gpu
