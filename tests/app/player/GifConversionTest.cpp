#include "app/player/GifConversion.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>

#include <sched.h>
#include <unistd.h>

extern "C" {
#include <gif_lib.h>
}

#include <gtest/gtest.h>

#include "QVTestSupport.h"

namespace {

using Palette = GifDestination::Options::Palette;

// A picture that differs from frame to frame while keeping its colours (so that one palette fits all): a
// diagonal gradient that slides with `k`, a flat patch that moves with it, and fine stripes.
QImage picture(int k, QSize size = QSize(96, 64))
{
    QImage image(size, QImage::Format_RGB32);
    const int span = size.width() + size.height() + 64;
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int t = (x + y + 8 * k) * 255 / span;
            row[x] = qRgb(t, 255 - t, (3 * t) % 256);
        }
    }
    QPainter p(&image);
    p.fillRect(QRect(8 + 10 * k, 8, 20, 16), QColor(250, 240, 20));
    for (int x = 0; x < 24; x += 2) p.fillRect(QRect(60 + x, 40, 1, 20), QColor(20, 20, 200));
    return image;
}

// Mean absolute difference per channel.
double meanError(const QImage& a, const QImage& b)
{
    if (a.size() != b.size()) return 1e9;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int r = 0; r < x.height(); ++r) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(r));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(r));
        for (int c = 0; c < x.width(); ++c)
            sum += std::abs(qRed(p[c]) - qRed(q[c])) + std::abs(qGreen(p[c]) - qGreen(q[c])) +
                   std::abs(qBlue(p[c]) - qBlue(q[c]));
    }
    return sum / (3.0 * x.width() * x.height());
}

// A 256-colour palette with dithering keeps a smooth picture within a few levels on average.
constexpr double kPaletteError = 6.0;

struct RawGif {
    bool ok = false;
    bool globalMap = false;
    int loopCount = -1; // -1: no looping block
    bool transparent = false;
    std::vector<int> delays; // hundredths
};

// The file as giflib stores it.
RawGif rawGif(const QString& path)
{
    RawGif out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    if (!gif) return out;
    if (DGifSlurp(gif) == GIF_OK) {
        out.ok = true;
        out.globalMap = gif->SColorMap != nullptr;
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& image = gif->SavedImages[i];
            for (int e = 0; e < image.ExtensionBlockCount; ++e) {
                const ExtensionBlock& b = image.ExtensionBlocks[e];
                if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
                    std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && e + 1 < image.ExtensionBlockCount) {
                    const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
                    if (data.ByteCount >= 3) out.loopCount = data.Bytes[1] | data.Bytes[2] << 8;
                }
            }
            GraphicsControlBlock gcb;
            if (DGifSavedExtensionToGCB(gif, i, &gcb) == GIF_OK) {
                out.delays.push_back(gcb.DelayTime);
                if (gcb.TransparentColor != NO_TRANSPARENT_COLOR) out.transparent = true;
            }
        }
    }
    DGifCloseFile(gif, &error);
    return out;
}

// ffprobe's packets of the file: their durations in seconds.
std::vector<double> probedDurations(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                        QStringLiteral("v:0"), QStringLiteral("-show_entries"),
                                        QStringLiteral("packet=duration_time"), QStringLiteral("-of"),
                                        QStringLiteral("csv=p=0"), path});
    std::vector<double> out;
    if (!p.waitForFinished(30000 * QVTest::timeScale()) || p.exitCode() != 0) return out;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n'))
        if (!line.trimmed().isEmpty()) out.push_back(line.trimmed().toDouble());
    return out;
}

QString writeGif(const QString& name, int64_t loopCount, int64_t count, const std::vector<QImage>& frames,
                 const std::vector<std::optional<double>>& delays, std::optional<QVError>* outcome = nullptr,
                 const GifDestination::Options& options = {})
{
    const QString path = QVTest::makeTempDir() + "/" + name;
    GifConversion gif;
    gif.setDelegate(nullptr);
    gif.setLoopCount(loopCount);
    gif.setCount(count);
    gif.setDestinationOptions(options);
    gif.setGifURL(QUrl::fromLocalFile(path));
    for (size_t i = 0; i < frames.size(); ++i) gif.addImageToGif(frames[i], i < delays.size() ? delays[i] : std::nullopt);
    int calls = 0;
    gif.saveWithComplention([&](const std::optional<QVError>& error) {
        ++calls;
        if (outcome) *outcome = error;
    });
    EXPECT_EQ(calls, 1);
    return path;
}

} // namespace

