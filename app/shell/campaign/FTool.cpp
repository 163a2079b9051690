/*
 * Opens the editor app's store and web pages in the desktop's handler, once their settings pass
 * the https test.
 */
#include "shell/campaign/FTool.h"

#include <QDesktopServices>

#include "shell/campaign/CampaignSettings.h"

void FTool::openEditorApp()
{
    const QUrl page = CampaignSettings::httpsPage(CampaignSettings::stringSetting(CampaignSettings::kEditorStoreKey));
    if (!page.isEmpty()) QDesktopServices::openUrl(page);
}

bool FTool::canOpenEditorApp()
{
    // The same test as in openEditorApp, so the button's state and its action agree.
    return !CampaignSettings::httpsPage(CampaignSettings::stringSetting(CampaignSettings::kEditorStoreKey)).isEmpty();
}

void FTool::openEditorWebsite()
{
    const QUrl page = CampaignSettings::httpsPage(CampaignSettings::stringSetting(CampaignSettings::kEditorWebsiteKey));
    if (!page.isEmpty()) QDesktopServices::openUrl(page);
}
