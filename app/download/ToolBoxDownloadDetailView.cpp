/*
 * Shows one download task as a row and turns presses, link notifications and failures into calls
 * on that task. A press or a begin notification reaches downloadMethod, which chooses start or
 * pause from status_; progress, finish and failure come back as notifications that are matched to
 * the row by task pointer or link. The row writes its texts, bar width and state back to the task,
 * so that setTask on another row can rebuild the same picture. Since downloadMethod decides from
 * status_ alone, status_ has to be right before each call to it.
 */
#include "download/ToolBoxDownloadDetailView.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "controls/rules/TextMeasurer.h"
#include "controls/services/LocalizedText.h"
#include "controls/services/NSColorHexString.h"
#include "controls/services/QUserNotificationCenter.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/ApplicationModalRun.h"
#include "controls/widgets/DeleteWindow.h"
#include "controls/widgets/LayerBackedView.h"
#include "download/DownloadInfoWindow.h"
#include "download/DownloadManager.h"
#include "download/DownloadTask.h"
#include "download/DownloadTexts.h"
#include "download/DownloadThumbnailReader.h"
#include "download/VPVideoInfo.h"
#include "foundation/Dispatch.h"

using app_detail::localizedString;

namespace {

QLabel* rowLabel(QWidget* parent, double points, const QColor& color = hexColor("#FFFFFF"))
{
    auto* label = new QLabel(parent);
    label->setFont(TextMeasurer::systemFont(points));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(NSColorHexString::styleSheetColor(color)));
    return label;
}

void setTextColor(QLabel* label, const QColor& color)
{
    // A new style sheet replaces the old one whole, so the transparent background is repeated here
    // along with the colour.
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(NSColorHexString::styleSheetColor(color)));
}

// The look for one status value, which is also its index in the table below; a null hex marks a
// value that has no look.
struct ButtonStyle {
    const char* hex;
    const char* title;
};

// The button's colour and title for a status; none for any other value.
const ButtonStyle* styleFor(quint64 status)
{
    static const ButtonStyle styles[] = {{"#FFFFFF", "Pause"},       {"#FF4A61", "Retry"},    {"#FFFFFF", "Waiting..."},
                                         {"#23CDCC", "Continue"},    {nullptr, nullptr},      {"#23CDCC", "Download"}};
    // The bound has to be tested before the index is used: kFinishedMark is -9937 stored unsigned,
    // far above 5, and ends here with null. Status 4 is in range but has a null hex, so it gives
    // null too, while status 3 gives the "Continue" entry.
    if (status > 5 || !styles[status].hex) return nullptr;
    return &styles[status];
}

// The platform's red for failure texts.
const QColor kSystemRed(0xFF, 0x3B, 0x30);

} // namespace

