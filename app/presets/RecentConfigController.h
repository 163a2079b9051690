#pragma once

#include <functional>
#include <memory>
#include <vector>

class VideoParams;
class VideoParamsManager;

// The rules of the Recent page, without widgets: the store's recent records (the very objects), most recent
// first; choose hands a record on, delete forgets that very record in the store (which saves) and rebuilds.
// Owned by its page widget; main thread only.
class RecentConfigController {
public:
    using ParamsList = std::vector<std::shared_ptr<VideoParams>>;
    using SelectHandle = std::function<void(const std::shared_ptr<VideoParams>&)>;

    explicit RecentConfigController(VideoParamsManager& store) : store_(store) {}

    void setSelectHandle(SelectHandle handle) { selectHandle_ = std::move(handle); }
    // Told after every reloadData.
    void setReloadHandler(std::function<void()> handler) { reloadHandler_ = std::move(handler); }

    void reloadData();
    const ParamsList& recentArrM() const { return recentArrM_; }
    // With no record the page shows its notice instead of the list.
    bool showsEmptyNotice() const { return recentArrM_.empty(); }

    void choose(const std::shared_ptr<VideoParams>& record);
    void remove(const std::shared_ptr<VideoParams>& record);

private:
    VideoParamsManager& store_;
    SelectHandle selectHandle_;
    std::function<void()> reloadHandler_;
    ParamsList recentArrM_;
};
