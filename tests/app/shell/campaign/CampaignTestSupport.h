#pragma once

// What the campaign tests share: settings reset, a clock the test sets, a fixed time zone, a picture to serve.

#include <cstdlib>
#include <ctime>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>

#include "controls/services/ControlClock.h"
#include "foundation/UserDefaults.h"
#include "shell/campaign/AdvertNetworkTool.h"
#include "shell/campaign/CampaignSettings.h"

namespace CampaignTest {

inline void setSetting(const char* key, const QVariant& value)
{
    UserDefaults::standardUserDefaults().setObject(value, QString::fromLatin1(key));
}

// Fixes the local time zone for the scope (the date texts are local times).
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone)
    {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) saved_ = old;
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (had_) qputenv("TZ", saved_);
        else qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray saved_;
    bool had_ = false;
};

// ControlClock at a time the test moves; the system clock again at the end of the scope.
class ScopedClock {
public:
    explicit ScopedClock(double start)
        : now(start)
    {
        ControlClock::setNowForTesting([this] { return now; });
    }
    ~ScopedClock() { ControlClock::setNowForTesting({}); }
    double now;
};

inline QByteArray pngPicture(int w = 520, int h = 292)
{
    QImage image(w, h, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(0x3A, 0x1C, 0x71));
    g.setColorAt(1, QColor(0xD7, 0x6D, 0x77));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPixelSize(h / 5);
    f.setBold(true);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("-40%"));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

inline void resetCampaignSettings()
{
    for (const char* key : {CampaignSettings::kAdvertBaseAddressKey, CampaignSettings::kAdvertAllowedHostsKey,
                            CampaignSettings::kEditorStoreKey, CampaignSettings::kScreenStoreKey,
                            CampaignSettings::kPlayerStoreKey, CampaignSettings::kAndroidConverterKey,
                            CampaignSettings::kEditorWebsiteKey, CampaignSettings::kRateStoreKey,
                            CampaignSettings::kSupportMailKey, AdvertNetworkTool::kAdvertLoadFinishKey})
        UserDefaults::standardUserDefaults().removeObjectForKey(QString::fromLatin1(key));
}

} // namespace CampaignTest
