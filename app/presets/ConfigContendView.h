#pragma once

#include <array>
#include <memory>

#include <QPointer>
#include <QWidget>

#include "foundation/DispatchLifetime.h"
#include "presets/ConfigContendController.h"

class AudioConfigView;
class ConvertDataManager;
class DeviceConfigView;
class LayerBackedView;
class OtherConfigView;
class QLabel;
class QPropertyAnimation;
class RecentConfigView;
class VideoConfigView;
class VideoParams;
class VideoParamsManager;

// The settings pop-over: an overlay over the main window's content (it fills the view it is added to) with
// a panel of five page titles (Recent, Video, Audio, Device, Other), a mark that slides under the title of
// the page shown, and the list area that hosts that one page. A choice on a page, or a press outside the
// panel while no page has its editor open, closes it: the close handler gets the store's very object (none
// for a dismissal; the opener copies it), the queue's editing mark ends and the overlay leaves. The queue is
// marked as editing from its making. Made anew for each opening; owned by the view it is added to (Qt
// parent) and deleted after closing; main thread only.
class ConfigContendView : public QWidget {
public:
    // On the shared preset store and conversion queue.
    explicit ConfigContendView(QWidget* parent = nullptr);
    ConfigContendView(VideoParamsManager& store, ConvertDataManager& queue, QWidget* parent = nullptr);
    ~ConfigContendView() override;

    // The setting the pop-over is opened for (kept as given); call before setSettingConfigType.
    void selectVideoParams(std::shared_ptr<VideoParams> params) { setVideoParams(std::move(params)); }
    void setVideoParams(std::shared_ptr<VideoParams> params) { videoParams_ = std::move(params); }
    const std::shared_ptr<VideoParams>& videoParams() const { return videoParams_; }
    void setDisapperHandle(ConfigContendController::DisapperHandle handle) { controller_.setDisapperHandle(std::move(handle)); }

    // Shows the page of a type (0 Recent ... 4 Other; a larger type shows none) in place of the shown one.
    void setSettingConfigType(quint64 type);
    quint64 settingConfigType() const { return controller_.settingConfigType(); }
    // The title actions: switch unless that page is shown already.
    void selectRecent() { selectType(ConfigContendController::kRecent); }
    void selectVideo() { selectType(ConfigContendController::kVideo); }
    void selectAudio() { selectType(ConfigContendController::kAudio); }
    void selectDevice() { selectType(ConfigContendController::kDevice); }
    void selectOther() { selectType(ConfigContendController::kOther); }
    // Takes the shown page down (a page with its editor open closes it first).
    void removeListContendView();

    const ConfigContendController& controller() const { return controller_; }
    RecentConfigView* recentConfigView() const { return recentConfigView_; }
    VideoConfigView* videoConfigView() const { return videoConfigView_; }
    AudioConfigView* audioConfigView() const { return audioConfigView_; }
    DeviceConfigView* deviceConfigView() const { return deviceConfigView_; }
    OtherConfigView* otherConfigView() const { return otherConfigView_; }
    QWidget* editInfoView() const;
    QWidget* typeInfoView() const { return typeInfoView_; }
    QWidget* listContendView() const { return listContendView_; }
    QWidget* markView() const;
    // The titles by type.
    QLabel* titleField(quint64 type) const;
    // The mark's resting frame under a type's title, in the strip's Qt coordinates.
    QRect markTargetFrame(quint64 type) const;

protected:
    // Follows the size of the view it was added to.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void selectType(quint64 type);
    void buildPage(quint64 type);
    void moveMark(bool animated);
    void choose(const std::shared_ptr<VideoParams>& params);
    void takeDown();

    VideoParamsManager& store_;
    ConfigContendController controller_;
    std::shared_ptr<VideoParams> videoParams_;
    LayerBackedView* editInfoView_ = nullptr;
    QWidget* typeInfoView_ = nullptr;
    LayerBackedView* typeSeplineView_ = nullptr;
    LayerBackedView* markView_ = nullptr;
    std::array<QLabel*, 5> titles_{};
    QWidget* listContendView_ = nullptr;
    QPropertyAnimation* markAnimation_ = nullptr;
    QPointer<RecentConfigView> recentConfigView_;
    QPointer<VideoConfigView> videoConfigView_;
    QPointer<AudioConfigView> audioConfigView_;
    QPointer<DeviceConfigView> deviceConfigView_;
    QPointer<OtherConfigView> otherConfigView_;
    DispatchLifetime lifetime_;
};
