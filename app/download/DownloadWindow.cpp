/*
 * Drives a download from pasted link to editing project. A look-up fills videoInfo_ and the two
 * lists; an answer with neither video nor error leads once to the site login and a second look-up
 * with its cookies. startAction() turns the chosen rows into a task, whose callbacks update the
 * progress line and end in taskFinished(), where the parts on disk become a project for the
 * handler. Late replies are filtered in two ways: lifetime_ tells whether the window still exists,
 * and lookUpGeneration_ whether a newer look-up has replaced the one that answers.
 */
#include "download/DownloadWindow.h"

#include <cmath>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>

#include "controls/rules/TextMeasurer.h"
#include "controls/services/LocalizedText.h"
#include "controls/services/NSColorHexString.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/LayerBackedView.h"
#include "controls/widgets/QBaseTextField.h"
#include "download/DownloadTask.h"
#include "download/DownloadWebPage.h"
#include "download/VPVideoInfo.h"
#include "download/VideoDownloadTool.h"
#include "download/VideoLinkPhrase.h"
#include "download/VideoLoginWindow.h"
#include "foundation/Dispatch.h"
#include "foundation/Paths.h"
#include "model/QVProject.h"
#include "model/QVSource.h"

Q_LOGGING_CATEGORY(lcProjectDownload, "quellix.download.project")

using app_detail::localizedString;

namespace {

constexpr double kGiB = 1073741824.0;
constexpr double kMiB = 1048576.0;
constexpr int kMargin = 20;
constexpr int kRowHeight = 28;
constexpr int kLabelWidth = 72;

// Picks the unit by binary thresholds and hands one double to the chosen format, so each format
// needs exactly one floating-point placeholder. The comparisons are strict: exactly 1048576 bytes
// prints as 1024 KB, not 1 MB.
QString sizeText(double bytes, const char* gb, const char* mb, const char* kb)
{
    if (bytes > kGiB) return QString::asprintf(gb, bytes / kGiB);
    if (bytes > kMiB) return QString::asprintf(mb, bytes / kMiB);
    return QString::asprintf(kb, bytes / 1024.0);
}

QLabel* makeLabel(QWidget* parent, const QString& text, const QColor& color)
{
    auto* label = new QLabel(text, parent);
    label->setFont(TextMeasurer::systemFont(13));
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(NSColorHexString::styleSheetColor(color)));
    return label;
}

QString buttonStyle(bool primary)
{
    if (primary) {
        return QStringLiteral("QPushButton { background-color: %1; border: none; border-radius: 4px; color: %2; padding: 0 12px; }"
                              "QPushButton:disabled { background-color: %3; }")
            .arg(NSColorHexString::styleSheetColor(hexColor("0DD4C3")), DarkTheme::kText.css(),
                 NSColorHexString::styleSheetColor(hexColor("0DD4C3", 0.4)));
    }
    return QStringLiteral("QPushButton { background-color: %1; border: 1px solid %2; border-radius: 4px; color: %3; padding: 0 12px; }")
        .arg(NSColorHexString::styleSheetColor(hexColor("#23CDCC", 0.1)), NSColorHexString::styleSheetColor(hexColor("#23CDCC")),
             DarkTheme::kText.css());
}

// The text colour %3 is used for both the box and its pop-up; the multi-argument arg() fills the
// two places in one pass.
QString comboStyle()
{
    return QStringLiteral("QComboBox { background-color: %1; border: 1px solid %2; border-radius: 4px; color: %3; padding: 0 8px; }"
                          "QComboBox::drop-down { border: none; background: transparent; width: 22px; }"
                          "QComboBox QAbstractItemView { background-color: %4; color: %3; selection-background-color: %5; }")
        .arg(DarkTheme::kDropDownBox.css(), DarkTheme::kDropDownBorder.css(), DarkTheme::kText.css(),
             DarkTheme::kPopoverBackground.css(), DarkTheme::kRowHover.css());
}

