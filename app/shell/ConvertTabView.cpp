/*
 * Builds the conversion tab, a task list above a bar with format, folder, merge box and convert
 * button, and turns clicks into calls on the queue. The queue holds the tasks and the global
 * output setting; an action changes that state, saves it and asks for a refresh. Flags such as
 * isConvertingAll_ change at once, while most widget updates pass through later() and read the
 * state as it is when they run. isCombine_ is derived in updateListData from the merge box and the
 * tasks, so that must run after either changes. Callbacks given to the queue, the list and dialogs
 * check lifetime_, as they may arrive after the tab is gone.
 */
#include "shell/ConvertTabView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include "controls/services/IVGCD.h"
#include "controls/services/LocalizedText.h"
#include "export/QVConvertManager.h"
#include "presets/AudioConfigView.h"
#include "presets/ConfigContendController.h"
#include "presets/ConfigContendView.h"
#include "presets/DeviceConfigView.h"
#include "presets/OtherConfigView.h"
#include "presets/RecentConfigView.h"
#include "presets/VideoConfigView.h"
#include "presets/VideoParamsManager.h"
#include "services/AnalyticsClient.h"
#include "shell/ConvertListRules.h"
#include "shell/ConvertlistView.h"
#include "shell/QXAnalytics.h"
#include "shell/ShellPrompts.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"
#include "tasks/VideoParams.h"

namespace {

using app_detail::localized;

// One opener is shared by every tab, as it lives in a function-local static. It stays empty until
// setConfigOpener is called, and showConfigContendViewWithVideoParams then builds the pop-over
// itself.
ConvertTabView::ConfigOpener& configOpener()
{
    static ConvertTabView::ConfigOpener opener;
    return opener;
}

// %1 is the text's opacity and %2 its weight: fieldStyle(0.87) gives "rgba(255,255,255,0.87)" and
// "font: bold 14px", while bold = false leaves the weight out.
QString fieldStyle(double alpha, bool bold = true)
{
    return QStringLiteral("QPushButton { color: rgba(255,255,255,%1); text-align: left; border: none; background: "
                          "transparent; font: %2 14px 'Helvetica'; padding-left: 8px; }")
        .arg(alpha)
        .arg(bold ? QStringLiteral("bold") : QString());
}

// An unset text reads as an empty one, so a folder never chosen and an empty folder take the same
// path: exportToAction starts in the home folder and convertAction shows its alert.
QString text(const VideoParams::Text& t)
{
    return t.value_or(QString());
}

} // namespace

ConvertTabView::ConvertTabView(QWidget* parent)
    : ConvertTabView(ConvertDataManager::defaultManager(), VideoParamsManager::defaultManager(), parent)
{
}

ConvertTabView::ConvertTabView(ConvertDataManager& queue, VideoParamsManager& store, QWidget* parent)
    : QWidget(parent), queue_(queue), store_(store)
{
    // The widgets must exist before anything below hides, sizes or refreshes them. The bar is
    // hidden until a queued refresh finds tasks in the queue.
    build();
    bottomView_->hide();
    setDefaultVideoParams(queue_.goableOutputParams);
    setIsConvertingAll(false);
    setConvertStatus(0);
    // The queue is only referenced and may outlive the tab, so the handler tests the watch before
    // it touches any member.
    queue_.convertListChangeHandle = [this, alive = lifetime_.watch()] {
        if (!alive.expired()) setIsConvertingAll(!queue_.convertFinish());
    };
    enabledConvert_ = true;
    loadConvertListView();
    addNotification();
}

ConvertTabView::~ConvertTabView()
{
    // The observers from addNotification capture a plain this without a lifetime check, so they
    // have to be gone before the tab is.
    for (const auto& t : tokens_) NotificationCenter::defaultCenter().removeObserver(t);
    // Closing the tip window does not delete it, so that is done here. The QPointer is null if the
    // window was already deleted elsewhere, which rules out a second delete.
    if (combineWindow_) delete combineWindow_.data();
}

void ConvertTabView::setConfigOpener(ConfigOpener opener)
{
    configOpener() = std::move(opener);
}

