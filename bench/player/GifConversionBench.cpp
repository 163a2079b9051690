// Writes the same frames as an animated GIF through GifConversion and through the ffmpeg program's two-pass
// palette (pass 1 `palettegen`, pass 2 `paletteuse`, both at their defaults: full statistics, sierra2_4a
// dithering), in one run, and compares the files.
//
// The clips are made first by the ffmpeg program from lavfi sources, as raw RGB frames at 11 fps that both
// sides read: a 10 s 640 x 360 and a 5 s 1920 x 1080 clip, each a moving smooth gradient (`gradients`) above a
// zoom into `mandelbrot` (fine detail). Each side runs as a child of this program, so that its CPU time and
// peak resident memory are its own (wait4); our side times itself from the first frame to the saved file,
// and the ffmpeg program reports its own times (-benchmark), so process start-up is not counted.
//
// Both files are decoded by the ffmpeg program and compared with the source frames: mean CIE76 delta E (sRGB,
// D65), the same over 4 x 4 pixel averages (what the eye sees of a dither pattern), and PSNR over the RGB
// values.
//
// Usage: bench_gif [runs] [sweep] [clip=N]
//   runs (3): our default settings beside ffmpeg, alternating, then our peak memory at 100 and 1000 frames.
//   sweep: every candidate palette and dithering setting once per clip beside ffmpeg (how the defaults of
//   GifDestination::Options were chosen).
//   clip=N: only the Nth clip (0 the 640 x 360 one, 1 the 1080p one, 2 a 640 x 360 clip of four scenes
//   with cuts between them, which the default run leaves out).
// Goal: a colour error no worse than paletteuse's at no more than 1.2 times its file size, and memory that
// stays flat from 100 to 1000 frames.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include <sys/resource.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/player/GifConversion.h"
#include "support/ChildProcessTiming.h"

namespace {

using bench::Spread;
using bench::spreadOf;
using Palette = GifDestination::Options::Palette;

// The rate sets the frame count of the sources, the `-r` given to ffmpeg and the frame delay in
// runChild, so the two sides stay comparable only while they share it.
constexpr int kFps = 11;
// Child peaks arrive in KiB, so dividing by this gives MiB.
constexpr double kMiB = 1024.0;

struct Clip {
    const char* name;
    int width, height;
    double seconds;
    bool cuts; // four scenes of other sources instead of the gradient above the zoom
    // Rounding keeps a product such as 10 * 11 from being cut down by a floating-point remainder:
    // the clips come to 110, 55 and 88 frames.
    int frames() const { return int(std::lround(seconds * kFps)); }
    // The widening comes before the multiplication, so products built on this stay 64-bit: 1920 *
    // 1080 * 3 is 6,220,800 bytes, and 55 such frames take 342,144,000.
    qint64 frameBytes() const { return qint64(width) * height * 3; }
};

// The position in this table matters: `clip=N` selects by index, and main takes entry 0 for the
// memory runs.
constexpr Clip kClips[] = {
    {"640x360, 10 s", 640, 360, 10, false},
    {"1920x1080, 5 s", 1920, 1080, 5, false},
    {"640x360 in four scenes, 8 s", 640, 360, 8, true},
};

// A file that cannot be opened reads as empty, so callers find out by checking the content, as
// runOurs does with its two words.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The clip's raw RGB frames, made once into the temporary folder.
QString makeSource(const Clip& clip)
{
    const QString path = QDir(QDir::tempPath())
                             .filePath(QStringLiteral("quellix-bench-gif-%1x%2-%3s%4.rgb")
                                           .arg(clip.width)
                                           .arg(clip.height)
                                           .arg(clip.seconds)
                                           .arg(clip.cuts ? QStringLiteral("-cuts") : QString()));
    // An earlier file is reused only at its exact expected length, for example 691,200 * 110 =
    // 76,032,000 bytes for the first clip, so a file cut short is made again. The content is not
    // compared: after a change to the filter graph that keeps the length, delete the old file to
    // get new frames.
    if (QFileInfo(path).size() == clip.frameBytes() * clip.frames()) return path;
    std::printf("making %s ...\n", qPrintable(path));
    std::fflush(stdout);
    // The lower picture gets `height - half` rather than `half`, so that the stacked parts add up
    // to the full height for odd heights too.
    const int half = clip.height / 2;
    const QString size = QStringLiteral("%1x%2").arg(clip.width).arg(clip.height);
    // The four scenes last 2 s each, which must add up to the clip's 8 s or the frame count falls
    // short. mandelbrot has no end of its own, hence its trim. Both graphs finish in rgb24, the
    // three bytes per pixel that frameBytes counts on.
    const QString graph =
        clip.cuts ? QStringLiteral("testsrc2=s=%1:r=%2:d=2[a];smptehdbars=s=%1:r=%2:d=2[b];"
                                   "mandelbrot=s=%1:r=%2:start_scale=0.5,trim=duration=2[c];"
                                   "gradients=s=%1:r=%2:d=2:n=6:seed=3:speed=0.05[d];"
                                   "[a][b][c][d]concat=n=4,format=rgb24")
                        .arg(size)
                        .arg(kFps)
                  : QStringLiteral("gradients=s=%1x%2:r=%3:n=4:seed=7:speed=0.03[g];"
                                   "mandelbrot=s=%1x%4:r=%3[m];[g][m]vstack,format=rgb24")
                        .arg(clip.width)
                        .arg(half)
                        .arg(kFps)
                        .arg(clip.height - half);
    // The stacked sources run without end, so `-frames:v` is what stops them at the wanted count.
    const QStringList args = {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), graph,
                              QStringLiteral("-frames:v"), QString::number(clip.frames()), QStringLiteral("-f"),
                              QStringLiteral("rawvideo"), path};
    return bench::runProgram(args) ? path : QString();
}

