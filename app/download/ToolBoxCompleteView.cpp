/*
 * Presents a finished download and runs the actions on its file. setTask() shows the title at once
 * and leaves the slower part, opening the source and reading its facts, to fillDetails() in a
 * later turn of the main queue; the thumbnail may come later still. Each delayed step checks that
 * the row still exists and that generation_ has not moved on, since a row can be given another
 * task meanwhile. The actions ask filePath() for the path when they are pressed, so they follow
 * the current task.
 */
#include "download/ToolBoxCompleteView.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include "app/player/PlayerOpening.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/services/LocalizedText.h"
#include "controls/services/NSColorHexString.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/ApplicationModalRun.h"
#include "controls/widgets/DeleteWindow.h"
#include "controls/widgets/LayerBackedView.h"
#include "controls/widgets/QToast.h"
#include "controls/widgets/QToolTipIconView.h"
#include "download/CompleteRowTexts.h"
#include "download/DownloadManager.h"
#include "download/DownloadShellSeam.h"
#include "download/DownloadTask.h"
#include "download/VPVideoInfo.h"
#include "foundation/Dispatch.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "model/QVSource.h"
#include "model/QVVideoSource.h"
#include "render/QVSourceFrameReader.h"
#include "system/FileManagerReveal.h"

using app_detail::localizedString;

namespace {

QLabel* rowLabel(QWidget* parent, double points, double alpha = 1.0)
{
    auto* label = new QLabel(parent);
    label->setFont(TextMeasurer::systemFont(points));
    QColor c(Qt::white);
    c.setAlphaF(alpha);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(NSColorHexString::styleSheetColor(c)));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Each window close stops the innermost modal run, as every row of the lists does.
NotificationToken closeObserver()
{
    // The close notifications are installed first, as the observer added next depends on them.
    ApplicationModalRun::installWindowCloseNotifications();
    return NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(ApplicationModalRun::kWindowWillCloseNotification),
                                                           nullptr, nullptr, [](const Notification&) { ApplicationModalRun::stopModal(); });
}

} // namespace

ToolBoxCompleteView::ToolBoxCompleteView(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("toolBoxCompleteView"));
    setMouseTracking(true);
    // The widget is still hidden here, so Qt holds the resize event back until it is shown.
    // resizeEvent() uses the child widgets, which do not exist yet at this point.
    resize(700, kRowHeight);
    contendView_ = new LayerBackedView(this, hexColor("#29272E"));
    // No text is set on this label here; the order number is written from outside through
    // orderLabel().
    orderLabel_ = rowLabel(contendView_, 13);
    orderLabel_->setAlignment(Qt::AlignCenter);
    videoImageView_ = new QLabel(contendView_);
    videoImageView_->setScaledContents(true);
    videoImageView_->setStyleSheet(QStringLiteral("background: #201F24; border-radius: 5px;"));
    titleLabel_ = rowLabel(contendView_, 13);
    titleLabel_->setWordWrap(true);
    titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    AccessibleControl::markAsListItem(this, QString(), true);
    AccessibleControl::setCaption(this, titleLabel_);
    videoFormat_ = rowLabel(contendView_, 12, 0.6);
    videoDuration_ = rowLabel(contendView_, 12, 0.6);
    videoWidthSize_ = rowLabel(contendView_, 12, 0.6);
    videoSize_ = rowLabel(contendView_, 12, 0.6);
    closeBtn_ = new QPushButton(QStringLiteral("\u00D7"), contendView_);
    closeBtn_->setFlat(true);
    closeBtn_->setCursor(Qt::PointingHandCursor);
    // No padding: the application's button padding would leave the sign no room inside 22 points.
    closeBtn_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; background: transparent; font-size: 16px; "
                                            "padding: 0px; min-width: 0px; min-height: 0px; }")
                                 .arg(DarkTheme::kText.css()));
    connect(closeBtn_, &QPushButton::clicked, this, [this] { closeAction(); });
    // Only setHovered() shows it, while the pointer is over the row.
    closeBtn_->hide();

    struct Icon {
        const char* tip;
        const char* normal;
        const char* selected;
        void (ToolBoxCompleteView::*action)();
    };
    // The order is fixed: playIcon(), openFolderIcon() and transferIcon() return entries 0, 1 and
    // 2 of icons_, and resizeEvent() places them from left to right in the same order.
    static const Icon icons[] = {{"Play", "download_ic_play", "download_ic_play_select", &ToolBoxCompleteView::playAction},
                                 {"Open in folder", "download_ic_add", "download_ic_add_select", &ToolBoxCompleteView::showInFinder},
                                 {"Add to converting list", "download_ic_convert", "download_ic_convert_select",
                                  &ToolBoxCompleteView::transferAction}};
    for (int i = 0; i < 3; ++i) {
        QToolTipIconView* icon = QToolTipIconView::view(contendView_);
        icon->setTipString(localizedString(icons[i].tip));
        icon->setAccessibleName(localizedString(icons[i].tip));
        icon->setNormalImage(QString::fromLatin1(icons[i].normal));
        icon->setSelectedImage(QString::fromLatin1(icons[i].selected));
        // The member pointer is copied into both handlers, so they do not depend on the loop
        // variable after the loop has ended.
        const auto action = icons[i].action;
        icon->setClickHandle([this, action] { (this->*action)(); });
        icon->setOnFocusHandle([this, action](const QString&) { (this->*action)(); });
        icons_[i] = icon;
    }
    closeObserver_ = closeObserver();
}

