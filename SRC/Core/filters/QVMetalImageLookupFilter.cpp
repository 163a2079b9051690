/*
 * Recolours pictures through a table texture, in two variants that differ in where the table comes
 * from: a caller's image or path, or a list of bundled pictures chosen by index. In both, a setter
 * makes the texture under the node's lock, and a later frame writes the intensity into a buffer
 * and binds it with the table. The lookup filter keeps its old table when a new one fails to load;
 * the neon filter drops it.
 */
#include "filters/QVMetalImageLookupFilter.h"

#include "filters/QVFilterImageFile.h"
#include "filters/detail/QVFilterBuffers.h"
#include "filters/detail/QVFilterWarmUp.h"
#include "foundation/Paths.h"
#include "gpu/ComputeCommandEncoder.h"
#include "metal/QImageMac.h"

// ---- lookup filter

std::shared_ptr<QVMetalImageLookupFilter> QVMetalImageLookupFilter::initWithLookupImage(const QImage& image)
{
    auto node = create();
    if (node) node->setLoogupImage(image);
    return node;
}

std::shared_ptr<QVMetalImageLookupFilter> QVMetalImageLookupFilter::initWithLookupImagePath(const QString& path)
{
    auto node = create();
    if (node) node->setLoogupImagePath(path);
    return node;
}

bool QVMetalImageLookupFilter::loadCPS()
{
    const bool built = loadComputePipeline("MetalImageLookupFilter");
    // Runs whether or not the pipeline was built. It takes the node's lock itself, and any
    // intensity set before loading is overwritten.
    setIntensity(1.0f);
    return built;
}

void QVMetalImageLookupFilter::initialize1()
{
    // Needs no node. The name must stay the one loadCPS asks for, or the wrong pipeline is
    // prepared.
    qvfilters::warmUpKernel("MetalImageLookupFilter");
}

void QVMetalImageLookupFilter::setLoogupImage(const QImage& image)
{
    auto guard = lockNode();
    setLoogupImageLocked(image);
}

// The caller holds the node's lock; both public table setters come through here, so the path
// setter can check and store under one lock.
void QVMetalImageLookupFilter::setLoogupImageLocked(const QImage& image)
{
    loogupImage_ = image;
    if (image.isNull()) return;
    // When no texture can be made the previous one stays, so the stored image and the texture in
    // use can differ.
    if (auto texture = QImageMac::texture(image)) lookupTexture_ = texture;
}

QImage QVMetalImageLookupFilter::loogupImage() const
{
    auto guard = lockNode();
    return loogupImage_;
}

void QVMetalImageLookupFilter::setLoogupImagePath(const QString& path)
{
    auto guard = lockNode();
    // Qt compares null and empty strings as equal, so the null test lets a first empty path
    // through to be stored.
    if (!loogupImagePath_.isNull() && path == loogupImagePath_) return;
    // Stored before the checks below, so a path that fails to load is still reported by the getter
    // and is not tried again when repeated.
    loogupImagePath_ = path;
    if (!QVFilterImageFile::isRegularFile(path)) return;
    // Setting a null image opens this gate again, after which a different path can load.
    if (!loogupImage_.isNull()) return; // the first table that loaded stays
    const QImage image = QVFilterImageFile::read(path, kQVLookupTableSize);
    if (image.isNull()) return;
    setLoogupImageLocked(image);
}

QString QVMetalImageLookupFilter::loogupImagePath() const
{
    auto guard = lockNode();
    return loogupImagePath_;
}

float QVMetalImageLookupFilter::intensity() const
{
    auto guard = lockNode();
    return intensity_;
}

void QVMetalImageLookupFilter::setIntensity(float intensity)
{
    auto guard = lockNode();
    intensity_ = intensity;
}

std::shared_ptr<gpu::Texture> QVMetalImageLookupFilter::lookupTexture() const
{
    auto guard = lockNode();
    return lookupTexture_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageLookupFilter::intensityBuffer() const
{
    auto guard = lockNode();
    return intensityBuffer_;
}

void QVMetalImageLookupFilter::updateTextureToRender()
{
    assertLocked();
    QVMetalImageOutput::updateTextureToRender();
    // The frame's own reference: a setter may replace lookupTexture_ later without changing or
    // freeing the table this frame binds.
    pLookupTexture_ = lookupTexture_;
}

void QVMetalImageLookupFilter::updateParams()
{
    assertLocked();
    // Four bytes hold the single float, written at offset 0.
    qvfilters::put(qvfilters::ensureBuffer(intensityBuffer_, 4), 0, intensity_);
}

void QVMetalImageLookupFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                      const std::shared_ptr<gpu::Texture>& outputTexture)
{
    QVMetalImageOutput::updateParamsForEncoder(encoder, outputTexture);
    if (pLookupTexture_) encoder->setTexture(pLookupTexture_, 4);
    if (intensityBuffer_) encoder->setBuffer(intensityBuffer_, 0, 7);
}

