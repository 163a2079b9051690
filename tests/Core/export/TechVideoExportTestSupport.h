#pragma once

// Helpers of the export job tests: a frame source that draws known colours (with faults on request), a
// small project with sound, a recorder of the job's reports, and what ffprobe and the ffmpeg program read
// back from a written file.

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFile>
#include <QString>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "QVTestSupport.h"
#include "export/TechVideoExport.h"
#include "foundation/Dispatch.h"
#include "gpu/Device.h"
#include "gpu/Texture.h"
#include "model/QVAudioSource.h"
#include "model/QVProject.h"
#include "model/QVSourceChangeModel.h"
#include "model/QVSourceClasses.h"

namespace exporttest {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// The picture at project time t: the left half shows kLeft[second % 3], the right half kRight.
inline constexpr Rgb kLeft[3] = {{220, 30, 30}, {30, 200, 40}, {40, 50, 210}};
inline constexpr Rgb kRight = {240, 240, 240};

inline Rgb leftColourAt(double seconds) { return kLeft[int(std::floor(seconds + 1e-9)) % 3]; }

// BT.601 video-range samples of a colour.
inline void yuvOf(Rgb c, uint8_t& y, uint8_t& u, uint8_t& v)
{
    const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
    y = uint8_t(std::lround(16 + 65.481 * r + 128.553 * g + 24.966 * b));
    u = uint8_t(std::lround(128 - 37.797 * r - 74.203 * g + 112.0 * b));
    v = uint8_t(std::lround(128 + 112.0 * r - 93.786 * g - 18.214 * b));
}

// A frame source that answers every request at once with the two-colour picture, in BGRA or as planes.
// Faults on request: frames that never come, come twice, fail, time out, or wait at a gate. Any thread.
class ColourSource : public TechExportFrameSource {
public:
    ColourSource(QSizeF size) : width_(uint32_t(size.width())), height_(uint32_t(size.height())) {}

    void encoderForTime(double seconds, const std::optional<QVWaterMark>& waterMark, bool isNeedYUV,
                        FrameCompletion completion) override
    {
        int index;
        {
            std::scoped_lock lock(mutex_);
            index = int(requests_.size());
            requests_.push_back(seconds);
            yuvRequests_ += isNeedYUV ? 1 : 0;
            sawWaterMark_ = sawWaterMark_ || waterMark.has_value();
        }
        if (gateIndex == index) {
            reachedGate = true;
            gate.wait(60000 * QVTest::timeScale());
        }
        if (neverComplete.count(index)) {
            std::scoped_lock lock(mutex_);
            kept_.push_back(std::move(completion)); // held, never called
            return;
        }
        if (failing.count(index)) {
            completion(QVError::make(QStringLiteral("test"), 1, QStringLiteral("no picture")));
            return;
        }
        if (timingOut.count(index) || (timingOutFrom >= 0 && index >= timingOutFrom)) {
            completion(QVError::make(TechExportFrameSource::kTimedOutDomain, 5, QStringLiteral("not decoded in time")));
            return;
        }
        TechExportFrame frame = draw(seconds, isNeedYUV);
        completion(frame);
        if (duplicates) completion(draw(seconds + 100, isNeedYUV)); // a wrong picture: must be ignored
    }

    void previewForTime(double, std::function<void()> completion) override
    {
        ++previews;
        if (!dropPreview) completion();
    }

    std::vector<double> requests() const
    {
        std::scoped_lock lock(mutex_);
        return requests_;
    }
    int yuvRequests() const
    {
        std::scoped_lock lock(mutex_);
        return yuvRequests_;
    }
    bool sawWaterMark() const
    {
        std::scoped_lock lock(mutex_);
        return sawWaterMark_;
    }

    std::set<int> neverComplete;
    std::set<int> failing;
    // Requests reported as not decoded in time: these, and every one from timingOutFrom on.
    std::set<int> timingOut;
    int timingOutFrom = -1;
    bool duplicates = false;
    bool noise = false; // planes: a luma of noise that no encoder can squeeze, new in every picture
    bool dropPreview = false;
    int gateIndex = -1;
    QVTest::Gate gate;
    std::atomic<bool> reachedGate{false};
    std::atomic<int> previews{0};

private:
    std::shared_ptr<gpu::Texture> plane(uint32_t w, uint32_t h, uint8_t left, uint8_t right)
    {
        auto t = gpu::Device::systemDefaultDevice()->newTexture(
            gpu::TextureDescriptor::texture2D(gpu::PixelFormat::R8Unorm, w, h, false));
        std::vector<uint8_t> rows(size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) rows[size_t(y) * w + x] = x < w / 2 ? left : right;
        t->replaceRegion(gpu::Region::make2D(0, 0, w, h), 0, rows.data(), w);
        return t;
    }