ToolBoxCompleteView::~ToolBoxCompleteView()
{
    // The notification centre outlives the row. Without this, each destroyed row would leave its
    // observer registered there.
    NotificationCenter::defaultCenter().removeObserver(closeObserver_);
}

// Empty when there is no task, when the task has no video info or when the info has no path.
// Callers treat these cases alike, as no file.
QString ToolBoxCompleteView::filePath() const
{
    const std::shared_ptr<VPVideoInfo> info = task_ ? task_->videoInfo() : nullptr;
    return info ? info->videoFilePath : QString();
}

void ToolBoxCompleteView::setTask(std::shared_ptr<DownloadTask> task)
{
    task_ = std::move(task);
    const std::shared_ptr<VPVideoInfo> info = task_ ? task_->videoInfo() : nullptr;
    titleLabel_->setText(info ? info->title : QString());
    setAccessibleName(titleLabel_->text());
    // Numbers this assignment so that outdated work can recognise itself. If setTask() runs twice
    // before the queue gets its turn, the blocks carry 1 and 2; the first finds generation_ at 2
    // and does nothing, and only the second fills the row.
    const quint64 generation = ++generation_;
    const DispatchLifetime::Watch alive = lifetime_.watch();
    DispatchQueue::main()->async([this, alive, generation] {
        // The lifetime must be tested first: generation_ is a member, and reading it after the row
        // is gone would touch freed memory.
        if (!alive.expired() && generation_ == generation) fillDetails();
    });
}

