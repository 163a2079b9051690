#pragma once

#include <functional>
#include <memory>

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include "controls/services/QUserNotificationDelegate.h"
#include "foundation/DispatchLifetime.h"
#include "foundation/NotificationCenter.h"
#include "shell/ConvertItemCellRules.h"
#include "shell/QVWatermarkView.h"

class BasePopView;
class ConvertTask;
class LayerBackedView;
class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QNamedImageView;
class QPushButton;
class QVPlayerPreviewView;
class QVProject;

// Observed, never posted by the queue: a task's output setting changed (object: the task).
inline constexpr char kOutParamsSettingChangeNoti[] = "outParamsSettingChangeNoti";
// Posted by the merge when it starts and ends: rows ignore the mouse, then follow it again.
inline constexpr char kCellHighLightedNoUpdateNotificationKey[] = "kCellHighLightedNoUpdateNotificationKey";
inline constexpr char kCellHighLightedUpdateNotificationKey[] = "kCellHighLightedUpdateNotificationKey";

// One row of the conversion list: a task's thumbnail, output name, input and output facts, the output-setting
// box and the state area (main button titled by the state, progress with per cent and time left, status icon
// and text), a context menu, and a desktop banner when the task finishes or fails. Everything shown is rebuilt
// by setConvertTask; the notifications whose sender is its task (the queue's, the thumbnail's) redraw it. The row never
// starts, cancels or removes anything: it asks its delegate (the list). The only task data it writes are the
// output setting's computed videoSize and fileSize. Owned by its Qt parent (the list); main thread.
class ConvertItemCellView : public QWidget {
public:
    static constexpr int kRowHeight = 186;
    static constexpr double kClickGuardSeconds = 0.5;
    // Opens a source in a player window; unset, the application's opening steps choose it (PlayerOpening).
    using PlayOpener = std::function<void(const QString& path)>;
    // Asks whether to remove a task whose source is gone; the answer arrives through the block.
    using ImportErrorPrompt = std::function<void(QWidget* row, std::function<void(bool remove)> answer)>;

    explicit ConvertItemCellView(QWidget* parent = nullptr);
    ~ConvertItemCellView() override;

    // ---- data
    const std::shared_ptr<ConvertTask>& convertTask() const { return convertTask_; }
    void setConvertTask(std::shared_ptr<ConvertTask> task);
    // Whether the row shows its task as it is now: what the task holds of what setConvertTask shows is what it
    // held when the row last showed it. A list asked to show its tasks again leaves such rows as they are.
    bool showsTaskAsItIs() const;
    qint64 rowIndex() const { return rowIndex_; }
    void setRowIndex(qint64 index);
    double convertProgress() const { return convertProgress_; }
    void setConvertProgress(double p);
    void refreshView();
    bool disableMenu() const { return disableMenu_; }
    void setDisableMenu(bool disable);
    QObject* delegate() const { return delegate_; }
    void setDelegate(QObject* delegate) { delegate_ = delegate; }
    bool isConvertEnabled() const { return isConvertEnabled_; }
    bool disableMouseAction() const { return disableMouseAction_; }
    const std::shared_ptr<QVProject>& project() const { return project_; }
    bool isSelected() const { return isSelected_; }
    void setIsSelected(bool v) { isSelected_ = v; }
    bool isVisibleRow() const { return isVisible_; }
    void setIsVisibleRow(bool v) { isVisible_ = v; }
    QVWatermarkView* watermarkView() const { return watermarkView_; }
    void setWatermarkView(QVWatermarkView* view) { watermarkView_ = view; }