// Delays 0.1, 0.2 and none read back as 10, 20 and 8 hundredths in giflib, Qt's reader and ffprobe; the
// looping block holds the loop count; one global colour table, no transparent index.
TEST(GifConversionTest, ThreeFramesWithDelaysAndLoopCount)
{
    struct Case {
        int64_t loopCount;
        int qtLoopCount; // QImageReader's reading: -1 forever
    };
    for (const Case c : {Case{0, -1}, Case{3, 3}}) {
        SCOPED_TRACE(c.loopCount);
        std::optional<QVError> outcome = QVError{};
        const QString path =
            writeGif("three.gif", c.loopCount, 3, {picture(0), picture(1), picture(2)}, {0.1, 0.2, std::nullopt}, &outcome);
        EXPECT_FALSE(outcome.has_value());

        const RawGif raw = rawGif(path);
        ASSERT_TRUE(raw.ok);
        EXPECT_TRUE(raw.globalMap);
        EXPECT_FALSE(raw.transparent);
        EXPECT_EQ(raw.loopCount, int(c.loopCount));
        EXPECT_EQ(raw.delays, (std::vector<int>{10, 20, 8}));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(6), QByteArray("GIF89a"));

        QImageReader reader(path);
        ASSERT_TRUE(reader.canRead());
        EXPECT_EQ(reader.imageCount(), 3);
        EXPECT_EQ(reader.loopCount(), c.qtLoopCount);
        std::vector<int> qtDelays;
        for (int i = 0; i < 3; ++i) {
            const QImage frame = reader.read();
            ASSERT_FALSE(frame.isNull()) << i;
            EXPECT_LT(meanError(frame, picture(i)), kPaletteError) << i;
            qtDelays.push_back(reader.nextImageDelay());
        }
        EXPECT_EQ(qtDelays, (std::vector<int>{100, 200, 80}));

        const std::vector<double> probed = probedDurations(path);
        ASSERT_EQ(probed.size(), 3u);
        EXPECT_NEAR(probed[0], 0.10, 1e-6);
        EXPECT_NEAR(probed[1], 0.20, 1e-6);
        EXPECT_NEAR(probed[2], 0.08, 1e-6);
    }
}

