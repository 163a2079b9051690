/*
 * Answers a clip's probe request through two replaceable functions. A request runs the installed
 * function, which starts out as decoderProbe and in turn runs whatever decode has registered, so
 * registration may come after the first use and survives a test's replacement of the installed
 * one.
 */
#include "model/QVSourceProbe.h"

#include <mutex>

namespace {
// The installed probe and the one decode registered (both guarded by probeMutex).
std::mutex probeMutex;
QVSourceProbe::ProbeFunction& installed()
{
    static QVSourceProbe::ProbeFunction probe = QVSourceProbe::decoderProbe;
    return probe;
}
QVSourceProbe::ProbeFunction& registered()
{
    static QVSourceProbe::ProbeFunction probe;
    return probe;
}
} // namespace

void QVSourceProbe::registerDecoderProbe(ProbeFunction probe)
{
    std::scoped_lock lock(probeMutex);
    registered() = std::move(probe);
}

QVariantMap QVSourceProbe::decoderProbe(const QString& path)
{
    ProbeFunction probe;
    {
        std::scoped_lock lock(probeMutex);
        probe = registered();
    }
    return probe ? probe(path) : QVariantMap();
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
        // The lock covers only the copy. The default probe, decoderProbe, takes the same
        // non-recursive mutex, so calling it with the lock held would deadlock.
        std::scoped_lock lock(probeMutex);
        probe = installed();
    }
    return probe ? probe(path) : QVariantMap();
}