// The kit's pop-up list: the style sheet's box with a light chevron at its right end.
class PopUpList : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // The base class paints the styled box first, because it would cover a chevron drawn earlier.
    // The chevron spans 18 to 10 pixels from the right edge, inside the 22 pixel drop-down strip
    // of comboStyle().
    void paintEvent(QPaintEvent* event) override
    {
        QComboBox::paintEvent(event);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(DarkTheme::kProgressParts.color(), 1.5);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const QPointF c(width() - 14.0, height() / 2.0);
        QPainterPath chevron;
        chevron.moveTo(c + QPointF(-4, -2));
        chevron.lineTo(c + QPointF(0, 2));
        chevron.lineTo(c + QPointF(4, -2));
        p.drawPath(chevron);
    }
};

} // namespace

DownloadWindow* DownloadWindow::window()
{
    Q_ASSERT(DispatchQueue::isMainThread());
    // QPointer turns null when the window is destroyed, so the next call builds a new one instead
    // of returning a dangling pointer.
    static QPointer<DownloadWindow> shared;
    if (!shared) shared = new DownloadWindow();
    return shared;
}

DownloadWindow* DownloadWindow::showDownloadWindow()
{
    DownloadWindow* w = window();
    // The handler ignores the project but must not be empty: taskFinished() builds and saves a
    // project only when a handler is set. This call also replaces a handler set earlier.
    w->setHander([](const std::shared_ptr<QVProject>&) {});
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

// Builds every child before the first layout, since resizeEvent() uses them all without null
// checks, apart from the captions.
DownloadWindow::DownloadWindow() : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(localizedString(QStringLiteral("Download")));
    resize(kWidth, kHeight);
    setMinimumSize(kWidth, kHeight);
    content_ = new LayerBackedView(this, DarkTheme::kWindowBackground.color());

    urlTF_ = new QBaseTextField(content_);
    urlTF_->setFont(TextMeasurer::systemFont(13));
    urlTF_->setPlaceholderText(localizedString(QStringLiteral("Paste the link of a video page")));
    urlTF_->setStyleSheet(QStringLiteral("QLineEdit { background-color: %1; border: 1px solid %2; border-radius: 4px; color: %3; "
                                         "padding: 0 8px; }")
                              .arg(DarkTheme::kDropDownBox.css(), DarkTheme::kDropDownBorder.css(), DarkTheme::kText.css()));
    donwloadBtn_ = new QPushButton(localizedString(QStringLiteral("Analyze")), content_);
    donwloadBtn_->setFont(TextMeasurer::systemFont(13));
    donwloadBtn_->setStyleSheet(buttonStyle(true));

    const QColor secondary = DarkTheme::kSecondaryText.color();
    platformTF_ = makeLabel(content_, QString(), DarkTheme::kText.color());
    titleTF_ = makeLabel(content_, QString(), DarkTheme::kText.color());
    titleTF_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    for (const char* caption : {"Site:", "Title:", "Video:", "Audio:"}) {
        QLabel* label = makeLabel(content_, localizedString(QString::fromLatin1(caption)), secondary);
        // The untranslated caption doubles as the object name by which resizeEvent() finds the
        // label, so the strings in both places must match.
        label->setObjectName(QString::fromLatin1(caption));
    }
    videosBtn_ = new PopUpList(content_);
    audiosBtn_ = new PopUpList(content_);
    for (QComboBox* box : {videosBtn_, audiosBtn_}) {
        box->setFont(TextMeasurer::systemFont(13));
        box->setStyleSheet(comboStyle());
    }
    startBtn_ = new QPushButton(content_);
    startBtn_->setFont(TextMeasurer::systemFont(13));
    startBtn_->setStyleSheet(buttonStyle(false));
    showStartTitle(false);
    progressIndicator_ = new QProgressBar(content_);
    // The range is in whole percent, which is what the progress callback and taskFinished() pass
    // to setValue().
    progressIndicator_->setRange(0, 100);
    progressIndicator_->setTextVisible(false);
    progressIndicator_->setStyleSheet(QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 3px; }"
                                                     "QProgressBar::chunk { background-color: %2; border-radius: 3px; }")
                                          .arg(DarkTheme::kDropDownBox.css(), NSColorHexString::styleSheetColor(hexColor("0DD4C3"))));
    progressLbl_ = makeLabel(content_, QString(), DarkTheme::kText.color());

    connect(donwloadBtn_, &QPushButton::clicked, this, [this] { downloadAction(); });
    connect(urlTF_, &QLineEdit::returnPressed, this, [this] { downloadAction(); });
    connect(startBtn_, &QPushButton::clicked, this, [this] { startAction(); });
    // Lays the children out once before the window is shown. The null event marks this direct
    // call, and the base class handler is skipped for it.
    resizeEvent(nullptr);
}

