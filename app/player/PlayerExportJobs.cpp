/*
 * Keeps running saves alive through shared pointers in a process-wide map, from add until remove
 * or cancelAll.
 */
#include "app/player/PlayerExportJobs.h"

#include <map>
#include <utility>

#include "export/MediaSaveJob.h"

namespace {

std::map<uint64_t, std::shared_ptr<MediaSaveJob>>& runningSaves()
{
    static std::map<uint64_t, std::shared_ptr<MediaSaveJob>> all;
    return all;
}

} // namespace

uint64_t PlayerExportJobs::add(const std::shared_ptr<MediaSaveJob>& job)
{
    static uint64_t next = 0;
    runningSaves()[++next] = job;
    return next;
}

void PlayerExportJobs::remove(uint64_t token)
{
    runningSaves().erase(token);
}

int PlayerExportJobs::running()
{
    return int(runningSaves().size());
}

void PlayerExportJobs::cancelAll()
{
    // Emptying the map before cancelling means a remove call made during a cancel cannot
    // invalidate this loop.
    auto all = std::exchange(runningSaves(), {});
    for (auto& [token, job] : all)
        job->cancel();
}