ToolBoxDownloadDetailView::ToolBoxDownloadDetailView(QWidget* parent)
    : QWidget(parent)
{
    AccessibleControl::markAsListItem(this, QString(), true);
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("toolBoxDownloadDetailView"));
    setStyleSheet(QStringLiteral("#toolBoxDownloadDetailView { background-color: %1; }")
                      .arg(NSColorHexString::styleSheetColor(hexColor("#201F24"))));
    // Without tracking, Qt sends move events only while a button is held, and mouseMoveEvent could
    // not renew the hover look.
    setMouseTracking(true);
    // The row is still hidden, so Qt holds the resize event back until it is shown. By then the
    // children that resizeEvent uses without a check exist.
    resize(700, kRowHeight);

    contendView_ = new LayerBackedView(this, hexColor("#29272E"));
    orderField_ = rowLabel(contendView_, 13);
    orderField_->setAlignment(Qt::AlignCenter);
    videoImageView_ = new QLabel(contendView_);
    videoImageView_->setStyleSheet(QStringLiteral("background: transparent; border-radius: 5px;"));
    videoImageView_->setScaledContents(true);
    fileNameLabel_ = rowLabel(contendView_, 13);
    fileNameLabel_->setWordWrap(true);
    fileNameLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sizeLabel_ = rowLabel(contendView_, 12, hexColor("#FFFFFF", 0.6));
    startDownloadLabel_ = rowLabel(contendView_, 12, hexColor("#FFFFFF", 0.6));
    startDownloadLabel_->setText(localizedString("Start Downloading"));
    progressBgView_ = new LayerBackedView(contendView_, hexColor("#FFFFFF", 0.3));
    progressBgView_->setCornerRadius(3);
    progressImg_ = new LayerBackedView(progressBgView_, DarkTheme::kAccent.color());
    progressImg_->setCornerRadius(3);
    progressLbl_ = rowLabel(contendView_, 12, hexColor("#FFFFFF", 0.6));
    downloadBtnView_ = new LayerBackedView(contendView_);
    downloadBtnView_->setCornerRadius(4);
    downloadBtnView_->setBorder(1, hexColor("#23CDCC"));
    AccessibleControl::markAsButton(downloadBtnView_);
    startBtn_ = rowLabel(downloadBtnView_, 13);
    startBtn_->setAlignment(Qt::AlignCenter);
    // The title covers the whole button view, so a press has to pass through it to reach the row's
    // mousePressEvent.
    startBtn_->setAttribute(Qt::WA_TransparentForMouseEvents);
    closeConvertBtn_ = new QPushButton(QStringLiteral("\u00D7"), contendView_);
    closeConvertBtn_->setFlat(true);
    closeConvertBtn_->setCursor(Qt::PointingHandCursor);
    // No padding: the application's button padding would leave the sign no room inside 22 points.
    closeConvertBtn_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; font-size: 16px; "
                                                   "padding: 0px; min-width: 0px; min-height: 0px; }")
                                        .arg(DarkTheme::kText.css()));
    closeConvertBtn_->setAccessibleName(localizedString("Delete"));
    connect(closeConvertBtn_, &QPushButton::clicked, this, [this] { deleteAction(); });
    for (QWidget* w : std::initializer_list<QWidget*>{orderField_, videoImageView_, fileNameLabel_, sizeLabel_, progressLbl_,
                                                      startDownloadLabel_})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);

    closeConvertBtn_->hide();
    setProgressViewsVisible(false);
    retryTime_ = 0;
    setBarWidth(0);

    ApplicationModalRun::installWindowCloseNotifications();
    NotificationCenter& center = NotificationCenter::defaultCenter();
    observers_ << center.addObserver(QString::fromLatin1(ApplicationModalRun::kWindowWillCloseNotification), nullptr, nullptr,
                                     [](const Notification&) { ApplicationModalRun::stopModal(); });
    // No sender is named when registering, so the handlers compare the notification's object or
    // link with task_ themselves.
    observers_ << center.addObserver(QString::fromLatin1(kDownloadProgressChangeNotification), nullptr, nullptr,
                                     [this](const Notification& n) { downloadStatusChange(n); });
    observers_ << center.addObserver(QString::fromLatin1(kDownloadFinishNotification), nullptr, nullptr,
                                     [this](const Notification& n) { downloadFinish(n); });
    observers_ << center.addObserver(QString::fromLatin1(kDownloadFailedNotification), nullptr, nullptr,
                                     [this](const Notification& n) { downloadFailed(n); });
    observers_ << center.addObserver(QString::fromLatin1(kDownloadThumbnailChangeNoti), nullptr, nullptr,
                                     [this](const Notification& n) {
                                         if (task_ && n.object == task_.get()) setThumbnail(task_->thumbnail());
                                     });
    observers_ << center.addObserver(QString::fromLatin1(DownloadInfoWindow::kBeginDownloadTaskNoti), nullptr, nullptr,
                                     [this](const Notification& n) { beginDownload(n); });
}

ToolBoxDownloadDetailView::~ToolBoxDownloadDetailView()
{
    // Handlers registered in the constructor capture this, so a token left behind would call into
    // a destroyed row.
    for (const NotificationToken& token : observers_) NotificationCenter::defaultCenter().removeObserver(token);
}

QWidget* ToolBoxDownloadDetailView::downloadBtnView() const
{
    return downloadBtnView_;
}

