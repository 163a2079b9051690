#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The addresses around the converter that the maker's deployment sets: the advert service, the hosts whose
// campaign links and pictures may be used, the store and web pages of the maker's apps and the support mail.
// All are user-defaults settings, empty by default (the feature then stays idle). Stateless; any thread.
class CampaignSettings {
public:
    static constexpr const char* kAdvertBaseAddressKey = "AdvertServiceBaseAddress";
    // A list of host names, or one text of names separated by commas or spaces.
    static constexpr const char* kAdvertAllowedHostsKey = "AdvertAllowedHosts";
    static constexpr const char* kEditorStoreKey = "QuellixEditorStoreURL";
    static constexpr const char* kScreenStoreKey = "QuellixScreenStoreURL";
    static constexpr const char* kPlayerStoreKey = "QuellixPlayerStoreURL";
    static constexpr const char* kAndroidConverterKey = "QuellixConverterAndroidURL";
    static constexpr const char* kEditorWebsiteKey = "QuellixEditorWebsiteURL";
    static constexpr const char* kRateStoreKey = "AppStoreRateURL";
    static constexpr const char* kSupportMailKey = "SupportMailAddress";

    CampaignSettings() = delete;

    static QString stringSetting(const char* key);
    static QString advertBaseAddress();
    static QStringList allowedHosts();

    // Whether a server-sent address (campaign link, picture) may be used: https to an allowed host, or plain
    // http to 127.0.0.1 when that is an allowed host.
    static bool isAllowedServerLink(const QUrl& url);
    // The page of a store or web link setting when it is an https address; empty (with one log line) otherwise.
    static QUrl httpsPage(const QString& text);
};
