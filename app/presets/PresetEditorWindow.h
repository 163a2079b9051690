#pragma once

#include <array>
#include <memory>

#include <QWidget>

#include "presets/PresetEditorDropDown.h"
#include "presets/PresetEditorModel.h"

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTitleBarView;
class QToolButton;
class VideoParams;

// A preset editor window built in code on PresetEditorModel: the format row (create mode), the name field,
// the quality buttons, the video and audio settings as drop-downs, and Cancel beside the confirm control
// (Create or Done). It edits a copy of the preset it is given and hands it to `savehandle` on confirm; every
// way it goes away (confirm, Cancel, the title-bar close, Escape) runs `disapperHandle` once, after the save.
// It never writes the preset store. The three editors (CreateConvertWindow, CreateDeviceWindow,
// CreateAudioConvertWindow) are one shared window each, made on first use, hidden on close and reused. A
// top-level widget without a parent; main thread only.
class PresetEditorWindow : public QWidget {
public:
    // `dropDowns` makes the window's drop-down fields (PresetEditorPopView::factory() in the application).
    PresetEditorWindow(PresetEditorKind kind, const PresetEditorDropDown::Factory& dropDowns,
                       QWidget* parent = nullptr);
    ~PresetEditorWindow() override;

    // --- What the opening page calls: size, centre() and show the window, then updateWithVideoParams and
    // setIsCreateMode (either order), then set both handlers (each opening sets them anew).
    // Closes any open menu and loads a copy of the preset (the record defaults for none).
    void updateWithVideoParams(const std::shared_ptr<VideoParams>& params);
    void setIsCreateMode(bool isCreateMode);
    bool isCreateMode() const { return model_.isCreateMode(); }
    void setSavehandle(PresetEditorModel::SaveHandle handle) { model_.setSavehandle(std::move(handle)); }
    void setDisapperHandle(PresetEditorModel::DisapperHandle handle) { model_.setDisapperHandle(std::move(handle)); }
    // Centres the window on its screen.
    void center();
    // The working copy (it stays after the window goes until the next opening).
    const std::shared_ptr<VideoParams>& videoParams() const { return model_.videoParams(); }
    const PresetEditorModel& model() const { return model_; }

    // --- Actions of the window's controls.
    void selectQuality(int tag);
    void create();
    void cancelCreate();
    void resetAllPopView();

    // --- The controls, for whoever drives or inspects the window.
    QLineEdit* nameField() const { return nameField_; }
    QPushButton* createView() const { return createView_; }
    QPushButton* cancelCreateView() const { return cancelCreateView_; }
    QToolButton* qualityButton(int tag) const;
    // None for a setting this editor does not have.
    PresetEditorDropDown* popView(PresetEditorPop pop) const;
    QLabel* titleLbl() const { return titleLbl_; }
    QTitleBarView* titleBar() const { return titleBar_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildViews(const PresetEditorDropDown::Factory& dropDowns);
    void syncFromModel();
    void syncPop(PresetEditorPop pop);
    void layoutViews();

    PresetEditorModel model_;
    QTitleBarView* titleBar_ = nullptr;
    QLabel* titleLbl_ = nullptr;
    QLabel* typeTitleField_ = nullptr;
    QLabel* nameTitleLabel_ = nullptr;
    QFrame* nameFieldBGView_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QFrame* qualitylineView_ = nullptr;
    QLabel* qualityTitleLabel_ = nullptr;
    std::array<QToolButton*, 3> qualityButtons_{}; // High, Medium, Low
    std::array<QLabel*, 3> qualityCaptions_{};
    QFrame* videolineView_ = nullptr;
    QLabel* videoTitleLabel_ = nullptr;
    QFrame* audiolineView_ = nullptr;
    QLabel* audioTitleLabel_ = nullptr;
    std::array<std::unique_ptr<PresetEditorDropDown>, kPresetEditorPopCount> pops_;
    std::array<QLabel*, kPresetEditorPopCount> captions_{};
    QFrame* seplineView_ = nullptr;
    QPushButton* cancelCreateView_ = nullptr;
    QPushButton* createView_ = nullptr;
};