    // ---- hover (the live preview over the thumbnail)
    // Seconds from the pointer reaching the thumbnail to the preview's load; how long a load scheduled from a
    // move keeps further ones off (shared by all rows); the least time between two scrub seeks (all rows).
    static constexpr double kPreviewLoadDelay = 0.25;
    static constexpr double kPreviewGateSeconds = 1.0;
    static constexpr double kScrubInterval = 0.1;
    static constexpr const char* kPreviewMarkKey = "convertItemPreviewKey";
    // Makes the preview when there is none (and the task has a project).
    void loadPreView();
    void removePreView();
    void resetEditViewScaleWithProject(const std::shared_ptr<QVProject>&) {}
    QVPlayerPreviewView* editProjectView() const;
    // The seeks the row gave its previews, as (seconds, state), for the tests and the list.
    struct PreviewSeek {
        double time;
        qint64 state;
    };
    const QList<PreviewSeek>& previewSeeks() const { return previewSeeks_; }
    bool hasPendingPreviewLoad() const { return !loadTimers_.isEmpty(); }
    // The shared gate is open (no load scheduled from a move in the last second).
    static bool previewGateOpen();

    // ---- actions
    void convertBtnClick();
    void closeConvert();
    void editBtnClick();
    void removeAllConvert();
    void openFolder();
    void playAction();
    void changeConvertStatus() { isConvertEnabled_ = true; }
    void enableMouseMove() { disableMouseAction_ = false; }
    void disableMouseMove() { disableMouseAction_ = true; }
    // Whether the row handles a context-menu action now (the menu enables its items by it).
    bool respondsTo(ConvertItemCellRules::MenuAction action) const;
    // The context menu as built by loadMenu; null while disableMenu is set.
    QMenu* contextMenu() const { return menu_; }

    // Hooks of the application (the player windows, the damaged-source prompt); tests put recorders in place.
    static void setPlayOpener(PlayOpener opener);
    static void setImportErrorPrompt(ImportErrorPrompt prompt);

    // ---- what the row shows, for the list and the tests
    const ConvertItemCellRules::StateLook& stateLook() const { return look_; }
    QColor backgroundColor() const;
    double rowAlpha() const;
    bool nameStruckThrough() const;
    double progressFillWidth() const;
    double conBGHeight() const { return look_.conBGHeight; }
    QLabel* videoNameField() const { return videoNameField_; }
    QLabel* inputFormatField() const { return inputFormatField_; }
    QLabel* inputSizeField() const { return inputSizeField_; }
    QLabel* inputLengthField() const { return inputLengthField_; }
    QLabel* inputFileSizeField() const { return inputFileSizeField_; }
    QLabel* outputFormatField() const { return outputFormatField_; }
    QLabel* outputSizeField() const { return outputSizeField_; }
    QLabel* outputLengthField() const { return outputLengthField_; }
    QLabel* outputFileSizeField() const { return outputFileSizeField_; }
    QLabel* progressField() const { return progressField_; }
    QLabel* convertTitleLabel() const { return convertTitleLabel_; }
    QLabel* convertStatusLabel() const { return convertStatusLabel_; }
    QLabel* convertTimeLabel() const { return convertTimeLabel_; }
    // Why the latest run failed, in one elided line; the whole text is its tool tip.
    QLabel* failureReasonLabel() const { return failureReasonLabel_; }
    QLabel* editFormatBtnLbl() const { return editFormatBtnLbl_; }
    QNamedImageView* inputSizeImageView() const { return inputSizeImageView_; }
    QNamedImageView* inputFileSizeImageView() const { return inputFileSizeImageView_; }
    QNamedImageView* outputSizeImageView() const { return outputSizeImageView_; }
    QNamedImageView* outputFlieSizeImageView() const { return outputFlieSizeImageView_; }
    QNamedImageView* outputFormatImageView() const { return outputFormatImageView_; }
    QNamedImageView* fileTypeIcon() const { return fileTypeIcon_; }
    QNamedImageView* convertStatusBtn() const { return convertStatusBtn_; }
    QPushButton* thumbImgBtn() const { return thumbImgBtn_; }
    QPushButton* closeConvertBtn() const { return closeConvertBtn_; }
    QPushButton* mainButton() const { return mainButton_; }
    QPushButton* editBtn() const { return editBtn_; }
    BasePopView* audioPopView() const { return audioPopView_; }
    LayerBackedView* contendView() const { return contendView_; }
    LayerBackedView* videoBGView() const { return videoBGView_; }
    LayerBackedView* videoPreMarkView() const { return videoPreMarkView_; }
    LayerBackedView* convertBGView() const { return convertBGView_; }
    LayerBackedView* editFormatView() const { return editFormatView_; }
    LayerBackedView* progressView() const { return progressView_; }
    // The widget of a part of the state area.
    QWidget* partWidget(ConvertItemCellRules::Part part) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void build();
    void layoutParts();
    void addNotification();
    void observeTask();
    void loadMenu();
    void convertFinish();
    void convertFailed();
    void refreshOutParamsWithCurrentTask();
    // The banner "<format with the row's name>", followed by ": <reason>" when one is given.
    void showBanner(const QString& format, const QString& reason = QString());
    void showFailureReason();
    bool isAudioSource() const;
    bool overThumbnail(const QPointF& p) const;
    void schedulePreviewLoad();
    void cancelPreviewLoad();
    void scrubTo(const QPointF& p);

