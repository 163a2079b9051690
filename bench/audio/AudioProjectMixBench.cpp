// Mixes a four-track project for a minute of 48 kHz stereo float, every clip with noise suppression, the
// ten-band equaliser, a pitch shift, a fade and the volume on, in 1024-frame reads as the player makes them,
// and prints how many times faster than real time the mix runs (wall and CPU time, min/median/max of several
// runs). memcpy of the same amount of track samples in the same run gives the scale.
// The project is mixed twice: from a stereo file (tone48.wav, 48 kHz) and from a mono file (mono.wav, 44.1 kHz,
// handed to the chain on two channels), whose chain runs its suppressor, equaliser and pitch shift once for both
// channels. The stereo file's channels are alike too, but it is not a mono source: its suppressor shares only
// within the first second, and its equaliser and pitch shift run on both channels.
// Usage: bench_audio_project_mix <fixtures folder> (the folder scripts/fixtures made).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include <QCoreApplication>

#include "Core/audio/QVAudioProjectRender.h"
#include "Core/audio/QVAudioRenderInput.h"
#include "model/QVAudioRenderParameter.h"
#include "model/QVAudioSource.h"
#include "model/QVProjectSnapshot.h"

namespace {

constexpr int kRate = 48000;
constexpr int kTracks = 4;
constexpr int kFrames = 1024;
constexpr double kSeconds = 60;
constexpr int kRuns = 3;

std::shared_ptr<const QVAudioRenderInput> project(const QString& file, double clipSeconds)
{
    auto snap = std::make_shared<QVProjectSnapshot>();
    int id = 0;
    for (int t = 0; t < kTracks; ++t) {
        QVTrackSnapshot track;
        track.trackIndex = t;
        track.trackType = 2;
        for (double start = 0; start < kSeconds; start += clipSeconds) {
            auto s = QVSource::create<QVAudioSource>();
            s->setSourceID(QStringLiteral("c%1").arg(id++));
            s->setFilePath(file);
            s->setStartTime(start);
            s->setDuration(clipSeconds);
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
            clip->duration = clipSeconds;
            clip->soundSettings = p;
            clip->soundFades = s->soundFades();
            track.clips.append(clip);
        }
        snap->tracks.append(track);
    }
    return QVAudioRenderInput::make(snap);
}

struct Timing {
    double wall, cpu;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void print(const char* what, std::vector<double> speeds)
{
    std::sort(speeds.begin(), speeds.end());
    std::printf("%-28s min %8.1fx  median %8.1fx  max %8.1fx real time\n", what, speeds.front(), median(speeds),
                speeds.back());
}

// Mixes the project kRuns times; prints the speeds.
void measure(const char* what, const std::shared_ptr<const QVAudioRenderInput>& input, int clips)
{
    const int64_t total = static_cast<int64_t>(kSeconds * kRate);
    std::vector<float> buffer(kFrames * 2);
    std::vector<double> wall, cpu, copy;
    for (int run = 0; run < kRuns; ++run) {
        // Created outside the timing: opening the files is start-up, not mixing.
        auto render = QVAudioProjectRender::renderForInput(input, kRate, 2, false);
        const auto w0 = std::chrono::steady_clock::now();
        const std::clock_t c0 = std::clock();
        for (int64_t at = 0; at < total; at += kFrames) render->readFloatSamples(buffer.data(), kFrames, 2, kRate);
        const double cpuSeconds = double(std::clock() - c0) / CLOCKS_PER_SEC;
        const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        wall.push_back(kSeconds / wallSeconds);
        cpu.push_back(kSeconds / cpuSeconds);

        std::vector<float> src(kFrames * 2, 0.25f), dst(kFrames * 2);
        const auto m0 = std::chrono::steady_clock::now();
        for (int64_t at = 0; at < total * kTracks; at += kFrames) {
            std::memcpy(dst.data(), src.data(), dst.size() * sizeof(float));
            src[at % src.size()] = dst[(at + 1) % dst.size()];
        }
        copy.push_back(kSeconds / std::chrono::duration<double>(std::chrono::steady_clock::now() - m0).count());
    }
    std::printf("four tracks of a %s, %d clips each, every filter on, %.0f s of 48 kHz stereo\n", what, clips,
                kSeconds);
    print("project mix (wall)", wall);
    print("project mix (CPU)", cpu);
    print("memcpy of the track samples", copy);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <fixtures folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Clips as long as the files.
    measure("stereo file", project(folder + QStringLiteral("/tone48.wav"), 4), static_cast<int>(kSeconds / 4));
    measure("mono file", project(folder + QStringLiteral("/mono.wav"), 2), static_cast<int>(kSeconds / 2));
    return 0;
}
