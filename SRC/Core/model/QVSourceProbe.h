#pragma once

#include <functional>

#include <QString>
#include <QVariantMap>

// The media probe as clips call it: the media-information dictionary ("BaseInfo..." keys) of a file, computed
// on the calling thread by the media decoder's probe (QVMediaProbe, with its cache). Tests may install another
// function with setProbeFunction; an empty function makes every probe answer an empty dictionary.
// Thread-safe.
class QVSourceProbe {
public:
    using ProbeFunction = std::function<QVariantMap(const QString& path)>;

    static void setProbeFunction(ProbeFunction probe);
    static QVariantMap fetchFileEncodeInfoFromPath(const QString& path);

    // Keys of the media-information dictionary read by clips.
    static inline const QString kBaseInfoVideoSize = QStringLiteral("BaseInfoVideoSize");          // size text
    static inline const QString kBaseInfoDuration = QStringLiteral("BaseInfoDuration");            // seconds
    static inline const QString kBaseInfoVideoCodec = QStringLiteral("BaseInfoVideoCodec");
    static inline const QString kBaseInfoFrameRate = QStringLiteral("BaseInfoFrameRate");
    static inline const QString kBaseInfoVideoBitRate = QStringLiteral("BaseInfoVideoBitRate");    // kbit/s
    static inline const QString kBaseInfoAudioCodec = QStringLiteral("BaseInfoAudioCodec");
    static inline const QString kBaseInfoAudioBitRate = QStringLiteral("BaseInfoAudioBitRate");    // kbit/s
    static inline const QString kBaseInfoSample = QStringLiteral("BaseInfoSample");                // Hz
    static inline const QString kBaseInfoVideoAngle = QStringLiteral("BaseInfoVideoAngle");        // degrees
    static inline const QString kBaseInfoNumberChannels = QStringLiteral("BaseInfoNumberChannels");
    static inline const QString kBaseInfoContainAudio = QStringLiteral("BaseInfoContainAudio");
};