// Queues a block on the main thread and drops it if the tab has been destroyed by then, which is
// why blocks passed here may capture a plain this. State they read through this is the state at
// run time, not at the time of the call; anything that must be fixed earlier has to be captured by
// value, as in hiddenBottomView.
void ConvertTabView::later(std::function<void()> block)
{
    IVGCD::asyncRunInMainThreadWithBlock([alive = lifetime_.watch(), block = std::move(block)] {
        if (!alive.expired()) block();
    });
}

// ---- building

void ConvertTabView::build()
{
    // A child widget fills its background from the palette only with this on; without it the
    // Window colour set below would not be painted.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x29, 0x27, 0x2E));
    setPalette(p);

    bottomView_ = new QWidget(this);
    bottomView_->setObjectName(QStringLiteral("bottomView"));
    bottomView_->setAttribute(Qt::WA_StyledBackground);
    // The selector names the widget so that the background stays on the bar; a rule without a
    // selector would also reach the labels and buttons inside it.
    bottomView_->setStyleSheet(QStringLiteral("#bottomView { background: rgb(63,61,71); }"));

    const auto label = [this](const char* t) {
        auto* l = new QLabel(localized(t), bottomView_);
        l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.87); font-size: 14px;"));
        return l;
    };
    settingLbl_ = label("Convert As");
    exportPathLbl_ = label("Where");
    const QString box = QStringLiteral("background: rgb(45,44,51); border: 0.5px solid #1A1A1A; border-radius: 2px;");
    convertFormatBtn_ = new QPushButton(bottomView_);
    convertFormatBtn_->setObjectName(QStringLiteral("convertFormatBtn"));
    convertAddressBtn_ = new QWidget(bottomView_);
    convertAddressBtn_->setObjectName(QStringLiteral("convertAddressBtn"));
    convertAddressBtn_->setAttribute(Qt::WA_StyledBackground);
    convertAddressBtn_->setStyleSheet(QStringLiteral("#convertAddressBtn { %1 }").arg(box));
    exportPathBtn_ = new QPushButton(convertAddressBtn_);
    for (QPushButton* b : {convertFormatBtn_, exportPathBtn_}) b->setCursor(Qt::PointingHandCursor);
    applyFieldAlpha(0.87);

    combineBtn_ = new QPushButton(bottomView_);
    // A checkable button flips its state before clicked is emitted, so combineSwitchAction already
    // sees the new state.
    combineBtn_->setCheckable(true);
    combineBtn_->setStyleSheet(QStringLiteral(
        "QPushButton { border: 1px solid rgba(255,255,255,0.6); border-radius: 3px; background: transparent; }"
        "QPushButton:checked { background: #0DCCBC; border-color: #0DCCBC; }"
        "QPushButton:disabled { border-color: rgba(255,255,255,0.3); }"));
    combineL_ = new QLabel(bottomView_);
    allConvertBtn_ = new QPushButton(bottomView_);
    setAllConvertAlpha(1.0);
    updateCombineLabelStatusWithTextColor(1.0);

    connect(convertFormatBtn_, &QPushButton::clicked, this, [this] { settingAction(); });
    connect(exportPathBtn_, &QPushButton::clicked, this, [this] { exportToAction(); });
    connect(combineBtn_, &QPushButton::clicked, this, [this] { combineSwitchAction(); });
    connect(allConvertBtn_, &QPushButton::clicked, this, [this] { convertAction(); });
}

void ConvertTabView::resizeEvent(QResizeEvent*)
{
    // The list is created after build(), so a resize can come while it is still null; the bar
    // exists from build() on.
    if (convertlistView_) convertlistView_->setGeometry(0, 0, width(), height() - kBottomHeight);
    bottomView_->setGeometry(0, height() - kBottomHeight, width(), kBottomHeight);
    layoutBar();
}