QWidget* ToolBoxDownloadDetailView::progressBgView() const
{
    return progressBgView_;
}

// The size line and the "Start Downloading" label occupy the same rectangle in resizeEvent, so
// they must be switched together and never both be shown.
void ToolBoxDownloadDetailView::setProgressViewsVisible(bool visible)
{
    sizeLabel_->setVisible(visible);
    progressLbl_->setVisible(visible);
    progressBgView_->setVisible(visible);
    startDownloadLabel_->setVisible(!visible);
}

void ToolBoxDownloadDetailView::setOrder(const QString& order)
{
    order_ = order;
    orderField_->setText(order);
}

void ToolBoxDownloadDetailView::setStatus(quint64 status)
{
    // The value is stored even when it has no style. The finished mark thus takes effect in
    // downloadMethod while the button keeps its last colour and title.
    status_ = status;
    const ButtonStyle* style = styleFor(status);
    if (!style) return;
    downloadBtnView_->setBackgroundColor(hexColor(style->hex, 0.1));
    downloadBtnView_->setBorder(1, hexColor(style->hex, 0.5));
    setTextColor(startBtn_, hexColor(style->hex, 0.6));
    startBtn_->setText(localizedString(style->title));
    downloadBtnView_->setAccessibleName(startBtn_->text());
}

void ToolBoxDownloadDetailView::setTask(std::shared_ptr<DownloadTask> task)
{
    task_ = std::move(task);
    if (!task_) return;
    // resetUI wipes what the previous task left, then showTaskState lays the texts of the current
    // state over it. In the other order the stored strings would overwrite "Paused" or the failure
    // text.
    resetUI();
    showTaskState();
    const std::shared_ptr<VPVideoInfo> info = task_->videoInfo();
    fileNameLabel_->setText(info ? info->title : QString());
    setAccessibleName(fileNameLabel_->text());
    // The picture is fetched once per task; a row made again for the task shows what the task keeps.
    if (task_->thumbnailRequested()) {
        setThumbnail(task_->thumbnail());
        return;
    }
    // Set before the read begins, so a second row made for the same task meanwhile does not start
    // another read; it gets the picture through the notification.
    task_->setThumbnailRequested(true);
    QString clipUrl;
    // The first clip of the first stream is preferred as the source; the thumbnail address of the
    // video info is used only when there is no such clip or its address is empty.
    if (info && !info->streams.isEmpty() && !info->streams.first()->clips.isEmpty())
        clipUrl = info->streams.first()->clips.first()->url;
    const QString url = !clipUrl.isEmpty() ? clipUrl : (info ? info->thumbnail : QString());
    // The read may outlast the task, so it holds only a weak reference and drops its result if the
    // task is gone. The result goes to the task on the main queue and is then announced, not set
    // on this row, because by then the row may show another task or no longer exist.
    const std::weak_ptr<DownloadTask> weakTask = task_;
    auto deliver = [weakTask](QImage image) {
        DispatchQueue::main()->async([weakTask, image] {
            const std::shared_ptr<DownloadTask> task = weakTask.lock();
            if (!task) return;
            task->setThumbnail(image);
            NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kDownloadThumbnailChangeNoti), task.get());
        });
    };
    // Without an address there is nothing to read: a null image is delivered, which clears the
    // picture. A read that fails gives the placeholder instead.
    if (url.isEmpty()) return deliver(QImage());
    DispatchQueue::createSerial(QStringLiteral("com.quellix.download.thumbnail"))->async([url, deliver] {
        const QImage image = DownloadThumbnailReader::readImage(url);
        deliver(image.isNull() ? DownloadThumbnailReader::placeholderImage(2) : image);
    });
}

