#pragma once

#include <cstddef>
#include <cstdint>

// Plain value types of the CPU device: pixel formats, sizes, regions, colours and the enumerations of
// pipelines and passes. The numbers of the enumerations are the ones stored and compared by the engine
// (descriptor keys, format tables), so they never change.
namespace gpu {

enum class PixelFormat : uint32_t {
    Invalid = 0,
    A8Unorm = 1,
    R8Unorm = 10,
    R8Uint = 13,
    R16Unorm = 20,
    RG8Unorm = 30,
    RG8Uint = 33,
    RG16Unorm = 60,
    RGBA8Unorm = 70,
    RGBA8Uint = 73,
    BGRA8Unorm = 80,
    ETC2_RGB8 = 180,
    Depth32Float_Stencil8 = 260,
};

// Bytes of one pixel in memory; 0 for formats a texture cannot hold here (invalid, compressed).
constexpr size_t bytesPerPixel(PixelFormat f)
{
    switch (f) {
    case PixelFormat::A8Unorm:
    case PixelFormat::R8Unorm:
    case PixelFormat::R8Uint:
        return 1;
    case PixelFormat::R16Unorm:
    case PixelFormat::RG8Unorm:
    case PixelFormat::RG8Uint:
        return 2;
    case PixelFormat::RG16Unorm:
    case PixelFormat::RGBA8Unorm:
    case PixelFormat::RGBA8Uint:
    case PixelFormat::BGRA8Unorm:
        return 4;
    case PixelFormat::Depth32Float_Stencil8:
        return 8;
    default:
        return 0;
    }
}

constexpr bool isColorFormat(PixelFormat f)
{
    return bytesPerPixel(f) != 0 && f != PixelFormat::Depth32Float_Stencil8;
}

enum class StorageMode : uint32_t { Shared = 0, Managed = 1, Private = 2 };

// Usage bits of a texture.
namespace TextureUsage {
inline constexpr uint32_t Unknown = 0;
inline constexpr uint32_t ShaderRead = 1;
inline constexpr uint32_t ShaderWrite = 2;
inline constexpr uint32_t RenderTarget = 4;
} // namespace TextureUsage

enum class TextureType : uint32_t { Type2D = 2, Type2DMultisample = 4 };

struct Size {
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t depth = 1;
};

struct Origin {
    uint64_t x = 0;
    uint64_t y = 0;
    uint64_t z = 0;
};

struct Region {
    Origin origin;
    Size size;
    static Region make2D(uint64_t x, uint64_t y, uint64_t width, uint64_t height)
    {
        return Region{Origin{x, y, 0}, Size{width, height, 1}};
    }
};

// A colour or texel value in the shader's view: red, green, blue, alpha (x, y, z, w).
struct Float4 {
    float x = 0;
    float y = 0;
    float z = 0;
    float w = 0;
};

struct ClearColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
};

// How a YUV plane texture was encoded. Planes made from tagged pictures carry it; kernels that convert
// between YUV and RGB read it from the plane textures.
enum class YCbCrMatrix : uint32_t { BT601, BT709, BT2020 };

struct YCbCrEncoding {
    YCbCrMatrix matrix = YCbCrMatrix::BT601;
    bool fullRange = false;
    bool operator==(const YCbCrEncoding&) const = default;
};

enum class SamplerAddressMode : uint32_t { ClampToEdge = 0, ClampToZero = 4 };
enum class SamplerMinMagFilter : uint32_t { Nearest = 0, Linear = 1 };
enum class SamplerMipFilter : uint32_t { NotMipmapped = 0 };

enum class LoadAction : uint32_t { DontCare = 0, Load = 1, Clear = 2 };
enum class StoreAction : uint32_t { DontCare = 0, Store = 1 };

enum class BlendFactor : uint32_t {
    Zero = 0,
    One = 1,
    SourceColor = 2,
    OneMinusSourceColor = 3,
    SourceAlpha = 4,
    OneMinusSourceAlpha = 5,
    DestinationColor = 6,
    OneMinusDestinationColor = 7,
    DestinationAlpha = 8,
    OneMinusDestinationAlpha = 9,
};

enum class BlendOperation : uint32_t { Add = 0, Subtract = 1, ReverseSubtract = 2, Min = 3, Max = 4 };

enum class PrimitiveType : uint32_t { Triangle = 3, TriangleStrip = 4 };

struct Viewport {
    double originX = 0;
    double originY = 0;
    double width = 0;
    double height = 0;
    double znear = 0;
    double zfar = 1;
};

// Render stages for fence waits and updates.
namespace RenderStages {
inline constexpr uint32_t Vertex = 1;
inline constexpr uint32_t Fragment = 2;
} // namespace RenderStages

enum class FunctionType : uint32_t { Vertex = 1, Fragment = 2, Kernel = 3 };

enum class CommandBufferStatus : uint32_t {
    NotEnqueued = 0,
    Enqueued = 1,
    Committed = 2,
    Scheduled = 3,
    Completed = 4,
    Error = 5,
};

// The largest side of a texture this device makes.
inline constexpr uint32_t kMaxTextureSide = 16384;

} // namespace gpu