// ---- our side, in a child ----

// "global|perframe|refreshed,dithering,speed,rectangles,refresh factor"
GifDestination::Options parseOptions(const QString& text)
{
    // Text without exactly five fields leaves the defaults in place. "refreshed,1.00,4,1,2.0"
    // gives a refreshed palette, dithering 1, speed 4, changed rectangles on and factor 2; a first
    // word other than "global" or "refreshed" means one palette per frame.
    GifDestination::Options o;
    const QStringList f = text.split(QLatin1Char(','));
    if (f.size() == 5) {
        o.palette = f[0] == QLatin1String("global")      ? Palette::Global
                    : f[0] == QLatin1String("refreshed") ? Palette::Refreshed
                                                         : Palette::PerFrame;
        o.dithering = f[1].toFloat();
        o.speed = f[2].toInt();
        o.changedRectangles = f[3].toInt() != 0;
        o.refreshFactor = f[4].toFloat();
    }
    return o;
}

// The counterpart of parseOptions: the field order must match, because this text carries the
// settings to the child process. It also labels the printed rows. Dithering keeps two decimals and
// the refresh factor one, so a finer candidate value would reach the child rounded.
QString optionsText(const GifDestination::Options& o)
{
    const char* mode = o.palette == Palette::Global      ? "global"
                       : o.palette == Palette::Refreshed ? "refreshed"
                                                         : "perframe";
    return QStringLiteral("%1,%2,%3,%4,%5")
        .arg(QLatin1String(mode))
        .arg(double(o.dithering), 0, 'f', 2)
        .arg(o.speed)
        .arg(o.changedRectangles ? 1 : 0)
        .arg(double(o.refreshFactor), 0, 'f', 1);
}