// Frames come back in the order added, each within the palette's error of its picture, whatever the
// palette mode and whether frames cover only what changed (a repeated frame, a small change, a whole new
// picture, another size). Frames beyond the count are refused; fewer make a shorter file; a save without a
// block finishes the file.
TEST(GifConversionTest, FramesReadBackInOrderWithinThePaletteError)
{
    const QImage moved = [] {
        QImage p = picture(1);
        QPainter(&p).fillRect(QRect(70, 4, 9, 7), QColor(10, 200, 30));
        return p;
    }();
    // The last picture is a cut to other colours: only modes that make new palettes keep it within the error.
    const QImage cut = [] {
        QImage p = picture(2);
        p.invertPixels();
        return p;
    }();
    const std::vector<QImage> frames = {picture(0), picture(0), picture(1), moved, picture(3),
                                        picture(4, QSize(48, 32)), picture(5), cut, picture(6)};
    struct Case {
        Palette palette;
        bool changedRectangles;
        int64_t count;
        size_t added;
    };
    const Case cases[] = {
        {Palette::Global, true, 7, 7},    {Palette::PerFrame, true, 9, 9}, {Palette::Refreshed, true, 9, 9},
        {Palette::Global, false, 7, 7},   {Palette::PerFrame, false, 9, 9}, {Palette::Refreshed, false, 9, 9},
        {Palette::Refreshed, true, 4, 7}, {Palette::PerFrame, true, 12, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.palette) << " " << c.changedRectangles << " " << c.count << " "
                                        << c.added);
        GifDestination::Options options;
        options.palette = c.palette;
        options.changedRectangles = c.changedRectangles;
        const QString path = QVTest::makeTempDir() + "/frames.gif";
        {
            GifConversion gif;
            gif.setCount(c.count);
            gif.setDestinationOptions(options);
            gif.setGifPath(path);
            for (size_t i = 0; i < c.added; ++i) gif.addImageToGif(frames[i], 0.05);
            gif.saveWithComplention(nullptr);
            EXPECT_FALSE(gif.error().has_value());
        }
        const size_t expected = std::min<size_t>(size_t(c.count), c.added);
        QList<QImage> pictures;
        QList<double> delays;
        double total = 0, width = 0, height = 0;
        readGifFrames(QUrl::fromLocalFile(path), pictures, delays, &total, &width, &height);
        ASSERT_EQ(size_t(pictures.size()), expected);
        EXPECT_EQ(size_t(delays.size()), expected);
        EXPECT_NEAR(total, 0.05 * double(expected), 1e-5);
        EXPECT_EQ(width, 96);
        EXPECT_EQ(height, 64);
        for (size_t i = 0; i < expected; ++i) {
            // A picture of another size is scaled to the first one's.
            const QImage want = frames[i].size() == QSize(96, 64)
                                    ? frames[i]
                                    : frames[i].scaled(96, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            EXPECT_LT(meanError(pictures[qsizetype(i)], want), kPaletteError) << i;
            // ... and nearer its own picture than its neighbours'.
            if (i > 1 && frames[i - 1] != frames[i]) {
                EXPECT_LT(meanError(pictures[qsizetype(i)], want), meanError(pictures[qsizetype(i)], frames[i - 1])) << i;
            }
        }
        // Qt's reader composes the same pictures.
        QImageReader reader(path);
        for (size_t i = 0; i < expected; ++i) {
            const QImage qt = reader.read();
            EXPECT_EQ(meanError(qt, pictures[qsizetype(i)]), 0.0) << i;
        }
    }
}

