/*
 * Renders small pictures through the lookup-table filter and the neon filter and compares the
 * result with arithmetic done here in doubles. In the randomised tests the table is read back from
 * its texture, each pixel is turned into straight colour, sent through referenceLookup, mixed by
 * intensity and premultiplied again, and worstAgainst reports the largest channel error. The
 * remaining tests cover how a table gets in, by image or by path, and that a refused one leaves
 * pictures unchanged. The intensity buffer is read only after a render.
 */
#include "filters/QVMetalImageLookupFilter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include <random>

#include "SimdTargets.h"

#include "ColorFilterTestSupport.h"
#include "gpu/PixelRows.h"
#include "gpu/Texture.h"

namespace {

// A rich picture: every corner of the colour cube and the ramps between.
QImage colourful()
{
    // qRgb gives alpha 255, so the premultiplied and the straight colours are the same here and
    // tests may compare channels directly.
    QImage p(64, 64, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) p.setPixel(x, y, qRgb((x * 255) / 63, (y * 255) / 63, ((x ^ y) * 4) & 0xff));
    return p;
}

// Bitwise CRC-32 in the reflected form PNG uses: start with all ones, feed each byte in at the low
// end, invert at the end.
uint32_t crc32(const QByteArray& bytes)
{
    uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Appends the most significant byte first, as PNG stores its integers: 13 becomes 00 00 00 0d.
void putBigEndian(QByteArray& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) out.append(char((v >> s) & 0xff));
}

// A PNG whose header claims `w` x `h` pixels (no image data follows): decoding would need gigabytes.
QString pngClaiming(const QString& dir, uint32_t w, uint32_t h)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    // The chunk type is kept together with the data because the checksum covers both, but not the
    // length field.
    QByteArray chunk("IHDR");
    putBigEndian(chunk, w);
    putBigEndian(chunk, h);
    // Bit depth 8 and colour type 6 (RGBA), then compression, filter and interlace methods 0. At 4
    // bytes a pixel, 100000 x 100000 would take 40 GB.
    chunk.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    // The length counts the data alone: 4 + 4 for the sides and 5 single bytes, without the 4
    // bytes of the type.
    putBigEndian(png, 13);
    png.append(chunk);
    putBigEndian(png, crc32(chunk));
    const QString path = dir + QStringLiteral("/huge.png");
    QFile f(path);
    // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function returning
    // void.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png);
    return path;
}

// A random premultiplied picture of odd size: a third of the texels transparent, a third opaque, the rest
// of random alpha.
QImage randomPicture(int w, int h, uint32_t seed)
{
    std::mt19937 rng(seed);
    QImage p(w, h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int kind = int(rng() % 3);
            const int a = kind == 0 ? 0 : kind == 1 ? 255 : 1 + int(rng() % 254);
            // A colour channel is drawn from 0 to a, because a premultiplied channel must not
            // exceed its alpha; a transparent texel gets 0 without using up a random number.
            auto c = [&] { return a == 0 ? 0 : int(rng() % uint32_t(a + 1)); };
            const int r = c(), g = c(), b = c();
            p.setPixel(x, y, qRgba(r, g, b, a));
        }
    return p;
}

// The table's texels as r, g, b per texel, 512 x 512.
using TableTexels = std::vector<std::array<int, 3>>;

// Reads the table back from the texture, so that the reference works on the bytes the filter
// samples and not on the picture they came from. Alpha is dropped.
TableTexels texelsOf(const gpu::Texture& t)
{
    std::vector<uint8_t> bytes(512 * 512 * 4);
    EXPECT_TRUE(t.getBytes(bytes.data(), 512 * 4, gpu::Region::make2D(0, 0, 512, 512), 0));
    // The byte order depends on the pixel format: with bgr set, red is byte 2 and blue byte 0.
    // Green is byte 1 either way.
    const bool bgr = gpu::texelLayout(t.pixelFormat()).bgr;
    TableTexels out(512 * 512);
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t* p = &bytes[i * 4];
        out[i] = {p[bgr ? 2 : 0], p[1], p[bgr ? 0 : 2]};
    }
    return out;
}

// Straight colour of premultiplied bytes, rounded to nearest; black where transparent.
int straightOf(int v, int a)
{
    // Adding a / 2 before the integer division rounds to nearest: v = 64 at a = 128 gives (16320 +
    // 64) / 128 = 128. The cap keeps a channel larger than its alpha within 255.
    return a == 0 ? 0 : std::min(255, (v * 255 + a / 2) / a);
}

