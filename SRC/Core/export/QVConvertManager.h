#pragma once

#include <memory>

#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// The format catalogue: the output vocabulary of the converter. It names the 17 video formats with their video
// and audio codec names and file extension (the first codec of each list is the format's default), the 13
// audio formats, the sizes, frame rates, bit rates (kbit/s), sample rates (Hz) and channel names a setting may
// take, quality level <-> bit rate, a bit rate from a picture size, the output-size estimate, and (through
// QVDeviceTables) the device and site tables. Every value is text, as the settings and encoders pass it.
//
// Two shared instances (deafultManager, defaultManager) are made on first use and live for the process; they
// hold equal tables. Every table is fixed at construction, so any thread may call any operation.
//
// Names are compared case-sensitively unless an operation says otherwise. A name the tables do not know gives
// an empty list or a null string ("not offered"); an empty name counts as no name.
class QVConvertManager {
public:
    static QVConvertManager& deafultManager();
    static QVConvertManager& defaultManager();

    // The extension lists of the catalogue (QVFileExtensions) without reaching an instance; the same lists as
    // supportVideoExtensions(), supportAudioExtensions() and imageFormat(). All lower case.
    static QStringList videoFileExtensions();
    static QStringList audioFileExtensions();
    static QStringList imageFileExtensions();

    // The display name of an FFmpeg codec identifier (an AVCodecID value) as the probes report it ("H264",
    // "MPEG-4", "Linear PCM", ...); a null string for an identifier without one (QVMediaProbe's).
    static QString codecString(int codecId);

    QVConvertManager(const QVConvertManager&) = delete;
    QVConvertManager& operator=(const QVConvertManager&) = delete;
    ~QVConvertManager();

    // Format name -> [video codec names, audio codec names, extension] (QStringList, QStringList, QString).
    const QVariantMap& formatDict() const;
    const QVariantMap& sharedWebsiteDict() const;
    const QVariantMap& deviceDict() const;
    const QStringList& mobileDevices() const;
    const QStringList& desktopDevices() const;
    const QStringList& otherDevcies() const;
    const QStringList& deviceClassArray() const;
    // Never filled.
    QStringList deviceArray() const { return {}; }

    // --- Table lookups
    QStringList videoFormat() const;
    QStringList videoCodecWithFormat(const QString& format) const;
    QStringList audioCodecWithFormat(const QString& format) const;
    QString videoExtension(const QString& format) const;
    QStringList audioFormat() const;
    // "wv" for "WavPack", else the name in lower case.
    QString audioExtension(const QString& format) const;
    QStringList imageFormat() const { return imageFileExtensions(); }
    QStringList supportVideoExtensions() const { return videoFileExtensions(); }
    QStringList supportAudioExtensions() const { return audioFileExtensions(); }
    // The format name shown for an input file, from its path's extension and its probed video codec name.
    QString fetchVideoFormatWithPath(const QString& path, const QString& videoCodec) const;
    bool canSupportCustomSize(const QString& videoCodec) const;
    bool canSupportCustomFrameRate(const QString& videoCodec) const;
    // Size texts "{w, h}", width first.
    QStringList videoSizes(const QString& videoCodec, const QString& format) const;
    QStringList videoFrameRates(const QString& videoCodec) const;
    QStringList videoBitRates(const QString& videoCodec, const QString& format) const;
    QStringList audioBitRates() const;
    // By audio codec name or audio format name.
    QStringList sampleRates(const QString& audioCodec) const;
    QStringList sampleRateWithAudioCodec(const QString& audioCodec, const QString& format) const;
    QStringList channels(const QString& audioCodec) const;

    // --- Rules and estimates. Quality: 0 low, 1 medium, 2 high, 3 above the high band.
    // Bit rate in kbit/s for a quality of a format (or device or site name) and codec.
    float KbpsFromQuality(int quality, const QString& format, const QString& codec) const;
    // Quality level (0 to 3) of a bit rate in kbit/s.
    int qualityWithFormatType(const QString& format, float kbps, const QString& codec) const;
    float KbpsFromQuality(int quality, const QString& format) const;
    // Bit rate in kbit/s for a picture size (pixels) at a frame rate; 0 for sizes or rates that are not finite.
    qint64 videoBitRateWithExportSize(QSizeF size, float fps, int quailty) const;
    // Estimated output size in megabytes of rates in kbit/s over a duration in seconds.
    double caculateExportingFileSizeWithVideoBiteRate(double videoKbps, double audioKbps, double duration) const;
    // Video bit rate in kbit/s that fills a total size in megabytes over a duration in seconds.
    float recommendBitRateWithTotalSize(float totalMegabytes, float duration, float audioKbps) const;
    // An encode-information dictionary of the format's default settings (empty for an unknown name).
    QVariantMap defalutConfigurationInfoWithFormat(const QString& format) const;

    // --- Device and site tables (QVDeviceTables).
    QStringList supportDevices() const { return deviceArray(); }
    QStringList getSupportDevices() const { return deviceClassArray(); }
    QStringList supportDevicesWithClassName(const QString& className) const;
    QString classNameForDevcieName(const QString& name) const;
    QStringList videoCodeCWithDeviceName(const QString& name) const;
    QStringList videoSizeWithDevcieName(const QString& name) const;
    QStringList videoFPSWithDevcieName(const QString& name) const;
    QStringList videoKbpsWithDevcieName(const QString& name) const;
    QStringList audioCodeCWithDevcieName(const QString& name) const;
    QStringList audioChannelWithDevcieName(const QString& name) const;
    QStringList audioSampleRateWithDevcieName(const QString& name) const;
    QStringList audioKbpsWithDevcieName(const QString& name) const;
    QStringList propertionFromName(const QString& name) const;

private:
    QVConvertManager();

    struct Tables;
    std::unique_ptr<const Tables> tables_;
};
