/*
 * Requests the advert list at start-up and turns the first suitable live advert into the record
 * that the pop-up window shows. startAdvertRequest sets the client's configuration and then loads;
 * the answer passes through campaignFromAdverts, and the window is touched only when that yields a
 * campaign.
 */
#include "shell/campaign/AppCampaign.h"

#include "shell/campaign/AdvertNetworkTool.h"
#include "shell/campaign/ZIZSchoolActivityWindow.h"

void AppCampaign::advertNetworkConfig()
{
    AdvertNetworkTool::configInfoWithAppID(QStringLiteral("ZN"), 1, QStringLiteral("Mac"));
}

void AppCampaign::loadAdvertData()
{
    AdvertNetworkTool::loadDataWithcompletion([](bool, std::optional<QList<AdvertModel>> adverts, const QString&) {
        // A failure may arrive on the request's worker: only a list (always on the main queue) goes further.
        if (!adverts || adverts->isEmpty()) return;
        const std::optional<ActivityModel> campaign = campaignFromAdverts(*adverts);
        if (!campaign) return;
        ZIZSchoolActivityWindow* window = ZIZSchoolActivityWindow::window();
        // The record goes in first, because checkAndShow takes no argument and works on what the
        // window holds.
        window->setActivityModel(*campaign);
        window->checkAndShow();
    });
}

void AppCampaign::startAdvertRequest()
{
    // Has to come before the load: without an application code listUrl is empty and the load fails
    // at once.
    advertNetworkConfig();
    loadAdvertData();
}

std::optional<ActivityModel> AppCampaign::campaignFromAdverts(const QList<AdvertModel>& adverts)
{
    QList<AdvertModel> candidates;
    for (const AdvertModel& advert : adverts) {
        if (advert.style_name != QLatin1String(kCampaignStyle)) continue;
        const quint64 userType = advert.userType();
        // userType() gives 2 for category "3" and 3 for category "1", which pass with any
        // app_type. Category "2" gives 1 and is dropped; other categories give 0 and need app_type
        // 2.
        if ((advert.app_type == 2 && userType == 0) || userType == 2 || userType == 3) candidates.append(advert);
    }
    QList<AdvertModel> live = filterActiveAdverts(candidates);
    if (live.isEmpty()) return std::nullopt;
    // A mutable reference, since the text getters below are not const: they keep the value they
    // work out.
    AdvertModel& advert = live.first();
    ActivityModel model;
    // For id 42 this gives "Blackfriday_popup_style-42", so two adverts with different ids get
    // different identifiers.
    model.activityIndentify = QStringLiteral("%1-%2").arg(advert.style_name).arg(advert.myId);
    model.linkURL = advert.link_url;
    model.startDateString = advert.start_at.isEmpty() ? QStringLiteral("1970-1-1 00:00:00") : advert.start_at;
    model.endDateString = advert.end_at.isEmpty() ? QStringLiteral("2099-12-30 23:59:59") : advert.end_at;
    model.imageURL = advert.imageUrl();
    model.titleString = advert.qx_title();
    model.subTitleString = advert.desp();
    const QString linkText = advert.linkText();
    model.clickBtnString = linkText.isNull() ? QString(QLatin1String("")) : linkText;
    model.clickBtnImageName = QStringLiteral("btn_bg");
    return model;
}
