/*
 * Holds the picture at the head of a filter graph and pushes it to the target nodes. The loads
 * turn images, pixel buffers or raw bytes into one colour texture or a set of plane textures, and
 * a flag says which of the two a push hands out. A push copies the picture and the target list,
 * sets the textures on each target and has the targets render. The push lock covers pushes and
 * target changes, the field lock the members, and a semaphore holds buffer and byte loads back
 * during a push; they are taken in the order push, semaphore, fields.
 */
#include "metal/QVMetalImageInput.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include <QFileInfo>
#include <QScopeGuard>

#include "av/PixelBuffer.h"
#include "foundation/Dispatch.h"
#include "gpu/Device.h"
#include "gpu/Texture.h"
#include "gpu/VideoTextureCache.h"
#include "metal/QImageMac.h"
#include "metal/QVMetalLog.h"
#include "metal/QVMetalShared.h"
#include "metal/QVTargetRender.h"

namespace {

// The first character lands in the top byte: "420v" gives 0x34323076. The array of five counts the
// closing zero, so a code that is not four characters long does not compile, and the casts to
// uint8_t stop a negative char from spreading its sign.
constexpr uint32_t fourCC(const char (&s)[5])
{
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8)
           | uint32_t(uint8_t(s[3]));
}

// A format in this list or the next takes the plane path in loadTextureWithCVPixBuffer(), this one
// with 8-bit textures and the next with 16-bit ones. A format in neither is loaded as colour.
constexpr std::array<uint32_t, 17> k8BitYUV = {
    fourCC("2vuy"), fourCC("420f"), fourCC("420v"), fourCC("422f"), fourCC("422v"), fourCC("444f"),
    fourCC("444v"), fourCC("a2vy"), fourCC("f420"), fourCC("r408"), fourCC("v308"), fourCC("v408"),
    fourCC("y408"), fourCC("y420"), fourCC("yuvf"), fourCC("yuvs"), fourCC("v0a8")};
constexpr std::array<uint32_t, 10> k16BitYUV = {fourCC("v210"), fourCC("v216"), fourCC("v410"), fourCC("x420"),
                                                fourCC("x422"), fourCC("x444"), fourCC("xf20"), fourCC("xf22"),
                                                fourCC("y416"), fourCC("xf44")};

gpu::YCbCrEncoding untaggedEncoding(int w, int h)
{
    // Without a tag the size decides: 1280 x 720 is taken as BT.709, 720 x 576 as BT.601.
    const bool hd = w >= 1280 || h > 576;
    return {hd ? gpu::YCbCrMatrix::BT709 : gpu::YCbCrMatrix::BT601, false};
}

// A texture we own (not one over a pixel buffer's memory) that can take new bytes of that shape.
bool reusable(const std::shared_ptr<gpu::Texture>& t, gpu::PixelFormat f, int w, int h,
              const std::optional<gpu::YCbCrEncoding>& encoding)
{
    // The encoding belongs to the match because it is given in the descriptor a plane texture is
    // made from; the same size with another matrix needs a new texture.
    return t && !t->aliasesExternalMemory() && t->pixelFormat() == f && int64_t(t->width()) == w
           && int64_t(t->height()) == h && t->ycbcrEncoding() == encoding;
}

std::shared_ptr<gpu::Texture> planeTexture(std::shared_ptr<gpu::Texture> current, gpu::PixelFormat f, int w, int h,
                                           const std::optional<gpu::YCbCrEncoding>& encoding, uint32_t usage)
{
    // Frames that keep their size, depth and encoding go into the same texture, so a steady stream
    // allocates once.
    if (reusable(current, f, w, h, encoding)) return current;
    auto d = gpu::TextureDescriptor::texture2D(f, uint32_t(w), uint32_t(h), false);
    d.usage = usage;
    d.ycbcrEncoding = encoding;
    return QVMetalShared::sharedDevice()->newTexture(d);
}

bool upload(const std::shared_ptr<gpu::Texture>& t, const QByteArray& bytes, size_t bytesPerRow)
{
    // A null texture counts as a failed upload. The length of the bytes is not checked here: the
    // caller must have made sure that they hold a full plane at this stride.
    return t && t->replaceRegion(gpu::Region::make2D(0, 0, t->width(), t->height()), 0, bytes.constData(), bytesPerRow);
}

} // namespace

// What a push hands out, read in one piece under the field lock.
struct QVMetalImageInput::Picture {
    // True when the planes carry the picture, false when `image` does.
    bool isYUV = false;
    std::shared_ptr<gpu::Texture> image, y, u, v;
    std::vector<QVMetalImageNode> targets;
    // Runs parallel to `targets`: locations[i] is the texture slot of targets[i].
    std::vector<int64_t> locations;
    QVFenceList waitFences;
};