// ---- neon filter

std::shared_ptr<QVMetalImageNeonFilter> QVMetalImageNeonFilter::create()
{
    auto node = make<QVMetalImageNeonFilter>();
    if (!node) return nullptr;
    {
        auto guard = node->lockNode();
        // The names must be in place before setLookUpIndex, which returns at once on an empty
        // list. The guard's scope ends first because the setters below lock for themselves.
        node->lookUpArray_ = {QStringLiteral("lookup_Basalt"),      QStringLiteral("lookup_BlueVelvet"),
                              QStringLiteral("lookup_Creek"),       QStringLiteral("lookup_Gymnopedies"),
                              QStringLiteral("lookup_Kyoto"),       QStringLiteral("lookup_Licorice"),
                              QStringLiteral("lookup_Malachite"),   QStringLiteral("lookup_Rosewood"),
                              QStringLiteral("lookup_Thames"),      QStringLiteral("lookup_Velde")};
    }
    node->setLookUpIndex(0);
    node->setIntensity(1.0f);
    return node;
}

bool QVMetalImageNeonFilter::loadCPS()
{
    return loadComputePipeline("MetalImageNeonFilter");
}

void QVMetalImageNeonFilter::setLookUpIndex(int64_t index)
{
    auto guard = lockNode();
    if (lookUpArray_.isEmpty()) return;
    // Negative indices wrap through the unsigned range: with ten tables, 12 gives 2, and -1
    // becomes 18446744073709551615, which gives 5. The result is always a valid list position.
    lookUpIndex_ = int64_t(uint64_t(index) % uint64_t(lookUpArray_.size()));
    const QString path = Paths::resourcePath(QStringLiteral("ZuravODADoziri.bundle/%1.png").arg(lookUpArray_[lookUpIndex_]));
    // Read on every call, even for the index already set, and with the lock held, so a render
    // waits until the file is loaded.
    const QImage image = QVFilterImageFile::read(path, kQVLookupTableSize);
    // A failed read clears the table, so the texture never belongs to an earlier index.
    lookUpTexture_ = image.isNull() ? nullptr : QImageMac::texture(image);
}

int64_t QVMetalImageNeonFilter::lookUpIndex() const
{
    auto guard = lockNode();
    return lookUpIndex_;
}

QStringList QVMetalImageNeonFilter::lookUpArray() const
{
    auto guard = lockNode();
    return lookUpArray_;
}

float QVMetalImageNeonFilter::intensity() const
{
    auto guard = lockNode();
    return intensity_;
}

void QVMetalImageNeonFilter::setIntensity(float intensity)
{
    auto guard = lockNode();
    intensity_ = intensity;
}

std::shared_ptr<gpu::Texture> QVMetalImageNeonFilter::lookUpTexture() const
{
    auto guard = lockNode();
    return lookUpTexture_;
}

std::shared_ptr<gpu::Buffer> QVMetalImageNeonFilter::intensityBuffer() const
{
    auto guard = lockNode();
    return intensityBuffer_;
}

void QVMetalImageNeonFilter::updateParams()
{
    assertLocked();
    qvfilters::put(qvfilters::ensureBuffer(intensityBuffer_, 4), 0, intensity_);
}

void QVMetalImageNeonFilter::updateParamsForEncoder(const std::shared_ptr<gpu::ComputeCommandEncoder>& encoder,
                                                    const std::shared_ptr<gpu::Texture>& outputTexture)
{
    QVMetalImageOutput::updateParamsForEncoder(encoder, outputTexture);
    encoder->setTexture(lookUpTexture_, 4);
    // The intensity sits at index 0 here, not 7 as in the lookup filter; updateParams has created
    // the buffer by then.
    encoder->setBuffer(intensityBuffer_, 0, 0);
}
