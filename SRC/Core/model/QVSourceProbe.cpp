#include "model/QVSourceProbe.h"

#include <mutex>

namespace {
// The installed probe (guarded by probeMutex).
std::mutex probeMutex;
QVSourceProbe::ProbeFunction& installed()
{
    static QVSourceProbe::ProbeFunction probe;
    return probe;
}
} // namespace

void QVSourceProbe::setProbeFunction(ProbeFunction probe)
{
    std::scoped_lock lock(probeMutex);
    installed() = std::move(probe);
}

QVariantMap QVSourceProbe::fetchFileEncodeInfoFromPath(const QString& path)
{
    ProbeFunction probe;
    {
        std::scoped_lock lock(probeMutex);
        probe = installed();
    }
    return probe ? probe(path) : QVariantMap();
}