struct QVMetalImageInput::Locks {
    // Held through a whole push or target change, and taken before `fields`.
    std::mutex push;
    // Held only to read or change members, and released before a target node is called. It is not
    // recursive, so code that holds it must not call a getter that locks.
    std::mutex fields;
};

// The semaphore starts at 1, so one load or push holds it at a time. It is shared because the
// block that gives it back after a push may run when this node is already gone.
QVMetalImageInput::QVMetalImageInput(Token)
    : locks_(std::make_unique<Locks>()), dataAccess_(std::make_shared<DispatchSemaphore>(1))
{
}

QVMetalImageInput::~QVMetalImageInput()
{
    std::vector<QVMetalImageNode> targets;
    std::vector<int64_t> locations;
    {
        std::scoped_lock f(locks_->fields);
        imageTexture_.reset();
        targets.swap(targets_);
        locations.swap(targetTextureIndices_);
        yuvPixelBuffer_.reset();
        textureCache_.reset();
    }
    // The targets outlive this node, so their slots are emptied to keep them from holding on to
    // its texture. This runs on the swapped-out lists, after the field lock has been released.
    for (size_t i = 0; i < targets.size() && i < locations.size(); ++i) targets[i]->clearTextureAtIndex(uint64_t(locations[i]));
}

std::shared_ptr<QVMetalImageInput> QVMetalImageInput::create()
{
    return std::make_shared<QVMetalImageInput>(Token{});
}

// A node comes back even when the file is missing or unreadable; didInit() is then false and there
// is no texture.
std::shared_ptr<QVMetalImageInput> QVMetalImageInput::inputWithPath(const QString& path)
{
    auto s = create();
    s->loadTextureWithImagePath(path);
    return s;
}

std::shared_ptr<QVMetalImageInput> QVMetalImageInput::inputWithImage(const QImage& image)
{
    auto s = create();
    s->loadTextureWithImage(image);
    return s;
}

std::shared_ptr<QVMetalImageInput> QVMetalImageInput::inputWithCGImage(const QImage& image)
{
    auto s = create();
    s->loadTextureWithCGImage(image);
    return s;
}

std::shared_ptr<QVMetalImageInput> QVMetalImageInput::inputWithCVPixBuffer(const std::shared_ptr<PixelBuffer>& buffer)
{
    auto s = create();
    s->loadTextureWithCVPixBuffer(buffer);
    return s;
}

std::shared_ptr<QVMetalImageInput> QVMetalImageInput::inputWithTextureSize(QSizeF size, const QByteArray& y,
                                                                           const QByteArray& u, const QByteArray& v)
{
    auto s = create();
    s->loadTextureTextureSize(size, y, u, v);
    return s;
}

std::shared_ptr<QVMetalImageInput> QVMetalImageInput::inputWithTextureSize(QSizeF size, const QByteArray& rgba)
{
    auto s = create();
    s->loadTextureSize(size, rgba);
    return s;
}

bool QVMetalImageInput::is8BitYUVForPixelFormat(uint32_t f)
{
    return std::find(k8BitYUV.begin(), k8BitYUV.end(), f) != k8BitYUV.end();
}

bool QVMetalImageInput::is16BitYUVForPixelFormat(uint32_t f)
{
    return std::find(k16BitYUV.begin(), k16BitYUV.end(), f) != k16BitYUV.end();
}

// ---- loads

void QVMetalImageInput::loadTextureWithImagePath(const QString& path)
{
    // A path that is empty, missing or a directory leaves the current picture as it is, without a
    // message.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return;
    const QImage image(path);
    if (image.isNull()) return;
    loadTextureWithImage(image);
}

void QVMetalImageInput::loadTextureWithCGImage(const QImage& image)
{
    // Both kinds of image arrive as a QImage, so they share one path.
    loadTextureWithImage(image);
}

void QVMetalImageInput::loadTextureWithImage(const QImage& image)
{
    if (image.isNull() || (image.width() == 0 && image.height() == 0)) return;
    // The texture is made before any member changes, so a failed conversion keeps the earlier
    // picture.
    auto texture = QImageMac::texture(image);
    if (!texture) {
        qCWarning(lcMetal) << "QVMetalImageInput: no texture for an image of" << image.size();
        return;
    }
    // This has to come before the lock below: it takes the same mutex, which is not recursive.
    flushMetalTextureCache();
    std::scoped_lock f(locks_->fields);
    imageTexture_ = texture;
    outputSize_ = QSizeF(texture->width(), texture->height());
    didInit_ = true;
    isYUVTexture_ = false;
}

void QVMetalImageInput::loadImageTexture(const std::shared_ptr<gpu::Texture>& texture)
{
    if (!texture) return;
    flushMetalTextureCache();
    std::scoped_lock f(locks_->fields);
    imageTexture_ = texture;
    didInit_ = true;
    isYUVTexture_ = false;
}