    // Fields.
    bool isSelected_ = false;
    bool disableMenu_ = false;
    bool isVisible_ = false;
    bool isConvertEnabled_ = true;
    bool disableMouseAction_ = false;
    std::shared_ptr<ConvertTask> convertTask_;
    QVariantList shownFacts_; // the task's facts when setConvertTask last showed them
    qint64 shownThumbKey_ = 0; // the cache key of the thumbnail shown
    qint64 rowIndex_ = 0;
    QPointer<QObject> delegate_;
    std::shared_ptr<QVProject> project_;
    double convertProgress_ = 0;
    QPointer<QVWatermarkView> watermarkView_;
    ConvertItemCellRules::StateLook look_;
    quint64 guardTimer_ = 0;
    bool struckThrough_ = false;
    QList<NotificationToken> observers_;
    QList<NotificationToken> taskObservers_; // those of observedTask_, the task shown
    const ConvertTask* observedTask_ = nullptr;
    QPointer<QVPlayerPreviewView> editProjectView_;
    QList<quint64> loadTimers_; // delayed loads not yet run; cancelled together
    QList<PreviewSeek> previewSeeks_;
    DispatchLifetime lifetime_;

    // Parts.
    LayerBackedView* contendView_ = nullptr;
    QGraphicsOpacityEffect* opacity_ = nullptr;
    QLabel* videoNameField_ = nullptr;
    LayerBackedView* videoBGView_ = nullptr;
    LayerBackedView* videoPreMarkView_ = nullptr;
    QPushButton* thumbImgBtn_ = nullptr;
    LayerBackedView* setInfoView_ = nullptr;
    QLabel* inputFormatField_ = nullptr;
    QLabel* inputSizeField_ = nullptr;
    QLabel* inputLengthField_ = nullptr;
    QLabel* inputFileSizeField_ = nullptr;
    QLabel* outputFormatField_ = nullptr;
    QLabel* outputSizeField_ = nullptr;
    QLabel* outputLengthField_ = nullptr;
    QLabel* outputFileSizeField_ = nullptr;
    BasePopView* audioPopView_ = nullptr;
    LayerBackedView* progressView_ = nullptr;
    LayerBackedView* progressBtn_ = nullptr; // the filled part of the bar
    LayerBackedView* editFormatView_ = nullptr;
    QLabel* progressField_ = nullptr;
    QPushButton* closeConvertBtn_ = nullptr;
    LayerBackedView* convertBGView_ = nullptr;
    QLabel* convertTitleLabel_ = nullptr;
    QPushButton* mainButton_ = nullptr;
    QNamedImageView* convertStatusBtn_ = nullptr;
    QLabel* convertStatusLabel_ = nullptr;
    QLabel* convertTimeLabel_ = nullptr;
    QLabel* failureReasonLabel_ = nullptr;
    QLabel* editFormatBtnLbl_ = nullptr;
    QPushButton* editBtn_ = nullptr;
    QNamedImageView* inputSizeImageView_ = nullptr;
    QNamedImageView* inputFileSizeImageView_ = nullptr;
    QNamedImageView* outputSizeImageView_ = nullptr;
    QNamedImageView* outputFlieSizeImageView_ = nullptr;
    QNamedImageView* outputFormatImageView_ = nullptr;
    QNamedImageView* fileTypeIcon_ = nullptr;
    QMenu* menu_ = nullptr;
};
