/*
 * Colour-look compute nodes that differ in kernel, preset amounts and parameter record. Loading
 * the pipeline runs the class's preset through the ordinary setters, so owners can change the
 * values afterwards. For a frame, updateParams() copies the fields into GPU buffers with the
 * node's lock held, and updateParamsForEncoder() binds them: the record at slot 0, the preview
 * rectangle at 1, the intensity at 7. Subclasses call the first class's updateParams() and then
 * add their own record. The variant with a mask also takes a per-frame reference to its mask
 * texture.
 */
#include "filters/QVMetalImageCustomFilter.h"

#include "filters/QVFilterImageFile.h"
#include "filters/detail/QVFilterBuffers.h"
#include "foundation/Paths.h"
#include "gpu/ComputeCommandEncoder.h"
#include "metal/QImageMac.h"

namespace {

// Preset amounts in 1/255 colour units.
constexpr double kUnit = 1.0 / 255.0;

} // namespace

// ---- 01

bool QVMetalImageCustomFilter01::loadCPS()
{
    // Both calls are virtual, so a subclass gets its own kernel and preset. The presets run even
    // if the build failed, and without the lock held here because their setters take it. Calling
    // this again would put the preset values back over the owner's.
    const bool built = loadComputePipeline(kernelName());
    loadPresets();
    return built;
}

void QVMetalImageCustomFilter01::loadPresets()
{
    setIntensity(1.0f);
}

float QVMetalImageCustomFilter01::intensity() const
{
    auto guard = lockNode();
    return intensity_;
}

// Not clamped; keeping the value within 0 to 1 is up to the caller.
void QVMetalImageCustomFilter01::setIntensity(float intensity)
{
    auto guard = lockNode();
    intensity_ = intensity;
}