    std::shared_ptr<gpu::Texture> noisePlane(uint32_t w, uint32_t h, uint32_t seed)
    {
        auto t = gpu::Device::systemDefaultDevice()->newTexture(
            gpu::TextureDescriptor::texture2D(gpu::PixelFormat::R8Unorm, w, h, false));
        std::vector<uint8_t> rows(size_t(w) * h);
        uint32_t x = seed * 2654435761u + 1;
        for (uint8_t& v : rows) {
            x = x * 1664525u + 1013904223u;
            v = uint8_t(x >> 24);
        }
        t->replaceRegion(gpu::Region::make2D(0, 0, w, h), 0, rows.data(), w);
        return t;
    }

    TechExportFrame draw(double seconds, bool yuv)
    {
        TechExportFrame f;
        f.renderTime = seconds;
        const Rgb left = leftColourAt(seconds);
        if (yuv) {
            uint8_t ly, lu, lv, ry, ru, rv;
            yuvOf(left, ly, lu, lv);
            yuvOf(kRight, ry, ru, rv);
            const uint32_t cw = (width_ + 1) / 2, ch = (height_ + 1) / 2;
            f.yPlane = noise ? noisePlane(width_, height_, uint32_t(std::lround(seconds * 1000))) : plane(width_, height_, ly, ry);
            f.uPlane = plane(cw, ch, lu, ru);
            f.vPlane = plane(cw, ch, lv, rv);
            return f;
        }
        f.texture = gpu::Device::systemDefaultDevice()->newTexture(
            gpu::TextureDescriptor::texture2D(gpu::PixelFormat::BGRA8Unorm, width_, height_, false));
        std::vector<uint8_t> rows(size_t(width_) * height_ * 4);
        for (uint32_t y = 0; y < height_; ++y)
            for (uint32_t x = 0; x < width_; ++x) {
                const Rgb c = x < width_ / 2 ? left : kRight;
                uint8_t* p = &rows[(size_t(y) * width_ + x) * 4];
                p[0] = uint8_t(c.b);
                p[1] = uint8_t(c.g);
                p[2] = uint8_t(c.r);
                p[3] = 255;
            }
        f.texture->replaceRegion(gpu::Region::make2D(0, 0, width_, height_), 0, rows.data(), size_t(width_) * 4);
        return f;
    }

    const uint32_t width_;
    const uint32_t height_;
    mutable std::mutex mutex_;
    std::vector<double> requests_;            // guarded by mutex_
    int yuvRequests_ = 0;                     // guarded by mutex_
    bool sawWaterMark_ = false;               // guarded by mutex_
    std::vector<FrameCompletion> kept_;       // guarded by mutex_
};

// A project of `seconds` on a canvas of `size` at 30 fps, with the 1 kHz tone (48 kHz stereo) from 0 s.
inline std::shared_ptr<QVProject> makeProject(double seconds, QSizeF size = QSizeF(320, 240), bool sound = true)
{
    registerBuiltInSourceClasses();
    auto project = QVProject::create();
    project->setVideoSize(size);
    project->setFps(30);
    if (sound) {
        auto clip = QVSource::create<QVAudioSource>();
        clip->setSourceID(QStringLiteral("tone"));
        clip->setFilePath(QVTest::fixture(QStringLiteral("tone48.wav")));
        clip->setDuration(std::min(seconds, 4.0));
        project->addSource(clip, 0, 0, SourceHandleTypeNone, {});
    }
    project->setDuration(seconds);
    project->publishSnapshot();
    return project;
}

// What the job reported, as seen on the main thread.
struct Reports {
    std::vector<float> progress;
    std::vector<float> remaining;
    int completions = 0;
    bool onMainThread = true;
    bool success = false;
    std::optional<QVError> error;

