#pragma once

#include <memory>

#include <QWidget>

#include "presets/ConfigPageController.h"
#include "presets/VideoConfigItem.h"
#include "presets/VideoTypeItemView.h"

class ConfigEditorPort;
class ConfigRowList;
class QLabel;
class QPushButton;
class VideoParamsManager;

// The body the Video, Audio and Device pages share: the group list over the Create control and the preset
// list beside them, drawn from a ConfigPageController and reporting the rows' clicks to it. The pages are
// its three subclasses. Owned by the pop-over's list area (Qt parent); main thread.
class ConfigPresetPageView : public QWidget, public VideoTypeItemViewDelegate, public VideoConfigItemDelegate {
public:
    ~ConfigPresetPageView() override;

    const std::shared_ptr<ConfigPageController>& controller() const { return controller_; }

    // The page interface the pop-over uses.
    void setSelectHandle(ConfigPageController::SelectHandle handle) { controller_->setSelectHandle(std::move(handle)); }
    void setEditingHandle(ConfigPageController::EditingHandle handle) { controller_->setEditingHandle(std::move(handle)); }
    void setVideoParams(std::shared_ptr<VideoParams> params) { controller_->setVideoParams(std::move(params)); }
    void reloadData() { controller_->reloadData(); }
    void showEditingWindow() { controller_->showEditingWindow(); }
    void removeSubViews() { controller_->removeSubViews(); }

    ConfigRowList* typeTableView() const { return typeTableView_; }
    ConfigRowList* configTableView() const { return configTableView_; }
    QPushButton* createBGView() const { return createBGView_; }
    QLabel* createLbl() const { return createLbl_; }
    VideoTypeItemView* groupRow(int row) const;
    VideoConfigItem* presetRow(int row) const;

    // The Create control's action.
    void createVideoParams() { controller_->create(); }

    // Row reports.
    void videoTypeItemDidSelected(VideoTypeItemView* item) override;
    void videoConfigItemDidSelected(VideoConfigItem* item) override;
    void videoConfigItemDidEdit(VideoConfigItem* item) override;
    void videoConfigItemDidRemove(VideoConfigItem* item) override;

protected:
    ConfigPresetPageView(ConfigPageKind kind, VideoParamsManager& store, std::unique_ptr<ConfigEditorPort> editor,
                         QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildRows();

    std::shared_ptr<ConfigPageController> controller_;
    ConfigRowList* typeTableView_ = nullptr;
    ConfigRowList* configTableView_ = nullptr;
    QPushButton* createBGView_ = nullptr;
    QLabel* createLbl_ = nullptr;
};