// The table's colour for straight (r, g, b): levels c * 63 / 255, bilinear in the two nearest blue tiles
// (tile row level / 8, column level % 8; red across, green down) and linear between them.
std::array<double, 3> referenceLookup(const TableTexels& t, int r, int g, int b)
{
    // Splits a channel into its lower level and the fraction towards the next: 128 is at 31.62, so
    // i = 31 and f = 0.62.
    auto split = [](int v, int& i, double& f) {
        const double p = v * 63.0 / 255.0;
        // Stopping at 62 keeps i + 1 within the 64 levels. 255 is at 63.0 and becomes i = 62 with
        // f = 1, which takes level 63 in full.
        i = std::min(int(p), 62);
        f = p - i;
    };
    int ir, ig, ib;
    double fr, fg, fb;
    split(r, ir, fr);
    split(g, ig, fg);
    split(b, ib, fb);
    std::array<double, 3> out{};
    for (int c = 0; c < 3; ++c) {
        double tiles[2];
        for (int k = 0; k < 2; ++k) {
            const int level = ib + k;
            // Level 9 is the tile at column 1, row 1, so its texels start at (64, 64). As ir and
            // ig are at most 62, the neighbours read below stay inside the same tile and do not
            // pick up another blue level.
            const int x = (level % 8) * 64 + ir, y = (level / 8) * 64 + ig;
            auto at = [&](int dx, int dy) { return double(t[size_t(y + dy) * 512 + size_t(x + dx)][c]); };
            const double top = at(0, 0) * (1 - fr) + at(1, 0) * fr;
            const double bottom = at(0, 1) * (1 - fr) + at(1, 1) * fr;
            tiles[k] = top * (1 - fg) + bottom * fg;
        }
        out[c] = tiles[0] * (1 - fb) + tiles[1] * fb;
    }
    return out;
}

// The clamp matters for the neon reference, where the darkened colour plus the glow can pass 255.
// Adding 0.5 rounds to nearest: 100 at a = 128 is 50.2 and becomes 50.
int premultipliedOf(double v, int a)
{
    return int(std::clamp(v, 0.0, 255.0) * a / 255.0 + 0.5);
}

// Largest channel difference between a rendered picture and the reference for every texel.
int worstAgainst(const QImage& out, const QImage& in, const std::function<QRgb(int, int)>& reference)
{
    // No channel can differ by more than 255, so 1000 fails whatever tolerance the caller allows,
    // and the loop below can't read outside the smaller picture.
    if (out.size() != in.size()) return 1000;
    int worst = 0;
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x) {
            // For premultiplied ARGB32, pixel() returns the stored values unconverted, so the
            // reference has to hand back premultiplied colour too.
            const QRgb o = out.pixel(x, y), want = reference(x, y);
            worst = std::max({worst, std::abs(qRed(o) - qRed(want)), std::abs(qGreen(o) - qGreen(want)),
                              std::abs(qBlue(o) - qBlue(want)), std::abs(qAlpha(o) - qAlpha(want))});
        }
    return worst;
}

} // namespace

// A difference of 1 is allowed because the colours pass through interpolation between 8-bit texels
// and are rounded again.
TEST(QVMetalImageLookupFilterTest, IdentityTableLeavesThePicture)
{
    auto node = QVMetalImageLookupFilter::initWithLookupImage(filtertest::identityLookupTable());
    ASSERT_TRUE(node);
    EXPECT_FLOAT_EQ(node->intensity(), 1.0f);
    ASSERT_TRUE(node->lookupTexture());
    const QImage picture = colourful();
    EXPECT_LE(filtertest::maxDifference(filtertest::render(node, picture), picture), 1);
    ASSERT_TRUE(node->intensityBuffer());
    EXPECT_FLOAT_EQ(filtertest::floatAt(node->intensityBuffer(), 0), 1.0f);
}

