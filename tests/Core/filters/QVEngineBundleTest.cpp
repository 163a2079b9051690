/*
 * Checks the resource folder that the build makes for the engine: its lookup tables, masks,
 * particle pictures and blank clip, and the functions that find and read them. The helpers turn a
 * bundle name into a path, load a table as RGBA bytes and address or compare its entries, so the
 * tests can judge the pixels and not only that a file exists. The tests on contents need the real
 * folder in place. One test points the QUELLIX_RESOURCES environment variable at an empty folder
 * for a while and restores it, because that setting is shared by the whole process. The last test
 * writes its own good and bad files in a temporary folder, apart from the bundle.
 */
#include "filters/QVEngineBundle.h"

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "av/MediaAsset.h"
#include "filters/detail/EngineBundleNames.h"

using namespace engine_bundle;

namespace {

QString bundleFile(const QString& relative)
{
    return QVEngineBundle::pathForResource(QLatin1String(kBundleName) + QLatin1Char('/') + relative);
}

// The conversion fixes the byte order at R, G, B, A whatever format the file was stored in;
// entry() and meanDifference() index raw bytes and rely on it. A picture that failed to load stays
// null here, so callers check the size first.
QImage lookup(const char* name)
{
    return QVEngineBundle::imageWithContentsOfFile(bundleFile(QStringLiteral("lookup_%1.png").arg(QLatin1String(name))))
        .convertToFormat(QImage::Format_RGBA8888);
}

// The channel `c` of the table entry for the lattice colour (r, g, b), each 0..63.
int entry(const QImage& table, int r, int g, int b, int c)
{
    // Blue picks the tile, red the column and green the row inside it. Nothing is range checked: a
    // value above 63 would read from a neighbouring tile or past the picture.
    const int x = (b % kLookupTilesPerRow) * kLookupTileSize + r;
    const int y = (b / kLookupTilesPerRow) * kLookupTileSize + g;
    return table.constScanLine(y)[4 * x + c];
}

double meanDifference(const QImage& a, const QImage& b)
{
    // Both pictures must have the same size and four bytes per pixel, as only the size of `a` is
    // used. Alpha counts as a channel, so for two opaque tables a difference of 4 levels in each
    // of red, green and blue gives (4 + 4 + 4 + 0) / 4 = 3.0.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width() * 4; ++x) sum += std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
    return sum / (a.width() * a.height() * 4.0);
}

// The table that leaves colours unchanged, used as the baseline a real grade must differ from. Its
// layout has to match entry(), or the comparison would measure misplaced tiles and not grading.
QImage identity()
{
    QImage table(kLookupSize, kLookupSize, QImage::Format_RGBA8888);
    for (int b = 0; b < 64; ++b)
        for (int g = 0; g < 64; ++g)
            for (int r = 0; r < 64; ++r) {
                // For example (r, g, b) = (5, 10, 17) lies in tile column 17 % 8 = 1 and tile row
                // 17 / 8 = 2, so x = 64 + 5 = 69 and y = 128 + 10 = 138.
                const int x = (b % 8) * 64 + r, y = (b / 8) * 64 + g;
                uchar* p = table.scanLine(y) + 4 * x;
                // Stretches 0..63 to 0..255 so that both ends are exact: 1 becomes 4.05, stored as
                // 4, and 63 becomes 255.
                p[0] = uchar(std::lround(r * 255.0 / 63));
                p[1] = uchar(std::lround(g * 255.0 / 63));
                p[2] = uchar(std::lround(b * 255.0 / 63));
                p[3] = 255;
            }
    return table;
}

} // namespace

TEST(QVEngineBundle, EveryNamedResourceExistsAndReadsAsAPicture)
{
    ASSERT_FALSE(QVEngineBundle::bundlePath().isEmpty()) << "the build makes the engine's resource folder";
    QStringList pictures = {QLatin1String(kShadowMask), QLatin1String(kMaskClipMask), QLatin1String(kMaskFilterMask)};
    for (const char* name : kLookupNames) pictures << QStringLiteral("lookup_%1.png").arg(QLatin1String(name));
    for (const char* name : kTransitionMasks) pictures << QLatin1String(name);
    for (const char* name : kParticlePictures) pictures << QLatin1String(name);
    for (const QString& name : pictures) {
        SCOPED_TRACE(name.toStdString());
        const QString path = bundleFile(name);
        ASSERT_FALSE(path.isEmpty());
        // The folder form of the lookup ("<bundle>" + "/" + name) finds the same file.
        EXPECT_EQ(QVEngineBundle::pathForBundleFile(name), path);
        const QImage image = QVEngineBundle::imageWithContentsOfFile(path);
        ASSERT_FALSE(image.isNull());
        EXPECT_GE(image.width(), 8);
        EXPECT_GE(image.height(), 16);
    }
}