DownloadWindow::~DownloadWindow()
{
    // The task's callbacks capture this window, so both are cleared before its members are
    // destroyed.
    if (task_) {
        task_->setProgress(nullptr);
        task_->setComplention(nullptr);
    }
}

// Places everything from the top down with a running y. At 560 by 300 the link field is 400 wide,
// the four rows start at y 64 and step by 36, the start button sits at 216 and the progress text
// runs from 248 to 270. The height is not stretched: extra space stays empty below.
void DownloadWindow::resizeEvent(QResizeEvent* event)
{
    if (event) QWidget::resizeEvent(event);
    content_->setGeometry(rect());
    const int w = width();
    const int buttonWidth = 100;
    int y = kMargin;
    urlTF_->setGeometry(kMargin, y, w - 3 * kMargin - buttonWidth, kRowHeight);
    donwloadBtn_->setGeometry(w - kMargin - buttonWidth, y, buttonWidth, kRowHeight);
    y += kRowHeight + 16;
    const int fieldX = kMargin + kLabelWidth;
    const int fieldWidth = w - fieldX - kMargin;
    auto caption = [this](const char* name) { return content_->findChild<QLabel*>(QString::fromLatin1(name)); };
    const std::pair<const char*, QWidget*> rows[] = {
        {"Site:", platformTF_}, {"Title:", titleTF_}, {"Video:", videosBtn_}, {"Audio:", audiosBtn_}};
    for (const auto& [name, field] : rows) {
        // A caption that is not found is skipped, but its field still takes its row.
        if (QLabel* label = caption(name)) label->setGeometry(kMargin, y, kLabelWidth - 8, kRowHeight);
        field->setGeometry(fieldX, y, fieldWidth, kRowHeight);
        y += kRowHeight + 8;
    }
    y += 8;
    startBtn_->setGeometry(kMargin, y, 150, kRowHeight);
    const int barX = kMargin + 150 + 16;
    progressIndicator_->setGeometry(barX, y + kRowHeight / 2 - 3, w - barX - kMargin, 6);
    y += kRowHeight + 4;
    progressLbl_->setGeometry(barX, y, w - barX - kMargin, 22);
}

void DownloadWindow::showStartTitle(bool running)
{
    startBtn_->setText(localizedString(running ? QStringLiteral("Pause Downloading") : QStringLiteral("Start Downloading")));
}

void DownloadWindow::downloadAction()
{
    if (urlTF_->text().isEmpty()) return;
    phraseAction();
}

// Looks the link up without cookies, as the first of at most two attempts; lookUpFinished()
// decides whether the login is needed.
void DownloadWindow::phraseAction()
{
    Q_ASSERT(DispatchQueue::isMainThread());
    const QString link = urlTF_->text();
    if (VideoLinkPhrase::endpointForLink(link).isEmpty()) {
        // Nothing to ask: the service is not set up, so a sign-in would not help either.
        titleTF_->setText(localizedString(QStringLiteral("The link-parsing service is not set up.")));
        return;
    }
    // Each look-up takes a new number and its reply counts only while that number is the newest.
    // After two quick clicks the numbers are 1 and 2, and the reply to 1 is dropped even if it
    // arrives last.
    const quint64 generation = ++lookUpGeneration_;
    const DispatchLifetime::Watch alive = lifetime_.watch();
    VideoLinkPhrase::phraseLink(link, [this, alive, generation](const std::shared_ptr<VPVideoInfo>& info, const std::optional<QVError>& error) {
        // The lifetime is tested first, because reading lookUpGeneration_ already touches the
        // window.
        if (!alive.expired() && generation == lookUpGeneration_) lookUpFinished(info, error, false);
    });
}