void ToolBoxDownloadDetailView::showTaskState()
{
    // What the task is, whichever row showed it before: its state, progress and failure.
    const quint64 state = task_->state();
    setStatus(state);
    // Computed afresh from the task's progress, because the width that resetUI just restored was
    // measured against the bar of the row that saved it.
    setBarWidth(DownloadTexts::barWidth(progressBgView_->width(), task_->currentProgress()));
    if (state == kDownloadStateAdded) {
        setProgressViewsVisible(false);
    } else if (state == kDownloadStateDownloading) {
        setProgressViewsVisible(true);
        updateDisplay();
    } else if (state == kDownloadStatePaused) {
        setProgressViewsVisible(true);
        sizeLabel_->setText(localizedString("Paused"));
        progressLbl_->setText(localizedString("Paused"));
    } else if (state == kDownloadStateFailed) {
        setProgressViewsVisible(true);
        showFailure(task_->failureReason());
    }
}

void ToolBoxDownloadDetailView::showFailure(const QString& reason)
{
    // With the reason "timed out" the text is "Download Failed: timed out"; with an empty one it
    // is "Download Failed" alone. Both parts go into one arg call, so a percent sign followed by a
    // digit inside the reason is not taken for a placeholder.
    const QString failed = reason.isEmpty() ? localizedString("Download Failed")
                                            : QStringLiteral("%1: %2").arg(localizedString("Download Failed"), reason);
    progressLbl_->setText(failed);
    progressLbl_->setToolTip(reason);
    setTextColor(progressLbl_, kSystemRed);
}