// Lays the bar out from the left, with the convert button fixed at the right. For a bar 1000 wide
// with labels of 80 and 50: x starts at 110, space is 498, the format field gets 220, the folder
// field starts at 410 and gets 198, the merge box sits at 628 and its label fills 646 to 838, 10
// short of the button.
void ConvertTabView::layoutBar()
{
    const int h = kBottomHeight;
    const int w = bottomView_->width();
    const int field = 30;
    const int y = (h - field) / 2;
    allConvertBtn_->setGeometry(w - 20 - 132, (h - 36) / 2, 132, 36);
    int x = 20;
    settingLbl_->adjustSize();
    settingLbl_->move(x, (h - settingLbl_->height()) / 2);
    x += settingLbl_->width() + 10;
    // The subtraction leaves out the button, the gaps and 200 for the merge box with its label. On
    // a narrow bar the floor of 200 applies: the format field gets 100 and the folder field falls
    // back to its own minimum of 80, so fields may then run under the button.
    const int space = std::max(200, w - x - 20 - 132 - 20 - 200 - 20);
    const int formatW = std::min(220, space / 2);
    convertFormatBtn_->setGeometry(x, y, formatW, field);
    x += formatW + 20;
    exportPathLbl_->adjustSize();
    exportPathLbl_->move(x, (h - exportPathLbl_->height()) / 2);
    x += exportPathLbl_->width() + 10;
    const int pathW = std::max(80, space - formatW - exportPathLbl_->width() - 30);
    convertAddressBtn_->setGeometry(x, y, pathW, field);
    exportPathBtn_->setGeometry(0, 0, pathW, field);
    x += pathW + 20;
    combineBtn_->setGeometry(x, (h - 16) / 2, 16, 16);
    combineL_->setGeometry(x + 18, 0, std::max(0, w - 20 - 132 - 10 - x - 18), h);
}

void ConvertTabView::applyFieldAlpha(double alpha)
{
    convertFormatBtn_->setStyleSheet(QStringLiteral("QPushButton#convertFormatBtn { background: rgb(45,44,51); border: "
                                                    "0.5px solid #1A1A1A; border-radius: 2px; color: rgba(255,255,255,%1);"
                                                    " text-align: left; font: bold 14px 'Helvetica'; padding-left: 8px; }")
                                         .arg(alpha));
    exportPathBtn_->setStyleSheet(fieldStyle(alpha));
}

void ConvertTabView::loadConvertListView()
{
    // Created once; a later call keeps the view and only reloads it and sets its handlers again.
    if (!convertlistView_) convertlistView_ = new ConvertlistView(queue_, this);
    convertlistView_->setGeometry(0, 0, width(), std::max(0, height() - kBottomHeight));
    convertlistView_->registerConvertVideoForDraggedTypes();
    convertlistView_->reloadData();
    const DispatchLifetime::Watch alive = lifetime_.watch();
    // The delegate is looked up when files arrive, so it may be set or changed after construction.
    convertlistView_->addFilesHandle = [this, alive](const QList<QUrl>& urls) {
        if (!alive.expired() && delegate_) delegate_->convertTabViewDidImportURLs(this, urls);
    };
    convertlistView_->importClickHandle = [this, alive] {
        if (!alive.expired() && delegate_) delegate_->convertTabViewDidClickAddedBtn(this);
    };
    convertlistView_->errorAlertHandle = [this, alive] {
        if (!alive.expired()) showImportErrorAlert();
    };
    convertlistView_->editParamsHandle = [this, alive](ConvertlistView* list, const std::shared_ptr<ConvertTask>& task) {
        if (alive.expired() || !task) return;
        // The pop-over can outlast the list, so the list is held weakly, while the task is held by
        // shared pointer and stays valid until the choice is made.
        QPointer<ConvertlistView> weakList(list);
        showConfigContendViewWithVideoParams(task->outputParams, [this, alive, weakList, task](const std::shared_ptr<VideoParams>& p) {
            if (alive.expired() || !p) return;
            // A copy is stored so that the task does not share its settings object with the
            // pop-over or with another task. The folder comes from the global setting, not from
            // the chosen format.
            task->outputParams = p->copy();
            task->outputParams->filePath = queue_.goableOutputParams ? queue_.goableOutputParams->filePath : std::nullopt;
            if (weakList) weakList->setDisableMenu(false);
            queue_.saveData();
            store_.saveData();
            if (weakList) weakList->reloadDataWithConvertTask(task);
            updateGobleSettings();
        });
    };
    convertlistView_->removeTaskHandle = [this, alive] {
        if (alive.expired()) return;
        updateListData();
        updateGobleSettings();
    };
    // Puts the list beneath its siblings, so the bottom bar stays on top wherever the two overlap.
    convertlistView_->lower();
    updateGobleSettings();
}