// The table is built from a function of the straight colour, so the expected output is that
// function applied to the input pixel: red takes the old blue, blue the old red, and green is
// halved.
TEST(QVMetalImageLookupFilterTest, GradedTableMovesColoursAsGradedByIntensity)
{
    // Red and blue swapped, green halved.
    const QImage table = filtertest::lookupTable([](int r, int g, int b) { return qRgb(b, g / 2, r); });
    auto node = QVMetalImageLookupFilter::initWithLookupImage(table);
    ASSERT_TRUE(node);
    const QImage picture = colourful();
    const QImage out = filtertest::render(node, picture);
    int worst = 0;
    for (int y = 0; y < 64; y += 3)
        for (int x = 0; x < 64; x += 3) {
            const QRgb p = picture.pixel(x, y), o = out.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(o) - qBlue(p)), std::abs(qBlue(o) - qRed(p)),
                              std::abs(qGreen(o) - qGreen(p) / 2)});
        }
    EXPECT_LE(worst, 2);

    node->setIntensity(0.5f);
    const QImage half = filtertest::render(node, picture);
    // This pixel has red 242 and blue 228. The full look would give red 228 and none 242, so the
    // half-way value of 235 is 7 from both and a tolerance of 2 tells them apart.
    const QRgb p = picture.pixel(60, 5), h = half.pixel(60, 5);
    EXPECT_NEAR(qRed(h), (qRed(p) + qBlue(p)) / 2.0, 2);
    node->setIntensity(0);
    // At zero intensity the match must be exact, with no rounding step of tolerance as in the
    // identity test.
    EXPECT_EQ(filtertest::maxDifference(filtertest::render(node, picture), picture), 0);
}

// With no table there is nothing to interpolate, so the output has to equal the input exactly,
// both before a table is set and after an unusable one.
TEST(QVMetalImageLookupFilterTest, WithoutATableThePicturePasses)
{
    auto node = QVMetalImageLookupFilter::create();
    ASSERT_TRUE(node);
    EXPECT_FALSE(node->lookupTexture());
    const QImage picture = colourful();
    EXPECT_EQ(filtertest::maxDifference(filtertest::render(node, picture), picture), 0);
    // A picture that is not in the table layout is no table either.
    node->setLoogupImage(QImage(100, 100, QImage::Format_ARGB32));
    EXPECT_EQ(filtertest::maxDifference(filtertest::render(node, picture), picture), 0);
}

// A path is remembered even if its load fails or is skipped, and repeating it does not try again.
// Once a table texture exists, further paths change only the remembered name.
TEST(QVMetalImageLookupFilterTest, PathsLoadOnlyTheFirstGoodTable)
{
    const QString dir = QVTest::makeTempDir();
    const QString identity = dir + QStringLiteral("/identity.png");
    const QString swapped = dir + QStringLiteral("/swapped.png");
    ASSERT_TRUE(filtertest::identityLookupTable().save(identity));
    ASSERT_TRUE(filtertest::lookupTable([](int r, int g, int b) { return qRgb(b, g, r); }).save(swapped));
    const QString missing = dir + QStringLiteral("/later.png");

    auto node = QVMetalImageLookupFilter::create();
    ASSERT_TRUE(node);
    node->setLoogupImagePath(missing);
    EXPECT_EQ(node->loogupImagePath(), missing);
    EXPECT_FALSE(node->lookupTexture());
    // The file appears, but the same path again does nothing.
    ASSERT_TRUE(QFile::copy(identity, missing));
    node->setLoogupImagePath(missing);
    EXPECT_FALSE(node->lookupTexture());

    node->setLoogupImagePath(identity);
    const auto first = node->lookupTexture();
    ASSERT_TRUE(first);
    node->setLoogupImagePath(swapped);
    EXPECT_EQ(node->loogupImagePath(), swapped);
    EXPECT_EQ(node->lookupTexture(), first);
    const QImage picture = colourful();
    // The pointer comparison above shows that the texture object is the same; this shows that its
    // contents are still the identity table and not the swapped one.
    EXPECT_LE(filtertest::maxDifference(filtertest::render(node, picture), picture), 1);

    // Clearing the image keeps the texture in use.
    node->setLoogupImage(QImage());
    EXPECT_TRUE(node->loogupImage().isNull());
    EXPECT_EQ(node->lookupTexture(), first);
}