void QVMetalImageInput::flushMetalTextureCache()
{
    std::shared_ptr<gpu::VideoTextureCache> cache;
    {
        std::scoped_lock f(locks_->fields);
        // The cache is taken out under the lock and flushed outside it; the next textureCache()
        // call makes a new one.
        cache.swap(textureCache_);
    }
    if (cache) cache->flush();
}

std::shared_ptr<gpu::VideoTextureCache> QVMetalImageInput::textureCache()
{
    std::scoped_lock f(locks_->fields);
    // Made on first use and again after a flush. A failure is not remembered: the caller gets null
    // and the next call tries again.
    if (!textureCache_) textureCache_ = gpu::VideoTextureCache::create(QVMetalShared::sharedDevice());
    if (!textureCache_) qCWarning(lcMetal).noquote() << ">> ERROR: Could not create a texture cache";
    return textureCache_;
}

void QVMetalImageInput::loadTextureWithCVPixBuffer(const std::shared_ptr<PixelBuffer>& buffer)
{
    dataAccess_->wait();
    // The guard gives the semaphore back on every way out; a return that skipped it would block
    // the next load or push for good.
    const auto release = qScopeGuard([this] { dataAccess_->signal(); });
    {
        std::scoped_lock f(locks_->fields);
        // Buffers are compared by identity, so loading the last one again does nothing. Holding a
        // reference to it also means that a new buffer cannot turn up at the same address and be
        // mistaken for it.
        if (!buffer || buffer == yuvPixelBuffer_) return;
        yuvPixelBuffer_ = buffer;
    }
    const uint32_t format = buffer->pixelFormat();
    const bool sixteen = is16BitYUVForPixelFormat(format);
    if (is8BitYUVForPixelFormat(format) || sixteen) {
        loadPlanePixelBuffer(buffer, sixteen);
    } else {
        loadColourPixelBuffer(buffer);
    }
}

void QVMetalImageInput::loadPlanePixelBuffer(const std::shared_ptr<PixelBuffer>& buffer, bool sixteen)
{
    const auto cache = textureCache();
    if (!cache) return;
    if (buffer->planeCount() < 2) {
        // Packed YUV layouts have no planes to wrap.
        qCWarning(lcMetal) << "QVMetalImageInput: packed YUV buffers are not loaded";
        return;
    }
    const int w = buffer->widthOfPlane(0), h = buffer->heightOfPlane(0);
    const gpu::PixelFormat one = sixteen ? gpu::PixelFormat::R16Unorm : gpu::PixelFormat::R8Unorm;
    const gpu::PixelFormat two = sixteen ? gpu::PixelFormat::RG16Unorm : gpu::PixelFormat::RG8Unorm;
    auto y = cache->createTextureFromImage(buffer, one, uint32_t(w), uint32_t(h), 0);
    // A third plane with a width means separate U and V planes of one channel each. Without it the
    // second plane holds both, interleaved, and is wrapped as a two-channel texture.
    const bool triPlanar = buffer->widthOfPlane(2) != 0;
    auto u = cache->createTextureFromImage(buffer, triPlanar ? one : two, uint32_t(buffer->widthOfPlane(1)),
                                           uint32_t(buffer->heightOfPlane(1)), 1);
    auto v = triPlanar ? cache->createTextureFromImage(buffer, one, uint32_t(buffer->widthOfPlane(2)),
                                                        uint32_t(buffer->heightOfPlane(2)), 2)
                       : nullptr;
    // The planes are wrapped before the lock is taken, so readers of the fields do not wait for
    // the texture cache.
    std::scoped_lock f(locks_->fields);
    outputSize_ = QSizeF(w, h);
    // A plane that cannot be wrapped keeps its previous texture.
    if (y) yTexture_ = y;
    if (u) uTexture_ = u;
    if (triPlanar) {
        if (v) vTexture_ = v;
    } else {
        // Cleared so that the V plane of an earlier three-plane frame is not pushed along with
        // interleaved chroma.
        vTexture_.reset();
    }
    didInit_ = true;
    isYUVTexture_ = true;
}

