#pragma once

#include <optional>

#include <QString>
#include <QStringList>
#include <QVariantMap>

// Output suggestions for playback devices and video sites: device lists by class, per-device codec, size,
// frame-rate and bit-rate lists, per-site aspect ratios, the two name-to-format dictionaries and the device rows
// of the quality rules. Nothing in the application consults them; QVConvertManager answers them for its
// callers. Names are compared byte for byte (several contain two blanks, and one device goes by different
// spellings in different tables; each table keeps its own). Stateless constant data; any thread.
class QVDeviceTables {
public:
    // Four ascending bit-rate bounds in kbit/s: at most b0 is quality 0, at most b1 is 1, at most b2 is 2,
    // at most the ceiling is 3, above the ceiling 1.
    struct Bounds {
        float b0;
        float b1;
        float b2;
        float ceiling;
    };

    // Name -> [video codec names, audio codec names, extension], as the format dictionary.
    static QVariantMap sharedWebsiteDict();
    static QVariantMap deviceDict();

    static QStringList mobileDevices();
    static QStringList desktopDevices();
    static QStringList otherDevcies();
    static QStringList deviceClassArray();

    static QStringList supportDevicesWithClassName(const QString& className);
    static QString classNameForDevcieName(const QString& name);

    static QStringList videoCodeCWithDeviceName(const QString& name);
    static QStringList videoSizeWithDevcieName(const QString& name);
    static QStringList videoFPSWithDevcieName(const QString& name);
    static QStringList videoKbpsWithDevcieName(const QString& name);
    static QStringList audioCodeCWithDevcieName(const QString& name);
    static QStringList audioChannelWithDevcieName(const QString& name);
    static QStringList audioSampleRateWithDevcieName(const QString& name);
    static QStringList audioKbpsWithDevcieName(const QString& name);
    static QStringList propertionFromName(const QString& name);

    // The device row of the quality-to-bit-rate rule: the bit rate for `quality` (0 to 3, else the row's
    // fallback); nothing when no device row names `name`.
    static std::optional<float> kbpsFromQuality(const QString& name, int quality);
    // The device row of the bit-rate-to-quality rule; nothing when no device row names `name`.
    static std::optional<Bounds> qualityBounds(const QString& name);
};