// Gathers the site's cookies through the login window and then repeats the look-up with them. Both
// steps share one generation number, so a look-up started while the user is signing in cancels the
// rest of this chain.
void DownloadWindow::loginAction()
{
    Q_ASSERT(DispatchQueue::isMainThread());
    const DispatchLifetime::Watch alive = lifetime_.watch();
    const quint64 generation = ++lookUpGeneration_;
    loginWindow_ = VideoLoginWindow::fetchMemberCookieForLink(urlTF_->text(), [this, alive, generation](const VideoLinkPhrase::CookieInfo& cookies) {
        if (alive.expired() || generation != lookUpGeneration_) return;
        VideoLinkPhrase::phraseLink(urlTF_->text(), cookies,
                                    [this, alive, generation](const std::shared_ptr<VPVideoInfo>& info, const std::optional<QVError>& error) {
                                        // The true marks this as the attempt after a login, which
                                        // keeps an empty answer from opening the login window
                                        // again.
                                        if (!alive.expired() && generation == lookUpGeneration_) lookUpFinished(info, error, true);
                                    });
    });
}

// Sorts a reply into three cases: an error is only logged and leaves the shown description as it
// was, a description is shown, and an empty answer without an error is taken as a need to sign in.
// The last case happens once per chain, since afterLogin ends it with a message.
void DownloadWindow::lookUpFinished(const std::shared_ptr<VPVideoInfo>& info, const std::optional<QVError>& error, bool afterLogin)
{
    if (error) {
        qCDebug(lcProjectDownload) << "look-up failed" << error->code;
        return;
    }
    if (info) return setVideoInfo(info);
    if (afterLogin) {
        titleTF_->setText(QStringLiteral("未解析到链接中的视频"));
        return;
    }
    loginAction();
}

QString DownloadWindow::itemText(const VPStreamInfo& stream)
{
    // The size is counted in binary units: 1572864 bytes gives "(1.50MB)" after the quality.
    return stream.quality + QString::asprintf("(%.2fMB)", static_cast<double>(stream.size) / kMiB);
}

// Makes this description the one startAction() will download. The lists are emptied first because
// addItem() appends, and a null description leaves them and the labels empty. The first item added
// to an empty list becomes its selection, so the first stream of each kind is chosen by default.
void DownloadWindow::setVideoInfo(const std::shared_ptr<VPVideoInfo>& info)
{
    videoInfo_ = info;
    platformTF_->setText(info ? info->site : QString());
    titleTF_->setText(info ? info->title : QString());
    videosBtn_->clear();
    audiosBtn_->clear();
    if (!info) return;
    // Items stay apart even with equal texts, so an index is always the stream's.
    for (const auto& stream : info->videoStreams()) videosBtn_->addItem(itemText(*stream));
    for (const auto& stream : info->audioStreams()) audiosBtn_->addItem(itemText(*stream));
}