void ToolBoxCompleteView::fillDetails()
{
    if (!task_) return;
    const QString path = filePath();
    // Opens the file only when the task has no source yet. The result is stored on the task, not
    // on the row, so showing the same task again reuses it.
    if (!task_->videoSource() && !path.isEmpty()) task_->setVideoSource(QVSource::initWithFilePath(path));
    const std::shared_ptr<QVSource> source = task_->videoSource();
    // The cast gives null both for a missing source and for one that is not a video; either way
    // the thumbnail part is skipped and the texts are still filled.
    if (auto* video = dynamic_cast<QVVideoSource*>(source.get())) {
        if (const std::optional<QImage> thumb = video->thumbnail()) {
            videoImageView_->setPixmap(QPixmap::fromImage(*thumb));
        } else {
            const DispatchLifetime::Watch alive = lifetime_.watch();
            // Held weakly, so that a pending thumbnail request does not by itself keep the source
            // alive through this capture.
            const std::weak_ptr<QVSource> weakSource = source;
            const quint64 generation = generation_;
            video->fetchVideoThumbnailComplete(*QVSourceFrameReader::provider(), [this, alive, weakSource, generation](std::optional<QImage>) {
                const std::shared_ptr<QVSource> s = weakSource.lock();
                auto* v = dynamic_cast<QVVideoSource*>(s.get());
                // The image handed to the callback is ignored and the one kept on the source is
                // used. The row check stands first again, before any member is read, and a failed
                // thumbnail leaves the label as it is.
                if (alive.expired() || generation_ != generation || !v || !v->thumbnail()) return;
                videoImageView_->setPixmap(QPixmap::fromImage(*v->thumbnail()));
            });
        }
    }
    videoFormat_->setText(CompleteRowTexts::formatText(path));
    // Without a source, duration and height are passed as 0, and CompleteRowTexts decides how that
    // reads.
    videoDuration_->setText(CompleteRowTexts::durationText(source ? source->duration() : 0));
    videoWidthSize_->setText(CompleteRowTexts::heightText(source ? source->originalSize().height() : 0));
    // QFileInfo gives 0 for a file that does not exist. As a float, a size above 16777216 bytes
    // may be rounded, which matters only if the value is used for more than display.
    videoSize_->setText(CompleteRowTexts::sizeText(static_cast<float>(QFileInfo(path).size())));
}

void ToolBoxCompleteView::playAction()
{
    const QString path = filePath();
    if (path.isEmpty()) return;
    const QUrl url = QUrl::fromLocalFile(path);
    // A handler set on the seam takes precedence; PlayerOpening is used only when there is none.
    if (DownloadShellSeam::shared().openPlayer)
        DownloadShellSeam::shared().openPlayer(url);
    else
        PlayerOpening::openFile(url);
}

QString ToolBoxCompleteView::revealPath(const QString& path)
{
    if (path.isEmpty()) return {};
    // An absolute, cleaned path has no "..", doubled or trailing slashes, so cutting at the last
    // slash climbs exactly one folder.
    QString current = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // With "/m/a/b.mp4" where only "/m" exists, the loop tries the file, then "/m/a", and returns
    // "/m". For "/b.mp4" the last slash is at 0, so the next candidate is "/" itself; the root
    // test ends the loop if even that is missing.
    while (!QFileInfo::exists(current)) {
        if (current == QStringLiteral("/") || current.isEmpty()) return {};
        const int slash = current.lastIndexOf(QLatin1Char('/'));
        current = slash <= 0 ? QStringLiteral("/") : current.left(slash);
    }
    return current;
}

void ToolBoxCompleteView::showInFinder()
{
    const QString target = revealPath(filePath());
    if (!target.isEmpty()) FileManagerReveal::shared().showItem(target);
}

void ToolBoxCompleteView::transferAction()
{
    const QString path = filePath();
    // Checked at the moment of the press, because the file may have been moved or deleted since
    // the row was filled.
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        if (DownloadShellSeam::shared().addTaskWithFileURLs) DownloadShellSeam::shared().addTaskWithFileURLs({QUrl::fromLocalFile(path)});
        QToast::Show(localizedString("Add successful"), this);
        return;
    }
    showFileErrorAlert();
}

void ToolBoxCompleteView::showFileErrorAlert()
{
    auto* alert = new QMessageBox(QMessageBox::NoIcon, localizedString("Note"), localizedString("Note"),
                                  QMessageBox::NoButton, window());
    alert->setInformativeText(localizedString("The file is damaged. Please reimport."));
    alert->addButton(localizedString("OK"), QMessageBox::AcceptRole);
    alert->addButton(localizedString("Cancel"), QMessageBox::RejectRole);
    // The alert deletes itself when closed. errorAlert_ is a QPointer and turns null then, so
    // errorAlert() does not return a dangling pointer.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    errorAlert_ = alert;
    // open() returns at once instead of waiting for an answer. Both buttons just close the alert,
    // so no result is read.
    alert->open();
}