void ConvertTabView::addNotification()
{
    auto& nc = NotificationCenter::defaultCenter();
    // Each token is kept in tokens_ for the destructor; an observer registered outside this helper
    // must be added there too.
    const auto on = [&](const char* name, std::function<void()> f) {
        tokens_.append(nc.addObserver(QString::fromLatin1(name), nullptr, nullptr,
                                      [f = std::move(f)](const Notification&) { f(); }));
    };
    on(kConvertingFilesChangedNotification, [this] {
        if (queue_.convertFinish())
            enableFuction();
        else
            disableFuction();
    });
    on("kConvertTasksChangeNoti", [this] {
        beginPreparedTasks();
        // Passing the flag its own value changes nothing in it, but queues the refresh of the
        // convert button and the merge box for the new set of tasks.
        setIsConvertingAll(isConvertingAll_);
        hiddenBottomView(queue_.convertTasks.isEmpty());
    });
    // These two names contain "Progress" and differ from those posted by setIsConvertingAll, so
    // its notifications do not come back here.
    on("kDisEnableImprotProgressUpdateNotificationKey", [this] { disableFuction(); });
    on("kEnableImprotProgressUpdateNotificationKey", [this] { enableFuction(); });
}

// ---- refreshing

void ConvertTabView::reloadConvertTasks()
{
    convertlistView_->reloadData();
    beginPreparedTasks();
    updateListData();
    updateGobleSettings();
    setIsConvertingAll(isConvertingAll_);
}

// Takes the same steps as reloadConvertTasks except for reloadRows in place of reloadData; a step
// added to one most likely belongs in the other.
void ConvertTabView::reloadImportedTasks()
{
    convertlistView_->reloadRows();
    beginPreparedTasks();
    updateListData();
    updateGobleSettings();
    setIsConvertingAll(isConvertingAll_);
}

// Starts at most one waiting task, and none while a conversion runs. It is called after each
// reload and each change of the task list, so a task whose project arrives late gets its turn
// then.
void ConvertTabView::beginPreparedTasks()
{
    // A task queued while it was still being prepared starts once its project has come; one whose project
    // never comes leaves the waiting queue when it is removed.
    if (queue_.isConverting) return;
    for (const auto& task : queue_.waitingConvertTasks)
        if (task->project) {
            // Returning right after the start also means the loop never goes on over a waiting
            // list that the start may have changed.
            queue_.beginConvertWithTask(task);
            return;
        }
}

void ConvertTabView::setAllConvertAlpha(double alpha)
{
    allConvertAlpha_ = alpha;
    // The button's alpha applies to its ground and its title alike.
    allConvertBtn_->setStyleSheet(QStringLiteral("QPushButton { background: rgba(13,204,188,%1); color: rgba(255,255,255,%1);"
                                                 " border-radius: 4px; font: bold 14px 'Helvetica'; }")
                                      .arg(alpha));
}

void ConvertTabView::updateListData()
{
    // Widgets may only be touched on the main thread, so a call from another thread is repeated
    // there and this one returns before anything has been updated.
    if (!DispatchQueue::isMainThread()) {
        IVGCD::asyncRunInMainThreadWithBlock([this, alive = lifetime_.watch()] {
            if (!alive.expired()) updateListData();
        });
        return;
    }
    // True as soon as one task is ready. Together with the task count and the merge box it decides
    // whether merging is on and which controls are usable; the rules themselves are in
    // ConvertListRules.
    bool ready = false;
    for (const auto& t : queue_.convertTasks) ready = ready || t->status == ConvertTask::kReady;
    const auto s = ConvertListRules::listDataState(queue_.convertTasks.size(), combineBtn_->isChecked(), ready);
    isCombine_ = s.isCombine;
    combineBtn_->setEnabled(s.switchEnabled);
    allConvertBtn_->setEnabled(s.convertEnabled);
    setAllConvertAlpha(s.convertAlpha);
    updateCombineLabelStatusWithTextColor(s.labelAlpha);
}

void ConvertTabView::updateCombineLabelStatusWithTextColor(double alpha)
{
    combineLabelAlpha_ = alpha;
    combineL_->setText(QStringLiteral(" %1").arg(localized("Merge All Videos/Audios")));
    combineL_->setStyleSheet(
        QStringLiteral("color: rgba(255,255,255,%1); font: bold 13px 'Helvetica';").arg(alpha));
}

