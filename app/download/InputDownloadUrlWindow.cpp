/*
 * Takes a video link from a text field, has it looked up and hands the videos found to a chooser
 * window. Control runs from confirmAction, through a question when a task already has this link,
 * to phraseAction, whose asynchronous look-up comes back in lookUpFinished. That method turns the
 * answer into video entries, closes the window and schedules openChooser. The steps share the
 * field's text, read afresh by each one, and lookUp_, which is set only while a look-up is under
 * way. Callbacks that can outlive the window hold a watch on lifetime_ and test it before they
 * touch a member.
 */
#include "download/InputDownloadUrlWindow.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>

#include "controls/rules/TextMeasurer.h"
#include "controls/services/LocalizedText.h"
#include "controls/services/NSColorHexString.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/ApplicationModalRun.h"
#include "controls/widgets/ConvertAlertWindow.h"
#include "controls/widgets/LayerBackedView.h"
#include "controls/widgets/QBaseTextField.h"
#include "controls/widgets/QJProgressHUD.h"
#include "controls/widgets/QToast.h"
#include "download/DownloadInfoWindow.h"
#include "download/DownloadManager.h"
#include "download/DownloadTask.h"
#include "download/DownloadTexts.h"
#include "download/DownloaderProgram.h"
#include "download/PasteWatcher.h"
#include "download/VPVideoInfo.h"
#include "download/VideoDownloadTool.h"
#include "download/detail/DownloadValues.h"
#include "foundation/Dispatch.h"

Q_LOGGING_CATEGORY(lcLinkWindow, "quellix.download.link")

using app_detail::localizedString;

namespace {

// The mutex is created on the first call. It isn't recursive, so nothing that runs under it,
// awakeFromNib included, may call window() again.
std::mutex& urlWindowLoadLock()
{
    static std::mutex lock;
    return lock;
}

// A QPointer turns null when the chooser is deleted, so lastChooser() returns null then and not a
// dangling pointer.
QPointer<DownloadInfoWindow>& chooserReference()
{
    static QPointer<DownloadInfoWindow> chooser;
    return chooser;
}

bool holdsLinkWords(const QString& text)
{
    return text.contains(QLatin1String("http")) || text.contains(QLatin1String("www"));
}

// The link window kept for each main window.
const char* const kKeptWindowProperty = "downloadUrlWindow";

} // namespace

// Builds in two steps: the constructor makes the controls, awakeFromNib fills in their texts and
// connects the window to the clipboard and the application. With a parent, Qt deletes the window
// along with it; without one, the caller owns it.
InputDownloadUrlWindow* InputDownloadUrlWindow::window(QWidget* parent)
{
    std::scoped_lock lock(urlWindowLoadLock());
    auto* w = new InputDownloadUrlWindow(parent);
    w->awakeFromNib();
    return w;
}

InputDownloadUrlWindow* InputDownloadUrlWindow::showDownloadWindowOn(QWidget* mainWindow)
{
    if (!mainWindow) return nullptr;
    // An unset property gives a null pointer, which both casts pass on, so the first call makes
    // the window. The class has no Q_OBJECT macro, so the last step has to be a dynamic_cast. The
    // property is a plain pointer that nothing clears: the window must live until its parent, the
    // main window, deletes it.
    auto* w = qobject_cast<QWidget*>(mainWindow->property(kKeptWindowProperty).value<QObject*>());
    auto* link = dynamic_cast<InputDownloadUrlWindow*>(w);
    if (!link) {
        link = window(mainWindow);
        link->setWindowTitle(localizedString("Copy and paste URL"));
        mainWindow->setProperty(kKeptWindowProperty, QVariant::fromValue<QObject*>(link));
    }
    const QRect main = mainWindow->geometry();
    // For a main window at (100, 100) of 1200 x 800 this gives x = 100 + 600 - 256 = 444 and y =
    // 100 + 400 - 92 = 408. It is done on each call, so a window the user had moved is centred
    // again.
    link->setGeometry(main.x() + main.width() / 2 - kWidth / 2, main.y() + main.height() / 2 - kHeight / 2, kWidth, kHeight);
    link->show();
    link->raise();
    return link;
}

