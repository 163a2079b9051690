#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "controls/widgets/CombineTipWindow.h"
#include "controls/widgets/ExportProgressPanel.h"
#include "foundation/DispatchLifetime.h"
#include "foundation/NotificationCenter.h"
#include "foundation/QVError.h"
#include "shell/MissingFolderAlert.h"

class ConvertDataManager;
class ConvertlistView;
class ConvertTabView;
class QLabel;
class QPushButton;
class VideoParams;
class VideoParamsManager;

// What the Convert tab asks of the main window. Both are optional (the defaults do nothing).
class ConvertTabViewDelegate {
public:
    virtual ~ConvertTabViewDelegate() = default;
    virtual void convertTabViewDidClickAddedBtn(ConvertTabView*) {}
    virtual void convertTabViewDidImportURLs(ConvertTabView*, const QList<QUrl>&) {}
};

// The Convert tab: the conversion list over a bottom bar with "Convert As" (the global output setting, opening
// the settings pop-over), "Where" (the output folder), the merge switch and Convert All / Cancel All. Starts and
// cancels conversions through the queue, applies a chosen setting to the tasks, and merges all tasks into one
// file while the merge switch is on (ConvertTabViewMerge.cpp). Screen changes of one event are queued on the
// main queue, in order. Main thread.
class ConvertTabView : public QWidget {
public:
    // Opens the settings pop-over on `host` for `params` at `page`; `done` gets the choice or nil, once.
    using ConfigOpener = std::function<void(QWidget* host, const std::shared_ptr<VideoParams>& params, quint64 page,
                                            std::function<void(const std::shared_ptr<VideoParams>&)> done)>;
    static constexpr int kBottomHeight = 64;

    explicit ConvertTabView(QWidget* parent = nullptr);
    ConvertTabView(ConvertDataManager& queue, VideoParamsManager& store, QWidget* parent = nullptr);
    ~ConvertTabView() override;

    static void setConfigOpener(ConfigOpener opener);

    ConvertTabViewDelegate* delegate() const { return delegate_; }
    void setDelegate(ConvertTabViewDelegate* delegate) { delegate_ = delegate; }

    // ---- refreshing
    void reloadConvertTasks();
    // The same after files were added to the list: the rows of the other tasks are not shown again.
    void reloadImportedTasks();
    void updateListData();
    void updateGobleSettings();
    void updateCombineLabelStatusWithTextColor(double alpha);
    bool isConvertingAll() const { return isConvertingAll_; }
    void setIsConvertingAll(bool converting);
    quint64 convertStatus() const { return convertStatus_; }
    void setConvertStatus(quint64 status);
    void setDefaultVideoParams(const std::shared_ptr<VideoParams>& params);
    const std::shared_ptr<VideoParams>& defaultVideoParams() const { return defaultVideoParams_; }
    void disableFuction();
    void enableFuction();
    void hiddenBottomView(bool hidden);

    // ---- user actions
    void addFileAction();
    void settingAction();
    void exportToAction();
    void convertAction();
    void combineSwitchAction();

    // ---- dialogs
    void showConfigContendViewWithVideoParams(const std::shared_ptr<VideoParams>& params,
                                              std::function<void(const std::shared_ptr<VideoParams>&)> complention);
    void showImportErrorAlert();
    void showSelectWindow();
    void combineAction();

    // ---- state, for the window and tests
    ConvertlistView* convertlistView() const { return convertlistView_; }
    QWidget* bottomView() const { return bottomView_; }
    QPushButton* convertFormatBtn() const { return convertFormatBtn_; }
    QPushButton* exportPathBtn() const { return exportPathBtn_; }
    QPushButton* combineBtn() const { return combineBtn_; }
    QLabel* combineL() const { return combineL_; }
    QPushButton* allConvertBtn() const { return allConvertBtn_; }
    double allConvertAlpha() const { return allConvertAlpha_; }
    double combineLabelAlpha() const { return combineLabelAlpha_; }
    bool enabledConvert() const { return enabledConvert_; }
    bool isCombine() const { return isCombine_; }
    bool isAllConvert() const { return isAllConvert_; }
    const std::shared_ptr<VideoParams>& combineParams() const { return combineParams_; }
    CombineTipWindow* combineWindow() const { return combineWindow_; }
    ExportProgressPanel* progressPanel() const { return panel_; }
    MissingFolderAlert& missingFolderAlert() { return alert_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void layoutBar();
    void addNotification();
    void loadConvertListView();
    void setAllConvertAlpha(double alpha);
    void applyFieldAlpha(double alpha);
    bool someTaskDiffers() const;
    void beginPreparedTasks();
    void chooseCombineFormat();
    void combineProgress(float progress);
    void combineEnded(const QString& path, const std::optional<QVError>& error);
    void later(std::function<void()> block);

    ConvertDataManager& queue_;
    VideoParamsManager& store_;
    ConvertTabViewDelegate* delegate_ = nullptr;
    bool isConvertingAll_ = false;
    quint64 convertStatus_ = 0;
    bool enabledConvert_ = true;
    bool isCombine_ = false;
    bool isAllConvert_ = false;
    double allConvertAlpha_ = 1.0;
    double combineLabelAlpha_ = 1.0;
    std::shared_ptr<VideoParams> defaultVideoParams_;
    std::shared_ptr<VideoParams> combineParams_;
    QPointer<CombineTipWindow> combineWindow_;
    QPointer<ExportProgressPanel> panel_;
    MissingFolderAlert alert_;

    ConvertlistView* convertlistView_ = nullptr;
    QWidget* bottomView_ = nullptr;
    QLabel* settingLbl_ = nullptr;
    QPushButton* convertFormatBtn_ = nullptr;
    QLabel* exportPathLbl_ = nullptr;
    QWidget* convertAddressBtn_ = nullptr;
    QPushButton* exportPathBtn_ = nullptr;
    QPushButton* combineBtn_ = nullptr;
    QLabel* combineL_ = nullptr;
    QPushButton* allConvertBtn_ = nullptr;
    QList<NotificationToken> tokens_;
    DispatchLifetime lifetime_;
};