// Compares the settings of the tasks with the global one. Without a global setting nothing can
// differ, and tasks that have no settings yet are left out.
bool ConvertTabView::someTaskDiffers() const
{
    if (!queue_.goableOutputParams) return false;
    VideoParamsManager::ParamsList outputs;
    for (const auto& t : queue_.convertTasks)
        if (t->outputParams) outputs.push_back(t->outputParams);
    return VideoParamsManager::exitDifferentParamsCompareToDefaultParams(*queue_.goableOutputParams, outputs);
}

void ConvertTabView::updateGobleSettings()
{
    later([this] {
        const auto& g = queue_.goableOutputParams;
        QString format = g ? g->description() : QString();
        // With two tasks of which one differs from the global setting the field shows "* Multi"; a
        // single task that differs still leaves the global format there.
        if (queue_.convertTasks.size() > 1 && someTaskDiffers()) format = QStringLiteral("* Multi");
        convertFormatBtn_->setText(format);
        const QString path = g ? text(g->filePath) : QString();
        // Cut on the left, so the innermost folders stay readable; the tooltip carries the whole
        // path. The 16 taken off leaves room for padding, and the floor of 20 keeps the width
        // positive before the first layout.
        exportPathBtn_->setText(exportPathBtn_->fontMetrics().elidedText(path, Qt::ElideLeft,
                                                                          std::max(20, exportPathBtn_->width() - 16)));
        exportPathBtn_->setToolTip(path);
        allConvertBtn_->setText(isConvertingAll_ ? localized("Cancel All") : localized("Convert All"));
        updateCombineLabelStatusWithTextColor(combineBtn_->isEnabled() ? 1.0 : 0.6);
        hiddenBottomView(queue_.convertTasks.isEmpty());
    });
}

// The flag is set at once, so a caller can branch on it in its next line, but the screen follows
// in a queued block. That block reads the flag again: after two calls in a row, true then false,
// both blocks show the state for false.
void ConvertTabView::setIsConvertingAll(bool converting)
{
    isConvertingAll_ = converting;
    later([this] {
        NotificationCenter::defaultCenter().postNotification(
            QString::fromLatin1(isConvertingAll_ ? "kDisEnableImprotUpdateNotificationKey"
                                                 : "kEnableImprotUpdateNotificationKey"));
        allConvertBtn_->setText(isConvertingAll_ ? localized("Cancel All") : localized("Convert All"));
        // Both lists hold one entry per task in the same order. The outcome stands only while
        // converting; in the other branch updateListData sets the button and its alpha anew from
        // the merge rules.
        QList<qint32> statuses;
        QList<bool> can;
        for (const auto& t : queue_.convertTasks) statuses.append(t->status), can.append(t->canConvert());
        const bool enabled = ConvertListRules::convertAllEnabled(statuses, can);
        allConvertBtn_->setEnabled(enabled);
        setAllConvertAlpha(enabled ? 1.0 : 0.5);
        // Decided on the flag, not on the (localised) title.
        if (!isConvertingAll_) {
            combineBtn_->setEnabled(true);
            allConvertBtn_->setEnabled(true);
            updateCombineLabelStatusWithTextColor(1.0);
            updateListData();
        } else {
            // The merge box is locked while converting, as convertAction picks between cancelling
            // a merge and cancelling single tasks by isCombine_.
            combineBtn_->setEnabled(false);
            updateCombineLabelStatusWithTextColor(0.6);
        }
    });
}

// Status 0 and 1 count as idle and any other value as converting: setConvertStatus(2) turns the
// button into "Cancel All".
void ConvertTabView::setConvertStatus(quint64 status)
{
    convertStatus_ = status;
    setIsConvertingAll(status != 0 && status != 1);
}

void ConvertTabView::setDefaultVideoParams(const std::shared_ptr<VideoParams>& params)
{
    // Keeps its own copy, so later changes to the caller's object do not show up here.
    defaultVideoParams_ = params ? params->copy() : nullptr;
}