InputDownloadUrlWindow::InputDownloadUrlWindow(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // The window is still hidden, so Qt holds the resize event back until the first show.
    // resizeEvent uses the child widgets without null tests and relies on their having been made
    // by then.
    resize(kWidth, kHeight);
    contentView_ = new LayerBackedView(this, hexColor("#36343D"));
    auto* frame = new LayerBackedView(contentView_, hexColor("#2D2C33"));
    frame->setBorder(1.0, hexColor("#1A1A1A"));
    frame->setCornerRadius(4);
    inputView_ = frame;
    inputField_ = new QBaseTextField(inputView_);
    inputField_->setFrame(false);
    inputField_->setFont(TextMeasurer::systemFont(13));
    inputField_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; color: %1; }")
                                   .arg(DarkTheme::kText.css()));
    tipLabel_ = new QLabel(contentView_);
    tipLabel_->setWordWrap(true);
    tipLabel_->setFont(TextMeasurer::systemFont(13));
    tipLabel_->setStyleSheet(QStringLiteral("color: %1;").arg(DarkTheme::kText.css()));
    confirmView_ = new QPushButton(contentView_);
    confirmView_->setFont(TextMeasurer::systemFont(13));
    confirmView_->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: none; border-radius: 4px; color: %2; }")
                                    .arg(NSColorHexString::styleSheetColor(hexColor("0DD4C3")), DarkTheme::kText.css()));
    cancelView_ = new QPushButton(contentView_);
    cancelView_->setFont(TextMeasurer::systemFont(13));
    cancelView_->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 1px solid %2; border-radius: 4px; "
                                              "color: %3; }")
                                   .arg(NSColorHexString::styleSheetColor(hexColor("#23CDCC", 0.1)),
                                        NSColorHexString::styleSheetColor(hexColor("#23CDCC")), DarkTheme::kText.css()));
    connect(confirmView_, &QPushButton::clicked, this, [this] { confirmAction(); });
    connect(cancelView_, &QPushButton::clicked, this, [this] { cancelAction(); });
    AccessibleControl::markAs(this, QAccessible::Dialog);
    AccessibleControl::closeOnEscape(this); // Return is the window's own (eventFilter)
}

InputDownloadUrlWindow::~InputDownloadUrlWindow()
{
    // qApp is null once the application object is gone. The paste handler isn't withdrawn here: it
    // stays harmless because its watch has expired.
    if (qApp) qApp->removeEventFilter(this);
    NotificationCenter::defaultCenter().removeObserver(willCloseObserver_);
}

void InputDownloadUrlWindow::awakeFromNib()
{
    tipLabel_->setText(localizedString("Copy and paste URL"));
    inputField_->setAccessibleName(tipLabel_->text());
    cancelView_->setText(localizedString("Cancel"));
    confirmView_->setText(localizedString("Download"));
    setSystemCloseMiniaturiazeAndZoomButtonsHide(true);

    // The window loaded last receives the clipboard's texts.
    const DispatchLifetime::Watch alive = lifetime_.watch();
    PasteWatcher::pasteBoardDidChange([this, alive](PasteWatcher&, const std::optional<QString>& text) {
        if (!alive.expired() && text && holdsLinkWords(*text)) inputField_->setText(*text);
    });
    // The watcher reports changes, so a link copied before this window was made is fetched from
    // the clipboard here.
    if (const QClipboard* clipboard = QGuiApplication::clipboard()) {
        const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
        if (data && data->hasText() && holdsLinkWords(data->text())) inputField_->setText(data->text());
    }
    // Return in any window of the application confirms while this window is visible.
    qApp->installEventFilter(this);
    retryCount_ = 0;
    ApplicationModalRun::installWindowCloseNotifications();
    willCloseObserver_ = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ApplicationModalRun::kWindowWillCloseNotification), nullptr, nullptr,
        [](const Notification&) { ApplicationModalRun::stopModal(); });
}

// An application-wide filter sees one key press several times, as Qt offers it to the focused
// widget and then to its parents. The event's address and timestamp together identify the press;
// the address alone could be reused by a later event. The press is recorded before confirmAction
// runs, so a repeated delivery during that call is ignored too.
bool InputDownloadUrlWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool seen = lastKeyEvent_ == key && lastKeyTimestamp_ == key->timestamp();
        if (!seen && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && isVisible()) {
            lastKeyEvent_ = key;
            lastKeyTimestamp_ = key->timestamp();
            confirmAction();
        }
    }
    // The event is never consumed, so the widget that has the focus still handles its Return.
    return false;
}

// Goes through three gates in order: a malformed link ends in a toast, a link that a task already
// has ends in a question, and anything else starts the look-up. After the question only kDoneCode
// goes on, through redownload; other codes leave the tasks as they are.
void InputDownloadUrlWindow::confirmAction()
{
    const QString text = inputField_->text();
    if (text.isEmpty() || !isHttpUrl(text)) {
        QToast::Show(localizedString("Invalid URL, please copy a right URL."), contentView_);
        return;
    }
    if (checkDownloadFileIsExist()) {
        ConvertAlertWindow* alert = ConvertAlertWindow::create(this);
        if (!alert) return;
        alert->setAlertString(localizedString("The video already exists, do you want to restart downloading?"));
        alert->setSureBtnString(localizedString("Resume Downloading"));
        alert->setCancelBtnString(localizedString("Cancel"));
        const DispatchLifetime::Watch alive = lifetime_.watch();
        alert->setHander([this, alive](int code) {
            if (!alive.expired() && code == ConvertAlertWindow::kDoneCode) redownload();
        });
        // Has to be set before show(), since Qt doesn't apply a new modality to a window that is
        // already visible.
        alert->setWindowModality(Qt::WindowModal);
        alert->show();
        return;
    }
    phraseAction();
}