// Tries the cheapest way first: wrap the buffer's memory as BGRA, then copy an ARGB buffer row by
// row, then take other single-plane 4-byte layouts through an image.
void QVMetalImageInput::loadColourPixelBuffer(const std::shared_ptr<PixelBuffer>& buffer)
{
    const auto cache = textureCache();
    if (!cache) return;
    const int w = buffer->width(), h = buffer->height();
    std::shared_ptr<gpu::Texture> texture =
        cache->createTextureFromImage(buffer, gpu::PixelFormat::BGRA8Unorm, uint32_t(w), uint32_t(h), 0);
    if (!texture && buffer->pixelFormat() == kPixelFormat32ARGB) {
        // A, R, G, B bytes read as R, G, B, A: each pixel's alpha moves from its front to its back.
        auto d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::RGBA8Unorm, uint32_t(w), uint32_t(h), false);
        d.usage = gpu::TextureUsage::ShaderRead | gpu::TextureUsage::RenderTarget;
        texture = QVMetalShared::sharedDevice()->newTexture(d);
        if (texture) {
            std::vector<uint8_t> row(size_t(w) * 4);
            for (int yy = 0; yy < h; ++yy) {
                // Rows start at the buffer's own stride, which can be larger than w * 4 when rows
                // are padded; the row vector is packed tightly.
                const uint8_t* s = buffer->baseAddressOfPlane(0) + size_t(yy) * size_t(buffer->bytesPerRowOfPlane(0));
                for (int x = 0; x < w; ++x) {
                    // The bytes FF 10 20 30 (opaque) become 10 20 30 FF.
                    row[4 * x + 0] = s[4 * x + 1];
                    row[4 * x + 1] = s[4 * x + 2];
                    row[4 * x + 2] = s[4 * x + 3];
                    row[4 * x + 3] = s[4 * x + 0];
                }
                texture->replaceRegion(gpu::Region::make2D(0, uint32_t(yy), uint32_t(w), 1), 0, row.data(), row.size());
            }
        }
    } else if (!texture && buffer->planeCount() == 1 && buffer->bytesPerPixelOfPlane(0) == 4) {
        // Other 4-byte layouts (R, G, B, A) go through an image.
        const QImage image(buffer->baseAddressOfPlane(0), w, h, buffer->bytesPerRowOfPlane(0), QImage::Format_RGBA8888);
        // The first QImage only points into the buffer, so copy() gives the load bytes of its own.
        // The call takes the field lock but not the semaphore, which this thread already holds.
        loadTextureWithImage(image.copy());
        std::scoped_lock f(locks_->fields);
        outputSize_ = QSizeF(w, h);
        return;
    }
    std::scoped_lock f(locks_->fields);
    outputSize_ = QSizeF(w, h);
    if (texture) imageTexture_ = texture;
    isYUVTexture_ = false;
    didInit_ = true;
}

void QVMetalImageInput::loadTextureTextureSize(QSizeF size, const QByteArray& yData, const QByteArray& uData,
                                               const QByteArray& vData, std::optional<gpu::YCbCrEncoding> encoding)
{
    dataAccess_->wait();
    const auto release = qScopeGuard([this] { dataAccess_->signal(); });
    const QSizeF rounded(std::isfinite(size.width()) ? std::nearbyint(size.width()) : 0.0,
                         std::isfinite(size.height()) ? std::nearbyint(size.height()) : 0.0);
    // The range is checked on doubles because casting a value too large for int is undefined. An
    // infinite or NaN side has become 0 above and fails here too.
    if (rounded.width() < 1 || rounded.height() < 1 || rounded.width() > gpu::kMaxTextureSide
        || rounded.height() > gpu::kMaxTextureSide) {
        qCWarning(lcMetal) << "QVMetalImageInput: no planes for a size of" << size;
        return;
    }
    const int w = int(rounded.width()), h = int(rounded.height());
    const qsizetype pixels = qsizetype(w) * h;
    // The depth follows from the length of the Y data: for 4 x 4 pixels, 16 bytes mean one byte
    // per sample and 32 mean two. Lengths in between count as 8-bit.
    const int bps = yData.size() / pixels < 2 ? 1 : 2;
    // Chroma planes of 4:2:0 are ceil(w / 2) x ceil(h / 2).
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    // For 5 x 3 pixels at 8 bits the chroma planes are 3 x 2, so 6 bytes each.
    const qsizetype chroma = qsizetype(cw) * ch * bps;
    const bool triPlanar = !vData.isEmpty();
    // Without V data, uData holds both chroma channels interleaved and must be twice as long, 12
    // bytes in the 5 x 3 case. The uploads get only a pointer and a stride, so short data has to
    // be refused here.
    if (yData.size() < pixels * bps || uData.size() < (triPlanar ? chroma : 2 * chroma)
        || (triPlanar && vData.size() < chroma)) {
        qCWarning(lcMetal) << "QVMetalImageInput: planes too short for" << w << "x" << h;
        return;
    }
    // An encoding given by the caller wins over the guess from the size.
    const std::optional<gpu::YCbCrEncoding> tag = encoding ? encoding : untaggedEncoding(w, h);
    const gpu::PixelFormat one = bps == 2 ? gpu::PixelFormat::R16Unorm : gpu::PixelFormat::R8Unorm;
    const gpu::PixelFormat two = bps == 2 ? gpu::PixelFormat::RG16Unorm : gpu::PixelFormat::RG8Unorm;
    const uint32_t usage = gpu::TextureUsage::ShaderRead | gpu::TextureUsage::RenderTarget;

    std::shared_ptr<gpu::Texture> oldY, oldU, oldV;
    {
        std::scoped_lock f(locks_->fields);
        // The planes no longer come from a pixel buffer. Forgetting it also lets that same buffer
        // be loaded again later, which the identity check would otherwise skip.
        yuvPixelBuffer_.reset();
        // The old planes are offered for reuse; planeTexture() turns down those that lie over a
        // pixel buffer's memory, so the upload does not write into it.
        oldY = yTexture_, oldU = uTexture_, oldV = vTexture_;
    }
    auto y = planeTexture(oldY, one, w, h, tag, usage);
    auto u = planeTexture(oldU, triPlanar ? one : two, cw, ch, tag, usage);
    auto v = triPlanar ? planeTexture(oldV, one, cw, ch, tag, usage) : nullptr;
    // The members change only after each plane has been made and filled. An interleaved chroma row
    // takes two samples per pixel: at 8 bits and a width of 5, that is 3 * 2 = 6 bytes.
    if (!y || !u || (triPlanar && !v) || !upload(y, yData, size_t(w) * bps)
        || !upload(u, uData, size_t(cw) * bps * (triPlanar ? 1 : 2)) || (triPlanar && !upload(v, vData, size_t(cw) * bps)))
        return;
    showPlanes(QSizeF(w, h), std::move(y), std::move(u), std::move(v), false);
}