// Joins percentage, total, rate and time left. With f 0.25, t 104857600 and r 1048576 it gives
// 25.00%, 100MB and 1024KB/s; the remaining 78643200 bytes take 75 seconds, shown as 1 minute.
QString DownloadWindow::progressText(float fraction, float total, float rate)
{
    const double f = fraction;
    const double t = total;
    const double r = rate;
    QString text = QString::asprintf("%.2f%%", f * 100.0);
    text += sizeText(t, " | %.2fGB", " | %.0fMB", " | %.0fKB");
    text += sizeText(r, " | %.2fGB/s", " | %.0fMB/s", " | %.0fKB/s");
    // Without a rate there is no time left to tell.
    if (!(r > 0) || !std::isfinite(r) || !std::isfinite(t)) return text;
    // A fraction above 1 would make the time left negative, which must not reach the unsigned
    // conversion, so it counts as 0.
    const double left = std::max(0.0, t * (1.0 - f) / r);
    const auto s = static_cast<unsigned long>(std::min(left, 1e15));
    // The limits are strict and the smaller unit is cut off, not rounded: 3661 seconds reads 1
    // hour 1 minute, 3600 reads 60 minutes and 60 reads 60 seconds.
    if (s > 3600) {
        text += QString::asprintf(" | 剩余%lu小时%lu分", s / 3600, (s % 3600) / 60);
    } else if (s > 60) {
        text += QString::asprintf(" | 剩余%lu分", s / 60);
    } else {
        text += QString::asprintf(" | 剩余%lu秒", s);
    }
    return text;
}

// One button both starts and pauses: a held task_ means running, so the click pauses and drops it.
// videoInfo_ is kept, so the next click makes a new task for the same description.
void DownloadWindow::startAction()
{
    Q_ASSERT(DispatchQueue::isMainThread());
    if (task_) {
        // The callbacks are cleared before pause(), so nothing that the pause sets off can report
        // to the window as an end of the download.
        task_->setProgress(nullptr);
        task_->setComplention(nullptr);
        task_->pause();
        task_.reset();
        showStartTitle(false);
        return;
    }
    if (!videoInfo_) return;
    const QString link = urlTF_->text().trimmed();
    // Tested before a task is made, so a refused link leaves the button and the stored stream
    // choice unchanged.
    if (!DownloadWebPage::isWebLink(QUrl(link))) {
        progressLbl_->setText(localizedString(QStringLiteral("Only http and https links can be downloaded.")));
        return;
    }
    // An empty list has no selection: -1, stored unsigned, matches no stream.
    videoInfo_->videoIndex = static_cast<quint64>(static_cast<qint64>(videosBtn_->currentIndex()));
    videoInfo_->audioIndex = static_cast<quint64>(static_cast<qint64>(audiosBtn_->currentIndex()));
    std::shared_ptr<DownloadTask> task = DownloadTask::taskForVideoInfo(videoInfo_);
    task->setOriginalUrlLink(link);
    task->setSelectIndex(videosBtn_->currentIndex());
    const DispatchLifetime::Watch alive = lifetime_.watch();
    task->setProgress([this, alive](float fraction, float total, float rate) {
        // The values are copied into the main queue block, and the lifetime is tested there, on
        // the thread that owns the widgets, not when the progress is reported.
        DispatchQueue::main()->async([this, alive, fraction, total, rate] {
            if (alive.expired()) return;
            progressLbl_->setText(progressText(fraction, total, rate));
            progressIndicator_->setValue(static_cast<int>(std::clamp(fraction * 100.0f, 0.0f, 100.0f)));
        });
    });
    // A strong pointer inside the task's own callback would form a cycle and keep the task alive
    // for good.
    std::weak_ptr<DownloadTask> weakTask = task;
    task->setComplention([this, alive, weakTask](const std::shared_ptr<VPVideoInfo>& info, const QString& folder,
                                          const std::optional<QVError>& error) {
        if (!alive.expired()) taskFinished(weakTask.lock(), info, folder, error);
    });
    // The task is stored before start(), because taskFinished() ignores a task that is not task_;
    // a download that ended inside start() would otherwise go unnoticed.
    task_ = task;
    showStartTitle(true);
    task->start();
}