void InputDownloadUrlWindow::cancelAction()
{
    // During a look-up Cancel stops it (its program ends) and the window stays for another link.
    if (lookUp_) {
        // The member is emptied before cancel() runs, so whatever that call sets off finds no
        // look-up under way. A second Cancel then closes the window.
        std::exchange(lookUp_, nullptr)->cancel();
        QJProgressHUD::dismiss();
        return;
    }
    close();
}

bool InputDownloadUrlWindow::isHttpUrl(const QString& text)
{
    return DownloadTexts::isHttpUrl(text);
}

// Looks at the manager's running and finished tasks, not at the disk. Links are compared as exact
// text, so the same video under a differently written link doesn't count.
bool InputDownloadUrlWindow::checkDownloadFileIsExist() const
{
    const QString text = inputField_->text();
    const DownloadManager& manager = DownloadManager::defaultManager();
    for (const auto* list : {&manager.downloadTasks(), &manager.completeTasks()}) {
        for (const auto& task : *list)
            if (task->videoInfo() && task->videoInfo()->url == text) return true;
    }
    return false;
}

// The old tasks must go first: phraseAction doesn't ask about duplicates again.
void InputDownloadUrlWindow::redownload()
{
    deleteExistFile();
    phraseAction();
}

void InputDownloadUrlWindow::deleteExistFile()
{
    const QString text = inputField_->text();
    DownloadManager& manager = DownloadManager::defaultManager();
    // The lists are copied because the deletions in the loops change the manager's own lists,
    // which would upset an iteration over them.
    const DownloadManager::TaskList running = manager.downloadTasks();
    for (const auto& task : running) {
        if (!task->videoInfo() || task->videoInfo()->url != text) continue;
        task->cancel();
        manager.deleteDownloadTaskThoroughly(task);
    }
    const DownloadManager::TaskList finished = manager.completeTasks();
    for (const auto& task : finished)
        if (task->videoInfo() && task->videoInfo()->url == text) manager.deleteCompleteTaskThoroughly(task);
}

void InputDownloadUrlWindow::phraseAction()
{
    // A new look-up replaces the one under way, so lookUp_ stands for the latest one.
    if (lookUp_) lookUp_->cancel();
    QJProgressHUD::showStatus(localizedString("Loading"), contentView_);
    // Cancel stays above the overlay, to stop the look-up.
    cancelView_->raise();
    const DispatchLifetime::Watch alive = lifetime_.watch();
    lookUp_ = VideoDownloadTool::fetchVideoInfoCommand(
        inputField_->text(), [this, alive](const std::optional<QVariantMap>& info, const QString& link,
                                    VideoDownloadTool::Program program, const std::optional<QVError>& error) {
            // Logged before the watch is tested, so a failure leaves a trace even when the window
            // is gone. lookUp_ is then reset ahead of lookUpFinished, which makes Cancel close the
            // window again.
            if (error) qCInfo(lcLinkWindow) << "look-up failed:" << error->localizedDescription();
            if (alive.expired()) return;
            lookUp_.reset();
            lookUpFinished(info, link, program, error);
        });
}