// --child RAW W H SOURCE_FRAMES FRAMES OUT REPORT OPTIONS: FRAMES frames (the source's, looped) through
// GifConversion; writes "wall cpu" (seconds of the writing alone) into REPORT.
int runChild(const QStringList& a)
{
    // Entries 0 and 1 are the program and `--child`, so the arguments proper start at 2.
    const QString raw = a[2];
    const int w = a[3].toInt(), h = a[4].toInt(), sourceFrames = a[5].toInt(), frames = a[6].toInt();
    QFile in(raw);
    // The frame loop takes `i % sourceFrames`, so a count of zero must be turned away here.
    if (!in.open(QIODevice::ReadOnly) || sourceFrames <= 0) return 1;
    const qint64 bytes = qint64(w) * h * 3;
    QByteArray buffer(bytes, Qt::Uninitialized);
    // Both clocks start before the writer is set up and stop after the save, so reading the raw
    // frames counts too, as it does in ffmpeg's own times.
    const double cpu0 = bench::cpuSecondsOf(RUSAGE_SELF);
    QElapsedTimer t;
    t.start();
    GifConversion gif;
    gif.setLoopCount(0);
    gif.setCount(frames);
    gif.setDestinationOptions(a.size() > 9 ? parseOptions(a[9]) : GifDestination::Options());
    gif.setGifURL(QUrl::fromLocalFile(a[7]));
    for (int i = 0; i < frames; ++i) {
        const int k = i % sourceFrames;
        // Going back to the start loops the source: with 110 source frames, frame 110 is the first
        // one again, and 1000 frames take nine full rounds and 10 more.
        if (k == 0) in.seek(0);
        // A short read ends the child before the report is written, which runOurs takes as a
        // failed run.
        if (in.read(buffer.data(), bytes) != bytes) return 1;
        // The image borrows the buffer instead of copying it, and the next round overwrites those
        // bytes, so the loop relies on addImageToGif being done with the pixels when it returns.
        // The row length is passed because the rows are packed, while QImage would otherwise
        // assume rows padded to 4 bytes.
        const QImage frame(reinterpret_cast<const uchar*>(buffer.constData()), w, h, w * 3, QImage::Format_RGB888);
        gif.addImageToGif(frame, 1.0 / kFps);
    }
    // The value is read straight after the save call, so this relies on the callback having run by
    // then; an empty value counts as success.
    std::optional<QVError> outcome;
    gif.saveWithComplention([&](const std::optional<QVError>& e) { outcome = e; });
    // The times are taken before the report is written, which keeps that work out of them.
    const double wall = t.nsecsElapsed() / 1e9, cpu = bench::cpuSecondsOf(RUSAGE_SELF) - cpu0;
    if (outcome) {
        std::fprintf(stderr, "GIF failed: %s\n", qPrintable(outcome->localizedDescription()));
        return 1;
    }
    QFile f(a[8]);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    // runOurs splits this line at the single space and expects exactly two words.
    f.write(QByteArray::number(wall, 'f', 6) + ' ' + QByteArray::number(cpu, 'f', 6) + '\n');
    return 0;
}

struct Run {
    double wall = 0, cpu = 0, peakMiB = 0;
    qint64 bytes = 0;
};

// Starts this same program again as a child and gathers the result from three places: wall and CPU
// time from the child's report, peak memory from the finished process, and the size from the GIF
// on disk. `r` is left untouched on failure.
bool runOurs(const QString& self, const Clip& clip, const QString& raw, int frames, const QString& out,
             const GifDestination::Options& options, const QString& scratch, Run* r)
{
    const QString report = scratch + QStringLiteral("/ours.txt"), err = scratch + QStringLiteral("/ours.err");
    // Old results go first; otherwise a child that wrote nothing could be credited with the files
    // of the run before.
    QFile::remove(out);
    QFile::remove(report);
    // The order must match the indexes in runChild, where `--child` is entry 1, the raw file 2 and
    // the options text 9.
    const auto child = bench::runChild(
        self,
        {QStringLiteral("--child"), raw, QString::number(clip.width), QString::number(clip.height),
         QString::number(clip.frames()), QString::number(frames), out, report, optionsText(options)},
        QString(), err);
    const QList<QByteArray> words = readAll(report).trimmed().split(' ');
    if (!child.ok || words.size() != 2) {
        std::fprintf(stderr, "our GIF failed:\n%s\n", readAll(err).constData());
        return false;
    }
    *r = {words[0].toDouble(), words[1].toDouble(), child.peakKiB / kMiB, QFileInfo(out).size()};
    return true;
}

