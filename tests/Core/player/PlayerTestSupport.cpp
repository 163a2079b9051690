#include "PlayerTestSupport.h"

#include <atomic>

#include <QColor>

#include "model/QVProject.h"
#include "model/QVProjectBackground.h"
#include "model/QVSource.h"
#include "render/QVRenderThrottle.h"

namespace PlayerTest {

std::shared_ptr<QVProject> emptyProject(QSizeF videoSize, double duration, double fps)
{
    auto p = QVProject::create();
    p->setVideoSize(videoSize);
    auto bg = QVProjectBackground::create();
    bg->setBackgroundType(0);
    bg->setColor(QColor(20, 40, 60));
    p->setProjectBackground(bg);
    p->setTracks({});
    p->setAssetClips({});
    p->setDuration(duration);
    p->setFps(fps);
    return p;
}

std::shared_ptr<QVProject> fileProject(const QString& path)
{
    const auto clip = QVSource::sourceWithFilePath(path);
    if (!clip) return nullptr;
    auto p = emptyProject(clip->originalSize(), 0, 25);
    p->addTrack();
    p->addSource(clip, 0, 0, 3, nullptr);
    clip->setBaseFrame(clip->fetchBaseFrame());
    return p;
}

std::shared_ptr<QVRenderThrottle> openThrottle()
{
    auto seconds = std::make_shared<std::atomic<double>>(0);
    return std::make_shared<QVRenderThrottle>([seconds] { return seconds->fetch_add(1.0) + 1.0; });
}

void Log::attach(QVPlayerRenderController& controller)
{
    controller.setRequestObserver([this](QVPlayerRenderController::Request request, double time) {
        std::scoped_lock l(lock);
        requests.push_back({request, time});
    });
    controller.setPlayReport([this](double time, bool isEnd) { reports.emplace_back(time, isEnd); });
}

int Log::count(QVPlayerRenderController::Request request)
{
    std::scoped_lock l(lock);
    int n = 0;
    for (const auto& e : requests) n += e.request == request;
    return n;
}

std::vector<Log::Entry> Log::take()
{
    std::scoped_lock l(lock);
    return std::exchange(requests, {});
}

} // namespace PlayerTest