void InputDownloadUrlWindow::lookUpFinished(const std::optional<QVariantMap>& info, const QString& link,
                                            VideoDownloadTool::Program program, const std::optional<QVError>& error)
{
    QJProgressHUD::dismiss();
    // The failure's reason goes under the message, so the user sees why.
    const QString failure = error ? localizedString("something wrong, please try later") + QLatin1Char('\n') +
                                        error->localizedDescription()
                                  : localizedString("something wrong, please try later");
    if (!info) {
        QToast::Show(failure, contentView_);
        return;
    }
    // The answer is read by the reader of the program that gave it, entry by entry when the link gave several.
    QList<QVariantMap> answers;
    // Only a real list under "entries" counts as several videos; otherwise the whole answer is one
    // video. Elements that are not maps are dropped, and an empty list leads to the failure toast
    // below.
    if (const QVariant entries = info->value(QStringLiteral("entries")); entries.metaType().id() == QMetaType::QVariantList) {
        for (const QVariant& entry : entries.toList())
            if (entry.metaType().id() == QMetaType::QVariantMap) answers << entry.toMap();
    } else {
        answers << *info;
    }
    QList<std::shared_ptr<VPVideoInfo>> videos;
    for (const QVariantMap& answer : answers) {
        const std::shared_ptr<VPVideoInfo> video = DownloaderProgram::forProgram(program).readAnswer(answer, link);
        if (program == VideoDownloadTool::Program::YoutubeDL) {
            qCInfo(lcLinkWindow) << "title" << video->title;
        } else {
            // The YoutubeDL plan writes to a folder that doesn't depend on the title, under a name
            // not yet taken, so only the other programs need a title's leftovers cleared.
            removeStaleFolder(video->title);
        }
        video->thumbnail = download_detail::textFor(answer, "thumbnail");
        // An entry of several is picked again by its number; one without is its own link.
        if (answers.size() > 1 && video->playlistItem <= 0) video->playlistItem = videos.size() + 1;
        // A lone video is downloaded by its link, so a number found by the reader is dropped. With
        // 0, the YoutubeDL plan adds no "--playlist-items".
        if (answers.size() == 1) video->playlistItem = 0;
        if (!video->streams.isEmpty()) videos << video;
    }
    if (videos.isEmpty()) {
        QToast::Show(failure, contentView_);
        return;
    }
    // The block holds copies and calls a static method, so it needs no window to be alive. The
    // delay also lets close() below come first: a window's close ends the innermost modal run, and
    // the chooser's hasn't begun yet.
    DispatchQueue::main()->after(kChooserDelaySeconds, [videos, link] { openChooser(videos, link); });
    close();
}

// Does nothing when the title's download folder is missing or empty; a hidden file counts as
// content. Otherwise the whole project folder goes, not just the folder that was tested.
void InputDownloadUrlWindow::removeStaleFolder(const QString& title)
{
    const QString temp = VideoDownloadTool::downloadPath(title, false);
    if (temp.isEmpty() || !QFileInfo(temp).isDir() || QDir(temp).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        return;
    const QString folder = VideoDownloadTool::projectPath(title);
    const DownloadManager& manager = DownloadManager::defaultManager();
    for (const auto* list : {&manager.downloadTasks(), &manager.completeTasks()}) {
        for (const auto& task : *list) {
            // Folders are compared, not titles, so two titles that lead to the same folder protect
            // each other. Finished tasks count as well as running ones.
            if (task->videoInfo() && VideoDownloadTool::projectPath(task->videoInfo()->title) == folder) {
                qCInfo(lcLinkWindow) << "the download folder is in use; kept";
                return;
            }
        }
    }
    VideoDownloadTool::removeInsideDownloadRoot(folder);
}

void InputDownloadUrlWindow::openChooser(const QList<std::shared_ptr<VPVideoInfo>>& entries, const QString& link)
{
    DownloadInfoWindow* chooser = DownloadInfoWindow::window();
    chooserReference() = chooser;
    chooser->setDlLink(link);
    chooser->setEntries(entries);
    chooser->resize(DownloadInfoWindow::kWidth, DownloadInfoWindow::kHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        chooser->move(area.center() - QPoint(DownloadInfoWindow::kWidth / 2, DownloadInfoWindow::kHeight / 2));
    }
    // The chooser is recorded, filled and placed before its modal run starts.
    ApplicationModalRun::runModalForWindow(chooser);
}

DownloadInfoWindow* InputDownloadUrlWindow::lastChooser()
{
    return chooserReference();
}

// Changes only the minimise and maximise buttons; the close button set in the constructor stays.
// Qt hides a visible window when its flags change, hence the show() afterwards.
void InputDownloadUrlWindow::setSystemCloseMiniaturiazeAndZoomButtonsHide(bool hide)
{
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowMinMaxButtonsHint, !hide);
    if (visible) show();
}

void InputDownloadUrlWindow::resizeEvent(QResizeEvent*)
{
    const int w = width();
    const int h = height();
    contentView_->setGeometry(rect());
    tipLabel_->setGeometry(24, 14, w - 48, 36);
    inputView_->setGeometry(24, 56, w - 48, 36);
    inputField_->setGeometry(8, 4, w - 48 - 16, 28);
    const int bw = 110;
    const int bh = 32;
    const int y = h - 24 - bh;
    // The buttons are placed from the right edge. At 512 x 184, y = 184 - 24 - 32 = 128, the
    // confirm button starts at 512 - 24 - 110 = 378 and the cancel button, 16 further left, at
    // 252.
    confirmView_->setGeometry(w - 24 - bw, y, bw, bh);
    cancelView_->setGeometry(w - 24 - bw - 16 - bw, y, bw, bh);
}