// One ffmpeg run with -benchmark: adds its own wall and CPU times and takes the larger peak.
bool runFfmpegPass(const QStringList& args, const QString& scratch, Run* r)
{
    const QString err = scratch + QStringLiteral("/ffmpeg.err");
    // `-nostdin` and `-y` keep ffmpeg from waiting for an answer, for example about overwriting
    // the previous GIF, and `-benchmark` prints the line that is parsed below.
    const auto child = bench::runChild(QStringLiteral("ffmpeg"),
                                       QStringList{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                                                   QStringLiteral("-nostats"), QStringLiteral("-benchmark"),
                                                   QStringLiteral("-y")} +
                                           args,
                                       QString(), err);
    const QString text = QString::fromUtf8(readAll(err));
    // The groups are user, system and real time in that order; CPU time is the sum of the first
    // two.
    const auto m = QRegularExpression(QStringLiteral("bench: utime=([0-9.]+)s stime=([0-9.]+)s rtime=([0-9.]+)s")).match(text);
    if (!child.ok || !m.hasMatch()) {
        std::fprintf(stderr, "ffmpeg failed:\n%s\n", qPrintable(text));
        return false;
    }
    // The passes run one after the other, so their times add up, but their memory is never held
    // together, so the peak is the larger one: passes of 40 and 60 MiB count as 60.
    r->wall += m.captured(3).toDouble();
    r->cpu += m.captured(1).toDouble() + m.captured(2).toDouble();
    r->peakMiB = std::max(r->peakMiB, child.peakKiB / kMiB);
    return true;
}

bool runFfmpeg(const Clip& clip, const QString& raw, const QString& out, const QString& scratch, Run* r)
{
    // Raw frames have no header, so the pixel format, size and rate must stand before the `-i`
    // they describe.
    const QStringList input = {QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                               QStringLiteral("rgb24"), QStringLiteral("-s"),
                               QStringLiteral("%1x%2").arg(clip.width).arg(clip.height), QStringLiteral("-r"),
                               QString::number(kFps), QStringLiteral("-i"), raw};
    const QString palette = scratch + QStringLiteral("/palette.png");
    *r = {};
    if (!runFfmpegPass(input + QStringList{QStringLiteral("-vf"), QStringLiteral("palettegen"), palette}, scratch, r))
        return false;
    // The frames are input 0 and the palette image from the first pass is input 1, which is what
    // `[0:v][1:v]` refers to.
    if (!runFfmpegPass(input + QStringList{QStringLiteral("-i"), palette, QStringLiteral("-lavfi"),
                                           QStringLiteral("[0:v][1:v]paletteuse"), out},
                       scratch, r))
        return false;
    r->bytes = QFileInfo(out).size();
    return true;
}

// ---- colour error ----

struct Lab {
    float l, a, b;
};