// No file can be made: adding and saving do nothing, the completion runs once with the error, and no file
// is left. A file that is never saved is removed too, and so is one that got no frame.
TEST(GifConversionTest, FailedOrUnfinishedFilesAreRemoved)
{
    const QString dir = QVTest::makeTempDir();
    QFile plain(dir + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    for (const QString& path : {dir + "/missing/folder/a.gif", dir + "/plain/a.gif"}) {
        SCOPED_TRACE(qPrintable(path));
        GifConversion gif;
        gif.setCount(2);
        gif.setGifURL(QUrl::fromLocalFile(path));
        gif.addImageToGif(picture(0));
        gif.addImageToGif(picture(1));
        int calls = 0;
        std::optional<QVError> outcome;
        gif.saveWithComplention([&](const std::optional<QVError>& error) {
            ++calls;
            outcome = error;
        });
        EXPECT_EQ(calls, 1);
        ASSERT_TRUE(outcome.has_value());
        EXPECT_FALSE(outcome->localizedDescription().isEmpty());
        EXPECT_FALSE(QFile::exists(path));
    }
    {
        const QString path = dir + "/unsaved.gif";
        {
            GifConversion gif;
            gif.setCount(2);
            gif.setGifPath(path);
            gif.addImageToGif(picture(0));
            EXPECT_TRUE(QFile::exists(path));
        }
        EXPECT_FALSE(QFile::exists(path));
    }
    {
        const QString path = dir + "/empty.gif";
        GifConversion gif;
        gif.setCount(2);
        gif.setGifPath(path);
        gif.addImageToGif(QImage()); // left out
        std::optional<QVError> outcome;
        gif.saveWithComplention([&](const std::optional<QVError>& error) { outcome = error; });
        EXPECT_TRUE(outcome.has_value());
        EXPECT_FALSE(QFile::exists(path));
    }
    {
        // Without a URL nothing is made, and the save says so.
        GifConversion gif;
        gif.setCount(1);
        gif.addImageToGif(picture(0));
        std::optional<QVError> outcome;
        gif.saveWithComplention([&](const std::optional<QVError>& error) { outcome = error; });
        EXPECT_TRUE(outcome.has_value());
    }
}

// A delegate hears the end of saveGif.
TEST(GifConversionTest, SaveGifTellsTheDelegate)
{
    struct Delegate : GifConversionDelegate {
        int finished = 0;
        void conversionFinished() override { ++finished; }
    } delegate;
    const QString path = QVTest::makeTempDir() + "/delegate.gif";
    GifConversion gif;
    gif.setDelegate(&delegate);
    gif.setCount(1);
    gif.setGifPath(path);
    gif.addImageToGif(picture(0), 0.5);
    gif.saveGif();
    EXPECT_EQ(delegate.finished, 1);
    QList<QImage> pictures;
    QList<double> delays;
    readGifFrames(QUrl::fromLocalFile(path), pictures, delays);
    EXPECT_EQ(pictures.size(), 1);
    EXPECT_EQ(delays, (QList<double>{0.5}));
}

// Stored files: the fixtures' GIFs (with sub-rectangles and transparency) read as Qt composes them; a file
// that is not an image, and cut or damaged copies of a GIF, give what could be read and never crash.
TEST(GifConversionTest, ReadGifFramesOfStoredAndDamagedFiles)
{
    QV_REQUIRE_FIXTURE(three, "three.gif");
    QV_REQUIRE_FIXTURE(long640, "long640.gif");
    const QString dir = QVTest::makeTempDir();
    auto copyOf = [&](const QString& from, const QString& name, const std::function<void(QByteArray&)>& change) {
        QFile in(from);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        change(bytes);
        const QString path = dir + "/" + name;
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    };
    QFile text(dir + "/notes.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a picture\n");
    text.close();
    const qint64 longSize = QFileInfo(long640).size();

    struct Case {
        QString path;
        int minFrames, maxFrames;
        double total;  // < 0: not checked
        QSize size;    // empty: not checked
        bool sameAsQt; // every picture equals Qt's reading
    };
    const Case cases[] = {
        {three, 3, 3, 0.6, QSize(64, 48), true},
        {long640, 300, 300, 12.0, QSize(640, 360), true},
        {text.fileName(), 0, 0, 0, QSize(), false},
        {copyOf(three, "empty.gif", [](QByteArray& b) { b.clear(); }), 0, 0, 0, QSize(), false},
        {copyOf(three, "header.gif", [](QByteArray& b) { b.truncate(13); }), 0, 0, 0, QSize(), false},
        {copyOf(long640, "cut.gif", [&](QByteArray& b) { b.truncate(longSize / 2); }), 100, 200, -1, QSize(640, 360), true},
        {copyOf(long640, "corrupt.gif",
                [&](QByteArray& b) {
                    for (qint64 i = longSize / 2; i < longSize / 2 + 4000; i += 7) b[i] = char(b[i] ^ 0x5a);
                }),
         100, 300, -1, QSize(640, 360), false},
        // A header that claims a 65535 x 65535 picture.
        {copyOf(three, "huge.gif", [](QByteArray& b) { b[6] = b[7] = b[8] = b[9] = char(0xff); }), 0, 0, 0, QSize(),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qPrintable(c.path));
        QList<QImage> pictures;
        QList<double> delays;
        double total = 0, width = -1, height = -1;
        readGifFrames(QUrl::fromLocalFile(c.path), pictures, delays, &total, &width, &height);
        EXPECT_GE(pictures.size(), c.minFrames);
        EXPECT_LE(pictures.size(), c.maxFrames);
        EXPECT_LE(delays.size(), pictures.size());
        if (c.total >= 0) {
            EXPECT_NEAR(total, c.total, 1e-4);
        }
        if (!c.size.isEmpty() && !pictures.isEmpty()) {
            EXPECT_EQ(width, c.size.width());
            EXPECT_EQ(height, c.size.height());
        }
        if (pictures.isEmpty()) {
            EXPECT_EQ(width, -1);
        }
        if (!c.sameAsQt) continue;
        QImageReader reader(c.path);
        for (qsizetype i = 0; i < pictures.size(); ++i) {
            const QImage qt = reader.read();
            ASSERT_FALSE(qt.isNull()) << i;
            ASSERT_EQ(qt.convertToFormat(QImage::Format_ARGB32), pictures[i]) << i;
        }
    }
    // The three-frame fixture's delays, one by one.
    QList<QImage> pictures;
    QList<double> delays;
    readGifFrames(QUrl::fromLocalFile(three), pictures, delays);
    EXPECT_EQ(delays, (QList<double>{0.1, 0.2, 0.3}));
}

namespace {

// The 25 frames of ffv1.mkv (64 x 48, lossless, so decoded alike everywhere).
std::vector<QImage> ffv1Frames(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                       QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                                       QStringLiteral("bgr0"), QStringLiteral("-")});
    std::vector<QImage> out;
    if (!p.waitForFinished(30000 * QVTest::timeScale()) || p.exitCode() != 0) return out;
    const QByteArray raw = p.readAllStandardOutput();
    constexpr qsizetype kFrameBytes = 64 * 48 * 4;
    for (qsizetype at = 0; at + kFrameBytes <= raw.size(); at += kFrameBytes)
        out.push_back(QImage(reinterpret_cast<const uchar*>(raw.constData() + at), 64, 48, 64 * 4, QImage::Format_RGB32)
                          .copy());
    return out;
}

} // namespace