// Each of these paths must still give a usable node, one without a table that passes pictures
// through unchanged.
TEST(QVMetalImageLookupFilterTest, BadPathsAreRefusedWithoutACrash)
{
    const QString dir = QVTest::makeTempDir();
    const QString wrongSize = dir + QStringLiteral("/small.png");
    ASSERT_TRUE(QImage(600, 600, QImage::Format_ARGB32).save(wrongSize));
    const QString folder = dir + QStringLiteral("/folder.png");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString garbage = dir + QStringLiteral("/garbage.png");
    {
        // The inner scope closes the file, which flushes its bytes to disk before the filter reads
        // it.
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
    const QString huge = pngClaiming(dir, 100000, 100000);
    const QString fifo = dir + QStringLiteral("/fifo.png");
    // Where the file system can't hold a named pipe, mkfifo fails and that case is left out
    // instead of failing the test.
    const bool haveFifo = ::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0;

    // The null and the empty string are separate entries because QString tells them apart.
    QStringList paths = {dir + QStringLiteral("/none.png"), folder, garbage, huge, wrongSize, QString(), QStringLiteral("")};
    if (haveFifo) paths << fifo; // reading it would block forever
    for (const QString& path : paths) {
        auto node = QVMetalImageLookupFilter::initWithLookupImagePath(path);
        ASSERT_TRUE(node) << path.toStdString();
        EXPECT_FALSE(node->lookupTexture()) << path.toStdString();
        EXPECT_TRUE(node->loogupImage().isNull()) << path.toStdString();
        const QImage picture = colourful();
        EXPECT_EQ(filtertest::maxDifference(filtertest::render(node, picture), picture), 0);
    }
}

// The index wraps by the number of names, 10, and the last one set in the loop, 7, is the one in
// use for the render below.
TEST(QVMetalImageLookupFilterTest, NeonIndexWrapsAndTheLookRendersWithOrWithoutItsTable)
{
    auto neon = QVMetalImageNeonFilter::create();
    ASSERT_TRUE(neon);
    EXPECT_FLOAT_EQ(neon->intensity(), 1.0f);
    ASSERT_EQ(neon->lookUpArray().size(), 10);
    EXPECT_EQ(neon->lookUpArray().first(), QStringLiteral("lookup_Basalt"));
    EXPECT_EQ(neon->lookUpIndex(), 0);
    // 13 gives 3. The 5 for -1 is an unsigned remainder: as 64 bits it is 18446744073709551615,
    // and that % 10 is 5, where a signed wrap would give 9.
    for (auto [in, want] : {std::pair<int64_t, int64_t>{10, 0}, {13, 3}, {-1, 5}, {7, 7}}) {
        neon->setLookUpIndex(in);
        EXPECT_EQ(neon->lookUpIndex(), want) << in;
    }
    const QImage picture = filtertest::testPicture();
    const QImage out = filtertest::render(neon, picture);
    ASSERT_EQ(out.size(), picture.size());
    // Bright lines on the edge, the flat parts darkened.
    EXPECT_GT(filtertest::luma(out.pixel(32, 20)), filtertest::luma(out.pixel(10, 20)) + 40);
    EXPECT_LT(filtertest::meanLuma(out), filtertest::meanLuma(picture));
    ASSERT_TRUE(neon->intensityBuffer());
    EXPECT_FLOAT_EQ(filtertest::floatAt(neon->intensityBuffer(), 0), 1.0f);
}

// Neighbouring texels of a random table are unrelated, so a wrong tile, a swapped axis or a wrong
// weight shows up as a large error, which a smooth table could hide.
TEST(QVMetalImageLookupFilterTest, RandomTableAndPictureMatchTheTrilinearLookup)
{
    std::mt19937 rng(7);
    QImage table(512, 512, QImage::Format_ARGB32);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) table.setPixel(x, y, qRgb(int(rng() % 256), int(rng() % 256), int(rng() % 256)));
    auto node = QVMetalImageLookupFilter::initWithLookupImage(table);
    ASSERT_TRUE(node);
    ASSERT_TRUE(node->lookupTexture());
    const TableTexels texels = texelsOf(*node->lookupTexture());
    // 67 is not a multiple of 4, 8 or 16, so vector code of those widths is left with a remainder
    // at the end of a row. The transparent and half-transparent texels exercise the unpremultiply
    // step.
    const QImage picture = randomPicture(67, 29, 11);
    QVTest::onEverySimdTarget([&] {
        for (float intensity : {0.0f, 0.37f, 1.0f}) {
            node->setIntensity(intensity);
            const QImage out = filtertest::render(node, picture);
            const int worst = worstAgainst(out, picture, [&](int x, int y) {
                const QRgb p = picture.pixel(x, y);
                const int a = qAlpha(p);
                const int r = straightOf(qRed(p), a), g = straightOf(qGreen(p), a), b = straightOf(qBlue(p), a);
                const auto c = referenceLookup(texels, r, g, b);
                // The mix is done in straight colour and premultiplied last: 100 towards 200 at
                // intensity 0.37 is 137, and at a = 128 that is stored as 69.
                auto mix = [&](int orig, double v) { return premultipliedOf(orig + (v - orig) * intensity, a); };
                return qRgba(mix(r, c[0]), mix(g, c[1]), mix(b, c[2]), a);
            });
            EXPECT_LE(worst, 1) << "intensity " << intensity;
        }
    });
}