void ToolBoxCompleteView::closeAction()
{
    // Made at the first use and kept for later ones. The QPointer turns null if the window is
    // destroyed elsewhere, and the next press then makes a new one.
    if (!deleteWindow_) deleteWindow_ = DeleteWindow::create(window());
    DeleteWindow* confirm = deleteWindow_;
    confirm->setTitleString(localizedString("Are you sure to delete the downloaded task? When you delete, it will not recover."));
    confirm->setCancelString(localizedString("Cancel"));
    confirm->setConfirmString(localizedString("Yes"));
    const QRect w = window()->geometry();
    // Half of the width of 320 is taken off to centre it horizontally: a window at x 100 and 1000
    // wide puts it at 440, with its middle at 600.
    confirm->setGeometry(w.x() + w.width() / 2 - 160, w.y() + height() / 2 + 100, 320, 150);
    // The handler holds the task shown when the question was asked, not the row. If the row is
    // given another task or destroyed before the answer, the right download is still the one
    // deleted.
    const std::shared_ptr<DownloadTask> task = task_;
    confirm->setDeleteBlcok([task] {
        if (task) DownloadManager::defaultManager().deleteCompleteTaskThoroughly(task);
    });
    confirm->show();
    confirm->raise();
}

QString ToolBoxCompleteView::projectPathForVideoInfo(const QString& title)
{
    // The three values go into one arg() call, which replaces them in a single pass. With chained
    // calls, a "%1" or "%2" inside a folder name or title could be taken for a placeholder.
    return QStringLiteral("%1/%2/Download/%3").arg(Paths::moviesFolder(), Paths::displayName(), title);
}

// Moving the pointer onto a child, such as the close button, sends the row no leave event in Qt,
// so the button stays visible while it is being used.
void ToolBoxCompleteView::setHovered(bool hovered)
{
    contendView_->setBackgroundColor(hovered ? hexColor("#36343d") : hexColor("#29272E"));
    closeBtn_->setVisible(hovered);
}

void ToolBoxCompleteView::enterEvent(QEnterEvent*)
{
    setHovered(true);
}

void ToolBoxCompleteView::leaveEvent(QEvent*)
{
    setHovered(false);
}

void ToolBoxCompleteView::resizeEvent(QResizeEvent*)
{
    const int w = width();
    const int h = height();
    contendView_->setGeometry(rect());
    orderLabel_->setGeometry(8, 0, 28, h);
    videoImageView_->setGeometry(44, (h - 96) / 2, 128, 96);
    const int textX = 188;
    const int iconsW = 3 * QToolTipIconView::kSide + 2 * 16;
    // The text column ends 12 before the first icon: it stops at w - iconsW - 48 and the icons
    // start at w - iconsW - 36. In a narrow row the minimum of 60 wins over that gap.
    const int textW = std::max(60, w - textX - iconsW - 48);
    titleLabel_->setGeometry(textX, 28, textW, 40);
    const int factsY = 84;
    // Four equal columns under the title. A text width of 400 gives columns of 100, starting at
    // 188, 288, 388 and 488.
    const int factW = std::max(40, textW / 4);
    videoFormat_->setGeometry(textX, factsY, factW, 18);
    videoDuration_->setGeometry(textX + factW, factsY, factW, 18);
    videoWidthSize_->setGeometry(textX + 2 * factW, factsY, factW, 18);
    videoSize_->setGeometry(textX + 3 * factW, factsY, factW, 18);
    int x = w - 36 - iconsW;
    for (QToolTipIconView* icon : icons_) {
        icon->setGeometry(x, (h - QToolTipIconView::kSide) / 2, QToolTipIconView::kSide, QToolTipIconView::kSide);
        x += QToolTipIconView::kSide + 16;
    }
    closeBtn_->setGeometry(w - 28, 6, 22, 22);
}