// Dims both fields and blocks settingAction and exportToAction through enabledConvert_. The flag
// changes in the queued block together with the look, so a click handled before that still goes
// through. The convert button is left alone, which keeps cancelling possible.
void ConvertTabView::disableFuction()
{
    later([this] {
        combineBtn_->setEnabled(false);
        enabledConvert_ = false;
        applyFieldAlpha(0.4);
    });
}

void ConvertTabView::enableFuction()
{
    later([this] {
        // Both are switched on first, and updateListData at the end then takes back whatever the
        // current tasks do not allow.
        combineBtn_->setEnabled(true);
        allConvertBtn_->setEnabled(true);
        enabledConvert_ = true;
        applyFieldAlpha(0.87);
        updateListData();
    });
}

void ConvertTabView::hiddenBottomView(bool hidden)
{
    later([this, hidden] { bottomView_->setHidden(hidden); });
}

// ---- user actions

void ConvertTabView::addFileAction()
{
    if (delegate_) delegate_->convertTabViewDidClickAddedBtn(this);
}

void ConvertTabView::settingAction()
{
    if (!enabledConvert_) return;
    showConfigContendViewWithVideoParams(queue_.goableOutputParams, [this, alive = lifetime_.watch()](
                                                                         const std::shared_ptr<VideoParams>& p) {
        if (alive.expired()) return;
        // The callback also comes when the pop-over is left without a choice; that is counted as
        // an event without a type and changes no setting.
        if (p) {
            const QVariantMap props{{QStringLiteral("Type"), text(p->formatType)}};
            AnalyticsClient::shared().trackEvent(QStringLiteral("ChangeType"), &props);
        } else {
            AnalyticsClient::shared().trackEvent(QStringLiteral("ChangeType"), nullptr);
            return;
        }
        // The chosen settings bring their own filePath, which must not replace the output folder,
        // so the folder is saved here and put back after the copy.
        const VideoParams::Text folder = queue_.goableOutputParams ? queue_.goableOutputParams->filePath : std::nullopt;
        queue_.goableOutputParams = p->copy();
        queue_.goableOutputParams->filePath = folder;
        // Saved at once: a setting chosen and then left unsaved would be lost with the next start.
        queue_.saveData();
        if (!someTaskDiffers()) return;
        // The tab may go away during the delay or while the question is open, so the watch is
        // tested again at both points. The tasks are read afresh each time and may differ from
        // those at the moment of the choice.
        IVGCD::afterRunInMainThreadWithDelay(0.35f, [this, alive] {
            if (alive.expired()) return;
            const QByteArray prompt = ConvertListRules::applyPromptText(queue_.convertTasks.size()).toUtf8();
            ShellPrompts::ask(this, localized("Note"), localized(prompt.constData()),
                              {localized("Yes"), localized("No")}, [this, alive](int button) {
                                  // Button 0 is the first in the list, "Yes"; any other answer
                                  // leaves the tasks with their own settings.
                                  if (alive.expired() || button != 0) return;
                                  for (const auto& t : queue_.convertTasks) {
                                      // A task that is past the ready state keeps its settings,
                                      // unless merging is on: then every task takes the new
                                      // format.
                                      if (t->status != ConvertTask::kReady && !isCombine_) continue;
                                      t->outputParams = queue_.goableOutputParams->copy();
                                      t->outputParams->filePath = queue_.goableOutputParams->filePath;
                                  }
                                  reloadConvertTasks();
                              });
        });
    });
}

void ConvertTabView::exportToAction()
{
    if (!enabledConvert_ || !queue_.goableOutputParams) return;
    const QString current = text(queue_.goableOutputParams->filePath);
    const QString chosen = ShellPrompts::chooseFolder(this, current.isEmpty() ? QDir::homePath() : current);
    // An empty result means that no folder was chosen, and the old one stays.
    if (chosen.isEmpty()) return;
    queue_.goableOutputParams->filePath = chosen;
    // Tasks being converted or already finished keep the folder they were started with; ready and
    // failed ones move to the new folder.
    for (const auto& t : queue_.convertTasks)
        if (t->status != ConvertTask::kConverting && t->status != ConvertTask::kFinished && t->outputParams)
            t->outputParams->filePath = chosen;
    queue_.saveData();
    updateGobleSettings();
}