void ToolBoxDownloadDetailView::setThumbnail(const QImage& image)
{
    thumbnail_ = image;
    videoImageView_->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

void ToolBoxDownloadDetailView::resetUI()
{
    fileNameLabel_->clear();
    sizeLabel_->setText(task_ ? task_->stepString() : QString());
    progressLbl_->setText(task_ ? task_->statusString() : QString());
    // Removes the red that showFailure may have left for the previous task.
    setTextColor(progressLbl_, hexColor("#FFFFFF", 0.6));
    setBarWidth(task_ ? task_->progressConstant() : 0);
    downloadBtnView_->setBackgroundColor(hexColor("#FFFFFF", 0.1));
    downloadBtnView_->setBorder(1, hexColor("#FFFFFF", 0.5));
    setTextColor(startBtn_, hexColor("#FFFFFF", 0.6));
}

void ToolBoxDownloadDetailView::hiddenUI(bool hidden)
{
    downloadBtnView_->setHidden(hidden);
}

void ToolBoxDownloadDetailView::downloadAction()
{
    downloadMethod();
}

// Added, failed and paused all lead to start, downloading leads to pause. Any other status calls
// neither, but the text and status are still written back to the task below.
void ToolBoxDownloadDetailView::downloadMethod()
{
    // A finished row's press leaves its task alone.
    if (status_ == kFinishedMark || !task_) return;
    // Holds the task to the end of the method, even if something called from here replaces task_.
    const std::shared_ptr<DownloadTask> task = task_;
    if (status_ == kDownloadStateAdded || status_ == kDownloadStateFailed || status_ == kDownloadStatePaused) {
        // Set before start, because downloadStatusChange ignores progress as long as the row's
        // status is failed.
        setStatus(kDownloadStateDownloading);
        task->start();
        setProgressViewsVisible(true);
    } else if (status_ == kDownloadStateDownloading) {
        task->pause();
        progressLbl_->setText(localizedString("Paused"));
        setStatus(kDownloadStatePaused);
        sizeLabel_->setText(localizedString("Paused"));
    }
    // The task keeps the text and state for the next row made for it; resetUI and showTaskState
    // read them back.
    task->setStatusString(progressLbl_->text());
    task->setState(status_);
}

void ToolBoxDownloadDetailView::downloadStatusChange(const Notification& n)
{
    hiddenUI(false);
    if (!task_) return;
    if (n.object == task_.get()) {
        // Progress that arrives late must not replace the failure text or turn the row back to
        // downloading; only downloadMethod takes it out of the failed status.
        if (status_ == kDownloadStateFailed) return;
        setProgressViewsVisible(true);
        setTextColor(progressLbl_, hexColor("#FFFFFF", 0.6));
        setStatus(kDownloadStateDownloading);
        setTextColor(startBtn_, hexColor("#FFFFFF", 0.6));
        // The row may be destroyed before the queued block runs, so the block tests the watch
        // before it touches this.
        const DispatchLifetime::Watch alive = lifetime_.watch();
        DispatchQueue::main()->async([this, alive] {
            if (!alive.expired()) updateDisplay();
        });
    }
    task_->setStatusString(progressLbl_->text());
}

void ToolBoxDownloadDetailView::updateDisplay()
{
    if (!task_) return;
    const float t = task_->total();
    const float p = task_->currentProgress();
    const float r = task_->rate();
    // The progress is a fraction of the total: with a total of 200 and p = 0.25 the two sizes
    // formatted are 50 and 200.
    const QString step = QStringLiteral("1.%1(%2/%3)")
                             .arg(localizedString("Downloading"), DownloadTexts::rowSizeText(t * p), DownloadTexts::rowSizeText(t));
    sizeLabel_->setText(step);
    task_->setStepString(step);
    const double width = DownloadTexts::barWidth(progressBgView_->width(), p);
    setBarWidth(width);
    task_->setProgressConstant(static_cast<float>(width));
    // When no time can be given, the label keeps the text it had.
    if (const auto text = DownloadTexts::timeLeftText(DownloadTexts::secondsLeft(t, p, r))) progressLbl_->setText(*text);
    // Before there is any progress or rate, the sizes already in the video info are left as they
    // are.
    if ((p > 0 || r > 0) && task_->videoInfo()) {
        task_->videoInfo()->totalSize = t;
        task_->videoInfo()->downloadSize = p * t;
    }
}

void ToolBoxDownloadDetailView::downloadFinish(const Notification& n)
{
    if (!task_) return;
    // Used only when the notification carries no object. A missing key gives a null string, which
    // Qt treats as equal to an empty one, so the null test keeps it from matching a task whose
    // link is empty.
    const QString link = n.userInfo.value(QString::fromLatin1(kDownloadUrlKey)).toString();
    // Only the finished task's row takes the mark.
    const bool mine = n.object ? n.object == task_.get() : (!link.isNull() && link == task_->originalUrlLink());
    if (mine) setStatus(kFinishedMark);
}

void ToolBoxDownloadDetailView::downloadFailed(const Notification& n)
{
    if (!task_ || n.object != task_.get()) return;
    // The failure says why: the program's last error line, or the program that is missing.
    const QString reason = n.userInfo.value(QLatin1String(kDownloadErrorKey)).toString();
    setProgressViewsVisible(true);
    // Has to come before the user notification, whose message is built from the text this puts in
    // progressLbl_.
    showFailure(reason);
    QUserNotificationCenter::sharedUserNotificationCenter().showUserNotificationNoAlertStyleWithTitle(
        localizedString(""), QString(), QStringLiteral("%1 %2").arg(fileNameLabel_->text(), progressLbl_->text()),
        QStringLiteral("app_icon"));
    // downloadMethod starts a task only from the added, failed or paused status, so the retry
    // below depends on this line.
    setStatus(kDownloadStateFailed);
    task_->setState(kDownloadStateFailed);
    // Counted before the test: with a limit of 3, the first three failures each restart the task
    // and the fourth leaves the row failed. A new task set on the row does not reset the count.
    retryTime_ += 1;
    if (retryTime_ <= kMaxRetries) {
        const std::shared_ptr<DownloadTask> task = task_;
        task->pause();
        downloadMethod();
    }
}

// Takes the same path as a press, so what happens depends on the row's status.
void ToolBoxDownloadDetailView::beginDownload(const Notification& n)
{
    if (task_ && n.userInfo.value(QString::fromLatin1(kDownloadUrlKey)).toString() == task_->originalUrlLink()) downloadAction();
}

void ToolBoxDownloadDetailView::deleteAction()
{
    // The pointer clears itself when the window is destroyed, so the window is reused while it
    // lives and made again afterwards.
    if (!deleteWindow_) deleteWindow_ = DeleteWindow::create(window());
    DeleteWindow* confirm = deleteWindow_;
    confirm->setTitleString(localizedString("Are you sure to delete the converting task? When you delete, it will not recover."));
    confirm->setCancelString(localizedString("Cancel"));
    confirm->setConfirmString(localizedString("Yes"));
    const QRect w = window()->geometry();
    const QRect r = geometry();
    // Half of the width 320 is 160, which centres the window horizontally: a host at x = 100 and
    // 836 wide gives 358. Vertically it depends on the row's height, not its position: 110 / 2 +
    // 100 puts it 155 below the host's top.
    confirm->setGeometry(w.x() + w.width() / 2 - 160, w.y() + r.height() / 2 + 100, 320, 150);
    const std::weak_ptr<DownloadTask> weakTask = task_;
    // Set again for each request, because the reused window would otherwise still act on the task
    // of an earlier one. It captures the task and not the row, so confirming works even after the
    // row is gone.
    confirm->setDeleteBlcok([weakTask] {
        const std::shared_ptr<DownloadTask> task = weakTask.lock();
        if (!task) return;
        task->cancel();
        DownloadManager::defaultManager().deleteDownloadTaskThoroughly(task);
    });
    confirm->show();
    confirm->raise();
}

void ToolBoxDownloadDetailView::setBarWidth(double width)
{
    // The exact width is kept for a later layout, while the drawn one is cut to whole pixels: 12.7
    // draws 12, and anything below 1 hides the fill.
    progressWidth_ = width;
    progressImg_->setGeometry(0, 0, static_cast<int>(width), progressBgView_->height());
    progressImg_->setVisible(width >= 1);
}

void ToolBoxDownloadDetailView::setHovered(bool hovered)
{
    contendView_->setBackgroundColor(hovered ? hexColor("#36343d") : hexColor("#29272E"));
    closeConvertBtn_->setVisible(hovered);
}

void ToolBoxDownloadDetailView::enterEvent(QEnterEvent*)
{
    setHovered(true);
}

void ToolBoxDownloadDetailView::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(true);
    QWidget::mouseMoveEvent(event);
}

