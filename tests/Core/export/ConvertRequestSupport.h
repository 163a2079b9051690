#pragma once

#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include "export/QVConvert.h"

namespace converttest {

// The settings of one convert request (sizes in pixels, bit rates in kbit/s, sample rate in Hz).
struct Request {
    QString videoCodec = QStringLiteral("H264");
    QSizeF size{320, 240};
    float fps = 25;
    int videoKbps = 800;
    QString audioCodec = QStringLiteral("AAC");
    int sampleRate = 44100;
    QString channel = QStringLiteral("Stereo");
    int audioKbps = 128;
};

// The request whose picture matches a file's encode information, so that the quick way remuxes it.
inline Request matching(const QVariantMap& info)
{
    Request r;
    r.size = info.value(QLatin1String(kEncodeInfoVideoSize)).toSizeF();
    r.fps = info.value(QLatin1String(kEncodeInfoFrameRate)).toFloat();
    r.videoKbps = info.value(QLatin1String(kEncodeInfoVideoBitRate)).toInt();
    return r;
}

} // namespace converttest