void QVMetalImageInput::showPlanes(QSizeF size, std::shared_ptr<gpu::Texture> y, std::shared_ptr<gpu::Texture> u,
                                   std::shared_ptr<gpu::Texture> v, bool dropBuffer)
{
    // The size, the planes and the flags change under one lock, so picture() cannot pick up a Y
    // plane from one frame and chroma from another.
    std::scoped_lock f(locks_->fields);
    // The no-copy load forgets the pixel buffer here; the byte load has done so already and passes
    // false.
    if (dropBuffer) yuvPixelBuffer_.reset();
    outputSize_ = size;
    yTexture_ = std::move(y);
    uTexture_ = std::move(u);
    vTexture_ = std::move(v);
    isYUVTexture_ = true;
    didInit_ = true;
}

bool QVMetalImageInput::loadPlanesNoCopy(int width, int height, uint8_t* const planes[3], const int strides[3],
                                         std::shared_ptr<const void> owner, gpu::YCbCrEncoding encoding)
{
    dataAccess_->wait();
    const auto release = qScopeGuard([this] { dataAccess_->signal(); });
    // The textures read the caller's memory in place, so an owner is required, and it is handed to
    // the device with each plane.
    if (width < 1 || height < 1 || width > int(gpu::kMaxTextureSide) || height > int(gpu::kMaxTextureSide) || !owner)
        return false;
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    const auto device = QVMetalShared::sharedDevice();
    auto plane = [&](int i, int w, int h) -> std::shared_ptr<gpu::Texture> {
        // Samples are one byte, so a stride in bytes compares directly with a width in pixels; a
        // smaller stride would make rows overlap. One bad plane fails the whole load and the
        // earlier picture stays.
        if (!planes[i] || strides[i] < w) return nullptr;
        auto d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::R8Unorm, uint32_t(w), uint32_t(h), false);
        d.usage = gpu::TextureUsage::ShaderRead;
        d.ycbcrEncoding = encoding;
        return device->newTextureWithBytesNoCopy(d, planes[i], size_t(strides[i]), owner);
    };
    auto y = plane(0, width, height), u = plane(1, cw, ch), v = plane(2, cw, ch);
    if (!y || !u || !v) return false;
    showPlanes(QSizeF(width, height), std::move(y), std::move(u), std::move(v), true);
    return true;
}

