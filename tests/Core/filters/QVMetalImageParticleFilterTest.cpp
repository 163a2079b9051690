/*
 * Checks a filter that lays a second, particle picture over its input, using flat colours so that
 * one output pixel is enough to judge a frame. The particle picture goes into its own slot and
 * stays there, while renderFrame puts a new input into slot 0, renders and waits for the result.
 * The tests follow the blend arithmetic, the pool lock held on the particle picture, and a render
 * that has no input yet.
 */
#include "filters/QVMetalImageParticleFilter.h"

#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "FilterTestSupport.h"
#include "gpu/Buffer.h"
#include "gpu/Texture.h"
#include "metal/QVMetalTextureCache.h"

namespace {

using Bgra = std::array<int, 4>;

// The colour is given in B, G, R, A order, the byte order of the texture. A pooled texture comes
// with a lock that the caller has to return.
std::shared_ptr<gpu::Texture> flat(uint32_t w, uint32_t h, Bgra c, bool pooled = false)
{
    auto pool = QVMetalShared::textureCache();
    auto t = pooled ? pool->fetchTextureForSize(QSizeF(w, h), gpu::PixelFormat::BGRA8Unorm,
                                                gpu::TextureUsage::ShaderRead | gpu::TextureUsage::ShaderWrite)
                    : QVMetalShared::sharedDevice()->newTexture(
                          gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, w, h, false));
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(c[i % 4]);
    t->replaceRegion(gpu::Region::make2D(0, 0, w, h), 0, px.data(), size_t(w) * 4);
    return t;
}

// The output is set to 8 x 8 with automatic sizing off, so particle pictures of other sizes can be
// used. May return null, which callers assert on.
std::shared_ptr<QVMetalImageParticleFilter> filter()
{
    auto f = QVMetalImageParticleFilter::create();
    if (!f) return nullptr;
    f->setAutoSize(false);
    f->updateOutputSize(QSizeF(8, 8));
    return f;
}

// Renders one frame of `picture` at slot 0 and answers the first output pixel; -1s when nothing came out.
Bgra renderFrame(QVMetalImageParticleFilter& f, const std::shared_ptr<gpu::Texture>& picture)
{
    f.setInputTexture(picture, 0, nullptr);
    filtertest::FrameWaiter frames;
    f.renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{}, 0, frames.hander());
    if (!frames.wait()) return {-1, -1, -1, -1};
    const QByteArray out = f.data();
    if (out.size() < 4) return {-1, -1, -1, -1};
    // The cast keeps bytes above 127 from turning negative where char is signed. The -1s of a
    // failed frame can't pass for a result, as the colours expected in these tests all have alpha
    // 255.
    return {uint8_t(out[0]), uint8_t(out[1]), uint8_t(out[2]), uint8_t(out[3])};
}

// Allows 1 per channel for rounding in the blend.
bool near(const Bgra& a, const Bgra& b)
{
    for (int i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > 1) return false;
    return true;
}

} // namespace

TEST(QVMetalImageParticleFilter, ParticlePictureIsLaidOverEveryLaterFrame)
{
    auto f = filter();
    ASSERT_TRUE(f);
    EXPECT_FLOAT_EQ(f->opacity(), 1.0f);
    const Bgra blue{200, 0, 0, 255};
    EXPECT_TRUE(near(renderFrame(*f, flat(8, 8, blue)), blue)) << "no particle picture yet: the input passes";
    EXPECT_FALSE(f->pParticleTexture());

    // A half-transparent premultiplied red picture of another size, weighted by the opacity.
    f->setInputTexture(flat(4, 4, {0, 0, 128, 128}), QVMetalImageParticleFilter::kParticleLocation, nullptr);
    const Bgra over = {100, 0, 128, 255}; // 128 red + 200 blue x (1 - 128/255)
    EXPECT_TRUE(near(renderFrame(*f, flat(8, 8, blue)), over));
    EXPECT_TRUE(near(renderFrame(*f, flat(8, 8, blue)), over)) << "the particle picture stays for later frames";
    ASSERT_TRUE(f->buffer());
    // Opacity scales the particle's colour and alpha alike: red and alpha 128 become 64, and blue
    // is 200 x (1 - 64/255), about 150.
    f->setOpacity(0.5f);
    const Bgra half = renderFrame(*f, flat(8, 8, blue));
    EXPECT_TRUE(near(half, {150, 0, 64, 255})) << half[0] << "," << half[1] << "," << half[2] << "," << half[3];
    float written = 0;
    std::memcpy(&written, f->buffer()->contents(), 4);
    EXPECT_FLOAT_EQ(written, 0.5f);
}

// Setting the same picture twice must leave the filter with a single lock. A second one would
// outlast the replacement, and the pool would then hand out a different texture at the end.
TEST(QVMetalImageParticleFilter, ReplacedParticlePictureGoesBackToThePool)
{
    auto f = filter();
    ASSERT_TRUE(f);
    auto pool = QVMetalShared::textureCache();
    auto first = flat(6, 6, {0, 0, 255, 255}, true); // locked once by the test
    f->setInputTexture(first, QVMetalImageParticleFilter::kParticleLocation, nullptr);
    f->setInputTexture(first, QVMetalImageParticleFilter::kParticleLocation, nullptr);
    // This returns the test's own lock, so from here on only the filter keeps the picture out of
    // the pool.
    EXPECT_TRUE(pool->unlockTexture(first)) << "the filter still holds it";
    f->setInputTexture(flat(6, 6, {0, 255, 0, 255}), QVMetalImageParticleFilter::kParticleLocation, nullptr);
    // Its one lock returned, the first picture is the pool's next of that kind.
    auto again = pool->fetchTextureForSize(QSizeF(6, 6), gpu::PixelFormat::BGRA8Unorm,
                                           gpu::TextureUsage::ShaderRead | gpu::TextureUsage::ShaderWrite);
    EXPECT_EQ(again, first);
    pool->unlockTexture(again);
}

TEST(QVMetalImageParticleFilter, RenderWithOnlyAParticlePictureFailsUntilTheInputArrives)
{
    auto f = filter();
    ASSERT_TRUE(f);
    f->setInputTexture(flat(8, 8, {0, 0, 255, 255}), QVMetalImageParticleFilter::kParticleLocation, nullptr);
    filtertest::FrameWaiter frames;
    {
        // The capture ends with this block, so only messages from the failing render are counted.
        filtertest::LogCapture log;
        EXPECT_TRUE(f->renderToTextureAtTime(QVMediaTime::invalid(), QVFenceList{}, 3, frames.hander()).empty());
        EXPECT_EQ(log.count(QStringLiteral("QVMetalImageParticleFilter 渲染失败")), 1);
    }
    // An opaque particle picture hides the grey input completely, and the earlier failure has not
    // cost the filter its particle picture.
    EXPECT_TRUE(near(renderFrame(*f, flat(8, 8, {50, 50, 50, 255})), {0, 0, 255, 255}));
    // Checked after another frame has gone through, to show that the handler given to the failed
    // render was not called late either.
    EXPECT_EQ(frames.count(), 0);
}
