/*
 * Makes video clips for render tests and reads the drawn number back from an input's luma texture.
 */
#include "RenderTestSupport.h"

#include <vector>

#include "../decode/DecodeTestSupport.h"
#include "gpu/Texture.h"
#include "metal/QVMetalImageInput.h"
#include "model/QVSourceInfo.h"
#include "model/QVVideoSource.h"

namespace RenderTest {

std::shared_ptr<QVVideoSource> videoClip(const QString& path, double trim, double duration, double mediaDuration)
{
    auto clip = QVSource::create<QVVideoSource>();
    clip->setFilePath(path);
    clip->setTrimLocation(trim);
    clip->setDuration(duration);
    clip->info()->setOriginalDuration(float(mediaDuration));
    return clip;
}

int drawnNumber(const QVMetalImageInput* input)
{
    if (!input || !input->isYUVTexture()) return -1;
    const auto y = input->yTexture();
    if (!y) return -1;
    // The rows are packed without padding, one byte per sample, so the texture's width serves both
    // as the row stride of the copy and as the stride given to the number reader.
    std::vector<uint8_t> luma(size_t(y->width()) * y->height());
    if (!y->getBytes(luma.data(), y->width(), gpu::Region::make2D(0, 0, y->width(), y->height()), 0)) return -1;
    return DecodeTest::drawnNumber(luma.data(), int(y->width()), int(y->width()), int(y->height()));
}

} // namespace RenderTest