// Converts sRGB to Lab in two ways that share fromLinear: whole bytes go through a table, averages
// through the formula. The table matters because add converts two pixels per position: one
// measurement of the first clip needs about 152 million channel values.
class LabConverter {
public:
    LabConverter()
    {
        // The sRGB curve is linear near black and a power above it: 10 / 255 = 0.039 is divided by
        // 12.92, while 11 / 255 = 0.043 already takes the power branch.
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            linear_[size_t(i)] = float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
    }
    Lab operator()(float r8, float g8, float b8) const { return fromLinear(lin(r8), lin(g8), lin(b8)); }
    Lab operator()(const uint8_t* p) const
    {
        return fromLinear(linear_[p[0]], linear_[p[1]], linear_[p[2]]);
    }

private:
    // A non-integer value (an average of pixels) is converted exactly.
    static float lin(float v)
    {
        const double c = v / 255.0;
        return float(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    // The cube root is too steep near zero, so a straight line replaces it there; at 0.008856 both
    // branches give about 0.207, so there is no visible step.
    static float f(float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f; }
    static Lab fromLinear(float r, float g, float b)
    {
        // Dividing by the D65 white point brings white to about 1 on each axis, which yields l =
        // 100 with a and b close to 0. Black gives 16 / 116 three times, hence l = 0.
        const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f;
        const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        const float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f;
        const float fx = f(x), fy = f(y), fz = f(z);
        return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
    }
    std::array<float, 256> linear_{};
};

// CIE76 is the plain distance in Lab: differences of 3, 4 and 0 give 5.
float deltaE(const Lab& p, const Lab& q)
{
    return std::sqrt((p.l - q.l) * (p.l - q.l) + (p.a - q.a) * (p.a - q.a) + (p.b - q.b) * (p.b - q.b));
}

struct Quality {
    double deltaE = 0, blockDeltaE = 0, psnr = 0;
    int frames = 0;
};

// Accumulates the colour error of decoded frames against their sources.
class QualityMeter {
public:
    explicit QualityMeter(const Clip& clip) : w_(clip.width), h_(clip.height) {}
    // Both pointers must hold a full frame of packed RGB rows in the clip's size. Only sums are
    // kept here; result turns them into means over the frames added so far.
    void add(const uint8_t* source, const uint8_t* decoded)
    {
        constexpr int kBlock = 4;
        for (int y = 0; y < h_; ++y) {
            const uint8_t* s = source + size_t(y) * size_t(w_) * 3;
            const uint8_t* d = decoded + size_t(y) * size_t(w_) * 3;
            for (int x = 0; x < w_ * 3; ++x) {
                const double e = double(s[x]) - double(d[x]);
                squared_ += e * e;
            }
            for (int x = 0; x < w_; ++x) delta_ += deltaE(lab_(s + 3 * x), lab_(d + 3 * x));
        }
        // Blocks do not overlap, and a remainder narrower than a block at the right or bottom edge
        // is left out. The 640 x 360 frames divide evenly into 160 * 90 = 14,400 blocks.
        for (int by = 0; by + kBlock <= h_; by += kBlock)
            for (int bx = 0; bx + kBlock <= w_; bx += kBlock) {
                // Averaging comes before the conversion, so errors that cancel out within a block
                // vanish: grey pixels of 100 and 104 in equal number, standing for a flat 102,
                // score in the per-pixel figure but give 0 here.
                float s[3] = {}, d[3] = {};
                for (int y = by; y < by + kBlock; ++y)
                    for (int x = bx; x < bx + kBlock; ++x)
                        for (int c = 0; c < 3; ++c) {
                            const size_t i = (size_t(y) * size_t(w_) + size_t(x)) * 3 + size_t(c);
                            s[c] += source[i];
                            d[c] += decoded[i];
                        }
                constexpr float n = kBlock * kBlock;
                block_ += deltaE(lab_(s[0] / n, s[1] / n, s[2] / n), lab_(d[0] / n, d[1] / n, d[2] / n));
                ++blocks_;
            }
        ++frames_;
    }
    Quality result() const
    {
        const double pixels = double(w_) * h_ * frames_;
        Quality q;
        q.frames = frames_;
        // Without frames the divisions below would be 0 / 0, so the zeros of the fresh Quality are
        // returned.
        if (frames_ == 0) return q;
        q.deltaE = delta_ / pixels;
        q.blockDeltaE = block_ / double(blocks_);
        const double mse = squared_ / (pixels * 3);
        // Identical frames have no error and would give an infinite PSNR, so 99 takes its place. A
        // mean squared error of 1 gives about 48.13 dB.
        q.psnr = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
        return q;
    }

private:
    int w_, h_;
    LabConverter lab_;
    // These sums take in over a hundred million pixels for the 1080p clip, where a float would
    // lose the small additions.
    double delta_ = 0, block_ = 0, squared_ = 0;
    int64_t blocks_ = 0;
    int frames_ = 0;
};

// Decodes `gif` with the ffmpeg program (one output frame per stored frame) and measures it against the
// source frames.
bool measure(const Clip& clip, const QString& raw, const QString& gif, const QString& scratch, Quality* q)
{
    const QString decoded = scratch + QStringLiteral("/decoded.rgb");
    // Frames are compared by position, so one repeated or dropped to even out the rate would shift
    // each pair after it; `passthrough` prevents that.
    if (!bench::runProgram({QStringLiteral("-i"), gif, QStringLiteral("-fps_mode"), QStringLiteral("passthrough"),
                            QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"),
                            QStringLiteral("rgb24"), decoded}))
        return false;
    QFile src(raw), dec(decoded);
    if (!src.open(QIODevice::ReadOnly) || !dec.open(QIODevice::ReadOnly)) return false;
    const qint64 bytes = clip.frameBytes();
    const qint64 count = dec.size() / bytes;
    // A wrong count is reported and the frames both sides have are still measured, but the return
    // value at the end is false, so main stops.
    if (count != clip.frames())
        std::fprintf(stderr, "%s decodes to %lld frames, not %d\n", qPrintable(gif), (long long)count, clip.frames());
    QualityMeter meter(clip);
    QByteArray a(bytes, Qt::Uninitialized), b(bytes, Qt::Uninitialized);
    for (qint64 i = 0; i < std::min<qint64>(count, clip.frames()); ++i) {
        if (src.read(a.data(), bytes) != bytes || dec.read(b.data(), bytes) != bytes) return false;
        meter.add(reinterpret_cast<const uint8_t*>(a.constData()), reinterpret_cast<const uint8_t*>(b.constData()));
    }
    // The decoded 1080p clip takes about 342 MB, so it is removed as soon as it has been measured.
    QFile::remove(decoded);
    *q = meter.result();
    return count == clip.frames();
}

void printSpread(const char* name, const std::vector<double>& v, const char* unit)
{
    const Spread s = spreadOf(v);
    std::printf("    %-24s median %9.2f %-4s min %9.2f  max %9.2f\n", name, s.median, unit, s.min, s.max);
}

void printQuality(const char* side, const Quality& q, qint64 bytes)
{
    std::printf("    %-24s %9.1f KiB  dE76 %6.3f  dE76 4x4 %6.3f  PSNR %6.2f dB\n", side, bytes / 1024.0, q.deltaE,
                q.blockDeltaE, q.psnr);
}

// Within each palette mode, the entries after the first change one setting from it, so a
// difference in the results can be put down to that setting.
std::vector<GifDestination::Options> candidates()
{
    std::vector<GifDestination::Options> out;
    auto add = [&](Palette p, float dither, int speed = 4, float factor = 2.0f, bool rects = true) {
        GifDestination::Options o;
        o.palette = p;
        o.dithering = dither;
        o.speed = speed;
        o.refreshFactor = factor;
        o.changedRectangles = rects;
        out.push_back(o);
    };
    add(Palette::PerFrame, 1.0f);
    add(Palette::PerFrame, 0.5f);
    add(Palette::PerFrame, 0.0f);
    add(Palette::PerFrame, 1.0f, 6);
    add(Palette::PerFrame, 1.0f, 4, 2.0f, false);
    add(Palette::Refreshed, 1.0f);
    add(Palette::Refreshed, 0.5f);
    add(Palette::Refreshed, 1.0f, 4, 1.5f);
    add(Palette::Refreshed, 1.0f, 4, 3.0f);
    add(Palette::Refreshed, 1.0f, 6);
    add(Palette::Global, 1.0f);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The child must branch off before the rest of main, or it would start children of its own.
    // Nine entries reach as far as REPORT; the options are optional.
    if (args.size() >= 9 && args.at(1) == QLatin1String("--child")) return runChild(args);
    // The count is read from the first argument only, and text that is not a number becomes 0 and
    // then 1, so `clip=1` in that place means one run instead of three.
    const int runs = args.size() > 1 ? std::max(1, args.at(1).toInt()) : 3;
    const bool sweep = args.contains(QStringLiteral("sweep"));
    // -1 stands for no choice, which leaves the selection to the rule in the loop.
    int only = -1;
    for (const QString& a : args)
        if (a.startsWith(QLatin1String("clip="))) only = a.mid(5).toInt();

    // The folder and its contents go away when main returns, including the early returns; the raw
    // sources lie outside it and remain for the next start.
    QTemporaryDir scratchDir;
    if (!scratchDir.isValid()) return 1;
    const QString scratch = scratchDir.path();
    const QString self = QCoreApplication::applicationFilePath();
    const QString ours = scratch + QStringLiteral("/ours.gif"), theirs = scratch + QStringLiteral("/ffmpeg.gif");
    bool goalMet = true;

    for (int c = 0; c < int(std::size(kClips)); ++c) {
        const Clip& clip = kClips[c];
        // A chosen clip excludes the others, even when it is the one with cuts. Without a choice,
        // the clip with cuts takes part only in a sweep.
        if (only >= 0 ? c != only : clip.cuts && !sweep) continue;
        const QString raw = makeSource(clip);
        if (raw.isEmpty()) return 1;
        std::printf("%s, %d fps, %d frames\n", clip.name, kFps, clip.frames());
        Run ff;
        Quality ffq;
        // This first ffmpeg run supplies the file size and colour error used for comparison; its
        // times do not enter the spreads below.
        if (!runFfmpeg(clip, raw, theirs, scratch, &ff) || !measure(clip, raw, theirs, scratch, &ffq)) return 1;
        if (sweep) {
            printQuality("ffmpeg paletteuse", ffq, ff.bytes);
            for (const GifDestination::Options& o : candidates()) {
                Run r;
                Quality q;
                if (!runOurs(self, clip, raw, clip.frames(), ours, o, scratch, &r) ||
                    !measure(clip, raw, ours, scratch, &q))
                    return 1;
                printQuality(qPrintable(optionsText(o)), q, r.bytes);
                std::printf("    %-24s size x%.3f  wall %.2f s  cpu %.2f s  peak %.0f MiB\n", "", double(r.bytes) / ff.bytes,
                            r.wall, r.cpu, r.peakMiB);
                std::fflush(stdout);
            }
            continue;
        }
        std::vector<Run> a, b;
        Quality q;
        for (int i = 0; i < runs; ++i) {
            Run x, y;
            // The order changes with each run, so that a drift of the machine or a warm file cache
            // does not favour one side.
            const bool oursFirst = i % 2 == 0;
            if (oursFirst && !runOurs(self, clip, raw, clip.frames(), ours, {}, scratch, &x)) return 1;
            if (!runFfmpeg(clip, raw, theirs, scratch, &y)) return 1;
            if (!oursFirst && !runOurs(self, clip, raw, clip.frames(), ours, {}, scratch, &x)) return 1;
            a.push_back(x);
            b.push_back(y);
        }
        // Each run overwrites the same GIF, so this measures the last one, the same file whose
        // size `a.back()` holds.
        if (!measure(clip, raw, ours, scratch, &q)) return 1;
        const std::string setting = "ours " + optionsText({}).toStdString();
        printQuality(setting.c_str(), q, a.back().bytes);
        printQuality("ffmpeg paletteuse", ffq, ff.bytes);
        auto column = [](const std::vector<Run>& v, double Run::*m) {
            std::vector<double> x;
            for (const Run& r : v) x.push_back(r.*m);
            return x;
        };
        printSpread("ours wall", column(a, &Run::wall), "s");
        printSpread("ffmpeg wall (2 passes)", column(b, &Run::wall), "s");
        printSpread("ours cpu", column(a, &Run::cpu), "s");
        printSpread("ffmpeg cpu (2 passes)", column(b, &Run::cpu), "s");
        printSpread("ours peak memory", column(a, &Run::peakMiB), "MiB");
        printSpread("ffmpeg peak memory", column(b, &Run::peakMiB), "MiB");
        const double sizeRatio = double(a.back().bytes) / double(ff.bytes);
        // Both halves must hold: a GIF with less colour error still misses the goal at 1.25 times
        // the size.
        const bool met = q.deltaE <= ffq.deltaE && sizeRatio <= 1.2;
        goalMet = goalMet && met;
        std::printf("  goal: dE76 %.3f <= %.3f and size x%.3f <= 1.2: %s\n", q.deltaE, ffq.deltaE, sizeRatio,
                    met ? "met" : "missed");
        std::fflush(stdout);
    }
    if (sweep) return 0;

    // Memory against the frame count: the 640 x 360 frames, looped.
    const Clip& small = kClips[0];
    // The memory runs use the first clip whatever `clip=N` selected, so its source may be made
    // only now.
    const QString raw = makeSource(small);
    std::vector<double> peak100, peak1000;
    for (int i = 0; i < runs; ++i) {
        Run r100, r1000;
        if (!runOurs(self, small, raw, 100, ours, {}, scratch, &r100) ||
            !runOurs(self, small, raw, 1000, ours, {}, scratch, &r1000))
            return 1;
        peak100.push_back(r100.peakMiB);
        peak1000.push_back(r1000.peakMiB);
    }
    std::printf("memory, %s frames looped:\n", small.name);
    printSpread("ours peak, 100 frames", peak100, "MiB");
    printSpread("ours peak, 1000 frames", peak1000, "MiB");
    const double growth = spreadOf(peak1000).median - spreadOf(peak100).median;
    // Up to 8 MiB between the medians passes as flat, and so does a drop.
    const bool flat = growth <= 8;
    std::printf("  goal: flat from 100 to 1000 frames (%+.1f MiB): %s\n", growth, flat ? "met" : "missed");
    // The exit code tells the outcomes apart: 0 for goals met, 2 for a missed goal, and 1 from the
    // returns above for a run that failed.
    return goalMet && flat ? 0 : 2;
}
