#include "model/QVSourceProbe.h"

#include <mutex>

#include "decode/QVMediaProbe.h"

namespace {
// The installed probe (guarded by probeMutex).
std::mutex probeMutex;
// The media decoder's probe (with its cache); its completion runs before the call returns.
QVariantMap decoderProbe(const QString& path)
{
    QVariantMap info;
    QVMediaProbe::fetchFileEncodeInfoFromPath(path, [&info](const QVariantMap& result) { info = result; });
    return info;
}

QVSourceProbe::ProbeFunction& installed()
{
    static QVSourceProbe::ProbeFunction probe = decoderProbe;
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
