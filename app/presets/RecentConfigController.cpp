/*
 * Keeps a copy of the store's recent list for the page and passes choices on; remove changes the
 * store first, so the reload picks up the shortened list.
 */
#include "presets/RecentConfigController.h"

#include "presets/VideoParamsManager.h"

void RecentConfigController::reloadData()
{
    recentArrM_ = store_.recentRecords();
    if (reloadHandler_) reloadHandler_();
}

void RecentConfigController::choose(const std::shared_ptr<VideoParams>& record)
{
    if (selectHandle_) selectHandle_(record);
}

// The reload may destroy the row that owns this reference, so the record is not used after it.
void RecentConfigController::remove(const std::shared_ptr<VideoParams>& record)
{
    if (!record) return;
    store_.removeRecentRecord(record);
    reloadData();
}
