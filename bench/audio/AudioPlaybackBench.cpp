// Plays a four-track project (every clip with noise suppression, the ten-band equaliser, a pitch shift, a
// fade and the volume on; a clip starts on every track every 4 s) in play mode at real-time pace, and prints
// the device pulls' median, p99 and max beside the duration of the sound one pull asks for:
//   - through the player's output (QVAudioOutput on the null device, which pulls at a sound device's pace):
//     the device pull copies from the ring the mix thread fills ahead; also the mix thread's reads of the
//     project and the underruns;
//   - the project render read straight on a thread at the same pace, as a device thread read it before the
//     ring, for comparison in the same run.
// CPU time of the whole process is printed beside wall time for each.
// Usage: bench_audio_playback <fixtures folder> [seconds, default 60]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "Core/audio/QVAudioProjectRender.h"
#include "Core/audio/QVAudioProjectRenderSource.h"
#include "Core/audio/QVAudioRenderInput.h"
#include "Platform/audio/AudioOutput.h"
#include "Platform/audio/QVAudioOutput.h"
#include "model/QVAudioRenderParameter.h"
#include "model/QVAudioSource.h"
#include "model/QVProjectSnapshot.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kTracks = 4;
constexpr double kClipSeconds = 4;

std::shared_ptr<const QVAudioRenderInput> project(const QString& file, double seconds)
{
    auto snap = std::make_shared<QVProjectSnapshot>();
    int id = 0;
    for (int t = 0; t < kTracks; ++t) {
        QVTrackSnapshot track;
        track.trackIndex = t;
        track.trackType = 2;
        for (double start = 0; start < seconds + kClipSeconds; start += kClipSeconds) {
            auto s = QVSource::create<QVAudioSource>();
            s->setSourceID(QStringLiteral("c%1").arg(id++));
            s->setFilePath(file);
            s->setStartTime(start);
            s->setDuration(kClipSeconds);
            s->setAudioHeadTransitionEnabled(true);
            s->setAudioHeadTransitionDuration(0.5f);
            auto p = std::make_shared<QVAudioRenderParameter>();
            p->setVolume(0.5f);
            p->setEnableDenoise(true);
            p->setDenoiseLevel(2);
            p->setEnableEQFilter(true);
            p->setAudioPeakEffectType(4);
            p->setEnablePitchShift(true);
            p->setShiftDegree(3 + t);
            s->setAudioRenderParameter(p);
            auto clip = std::make_shared<QVClipSnapshot>();
            clip->sourceID = s->sourceID();
            clip->sourceType = QVSource::kSourceTypeAudio;
            clip->filePath = file;
            clip->startTime = start;
            clip->duration = kClipSeconds;
            clip->soundSettings = p;
            clip->soundFades = s->soundFades();
            track.clips.append(clip);
        }
        snap->tracks.append(track);
    }
    return QVAudioRenderInput::make(snap);
}

std::shared_ptr<QVAudioProjectRender> playRender(const std::shared_ptr<const QVAudioRenderInput>& input)
{
    // Play mode: the clip decoders decode ahead and the render runs at 44.1 kHz.
    return QVAudioProjectRender::renderForInput(input, 48000, 2, true);
}

double cpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

void printTimes(const char* what, std::vector<double> s, double bufferSeconds)
{
    if (s.empty()) {
        std::printf("  %-34s no samples\n", what);
        return;
    }
    std::sort(s.begin(), s.end());
    const auto at = [&](double q) { return s[std::min(s.size() - 1, static_cast<size_t>(q * double(s.size())))]; };
    std::printf("  %-34s n %6zu  median %8.3f ms  p99 %8.3f ms  max %8.3f ms  (buffer %.1f ms, max/buffer %.3f)\n",
                what, s.size(), at(0.5) * 1e3, at(0.99) * 1e3, s.back() * 1e3, bufferSeconds * 1e3,
                s.back() / bufferSeconds);
}

