#include "filters/QVMetalImageLookupFilter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include "ColorFilterTestSupport.h"

namespace {

// A rich picture: every corner of the colour cube and the ramps between.
QImage colourful()
{
    QImage p(64, 64, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) p.setPixel(x, y, qRgb((x * 255) / 63, (y * 255) / 63, ((x ^ y) * 4) & 0xff));
    return p;
}

uint32_t crc32(const QByteArray& bytes)
{
    uint32_t c = 0xffffffffu;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
    }
    return ~c;
}

void putBigEndian(QByteArray& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8) out.append(char((v >> s) & 0xff));
}

// A PNG whose header claims `w` x `h` pixels (no image data follows): decoding would need gigabytes.
QString pngClaiming(const QString& dir, uint32_t w, uint32_t h)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray chunk("IHDR");
    putBigEndian(chunk, w);
    putBigEndian(chunk, h);
    chunk.append(char(8)).append(char(6)).append(char(0)).append(char(0)).append(char(0));
    putBigEndian(png, 13);
    png.append(chunk);
    putBigEndian(png, crc32(chunk));
    const QString path = dir + QStringLiteral("/huge.png");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(png);
    return path;
}

} // namespace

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
    const QRgb p = picture.pixel(60, 5), h = half.pixel(60, 5);
    EXPECT_NEAR(qRed(h), (qRed(p) + qBlue(p)) / 2.0, 2);
    node->setIntensity(0);
    EXPECT_EQ(filtertest::maxDifference(filtertest::render(node, picture), picture), 0);
}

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
    EXPECT_LE(filtertest::maxDifference(filtertest::render(node, picture), picture), 1);

    // Clearing the image keeps the texture in use.
    node->setLoogupImage(QImage());
    EXPECT_TRUE(node->loogupImage().isNull());
    EXPECT_EQ(node->lookupTexture(), first);
}

TEST(QVMetalImageLookupFilterTest, BadPathsAreRefusedWithoutACrash)
{
    const QString dir = QVTest::makeTempDir();
    const QString wrongSize = dir + QStringLiteral("/small.png");
    ASSERT_TRUE(QImage(600, 600, QImage::Format_ARGB32).save(wrongSize));
    const QString folder = dir + QStringLiteral("/folder.png");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString garbage = dir + QStringLiteral("/garbage.png");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
    const QString huge = pngClaiming(dir, 100000, 100000);
    const QString fifo = dir + QStringLiteral("/fifo.png");
    const bool haveFifo = ::mkfifo(fifo.toLocal8Bit().constData(), 0600) == 0;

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

TEST(QVMetalImageLookupFilterTest, NeonIndexWrapsAndTheLookRendersWithOrWithoutItsTable)
{
    auto neon = QVMetalImageNeonFilter::create();
    ASSERT_TRUE(neon);
    EXPECT_FLOAT_EQ(neon->intensity(), 1.0f);
    ASSERT_EQ(neon->lookUpArray().size(), 10);
    EXPECT_EQ(neon->lookUpArray().first(), QStringLiteral("lookup_Basalt"));
    EXPECT_EQ(neon->lookUpIndex(), 0);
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