void QVMetalImageInput::loadTextureSize(QSizeF size, const QByteArray& rgbaData)
{
    dataAccess_->wait();
    const auto release = qScopeGuard([this] { dataAccess_->signal(); });
    // Sides are cut off here but rounded for planes: 99.6 becomes 99 for RGBA bytes and 100 for
    // planes.
    const double fw = std::isfinite(size.width()) ? std::trunc(size.width()) : 0.0;
    const double fh = std::isfinite(size.height()) ? std::trunc(size.height()) : 0.0;
    if (fw < 1 || fh < 1 || fw > gpu::kMaxTextureSide || fh > gpu::kMaxTextureSide
        || rgbaData.size() < qsizetype(fw) * qsizetype(fh) * 4) {
        qCWarning(lcMetal) << "QVMetalImageInput: no RGBA picture for a size of" << size << "and" << rgbaData.size()
                           << "bytes";
        return;
    }
    const int w = int(fw), h = int(fh);
    std::shared_ptr<gpu::Texture> current;
    {
        // Only the pointer is read under the lock. The semaphore keeps the other byte and buffer
        // loads out until this one is done.
        std::scoped_lock f(locks_->fields);
        current = imageTexture_;
    }
    // Reused only when it is ours and already RGBA of that size (a BGRA texture would swap red and blue).
    if (!reusable(current, gpu::PixelFormat::RGBA8Unorm, w, h, std::nullopt)) {
        auto d = gpu::TextureDescriptor::texture2D(gpu::PixelFormat::RGBA8Unorm, uint32_t(w), uint32_t(h), false);
        d.usage = gpu::TextureUsage::ShaderRead | gpu::TextureUsage::ShaderWrite | gpu::TextureUsage::RenderTarget;
        current = QVMetalShared::sharedDevice()->newTexture(d);
    }
    // Also covers a texture that could not be made, because upload() fails on null.
    if (!upload(current, rgbaData, size_t(w) * 4)) return;
    std::scoped_lock f(locks_->fields);
    outputSize_ = QSizeF(w, h);
    imageTexture_ = current;
    isYUVTexture_ = false;
    didInit_ = true;
}

// ---- targets

void QVMetalImageInput::addTarget(const QVMetalImageNode& target)
{
    if (!target) return;
    std::scoped_lock lock(locks_->push);
    {
        std::scoped_lock f(locks_->fields);
        // A target that is linked already stays at its location; the overload with a location can
        // move it.
        if (std::find(targets_.begin(), targets_.end(), target) != targets_.end()) return;
    }
    // The field lock is released before the target is asked for a free slot, while the push lock
    // keeps the list from changing between the check and the insert.
    addTargetLocked(target, target->nextAvailableTextureIndex());
}

void QVMetalImageInput::addTarget(const QVMetalImageNode& target, int64_t location)
{
    if (!target) return;
    std::scoped_lock lock(locks_->push);
    addTargetLocked(target, location);
}

// The caller holds the push lock. A target already in the list moves to the new location. A new
// one takes the place of whoever stands at that location, so adding B at 0 where A is at 0 leaves
// B alone there, and otherwise it is appended.
void QVMetalImageInput::addTargetLocked(const QVMetalImageNode& target, int64_t location)
{
    // The slot to empty on the target once the field lock is released, or -1 for none: the old
    // slot after a move, the new one after an append.
    int64_t clearSlot = -1;
    {
        std::scoped_lock f(locks_->fields);
        const auto it = std::find(targets_.begin(), targets_.end(), target);
        if (it != targets_.end()) {
            const size_t i = size_t(it - targets_.begin());
            if (targetTextureIndices_[i] != location) {
                clearSlot = targetTextureIndices_[i];
                targetTextureIndices_[i] = location;
            }
        } else {
            const auto used = std::find(targetTextureIndices_.begin(), targetTextureIndices_.end(), location);
            if (used != targetTextureIndices_.end()) {
                targets_[size_t(used - targetTextureIndices_.begin())] = target;
            } else {
                clearSlot = location;
                targets_.push_back(target);
                targetTextureIndices_.push_back(location);
            }
        }
    }
    if (clearSlot >= 0) target->clearTextureAtIndex(uint64_t(clearSlot));
    // outputSize() takes the field lock itself, so this has to stay outside the block above.
    if (target->autoSize()) target->updateOutputSize(outputSize());
}

int64_t QVMetalImageInput::textureLocationForTarget(const QVMetalImageNode& target) const
{
    std::scoped_lock f(locks_->fields);
    const auto it = std::find(targets_.begin(), targets_.end(), target);
    // A null or unknown target gives -1, which cannot be mistaken for a slot.
    if (!target || it == targets_.end()) return -1;
    const size_t i = size_t(it - targets_.begin());
    return i < targetTextureIndices_.size() ? targetTextureIndices_[i] : -1;
}

void QVMetalImageInput::removeTarget(const QVMetalImageNode& target)
{
    if (!target) return;
    std::scoped_lock lock(locks_->push);
    int64_t slot = -1;
    {
        std::scoped_lock f(locks_->fields);
        const auto it = std::find(targets_.begin(), targets_.end(), target);
        if (it == targets_.end()) return;
        const size_t i = size_t(it - targets_.begin());
        if (i < targetTextureIndices_.size()) {
            slot = targetTextureIndices_[i];
            // Both lists lose the same index, or the later targets would be paired with their
            // neighbours' locations.
            targetTextureIndices_.erase(targetTextureIndices_.begin() + ptrdiff_t(i));
        }
        targets_.erase(it);
    }
    if (slot >= 0) target->clearTextureAtIndex(uint64_t(slot));
}

void QVMetalImageInput::removeAllTargets()
{
    std::scoped_lock lock(locks_->push);
    std::scoped_lock f(locks_->fields);
    // Drops the links only: unlike removeTarget(), it does not empty the targets' slots.
    targets_.clear();
    targetTextureIndices_.clear();
}

