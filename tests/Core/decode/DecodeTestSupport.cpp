/*
 * Reads back the number that a test picture carries in its luma, and prepares the files, players
 * and seeks that decoder tests need. The QImage, DecodeFrame and PixelBuffer forms of the digit
 * reader end in the one that takes a raw luma plane, so geometry and thresholds live in one place.
 * The player helpers turn asynchronous answers into blocking calls with a time bound; when the
 * bound passes they still return, so callers check the state they get.
 */
#include "DecodeTestSupport.h"

#include <optional>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include "QVTestSupport.h"
#include "av/MediaPlayer.h"
#include "av/PixelBuffer.h"
#include "av/PlayerVideoOutput.h"
#include "values/DecodeFrame.h"

namespace DecodeTest {

namespace {

// Segments of one digit cell (8 x 13 units): x, y, w, h in units, in the order of their mask bits.
struct Segment {
    int x, y, w, h;
};
constexpr Segment kSegments[7] = {
    {1, 0, 5, 1},  // top
    {1, 6, 5, 1},  // middle
    {1, 12, 5, 1}, // bottom
    {0, 1, 1, 5},  // left top
    {0, 7, 1, 5},  // left bottom
    {6, 1, 1, 5},  // right top
    {6, 7, 1, 5},  // right bottom
};
// Each value is 1 shifted by the index of its row in kSegments, so the two lists must keep the
// same order.
constexpr int T = 1, M = 2, B = 4, LT = 8, LB = 16, RT = 32, RB = 64;
// Indexed by the digit. The ten masks differ, so a pattern matches at most one of them; 7, for
// example, is 1 + 32 + 64 = 97.
constexpr int kMasks[10] = {
    T | B | LT | LB | RT | RB,     // 0
    RT | RB,                       // 1
    T | M | B | LB | RT,           // 2
    T | M | B | RT | RB,           // 3
    M | LT | RT | RB,              // 4
    T | M | B | LT | RB,           // 5
    T | M | B | LT | LB | RB,      // 6
    T | RT | RB,                   // 7
    T | M | B | LT | LB | RT | RB, // 8
    T | M | B | LT | RT | RB,      // 9
};

} // namespace

int drawnNumber(const uint8_t* luma, int bytesPerRow, int width, int height)
{
    if (!luma) return -1;
    const int seg = width / 80;
    if (seg < 1 || height < 13 * seg) return -1;
    // Right edge of the last digit, from which cells are read leftwards. At a width of 320, seg is
    // 4, x0 is 320 - (320 - 256) / 2 = 288 and the units cell starts at 288 - 32 = 256.
    const int x0 = width - (width - seg * 64) / 2;
    const int y0 = (height - seg * 13) / 2;
    auto at = [&](int x, int y) { return luma[static_cast<size_t>(y) * bytesPerRow + x]; };
    int value = 0;
    int scale = 1;
    int digits = 0;
    for (int i = 0; i < 8; ++i) {
        const int cx = x0 - 8 * seg * (i + 1);
        if (cx < 0) break;
        // A drawn cell is black (luma 16) where no segment lies: its first row's corners and its last column.
        const int corners[3][2] = {{0, 0}, {7, 0}, {7, 12}};
        bool cell = true;
        for (const auto& c : corners)
            if (at(cx + c[0] * seg + seg / 2, y0 + c[1] * seg + seg / 2) > 30) cell = false;
        // The first place without a cell ends the number; the digits read so far stand.
        if (!cell) break;
        int mask = 0;
        for (int s = 0; s < 7; ++s) {
            const Segment& g = kSegments[s];
            // The centre of a segment is sampled, away from its edges, where lossy coding blurs
            // the contrast.
            const int px = cx + g.x * seg + g.w * seg / 2;
            const int py = y0 + g.y * seg + g.h * seg / 2;
            if (at(px, py) > 128) mask |= 1 << s;
        }
        int digit = -1;
        for (int d = 0; d < 10; ++d)
            if (kMasks[d] == mask) digit = d;
        // One unknown pattern voids the whole number, so a damaged digit cannot pass for a shorter
        // number.
        if (digit < 0) return -1;
        value += digit * scale;
        scale *= 10;
        ++digits;
    }
    return digits ? value : -1;
}

int drawnNumber(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    std::vector<uint8_t> luma(size_t(rgb.width()) * rgb.height());
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            // Black becomes 16 and white 235, the range that the thresholds 30 and 128 of the luma
            // reader expect.
            luma[size_t(y) * rgb.width() + x] =
                uint8_t(16 + (0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p)) * 219 / 255);
        }
    return drawnNumber(luma.data(), rgb.width(), rgb.width(), rgb.height());
}

int drawnNumber(const DecodeFrame& frame)
{
    return drawnNumber(frame.plane0, frame.lineSize0, frame.width, frame.height);
}

QString copyToTemp(const QString& fixturePath, const QString& name)
{
    const QString dir = QVTest::makeTempDir(QStringLiteral("decode"));
    const QString target = QDir(dir).filePath(name.isEmpty() ? QFileInfo(fixturePath).fileName() : name);
    QFile::copy(fixturePath, target);
    // QFile::copy carries the permissions over, so a read-only fixture would otherwise give a copy
    // that a test cannot change.
    QFile(target).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return target;
}

QString writeTemp(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(QVTest::makeTempDir(QStringLiteral("decode"))).filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

std::vector<double> probedTimes(const QString& fixturePath)
{
    QFile f(fixturePath + QStringLiteral(".times"));
    std::vector<double> times;
    if (!f.open(QIODevice::ReadOnly)) return times;
    bool first = true;
    double start = 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        bool ok = false;
        const double v = line.trimmed().toDouble(&ok);
        if (!ok) continue;
        if (first) {
            start = v;
            first = false;
        } else {
            times.push_back(v - start);
        }
    }
    return times;
}

int drawnNumber(const PixelBuffer& picture)
{
    return drawnNumber(picture.baseAddressOfPlane(0), picture.bytesPerRowOfPlane(0), picture.width(),
                       picture.height());
}

std::shared_ptr<MediaPlayer> openPlayer(const QString& path)
{
    MediaPlayer::Options o;
    o.muted = true;
    auto player = MediaPlayer::create(path, o);
    // After a timeout the player is returned with its status still Unknown.
    QVTest::waitUntil([&] { return player->status() != MediaPlayer::Status::Unknown; }, 10000);
    return player;
}

std::shared_ptr<PlayerVideoOutput> lumaOutput()
{
    PlayerVideoOutput::Settings s;
    s.pixelFormat = kPixelFormat420YpCbCr8Planar;
    return PlayerVideoOutput::create(s);
}

bool seekAndWait(MediaPlayer& player, double t, double before, double after)
{
    // Empty until the callback runs, which tells "no answer yet" from an answer of false. A
    // timeout records a test failure and returns false.
    std::optional<bool> done;
    player.seekToTime(t, before, after, [&](bool finished) { done = finished; });
    EXPECT_TRUE(QVTest::waitUntil([&] { return done.has_value(); }, 20000)) << "seek to " << t;
    return done.value_or(false);
}

} // namespace DecodeTest