TEST(QVEngineBundle, LookupTablesFollowTheLayoutAndGradeDistinctly)
{
    const QImage plain = identity();
    std::vector<QImage> tables;
    for (const char* name : kLookupNames) {
        SCOPED_TRACE(name);
        const QImage table = lookup(name);
        ASSERT_EQ(table.size(), QSize(kLookupSize, kLookupSize));
        // Each output channel rises with its own input: red along x in a tile, green along y, blue from tile to
        // tile. A table laid out another way (axes swapped, tiles transposed) breaks this.
        int falls = 0;
        // Compares neighbours i and i + 1 at one step in three, so i + 1 stays inside the tile.
        // The steps of 9 for the other two inputs run from 0 to 63 and take in both edges.
        for (int i = 0; i < 63; i += 3)
            for (int j = 0; j < 64; j += 9)
                for (int k = 0; k < 64; k += 9) {
                    // The + 1 forgives a drop of one level, such as rounding may leave: 100 to 99
                    // is not counted, 100 to 98 is.
                    falls += entry(table, i + 1, j, k, 0) + 1 < entry(table, i, j, k, 0);
                    falls += entry(table, j, i + 1, k, 1) + 1 < entry(table, j, i, k, 1);
                    falls += entry(table, j, k, i + 1, 2) + 1 < entry(table, j, k, i, 2);
                }
        EXPECT_EQ(falls, 0);
        // Samples the diagonal, pixel (y, y), which works because the table is square.
        for (int y = 0; y < kLookupSize; y += 37) EXPECT_EQ(table.constScanLine(y)[4 * y + 3], 255); // opaque
        // A grade of its own, not the identity.
        EXPECT_GT(meanDifference(table, plain), 3.0);
        // Whites stay light and blacks dark.
        EXPECT_GT(entry(table, 63, 63, 63, 1), 170);
        EXPECT_LT(entry(table, 0, 0, 0, 1), 80);
        // Positions here must match those in kLookupNames, since the messages below name tables by
        // index. They do, because a table of the wrong size ends the test instead of being
        // skipped.
        tables.push_back(table);
    }
    for (size_t a = 0; a < tables.size(); ++a)
        for (size_t b = a + 1; b < tables.size(); ++b)
            EXPECT_GT(meanDifference(tables[a], tables[b]), 1.5) << kLookupNames[a] << " vs " << kLookupNames[b];
}

TEST(QVEngineBundle, MasksAreGreyAndParticlesAreSoftPicturesWithAlpha)
{
    QStringList masks = {QLatin1String(kShadowMask), QLatin1String(kMaskClipMask), QLatin1String(kMaskFilterMask)};
    for (const char* name : kTransitionMasks) masks << QLatin1String(name);
    for (const QString& name : masks) {
        SCOPED_TRACE(name.toStdString());
        const QImage mask = QVEngineBundle::imageWithContentsOfFile(bundleFile(name));
        EXPECT_TRUE(mask.isGrayscale());
        // A pattern, not a flat fill: it spans dark to light.
        const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
        // The range starts inside out, so the first sample sets both ends. A null picture has no
        // samples and leaves hi - lo at -255, which fails the check.
        int lo = 255, hi = 0;
        for (int y = 0; y < grey.height(); y += 3)
            for (int x = 0; x < grey.width(); x += 3) {
                lo = std::min<int>(lo, grey.constScanLine(y)[x]);
                hi = std::max<int>(hi, grey.constScanLine(y)[x]);
            }
        EXPECT_GT(hi - lo, 120);
    }
    for (const char* name : kParticlePictures) {
        SCOPED_TRACE(name);
        const QImage p = QVEngineBundle::imageWithContentsOfFile(bundleFile(QLatin1String(name)))
                             .convertToFormat(QImage::Format_RGBA8888);
        ASSERT_TRUE(p.hasAlphaChannel());
        // Transparent corners, a visible middle.
        EXPECT_EQ(p.pixelColor(0, 0).alpha(), 0);
        int opaque = 0;
        // Chosen by alpha, not by lightness: starting from alpha 0, the strict comparison keeps
        // the first pixel of the highest alpha.
        QColor brightest(0, 0, 0, 0);
        for (int y = 0; y < p.height(); ++y)
            for (int x = 0; x < p.width(); ++x) {
                const QColor c = p.pixelColor(x, y);
                if (c.alpha() > 128) ++opaque;
                if (c.alpha() > brightest.alpha()) brightest = c;
            }
        EXPECT_GT(opaque, 0);
        const QString n = QLatin1String(name);
        // The file name decides the expected colour. Tinted particles are sampled 6 pixels right
        // of the centre; for the others the most opaque pixel must be pure white, with the alpha
        // byte masked off before comparing.
        if (n.contains(QLatin1String("red")))
            EXPECT_GT(p.pixelColor(p.width() / 2 + 6, p.height() / 2).red(), p.pixelColor(p.width() / 2 + 6, p.height() / 2).green());
        else if (n.contains(QLatin1String("green")))
            EXPECT_GT(p.pixelColor(p.width() / 2 + 6, p.height() / 2).green(), p.pixelColor(p.width() / 2 + 6, p.height() / 2).red());
        else
            EXPECT_EQ(brightest.rgb() & 0xffffff, 0xffffffu) << "white, to be tinted by the cell colour";
    }
}