    TechVideoExport::ProgressHandler progressBlock()
    {
        return [this](float p, float left) {
            onMainThread = onMainThread && DispatchQueue::isMainThread();
            progress.push_back(p);
            remaining.push_back(left);
        };
    }
    TechVideoExport::CompletedHandler completedBlock()
    {
        return [this](bool ok, const std::optional<QVError>& e) {
            onMainThread = onMainThread && DispatchQueue::isMainThread();
            ++completions;
            success = ok;
            error = e;
        };
    }
    bool waitDone(int ms = 60000) { return QVTest::waitUntil([this] { return completions > 0; }, ms); }
    QString message() const { return error ? error->userInfo.value(QStringLiteral("message")).toString() : QString(); }
};

// A job on `project` whose pictures come from `source`.
inline std::shared_ptr<TechVideoExport> makeJob(const std::shared_ptr<QVProject>& project,
                                                const std::shared_ptr<ColourSource>& source)
{
    return TechVideoExport::initWithProject(project,
                                            [source](const std::shared_ptr<QVProject>&, QSizeF, float) { return source; });
}

// Runs a program (found on PATH) with its output and errors in files, waiting at most a minute. No shell;
// posix_spawn rather than QProcess, whose forked child the thread sanitizer refuses.
inline QByteArray runProgram(const QString& program, const QStringList& args, QByteArray* err = nullptr)
{
    const QString dir = QVTest::makeTempDir(QStringLiteral("run"));
    const QByteArray outPath = QFile::encodeName(dir + "/out"), errPath = QFile::encodeName(dir + "/err");
    std::vector<QByteArray> words{program.toLocal8Bit()};
    for (const QString& a : args) words.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return {};
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
        if (waited > 60000 * QVTest::timeScale()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        usleep(10000);
    }
    auto slurp = [](const QByteArray& path) {
        QFile f(QFile::decodeName(path));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    if (err) *err = slurp(errPath);
    return slurp(outPath);
}

struct Probed {
    double duration = 0;      // the container's
    QString videoCodec;
    int width = 0;
    int height = 0;
    QString frameRate;        // r_frame_rate, "30/1"
    int frames = 0;           // counted by decoding
    double videoDuration = 0;
    QString audioCodec;
    int sampleRate = 0;
    int channels = 0;
    double audioDuration = 0;
    int audioBitRate = 0;     // bits per second
};

// ffprobe's view of the file, with the video frames counted.
inline Probed probe(const QString& path)
{
    const QByteArray out = runProgram(QStringLiteral("ffprobe"),
                                   {"-v", "error", "-count_frames", "-show_entries",
                                    "format=duration:stream=codec_type,codec_name,width,height,r_frame_rate,"
                                    "nb_read_frames,duration,sample_rate,channels,bit_rate",
                                    "-of", "json", path});
    const QJsonObject o = QJsonDocument::fromJson(out).object();
    Probed p;
    p.duration = o.value("format").toObject().value("duration").toString().toDouble();
    for (const QJsonValue& v : o.value("streams").toArray()) {
        const QJsonObject s = v.toObject();
        if (s.value("codec_type").toString() == "video") {
            p.videoCodec = s.value("codec_name").toString();
            p.width = s.value("width").toInt();
            p.height = s.value("height").toInt();
            p.frameRate = s.value("r_frame_rate").toString();
            p.frames = s.value("nb_read_frames").toString().toInt();
            p.videoDuration = s.value("duration").toString().toDouble();
        } else if (s.value("codec_type").toString() == "audio") {
            p.audioCodec = s.value("codec_name").toString();
            p.sampleRate = s.value("sample_rate").toString().toInt();
            p.channels = s.value("channels").toInt();
            p.audioDuration = s.value("duration").toString().toDouble();
            p.audioBitRate = s.value("bit_rate").toString().toInt();
        }
    }
    return p;
}

// A file-size limit for the process while it lives: writes past it fail with EFBIG ("File too large"), as
// on a full disk, instead of killing the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// The mean level of the file's sound in dB (volumedetect), or -200 when none was measured.
inline double meanVolume(const QString& path)
{
    QByteArray err;
    runProgram(QStringLiteral("ffmpeg"), {"-v", "info", "-nostdin", "-i", path, "-vn", "-af", "volumedetect", "-f",
                                          "null", "-"},
               &err);
    const int at = err.indexOf("mean_volume:");
    if (at < 0) return -200;
    return QString::fromLatin1(err.mid(at + 12, 12)).trimmed().section(' ', 0, 0).toDouble();
}

// The peak level of the file's sound in dB (volumedetect): 0 when a sample reaches full scale; -200 when none
// was measured.
inline double maxVolume(const QString& path)
{
    QByteArray err;
    runProgram(QStringLiteral("ffmpeg"), {"-v", "info", "-nostdin", "-i", path, "-vn", "-af", "volumedetect", "-f",
                                          "null", "-"},
               &err);
    const int at = err.indexOf("max_volume:");
    if (at < 0) return -200;
    return QString::fromLatin1(err.mid(at + 11, 12)).trimmed().section(' ', 0, 0).toDouble();
}

// The decoded picture nearest `seconds` as RGB24 rows of width x height (the ffmpeg program decodes).
inline QByteArray decodedPicture(const QString& path, double seconds, int width, int height)
{
    const QByteArray data = runProgram(QStringLiteral("ffmpeg"),
                                       {"-v", "error", "-nostdin", "-ss", QString::number(seconds, 'f', 3), "-i", path,
                                        "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    return data.size() >= width * height * 3 ? data : QByteArray();
}

inline Rgb pixelAt(const QByteArray& rgb, int width, int x, int y)
{
    const auto* p = reinterpret_cast<const uint8_t*>(rgb.constData()) + (size_t(y) * width + x) * 3;
    return {p[0], p[1], p[2]};
}

inline bool near(Rgb a, Rgb b, int tolerance)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

} // namespace exporttest