// The writer's file, byte for byte, is the one recorded for the same frames (its SHA-256 below; the next
// test finds it again on one CPU, where every band runs in turn on the caller's thread), in each palette mode: 640 x 360 pictures (the sliding gradient)
// with the fixture's frames moving across them, a repeated frame and a cut to other colours, handed over
// as ARGB32 in one mode and RGB32 in the others.
TEST(GifConversionTest, FileBytesAreTheSerialWritersBytes)
{
    QV_REQUIRE_FIXTURE(clip, "ffv1.mkv");
    const std::vector<QImage> small = ffv1Frames(clip);
    ASSERT_EQ(small.size(), 25u);
    std::vector<QImage> frames;
    for (int k = 0; k < 14; ++k) {
        QImage frame = picture(k, QSize(640, 360));
        QPainter painter(&frame);
        painter.drawImage(QPoint(40 * k, 20 + 9 * k), small[size_t(k)]);
        painter.drawImage(QPoint(500, 280), small[size_t(24 - k)]);
        painter.end();
        frames.push_back(frame);
    }
    frames.push_back(frames.back()); // a frame that changes nothing
    for (int k = 0; k < 4; ++k) { // a cut to other colours, which a refreshed palette follows
        QImage frame(640, 360, QImage::Format_RGB32);
        for (int y = 0; y < 360; ++y)
            for (int x = 0; x < 640; ++x) frame.setPixel(x, y, qRgb((x * 3 + k) % 256, 40, 200 - y / 2));
        QPainter(&frame).drawImage(QPoint(300, 100 + 20 * k), small[size_t(k)]);
        frames.push_back(frame);
    }
    struct Case {
        Palette palette;
        QImage::Format format;
        const char* sha256;
    };
    const Case cases[] = {
        {Palette::Refreshed, QImage::Format_ARGB32, "b05895d4e48fcd135ad7162d3c1f2f33ee462958d927148f1ab4fe9a5d0e864b"},
        {Palette::Global, QImage::Format_RGB32, "c5e1dda4c39210e6484c82bdad120d81fada9037504a909032cd9542d9b17643"},
        {Palette::PerFrame, QImage::Format_RGB32, "c19529c105426a5bd2d5d94fc3bd52c06275fef3d49e5e13eb0d29e58f7cb278"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.palette));
        std::vector<QImage> given;
        for (const QImage& f : frames) given.push_back(f.convertToFormat(c.format));
        GifDestination::Options options;
        options.palette = c.palette;
        std::optional<QVError> outcome = QVError{};
        const QString path = writeGif("bytes.gif", 0, int64_t(given.size()), given, {}, &outcome, options);
        ASSERT_FALSE(outcome.has_value());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray sha = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex();
        EXPECT_EQ(sha.toStdString(), std::string(c.sha256));
    }
}