std::vector<QVMetalImageNode> QVMetalImageInput::targets() const
{
    std::scoped_lock f(locks_->fields);
    // Returned as a copy, so the caller can walk it while the links change.
    return targets_;
}

// ---- pushes

QVMetalImageInput::Picture QVMetalImageInput::picture() const
{
    std::scoped_lock f(locks_->fields);
    return Picture{isYUVTexture_, imageTexture_, yTexture_, uTexture_, vTexture_, targets_, targetTextureIndices_,
                   waitFences_};
}

void QVMetalImageInput::processImageWithHander(const QVMetalImageHander& hander)
{
    // A picture pushed without a time carries the invalid one.
    processImageAtTime(QVMediaTime::invalid(), hander);
}

void QVMetalImageInput::processImageAtTime(const QVMediaTime& time, const QVMetalImageHander& hander)
{
    renderToTextureAtTime(time, hander);
}

void QVMetalImageInput::renderToTextureAtTime(const QVMediaTime& time, const QVMetalImageHander& hander)
{
    renderToTextureAtTime(time, waitFences(), hander);
}

void QVMetalImageInput::renderToTextureAtTime(const QVMediaTime& time, uint64_t textureIndex,
                                              const QVMetalImageHander& hander)
{
    renderToTextureAtTime(time, waitFences(), textureIndex, hander);
}

QVFenceList QVMetalImageInput::renderToTextureAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                     const QVMetalImageHander& hander)
{
    return renderToTextureAtTime(time, fences, uint64_t(0), hander);
}

QVFenceList QVMetalImageInput::renderToTextureAtTime(const QVMediaTime& time, const QVFenceList&, uint64_t,
                                                     const QVMetalImageHander& hander)
{
    // A source has nothing of its own to draw, so rendering comes down to informing the targets,
    // with the fences stored by setWaitFences().
    return informTargetsAboutNewFrameAtTime(time, waitFences(), hander);
}

QVFenceList QVMetalImageInput::informTargetsAboutNewFrameAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                                const QVMetalImageHander& hander)
{
    // Held until the targets have been asked to render. The mutex is not recursive, so nothing
    // called from here on this thread may push this node or change its targets.
    std::scoped_lock lock(locks_->push);
    // Taken on this thread but given back from a queued block, which a semaphore allows and a
    // mutex does not.
    dataAccess_->wait();
    const Picture p = picture();
    const size_t n = std::min(p.targets.size(), p.locations.size());
    for (size_t i = 0; i < n; ++i) {
        const uint64_t at = uint64_t(p.locations[i]);
        if (p.isYUV) {
            // Planes take three slots in a row from the target's location: at location 0 they go
            // to 0, 1 and 2. With interleaved chroma the third gets null, which replaces a V plane
            // from an earlier push.
            p.targets[i]->setInputTexture(p.y, at, nullptr);
            p.targets[i]->setInputTexture(p.u, at + 1, nullptr);
            p.targets[i]->setInputTexture(p.v, at + 2, nullptr);
        } else {
            p.targets[i]->setInputTexture(p.image, at, nullptr);
        }
    }
    const QVFenceList collected = qvmetal::renderTargets(p.targets, p.locations, time, fences, hander);
    // A load that follows waits until this push has been encoded.
    DispatchQueue::global()->async([semaphore = dataAccess_] { semaphore->signal(); });
    return collected;
}

QVFenceList QVMetalImageInput::informTargetsAboutNewFrameAtTime(const QVMediaTime& time, const QVFenceList& fences,
                                                                const std::shared_ptr<gpu::Texture>& outputTexture,
                                                                const QVMetalImageHander& hander)
{
    std::scoped_lock lock(locks_->push);
    const Picture p = picture();
    const size_t n = std::min(p.targets.size(), p.locations.size());
    // Every target gets the given texture in a single slot, even while planes are loaded. None of
    // the node's own textures go out, and this push does not take the load semaphore.
    for (size_t i = 0; i < n; ++i) p.targets[i]->setInputTexture(outputTexture, uint64_t(p.locations[i]), nullptr);
    return qvmetal::renderTargets(p.targets, p.locations, time, fences, hander);
}

// ---- queries and outputs

void QVMetalImageInput::updateOutputSize(QSizeF size)
{
    std::scoped_lock f(locks_->fields);
    // Holds until the next load that sets a size of its own.
    outputSize_ = size;
}

QSizeF QVMetalImageInput::outputSize() const
{
    std::scoped_lock f(locks_->fields);
    // A side of 0 counts as no size set, and the colour texture's own size is used. That is how a
    // texture from loadImageTexture(), which sets no size, gets one.
    if (outputSize_.width() != 0 && outputSize_.height() != 0) return outputSize_;
    return imageTexture_ ? QSizeF(imageTexture_->width(), imageTexture_->height()) : QSizeF(0, 0);
}