TEST(QVEngineBundle, BlankClipIsAVideoAtLeastAsLongAsItsBound)
{
    const QString path = bundleFile(QLatin1String(kBlankClip));
    ASSERT_FALSE(path.isEmpty());
    const auto asset = MediaAsset::load(path);
    ASSERT_TRUE(asset.ok());
    EXPECT_TRUE(asset.value()->hasVideo());
    // Allows the clip to fall short of the bound by 0.05 s, as a duration made of whole frames
    // need not hit it exactly.
    EXPECT_GE(asset.value()->duration(), kBlankClipSeconds - 0.05);
}

TEST(QVEngineBundle, ResourceLookupsGiveNothingForMissingFoldersAndNames)
{
    QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // A null array means the variable was not set, which differs from set but empty, so the
    // restore below can unset it in the first case. Only EXPECT checks stand in between: an ASSERT
    // there could return early and leave later tests with the empty folder.
    const QByteArray saved = qgetenv("QUELLIX_RESOURCES");
    // The override has to count from the next call on; a folder path remembered from an earlier
    // call would fail the checks below.
    qputenv("QUELLIX_RESOURCES", empty.path().toLocal8Bit());
    EXPECT_TRUE(QVEngineBundle::bundlePath().isEmpty());
    EXPECT_TRUE(QVEngineBundle::lookupImagePath(QStringLiteral("Basalt")).isEmpty());
    EXPECT_TRUE(QVEngineBundle::pathForResource(QStringLiteral("ZuravODADoziri.bundle/snow.png")).isEmpty());
    if (saved.isNull())
        qunsetenv("QUELLIX_RESOURCES");
    else
        qputenv("QUELLIX_RESOURCES", saved);
    // Names that would leave the resource folders find nothing; a folder is not a file.
    for (const char* name : {"", ".", "..", "../DeviceParamsConfig.plist", "Masks", "Masks/8.png"})
        EXPECT_TRUE(QVEngineBundle::pathForResourceNamed(QLatin1String(name)).isEmpty()) << name;
    // These need the restored folder. They also show that the refusals above are not just a lookup
    // that finds nothing, and that the suffix may be given in the name or apart from it.
    EXPECT_FALSE(QVEngineBundle::pathForResourceNamed(QStringLiteral("snow.png")).isEmpty());
    EXPECT_FALSE(QVEngineBundle::pathForResourceNamed(QStringLiteral("snow"), QStringLiteral("png")).isEmpty());
}

TEST(QVEngineBundle, ImageReaderRefusesWhatIsNotAPictureFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString text = dir.filePath(QStringLiteral("notes.png"));
    {
        // The inner scope closes the file, so its bytes are on disk before the reader opens it.
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture at all");
    }
    // A BMP header that claims 100000 x 100000 pixels: refused before any pixel is decoded.
    const QString huge = dir.filePath(QStringLiteral("huge.bmp"));
    {
        // Headers only, with no pixel data behind them. At 24 bits a pixel the claimed size would
        // need about 30 GB.
        QByteArray bmp(54, '\0');
        // BMP fields are little-endian, so the lowest byte goes first: 100000 is 0x000186A0 and is
        // stored as A0 86 01 00.
        auto put32 = [&](int at, quint32 v) {
            for (int i = 0; i < 4; ++i) bmp[at + i] = char((v >> (8 * i)) & 0xff);
        };
        bmp[0] = 'B';
        bmp[1] = 'M';
        put32(2, 54);
        put32(10, 54);
        put32(14, 40);
        put32(18, 100000);
        put32(22, 100000);
        bmp[26] = 1;
        bmp[28] = 24;
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bmp);
    }
    const QString good = dir.filePath(QStringLiteral("good.png"));
    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(good));
    const QString link = dir.filePath(QStringLiteral("link.png"));
    ASSERT_TRUE(QFile::link(good, link));

    // Both functions must agree on each path. The text file carries a .png suffix, so the name
    // alone cannot decide, and the folder and the device exist but are not regular files.
    for (const QString& path : {QString(), text, huge, dir.path(), QStringLiteral("/dev/null"), dir.filePath("gone.png")}) {
        EXPECT_FALSE(QVEngineBundle::isReadableImage(path)) << path.toStdString();
        EXPECT_TRUE(QVEngineBundle::imageWithContentsOfFile(path).isNull()) << path.toStdString();
    }
    // The link leads to a regular picture file and has to be read like it, so refusing links
    // altogether would fail here.
    EXPECT_EQ(QVEngineBundle::imageWithContentsOfFile(good).size(), QSize(4, 4));
    EXPECT_EQ(QVEngineBundle::imageWithContentsOfFile(link).size(), QSize(4, 4));
}