std::shared_ptr<gpu::Buffer> QVMetalImageCustomFilter01::buffer() const
{
    auto guard = lockNode();
    return buffer_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageCustomFilter01::intensityBuffer() const
{
    auto guard = lockNode();
    return intensityBuffer_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageCustomFilter01::preViewRectBuffer() const
{
    auto guard = lockNode();
    return preViewRectBuffer_;
}

// Fills the two buffers the looks share. The record in buffer_ is left to subclasses, so for this
// class alone it stays null and slot 0 is not bound.
void QVMetalImageCustomFilter01::updateParams()
{
    assertLocked();
    qvfilters::put(qvfilters::ensureBuffer(intensityBuffer_, 4), 0, intensity_);
    gpu::Buffer& rect = qvfilters::ensureBuffer(preViewRectBuffer_, 16);
    const QRectF r = previewRect_;
    const float values[4] = {float(r.x()), float(r.y()), float(r.width()), float(r.height())};
    qvfilters::put(rect, 0, values);
}

void QVMetalImageCustomFilter01::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                        const std::shared_ptr<gpu::Texture>& outputTexture)
{
    QVMetalImageOutput::updateParamsForEncoder(encoder, outputTexture);
    // Each buffer is bound only once it exists, so encoding before the first updateParams() skips
    // the slot.
    if (buffer_) encoder->setBuffer(buffer_, 0, 0);
    if (preViewRectBuffer_) encoder->setBuffer(preViewRectBuffer_, 0, 1);
    if (intensityBuffer_) encoder->setBuffer(intensityBuffer_, 0, 7);
}

// ---- 02 and its presets

double QVMetalImageCustomFilter02::brightness() const
{
    auto guard = lockNode();
    return brightness_;
}

void QVMetalImageCustomFilter02::setBrightness(double brightness)
{
    auto guard = lockNode();
    brightness_ = brightness;
}

double QVMetalImageCustomFilter02::contrast() const
{
    auto guard = lockNode();
    return contrast_;
}

void QVMetalImageCustomFilter02::setContrast(double contrast)
{
    auto guard = lockNode();
    contrast_ = contrast;
}

void QVMetalImageCustomFilter02::_updateColorMatrix()
{
    assertLocked();
    // The matrix occupies the 64 bytes from 16 to 79, so a shorter buffer would be overrun.
    if (!buffer_ || buffer_->length() < kRecordSize) return;
    matrix_.writeColumns(static_cast<uint8_t*>(buffer_->contents()) + 16);
}

// The second brightness and contrast pair is what remains: 20/255, about 0.078, and 40/255, about
// 0.157. These are fields of the record. adjustSaturation() and adjustBrightness() work on the
// colour matrix instead, so the two kinds of brightness act separately.
void QVMetalImageCustomFilter02::loadPresets()
{
    setBrightness(0), setContrast(1.0), setIntensity(1.0f);
    reset();
    setBrightness(20 * kUnit), setContrast(40 * kUnit);
    adjustSaturation(1.15f);
    adjustBrightness(1.15f);
}

// Rewrites the whole used record from the fields on every frame, which is how a setter's value
// reaches the kernel. The amounts are stored as doubles and narrowed here because the record holds
// floats.
void QVMetalImageCustomFilter02::updateParams()
{
    assertLocked();
    QVMetalImageCustomFilter01::updateParams();
    gpu::Buffer& b = qvfilters::ensureBuffer(buffer_, kRecordSize);
    qvfilters::put(b, 0, float(brightness_));
    qvfilters::put(b, 4, float(contrast_));
    // Must follow ensureBuffer(), since it does nothing while the record is missing.
    _updateColorMatrix();
}

void QVMetalImageCustomFilter04::loadPresets()
{
    // Makes the record at load time, so buffer() already returns one before the first frame; its
    // contents are filled in by updateParams().
    qvfilters::ensureBuffer(buffer_, kRecordSize);
    setBrightness(0), setContrast(1.0), setIntensity(1.0f);
    reset();
    setBrightness(20 * kUnit), setContrast(40 * kUnit);
    adjustSaturation(1.2f);
}

void QVMetalImageCustomFilter05::loadPresets()
{
    qvfilters::ensureBuffer(buffer_, kRecordSize);
    setBrightness(0), setContrast(1.0), setIntensity(1.0f);
    reset();
    // The only preset here with a negative amount: brightness ends at -10/255, about -0.039, and
    // contrast at 70/255, about 0.275.
    setBrightness(-10 * kUnit), setContrast(70 * kUnit);
    adjustSaturation(1.5f);
}

void QVMetalImageCustomFilter07::loadPresets()
{
    qvfilters::ensureBuffer(buffer_, kRecordSize);
    setBrightness(0), setContrast(1.0), setIntensity(1.0f);
    reset();
    // Ends at brightness 80/255, about 0.314, and contrast 20/255, about 0.078.
    setBrightness(80 * kUnit), setContrast(20 * kUnit);
    adjustSaturation(1.4f);
}

void QVMetalImageCustomFilter08::loadPresets()
{
    qvfilters::ensureBuffer(buffer_, kRecordSize);
    setBrightness(0), setContrast(1.0), setIntensity(1.0f);
    reset();
    // The record gets 10/255, about 0.039, and 15/255, about 0.059. The hue, saturation and 0.95
    // brightness steps below go into the matrix instead.
    setBrightness(10 * kUnit), setContrast(15 * kUnit);
    rotateHue(-20.0f);
    adjustSaturation(1.2f);
    adjustBrightness(0.95f);
}

// ---- 03

double QVMetalImageCustomFilter03::brightness() const
{
    auto guard = lockNode();
    return brightness_;
}

void QVMetalImageCustomFilter03::setBrightness(double brightness)
{
    auto guard = lockNode();
    brightness_ = brightness;
}

double QVMetalImageCustomFilter03::contrast() const
{
    auto guard = lockNode();
    return contrast_;
}

void QVMetalImageCustomFilter03::setContrast(double contrast)
{
    auto guard = lockNode();
    contrast_ = contrast;
}

// This class has no colour matrix, so there is nothing to reset or adjust; 20/255 and 40/255 are
// the whole look.
void QVMetalImageCustomFilter03::loadPresets()
{
    setBrightness(0), setContrast(1.0), setIntensity(1.0f);
    setBrightness(20 * kUnit), setContrast(40 * kUnit);
}

void QVMetalImageCustomFilter03::updateParams()
{
    assertLocked();
    QVMetalImageCustomFilter01::updateParams();
    // Two floats fill the 8 bytes exactly. A further field needs a larger record here and in the
    // kernel.
    gpu::Buffer& b = qvfilters::ensureBuffer(buffer_, 8);
    qvfilters::put(b, 0, float(brightness_));
    qvfilters::put(b, 4, float(contrast_));
}

// ---- 06

std::shared_ptr<QVMetalImageCustomFilter06> QVMetalImageCustomFilter06::initWithMaskImage(const QImage& image)
{
    auto node = create();
    if (node) node->setMaskImage(image);
    return node;
}

std::shared_ptr<QVMetalImageCustomFilter06> QVMetalImageCustomFilter06::initWithMaskImagePath(const QString& path)
{
    // As with an image, the preset mask stays in use if the path yields no picture.
    auto node = create();
    if (node) node->setMaskImagePath(path);
    return node;
}

double QVMetalImageCustomFilter06::brightness() const
{
    auto guard = lockNode();
    return brightness_;
}

void QVMetalImageCustomFilter06::setBrightness(double brightness)
{
    auto guard = lockNode();
    brightness_ = brightness;
}

double QVMetalImageCustomFilter06::contrast() const
{
    auto guard = lockNode();
    return contrast_;
}

void QVMetalImageCustomFilter06::setContrast(double contrast)
{
    auto guard = lockNode();
    contrast_ = contrast;
}

double QVMetalImageCustomFilter06::mix() const
{
    auto guard = lockNode();
    return mix_;
}

void QVMetalImageCustomFilter06::setMix(double mix)
{
    auto guard = lockNode();
    mix_ = mix;
}

void QVMetalImageCustomFilter06::_updateColorMatrix()
{
    assertLocked();
    // The record must reach its full 96 bytes, although the matrix ends at 79, because mix follows
    // it at 80.
    if (!buffer_ || buffer_->length() < kRecordSize) return;
    matrix_.writeColumns(static_cast<uint8_t*>(buffer_->contents()) + 16);
}

void QVMetalImageCustomFilter06::setMaskImage(const QImage& image)
{
    auto guard = lockNode();
    maskImage_ = image;
    if (image.isNull()) return;
    // The texture is swapped only after a successful conversion, so a failure keeps the previous
    // mask while maskImage() already returns the new image.
    if (auto texture = QImageMac::texture(image)) maskTexture_ = texture;
}

QImage QVMetalImageCustomFilter06::maskImage() const
{
    auto guard = lockNode();
    return maskImage_;
}

void QVMetalImageCustomFilter06::setMaskImagePath(const QString& path)
{
    auto guard = lockNode();
    // A null stored path never counts as a repeat, so the first call always goes on.
    if (path == maskImagePath_ && !maskImagePath_.isNull()) return;
    // Stored before the file is checked, so a path that failed is not read again when it is set a
    // second time. The picture goes only to the texture; maskImage() keeps what setMaskImage()
    // last stored.
    maskImagePath_ = path;
    if (!QVFilterImageFile::isRegularFile(path)) return;
    const QImage image = QVFilterImageFile::read(path);
    if (image.isNull()) return;
    if (auto texture = QImageMac::texture(image)) maskTexture_ = texture;
}

QString QVMetalImageCustomFilter06::maskImagePath() const
{
    auto guard = lockNode();
    return maskImagePath_;
}

std::shared_ptr<gpu::Texture> QVMetalImageCustomFilter06::maskTexture() const
{
    auto guard = lockNode();
    return maskTexture_;
}

void QVMetalImageCustomFilter06::loadPresets()
{
    setBrightness(0), setContrast(1.0), setMix(1.0), setIntensity(1.0f);
    reset();
    setBrightness(14 * kUnit), setContrast(40 * kUnit);
    adjustSaturation(1.3f);
    // Set as an image rather than a path, so maskImagePath() stays null after loading. If the file
    // can't be read, the null image leaves the mask texture unset.
    setMaskImage(QVFilterImageFile::read(Paths::resourcePath(QStringLiteral("ZuravODADoziri.bundle/shadowMask.png"))));
}

// Mix sits at byte 80, directly after the matrix; the order of the writes doesn't matter because
// their ranges don't overlap.
void QVMetalImageCustomFilter06::updateParams()
{
    assertLocked();
    QVMetalImageCustomFilter01::updateParams();
    gpu::Buffer& b = qvfilters::ensureBuffer(buffer_, kRecordSize);
    qvfilters::put(b, 80, float(mix_));
    qvfilters::put(b, 0, float(brightness_));
    qvfilters::put(b, 4, float(contrast_));
    _updateColorMatrix();
}

void QVMetalImageCustomFilter06::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                        const std::shared_ptr<gpu::Texture>& outputTexture)
{
    // Calls the node base directly and passes over the first class's binding, which would also
    // bind the preview rectangle. That buffer is still filled by updateParams(). The record and
    // intensity are bound without a null test, so updateParams() has to run first.
    QVMetalImageOutput::updateParamsForEncoder(encoder, outputTexture);
    encoder->setTexture(pMaskTexture_, 4);
    encoder->setBuffer(buffer_, 0, 0);
    encoder->setBuffer(intensityBuffer_, 0, 7);
}

void QVMetalImageCustomFilter06::updateTextureToRender()
{
    assertLocked();
    // Gives the frame its own reference to the mask. If a setter replaces maskTexture_ afterwards,
    // the encoder still binds this one, and the new mask is picked up at the next call.
    pMaskTexture_ = maskTexture_;
    QVMetalImageOutput::updateTextureToRender();
}