// Times the mix thread's reads of the project (the source the output pulls).
class TimedSource final : public QVAudioOutputDataSource {
public:
    explicit TimedSource(std::shared_ptr<QVAudioProjectRender> render) : inner_(std::move(render)) {}
    long fillFloatAudioData(float* data, long frames, int channels) override
    {
        const auto t0 = Clock::now();
        const long n = inner_.fillFloatAudioData(data, frames, channels);
        const double s = std::chrono::duration<double>(Clock::now() - t0).count();
        std::scoped_lock lock(mutex_);
        if (times_.size() < times_.capacity()) times_.push_back(s);
        return n;
    }
    std::vector<double> times()
    {
        std::scoped_lock lock(mutex_);
        return times_;
    }
    void reserve(size_t n) { times_.reserve(n); }

private:
    QVAudioProjectRenderSource inner_;
    std::mutex mutex_;
    std::vector<double> times_;
};

void throughOutput(const std::shared_ptr<const QVAudioRenderInput>& input, double seconds)
{
    auto render = playRender(input);
    const int rate = render->sampleRate();
    auto source = std::make_shared<TimedSource>(render);
    source->reserve(static_cast<size_t>(seconds * rate / QVAudioOutput::kMixBlockFrames) + 64);
    QVAudioOutput out(2, rate, source, 4, AudioOutput::Backend::Null);
    const double pullSeconds = double(AudioOutput::framesPerPull(rate)) / rate;
    const double c0 = cpuSeconds();
    const auto w0 = Clock::now();
    out.play();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    out.stop();
    const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
    const double cpu = cpuSeconds() - c0;
    std::printf("through the output (ring %.0f ms ahead, null device at %d Hz): %.1f s wall, %.1f s CPU, "
                "%lld underruns, %.1f s of sound pulled\n",
                QVAudioOutput::kAheadSeconds * 1e3, rate, wall, cpu, static_cast<long long>(out.underruns()),
                double(out.framesPulled()) / rate);
    printTimes("device pull (copy from the ring)", out.pullDurations(), pullSeconds);
    printTimes("mix thread read of 1024 frames", source->times(), QVAudioOutput::kAheadSeconds);
}

void straightReads(const std::shared_ptr<const QVAudioRenderInput>& input, double seconds)
{
    auto render = playRender(input);
    const int rate = render->sampleRate();
    const int frames = AudioOutput::framesPerPull(rate);
    const double pullSeconds = double(frames) / rate;
    std::vector<float> buffer(static_cast<size_t>(frames) * 2);
    std::vector<double> times;
    int64_t late = 0;
    const double c0 = cpuSeconds();
    const auto w0 = Clock::now();
    auto deadline = w0;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(pullSeconds));
    std::thread device([&] {
        for (int64_t at = 0; at < static_cast<int64_t>(seconds * rate); at += frames) {
            const auto t0 = Clock::now();
            render->readFloatSamples(buffer.data(), frames, 2, rate);
            const auto t1 = Clock::now();
            times.push_back(std::chrono::duration<double>(t1 - t0).count());
            deadline += period;
            if (t1 > deadline) ++late; // the device would have played silence
            else std::this_thread::sleep_until(deadline);
        }
    });
    device.join();
    const double wall = std::chrono::duration<double>(Clock::now() - w0).count();
    const double cpu = cpuSeconds() - c0;
    std::printf("straight reads of the render at the device's pace (%d frames): %.1f s wall, %.1f s CPU, "
                "%lld reads past their deadline\n",
                frames, wall, cpu, static_cast<long long>(late));
    printTimes("read of one pull", times, pullSeconds);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <fixtures folder> [seconds]\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const double seconds = argc > 2 ? std::max(1.0, std::atof(argv[2])) : 60.0;
    const auto input = project(folder + QStringLiteral("/tone48.wav"), seconds);
    std::printf("four tracks, a clip starting every %.0f s on each, every filter on, %.0f s in play mode\n",
                kClipSeconds, seconds);
    throughOutput(input, seconds);
    straightReads(input, seconds);
    return 0;
}