// The same file on one CPU: the test above runs again in a child process held to one CPU, where every remap
// band runs in turn on the caller's thread, and finds the same bytes.
TEST(GifConversionTest, FileBytesAreTheSameOnOneCpu)
{
    QV_REQUIRE_FIXTURE(clip, "ffv1.mkv");
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
    ASSERT_LT(cpu, CPU_SETSIZE);
    QProcess child;
    child.setProgram(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    child.setArguments({QStringLiteral("--gtest_filter=GifConversionTest.FileBytesAreTheSerialWritersBytes")});
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([cpu] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(cpu, &one);
        if (sched_setaffinity(0, sizeof(one), &one) != 0) _exit(97);
    });
    child.start();
    ASSERT_TRUE(child.waitForFinished(120000 * QVTest::timeScale()));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

namespace {

// Each frame's rectangle as the file stores it.
std::vector<QRect> frameRectangles(const QString& path)
{
    std::vector<QRect> out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(QFile::encodeName(path).constData(), &error);
    if (!gif) return out;
    if (DGifSlurp(gif) == GIF_OK) {
        for (int i = 0; i < gif->ImageCount; ++i) {
            const GifImageDesc& d = gif->SavedImages[i].ImageDesc;
            out.emplace_back(d.Left, d.Top, d.Width, d.Height);
        }
    }
    DGifCloseFile(gif, &error);
    return out;
}

// The rectangle in which two pictures of one size differ; empty when none does.
QRect differingRectangle(const QImage& a, const QImage& b)
{
    QRect out;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) out |= QRect(x, y, 1, 1);
    return out;
}

} // namespace

// Where only a patch of the picture changes, only the patch is mapped again: over dithered gradients of
// 320 x 200 (four remap bands), a flat patch moves, within a band and across bands' edges, and stops once.
// Every frame written lies inside the rectangle whose source pixels changed (mapping the whole frame again
// would dither the pixels beside the patch afresh and widen it), an unchanged frame is one pixel, and the
// composed pictures show the patch where it went and the gradient around it within the palette's error.
TEST(GifConversionTest, OnlyTheChangedPartIsMappedAgain)
{
    const QSize size(320, 200);
    const QColor patch(250, 30, 200);
    // Far more colours than a palette holds (so that dithering works everywhere), and a swatch of the
    // patch's colour that stays, so that the first frame's palette holds it.
    QImage background(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            background.setPixel(x, y, qRgb(x * 255 / size.width(), y * 255 / size.height(), (x + 2 * y) % 256));
    QPainter(&background).fillRect(QRect(290, 170, 24, 24), patch);
    const std::vector<QRect> places = {QRect(), QRect(20, 10, 24, 18), QRect(30, 14, 24, 18), QRect(150, 50, 40, 30),
                                       QRect(150, 50, 40, 30), QRect(200, 120, 30, 50)};
    std::vector<QImage> frames;
    for (const QRect& place : places) {
        QImage frame = background;
        if (!place.isNull()) QPainter(&frame).fillRect(place, patch);
        frames.push_back(frame);
    }
    for (const Palette mode : {Palette::Refreshed, Palette::Global}) {
        SCOPED_TRACE(int(mode));
        GifDestination::Options options;
        options.palette = mode;
        std::optional<QVError> outcome = QVError{};
        const QString path = writeGif("patch.gif", 0, int64_t(frames.size()), frames, {}, &outcome, options);
        ASSERT_FALSE(outcome.has_value());
        const std::vector<QRect> rects = frameRectangles(path);
        ASSERT_EQ(rects.size(), frames.size());
        EXPECT_EQ(rects[0], QRect(QPoint(0, 0), size));
        for (size_t i = 1; i < frames.size(); ++i) {
            const QRect changed = differingRectangle(frames[i], frames[i - 1]);
            if (changed.isEmpty()) {
                EXPECT_EQ(rects[i].width() * rects[i].height(), 1) << i;
            } else {
                EXPECT_TRUE(changed.contains(rects[i])) << i << ": " << rects[i].x() << "," << rects[i].y() << " "
                                                        << rects[i].width() << "x" << rects[i].height();
            }
        }
        QList<QImage> pictures;
        QList<double> delays;
        readGifFrames(QUrl::fromLocalFile(path), pictures, delays);
        ASSERT_EQ(size_t(pictures.size()), frames.size());
        for (size_t i = 0; i < frames.size(); ++i) {
            EXPECT_LT(meanError(pictures[qsizetype(i)], frames[i]), kPaletteError) << i;
            if (places[i].isNull()) continue;
            const QImage shown = pictures[qsizetype(i)].copy(places[i]);
            QImage flat(shown.size(), QImage::Format_RGB32);
            flat.fill(patch);
            EXPECT_LT(meanError(shown, flat), kPaletteError) << i;
        }
    }
}