void ToolBoxDownloadDetailView::leaveEvent(QEvent*)
{
    setHovered(false);
}

void ToolBoxDownloadDetailView::mousePressEvent(QMouseEvent* event)
{
    // The button lies inside contendView_, so its rectangle is mapped to the row's coordinates, in
    // which the event's position is given. The visibility test matters because hiddenUI hides the
    // button but leaves its rectangle in place.
    const QRect box(downloadBtnView_->mapTo(this, QPoint(0, 0)), downloadBtnView_->size());
    if (event->button() == Qt::LeftButton && downloadBtnView_->isVisible() && box.contains(event->position().toPoint())) {
        downloadAction();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ToolBoxDownloadDetailView::resizeEvent(QResizeEvent*)
{
    const int w = width();
    const int h = height();
    contendView_->setGeometry(rect());
    orderField_->setGeometry(8, 0, 28, h);
    videoImageView_->setGeometry(44, (h - 85) / 2, 112, 85);
    const int textX = 172;
    // At a width of 700 the column gets 700 - 172 - 150 = 378 and ends at 550, 18 before the
    // button at 568. Below a width of 362 it stays at 40.
    const int textW = std::max(40, w - textX - 150);
    fileNameLabel_->setGeometry(textX, 12, textW, 36);
    sizeLabel_->setGeometry(textX, 52, textW, 18);
    startDownloadLabel_->setGeometry(textX, 52, textW, 18);
    progressBgView_->setGeometry(textX, 76, textW, 6);
    progressLbl_->setGeometry(textX, 86, textW, 18);
    downloadBtnView_->setGeometry(w - 132, (h - 32) / 2, 96, 32);
    startBtn_->setGeometry(downloadBtnView_->rect());
    closeConvertBtn_->setGeometry(w - 28, 6, 22, 22);
    // Must follow the new geometry of progressBgView_, whose width it uses. It also corrects a bar
    // that setTask measured before the first layout; without a task the last width is kept.
    setBarWidth(task_ ? DownloadTexts::barWidth(progressBgView_->width(), task_->currentProgress()) : progressWidth_);
}
