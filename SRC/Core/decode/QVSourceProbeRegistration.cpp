// Registers the media decoder's probe (QVMediaProbe, with its cache) as the clips' probe when the program
// starts, so that the model probes files without including decode. Linked into every program that links the
// engine.

#include <QVariantMap>

#include "decode/QVMediaProbe.h"
#include "model/QVSourceProbe.h"

namespace {

// The completion of the probe runs before the call returns.
QVariantMap probeFile(const QString& path)
{
    QVariantMap info;
    QVMediaProbe::fetchFileEncodeInfoFromPath(path, [&info](const QVariantMap& result) { info = result; });
    return info;
}

const bool kRegistered = [] {
    QVSourceProbe::registerDecoderProbe(probeFile);
    return true;
}();

} // namespace