QByteArray QVMetalImageInput::data()
{
    const Picture p = picture();
    // Only a colour picture of four bytes per pixel can be read back; planes give an empty array.
    // The bytes keep the texture's channel order, so BGRA and RGBA pictures come out differently.
    if (p.isYUV || !p.image || gpu::bytesPerPixel(p.image->pixelFormat()) != 4) return {};
    const uint32_t w = p.image->width(), h = p.image->height();
    // Rows are packed without padding: 640 x 480 gives 1,228,800 bytes.
    QByteArray bytes(qsizetype(w) * h * 4, Qt::Uninitialized);
    if (!p.image->getBytes(bytes.data(), size_t(w) * 4, gpu::Region::make2D(0, 0, w, h), 0)) return {};
    return bytes;
}

bool QVMetalImageInput::data(uint8_t* bytes, size_t bytesPerRow, uint32_t width, uint32_t height)
{
    const Picture p = picture();
    if (!bytes || p.isYUV || !p.image || gpu::bytesPerPixel(p.image->pixelFormat()) != 4) return false;
    // The size has to match exactly, as nothing is scaled or cropped. The caller must provide room
    // for height rows of bytesPerRow bytes, which cannot be checked here.
    if (p.image->width() != width || p.image->height() != height) return false;
    return p.image->getBytes(bytes, bytesPerRow, gpu::Region::make2D(0, 0, width, height), 0);
}

QImage QVMetalImageInput::image()
{
    const Picture p = picture();
    if (p.isYUV || !didInit()) return {};
    return imageWithTexture(p.image);
}

QImage QVMetalImageInput::imageWithTexture(const std::shared_ptr<gpu::Texture>& texture)
{
    // The test is on the state of this node, not on the texture passed in: while planes are
    // loaded, even a colour texture gives a null image.
    if (isYUVTexture() || !didInit()) return {};
    return QImageMac::imageWithTexture(texture);
}

QImage QVMetalImageInput::imageWithTexture(const std::shared_ptr<gpu::Texture>& texture, QRectF rect)
{
    if (isYUVTexture() || !didInit()) return {};
    return QImageMac::imageWithTexture(texture, rect);
}

bool QVMetalImageInput::isYUVTexture() const
{
    // Each getter locks for itself, so a load may fall between two calls; picture() is the way to
    // read several fields that belong together.
    std::scoped_lock f(locks_->fields);
    return isYUVTexture_;
}

bool QVMetalImageInput::didInit() const
{
    std::scoped_lock f(locks_->fields);
    return didInit_;
}

std::shared_ptr<gpu::Texture> QVMetalImageInput::imageTexture() const
{
    std::scoped_lock f(locks_->fields);
    return imageTexture_;
}

std::shared_ptr<gpu::Texture> QVMetalImageInput::yTexture() const
{
    std::scoped_lock f(locks_->fields);
    return yTexture_;
}

std::shared_ptr<gpu::Texture> QVMetalImageInput::uTexture() const
{
    std::scoped_lock f(locks_->fields);
    return uTexture_;
}

std::shared_ptr<gpu::Texture> QVMetalImageInput::vTexture() const
{
    std::scoped_lock f(locks_->fields);
    return vTexture_;
}

std::shared_ptr<PixelBuffer> QVMetalImageInput::yuvPixelBuffer() const
{
    std::scoped_lock f(locks_->fields);
    // The last buffer given to loadTextureWithCVPixBuffer(), colour buffers included; null again
    // after planes were loaded from bytes.
    return yuvPixelBuffer_;
}

std::shared_ptr<gpu::Device> QVMetalImageInput::sharedDevice() const
{
    return QVMetalShared::sharedDevice();
}

bool QVMetalImageInput::autoRender() const
{
    std::scoped_lock f(locks_->fields);
    return autoRender_;
}

void QVMetalImageInput::setAutoRender(bool v)
{
    std::scoped_lock f(locks_->fields);
    autoRender_ = v;
}

QVFenceList QVMetalImageInput::waitFences() const
{
    std::scoped_lock f(locks_->fields);
    return waitFences_;
}

void QVMetalImageInput::setWaitFences(const QVFenceList& fences)
{
    std::scoped_lock f(locks_->fields);
    // Replaces the whole list. It is not used up by a push, so later pushes hand down the same
    // fences until it is set again.
    waitFences_ = fences;
}

bool QVMetalImageInput::autoSize() const
{
    std::scoped_lock f(locks_->fields);
    return autoSize_;
}

void QVMetalImageInput::setAutoSize(bool v)
{
    std::scoped_lock f(locks_->fields);
    autoSize_ = v;
}