// Ends the current download. The button returns to its start title on success and failure alike,
// and videoInfo_ stays, so the same streams can be started again. After a failure the bar keeps
// its last value.
void DownloadWindow::taskFinished(const std::shared_ptr<DownloadTask>& task, const std::shared_ptr<VPVideoInfo>& info,
                                  const QString& folder, const std::optional<QVError>& error)
{
    // Only the window's current task reports here (a paused one had its blocks cleared).
    if (!task || task != task_) return;
    if (error) {
        progressLbl_->setText(localizedString(QStringLiteral("Download Failed")));
    } else {
        progressLbl_->setText(localizedString(QStringLiteral("Download Finished")));
        progressIndicator_->setValue(100);
        if (hander_ && info) {
            if (std::shared_ptr<QVProject> project = projectWithParts(*info, folder)) {
                // The handler runs while task_ still holds the finished task. The window hides
                // only when a project was made; without usable parts it stays open with its
                // finished message.
                hander_(project);
                hide();
            }
        }
    }
    // This may drop the window's last reference while the task's own callback is still running;
    // the caller's locked pointer keeps the task alive until this method returns.
    task_.reset();
    showStartTitle(false);
}

QString DownloadWindow::projectPathForVideoInfo(const VPVideoInfo& info)
{
    // The title comes from outside: it names one folder inside "Project", never a path.
    QString title = VideoDownloadTool::cleanTitle(info.title);
    // An empty name would make the path end at the shared "Project" folder itself, so the project
    // gets a folder of its own.
    if (title.isEmpty()) title = QStringLiteral("Untitled");
    return QDir(Paths::moviesFolder()).filePath(Paths::displayName() + QStringLiteral("/Project/") + title);
}

std::shared_ptr<QVProject> DownloadWindow::projectWithParts(const VPVideoInfo& info, const QString& folder)
{
    std::shared_ptr<QVProject> project;
    // The project is made by the first part that passes its checks. A folder without usable parts
    // therefore creates and saves nothing, and the result is null.
    auto ensureProject = [&] {
        if (project) return;
        project = QVProject::create();
        project->setProjectPath(projectPathForVideoInfo(info));
    };
    if (const std::shared_ptr<VPStreamInfo> video = info.selectVideoStream()) {
        for (qsizetype i = 0; i < video->clips.size(); ++i) {
            const QString file = folder + QString::asprintf("/video%ld.", static_cast<long>(i)) + video->clips.at(i)->ext;
            // A missing part is skipped without renumbering: i is the clip's position, so when
            // video1 is absent the third clip is still looked for as video2.
            if (!QFileInfo(file).isFile()) continue;
            std::shared_ptr<QVSource> source = QVSource::sourceWithFilePath(file);
            if (!source) continue;
            const QSizeF size = source->originalSize();
            // A part without a picture would give the project no size.
            if (!(size.width() * size.height() > 0)) continue;
            ensureProject();
            source->setBaseFrame(source->frameWithContainerSize(size));
            // Video parts keep the start time and track their source came with, unlike the audio
            // parts below, which are placed one after the other.
            project->addSource(source, source->startTime(), source->trackIndex(), 0, {});
            // Set again for each accepted part, so the project ends with the picture size of the
            // last one.
            project->setVideoSize(size);
        }
    }
    if (const std::shared_ptr<VPStreamInfo> audio = info.selectAudioStream()) {
        double time = 0;
        for (qsizetype i = 0; i < audio->clips.size(); ++i) {
            const QString file = folder + QString::asprintf("/audio%ld.", static_cast<long>(i)) + audio->clips.at(i)->ext;
            if (!QFileInfo(file).isFile()) continue;
            std::shared_ptr<QVSource> source = QVSource::sourceWithFilePath(file);
            // Skipped parts do not advance time, so they leave no gap. Parts of 10, 0.5 and 20
            // seconds give two sources, starting at 0 and 10.
            if (!source || source->duration() < 1.0) continue;
            ensureProject();
            source->setStartTime(time);
            project->addSource(source, time, source->trackIndex(), 0, {});
            time += source->duration();
        }
    }
    // Saved once, after both streams have added their parts.
    if (project) project->save(false);
    return project;
}
