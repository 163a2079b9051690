#include "model/QVSourceProbe.h"

#include <mutex>

#include "decode/QVMediaProbe.h"

namespace {
// The installed probe (guarded by probeMutex).
std::mutex probeMutex;
QVSourceProbe::ProbeFunction& installed()
{
    static QVSourceProbe::ProbeFunction probe = QVSourceProbe::decoderProbe;
    return probe;
}
} // namespace

// The completion of the media decoder's probe (with its cache) runs before the call returns.
QVariantMap QVSourceProbe::decoderProbe(const QString& path)
{
    QVariantMap info;
    QVMediaProbe::fetchFileEncodeInfoFromPath(path, [&info](const QVariantMap& result) { info = result; });
    return info;
}

QVSourceProbe::ProbeFunction QVSourceProbe::setProbeFunction(ProbeFunction probe)
{
    std::scoped_lock lock(probeMutex);
    std::swap(installed(), probe);
    return probe;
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