// The expected colour is the pixel darkened to 15 % plus its table colour, brightened to full
// strength and weighted by how strong the edge is.
TEST(QVMetalImageLookupFilterTest, NeonOverARandomTableMatchesTheEdgeGlow)
{
    auto neon = QVMetalImageNeonFilter::create();
    ASSERT_TRUE(neon);
    ASSERT_TRUE(neon->lookUpTexture());
    std::mt19937 rng(5);
    std::vector<uint8_t> random(512 * 512 * 4);
    for (uint8_t& v : random) v = uint8_t(rng());
    // The bytes are overwritten inside the texture the filter already holds, so its look becomes
    // random without going through an index or a file.
    ASSERT_TRUE(neon->lookUpTexture()->replaceRegion(gpu::Region::make2D(0, 0, 512, 512), 0, random.data(), 512 * 4));
    const TableTexels texels = texelsOf(*neon->lookUpTexture());
    const QImage picture = randomPicture(53, 31, 3);
    const int w = picture.width(), h = picture.height();
    // Brightness from 0 to 1, taken from the premultiplied channels, so an alpha edge counts as an
    // edge as well. Coordinates are clamped, which repeats the border texels for neighbours
    // outside the picture.
    auto luma = [&](int x, int y) {
        const QRgb p = picture.pixel(std::clamp(x, 0, w - 1), std::clamp(y, 0, h - 1));
        return (0.11 * qBlue(p) + 0.59 * qGreen(p) + 0.3 * qRed(p)) / 255.0;
    };
    QVTest::onEverySimdTarget([&] {
        for (float intensity : {0.0f, 0.37f, 1.0f}) {
            neon->setIntensity(intensity);
            const QImage out = filtertest::render(neon, picture);
            const int worst = worstAgainst(out, picture, [&](int x, int y) {
                // Sobel gradients: right minus left here, below minus above in gy, with the middle
                // row or column counted twice.
                const double gx = luma(x + 1, y - 1) + 2 * luma(x + 1, y) + luma(x + 1, y + 1) - luma(x - 1, y - 1) -
                                  2 * luma(x - 1, y) - luma(x - 1, y + 1);
                const double gy = luma(x - 1, y + 1) + 2 * luma(x, y + 1) + luma(x + 1, y + 1) - luma(x - 1, y - 1) -
                                  2 * luma(x, y - 1) - luma(x + 1, y - 1);
                // A brightness step of 0.1 across a straight vertical edge gives gx = 0.4 and a
                // glow of 0.6; from a step of about 0.17 on, the glow is at its cap of 1.
                const double glow = std::min(1.0, std::sqrt(gx * gx + gy * gy) * 1.5);
                const QRgb p = picture.pixel(x, y);
                const int a = qAlpha(p);
                const int s[3] = {straightOf(qRed(p), a), straightOf(qGreen(p), a), straightOf(qBlue(p), a)};
                const auto c = referenceLookup(texels, s[0], s[1], s[2]);
                // Dividing by the largest channel stretches it to 255 and keeps the hue: (100, 50,
                // 0) becomes (255, 127.5, 0). The floor of 1.0 avoids a division by zero for a
                // black table colour.
                const double peak = std::max({c[0], c[1], c[2], 1.0});
                int o[3];
                for (int k = 0; k < 3; ++k) {
                    const double line = s[k] * 0.15 + c[k] * 255.0 / peak * glow;
                    // Where the glow is 0, a straight 200 falls to 30 at full intensity; at
                    // intensity 0 it stays 200. Alpha is carried over unchanged.
                    o[k] = premultipliedOf(s[k] + (line - s[k]) * intensity, a);
                }
                return qRgba(o[0], o[1], o[2], a);
            });
            EXPECT_LE(worst, 1) << "intensity " << intensity;
        }
    });
}
