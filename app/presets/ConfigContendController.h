#pragma once

#include <functional>
#include <memory>

#include <QtGlobal>

class ConvertDataManager;
class VideoParams;
class VideoParamsManager;

// The rules of the settings pop-over, without widgets: which page is shown, the close handler, the queue's
// editing mark (set while the pop-over is open), and the outside-click rule with its process-wide flag
// (false while a page has its preset editor open). Owned by its ConfigContendView; main thread only.
class ConfigContendController {
public:
    // The page types.
    static constexpr quint64 kRecent = 0;
    static constexpr quint64 kVideo = 1;
    static constexpr quint64 kAudio = 2;
    static constexpr quint64 kDevice = 3;
    static constexpr quint64 kOther = 4;

    using DisapperHandle = std::function<void(const std::shared_ptr<VideoParams>&)>;

    // What a click on the overlay leads to.
    enum class ClickAction { None, Close, ShowEditingWindow };

    // Marks the queue as editing and lets outside clicks close again.
    explicit ConfigContendController(ConvertDataManager& queue);
    // A pop-over taken away without closing still ends the queue's editing mark.
    ~ConfigContendController();
    ConfigContendController(const ConfigContendController&) = delete;
    ConfigContendController& operator=(const ConfigContendController&) = delete;

    // The page an opener shows for a setting: Device for a device group name, else Video for a video format
    // of the catalogue, else Audio.
    static quint64 settingConfigTypeForParams(const VideoParams* params, const VideoParamsManager& store);

    // The process-wide outside-click flag; a page's editing report sets it to the negation.
    static bool outsideClickCloses();
    static void setEditing(bool editing);

    quint64 settingConfigType() const { return settingConfigType_; }
    void setSettingConfigType(quint64 type) { settingConfigType_ = type; }
    void setDisapperHandle(DisapperHandle handle) { disapperHandle_ = std::move(handle); }
    bool isClosed() const { return closed_; }

    // A page's choice (nothing for a dismissal): the close handler gets it, then the queue's mark ends.
    // Only the first close counts.
    void close(const std::shared_ptr<VideoParams>& chosen);
    // A press on the overlay, inside the panel or not. Closes (handing nothing) when that is the answer.
    ClickAction mouseDown(bool insidePanel);

private:
    ConvertDataManager& queue_;
    DisapperHandle disapperHandle_;
    quint64 settingConfigType_ = kRecent;
    bool closed_ = false;
};