void ConvertTabView::convertAction()
{
    // An unset or empty folder counts as missing, since no file exists at an empty path. The check
    // comes before any flag changes, so the alert leaves the state as it was.
    if (!queue_.goableOutputParams || !QFileInfo::exists(text(queue_.goableOutputParams->filePath))) {
        alert_.show(queue_);
        return;
    }
    isAllConvert_ = !isAllConvert_;
    if (queue_.convertTasks.isEmpty()) return;
    const QString count = QString::asprintf("%lu", static_cast<unsigned long>(queue_.convertTasks.size()));
    if (isCombine_ || isAllConvert_) {
        const QVariantMap props{{QStringLiteral("Type"), QStringLiteral("All")},
                                {QStringLiteral("Count"), count},
                                {QStringLiteral("UseMerge"), isCombine_ ? QStringLiteral("YES") : QStringLiteral("NO")}};
        AnalyticsClient::shared().trackEvent(QStringLiteral("Converter"), &props);
    }
    if (isCombine_) {
        // In merge mode a press during a conversion cancels it. Otherwise differing tasks lead to
        // the tip window to agree on a format, and matching ones are merged at once with the
        // global setting.
        if (isConvertingAll_) {
            queue_.cancelAllConvertTasks();
            convertlistView_->reloadData();
            return;
        }
        if (someTaskDiffers()) {
            showSelectWindow();
        } else {
            combineParams_ = queue_.goableOutputParams->copy();
            combineAction();
        }
        return;
    }
    // Flips between start and cancel; the new value is already readable in the next line, though
    // the button is redrawn later.
    setIsConvertingAll(!isConvertingAll_);
    if (isConvertingAll_) {
        // The loop runs over a copy, as starting a task may change the queue's own list. Failed
        // tasks are started again, finished ones are not.
        const auto tasks = queue_.convertTasks;
        for (const auto& t : tasks)
            if (t->canConvert() && (t->status == ConvertTask::kReady || t->status == ConvertTask::kFailed))
                queue_.startConvertWithTask(t);
        // Nothing queued: the button goes back to "Convert All" instead of offering to cancel nothing.
        if (queue_.convertFinish()) setIsConvertingAll(false);
    } else {
        queue_.cancelAllConvertTasks();
        // The flag follows what the queue reports: if something is still running after the cancel,
        // the button keeps offering "Cancel All".
        setIsConvertingAll(!queue_.convertFinish());
    }
    convertlistView_->reloadData();
}

// ---- dialogs

void ConvertTabView::showConfigContendViewWithVideoParams(
    const std::shared_ptr<VideoParams>& params, std::function<void(const std::shared_ptr<VideoParams>&)> complention)
{
    // Off while the pop-over is open. Each way out must end in done, which switches it on again;
    // otherwise the list's menu would stay disabled.
    convertlistView_->setDisableMenu(true);
    QWidget* host = window();
    const quint64 page = ConfigContendController::settingConfigTypeForParams(params.get(), store_);
    QPointer<ConvertlistView> list(convertlistView_);
    // The list may be destroyed while the pop-over is open, so it is tested through a QPointer.
    // The caller's handler runs last, with null if nothing was chosen, and has to check its own
    // lifetime.
    auto done = [list, complention = std::move(complention)](const std::shared_ptr<VideoParams>& p) {
        if (list) list->setDisableMenu(false);
        if (p) QXAnalytics::trackEvent(QStringLiteral("ChangeType"), QVariantMap{{QStringLiteral("Type"), text(p->formatType)}});
        if (list) {
            list->showMenu();
            list->setDisableMenu(false);
        }
        if (complention) complention(p);
    };
    // A set opener replaces the built-in pop-over entirely and takes over the duty to call done.
    if (configOpener()) {
        configOpener()(host, params, page, std::move(done));
        return;
    }
    auto* pop = new ConfigContendView(store_, queue_, host);
    pop->setGeometry(host->rect());
    pop->selectVideoParams(params);
    pop->setSettingConfigType(page);
    pop->setDisapperHandle(std::move(done));
    pop->show();
    pop->raise();
}

void ConvertTabView::showImportErrorAlert()
{
    // Both answers merely close the message, so the callback is empty.
    ShellPrompts::ask(this, localized("Note"), localized("The file is damaged. Please reimport."),
                      {localized("OK"), localized("Cancel")}, [](int) {});
}
