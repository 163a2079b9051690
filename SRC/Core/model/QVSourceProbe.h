#pragma once

#include <functional>

#include <QString>
#include <QVariantMap>

// The media probe as clips call it: the media-information dictionary ("BaseInfo..." keys) of a file, computed
// on the calling thread by the media decoder's probe (QVMediaProbe, with its cache), which decode registers
// when the program starts. Tests may install another function (ScopedProbe puts the previous one back); an
// empty function makes every probe answer an empty dictionary. Thread-safe.
class QVSourceProbe {
public:
    using ProbeFunction = std::function<QVariantMap(const QString& path)>;

    // Installs `probe` and returns the function it replaces.
    static ProbeFunction setProbeFunction(ProbeFunction probe);
    // The media decoder's probe, installed at start: the function decode registers (an empty dictionary
    // before it did).
    static QVariantMap decoderProbe(const QString& path);
    static void registerDecoderProbe(ProbeFunction probe);

    // Installs a probe for its lifetime and then restores the one it replaced.
    class ScopedProbe {
    public:
        explicit ScopedProbe(ProbeFunction probe) : previous_(setProbeFunction(std::move(probe))) {}
        ~ScopedProbe() { setProbeFunction(std::move(previous_)); }
        ScopedProbe(const ScopedProbe&) = delete;
        ScopedProbe& operator=(const ScopedProbe&) = delete;

    private:
        ProbeFunction previous_;
    };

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
