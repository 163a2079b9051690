#pragma once

#include <memory>

#include <QWidget>

#include "presets/RecentConfigController.h"
#include "presets/RecentItemView.h"

class ConfigRowList;
class QLabel;
class VideoParamsManager;

// The Recent page of the settings pop-over: the recently used settings, most recent first, to choose or
// delete; "No conversion record yet" in place of the list when there is none. Made anew each time the
// pop-over shows it; owned by the pop-over's list area (Qt parent); main thread.
class RecentConfigView : public QWidget, public RecentItemViewDelegate {
public:
    explicit RecentConfigView(QWidget* parent = nullptr);
    explicit RecentConfigView(VideoParamsManager& store, QWidget* parent = nullptr);

    void setSelectHandle(RecentConfigController::SelectHandle handle) { controller_.setSelectHandle(std::move(handle)); }
    // Kept; the page does not use it.
    void setVideoParams(std::shared_ptr<VideoParams> params) { videoParams_ = std::move(params); }
    void reloadData() { controller_.reloadData(); }

    const RecentConfigController& controller() const { return controller_; }
    ConfigRowList* tableView() const { return tableView_; }
    QWidget* emptyView() const { return emptyView_; }
    QLabel* emptyLabel() const { return emptyLabel_; }
    RecentItemView* row(int index) const;

    void recentItemViewDidSelect(RecentItemView* item) override;
    void recentItemViewDidDelete(RecentItemView* item) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildRows();

    RecentConfigController controller_;
    std::shared_ptr<VideoParams> videoParams_;
    ConfigRowList* tableView_ = nullptr;
    QWidget* emptyView_ = nullptr;
    QLabel* emptyLabel_ = nullptr;
};
