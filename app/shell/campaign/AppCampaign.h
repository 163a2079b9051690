#pragma once

#include <optional>

#include <QList>

#include "shell/campaign/ActivityModel.h"
#include "shell/campaign/AdvertModel.h"

// The start-up side of the campaign pop-up: configures the advert client, requests the list and, when a
// campaign is live, hands it to the pop-up. Class operations only; main thread.
class AppCampaign {
public:
    static constexpr const char* kCampaignStyle = "Blackfriday_popup_style";

    AppCampaign() = delete;

    // Application code "ZN", type 1, platform "Mac".
    static void advertNetworkConfig();
    // Requests the list; on an answer with a live campaign the pop-up checks and shows it. Returns at once.
    static void loadAdvertData();
    // Both, in that order: the one call start-up makes.
    static void startAdvertRequest();

    // The campaign among the adverts: the first live candidate of the campaign style, as the pop-up's record.
    static std::optional<ActivityModel> campaignFromAdverts(const QList<AdvertModel>& adverts);
};
