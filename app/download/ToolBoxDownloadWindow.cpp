/*
 * Builds the download window in two steps and manages the link window that belongs to it. The
 * constructor sets only look and size; awakeFromNib then makes the children, which resizeEvent
 * uses without a check, so a window has to come from window() before it is shown. Blocks that run
 * later test a lifetime watch before they touch the window.
 */
#include "download/ToolBoxDownloadWindow.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QPushButton>

#include "controls/rules/TextMeasurer.h"
#include "controls/services/LocalizedText.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/ApplicationModalRun.h"
#include "controls/widgets/LayerBackedView.h"
#include "download/AfterDownloadsControl.h"
#include "download/DownloadListPane.h"
#include "download/DownloadManager.h"
#include "download/InputDownloadUrlWindow.h"
#include "foundation/Dispatch.h"

using app_detail::localizedString;

ToolBoxDownloadWindow* ToolBoxDownloadWindow::window(QWidget* parent)
{
    auto* w = new ToolBoxDownloadWindow(parent);
    w->awakeFromNib();
    return w;
}

namespace {

QPointer<ToolBoxDownloadWindow>& latestMenuWindow()
{
    // The pointer clears itself when its window is deleted, so menuWindow gives null then, even if
    // an earlier window is still open.
    static QPointer<ToolBoxDownloadWindow> latest;
    return latest;
}

} // namespace

void ToolBoxDownloadWindow::createDownloadAction()
{
    DispatchQueue::main()->after(0.3, [] {
        // This is the class's own static maker, which hides QWidget::window(). The window gets no
        // parent, so deletion on close is what frees it.
        ToolBoxDownloadWindow* made = window();
        made->setAttribute(Qt::WA_DeleteOnClose);
        QRect frame(QPoint(0, 0), made->size());
        if (QScreen* screen = QGuiApplication::primaryScreen()) frame.moveCenter(screen->availableGeometry().center());
        made->setGeometry(frame);
        made->show();
        latestMenuWindow() = made;
    });
}

ToolBoxDownloadWindow* ToolBoxDownloadWindow::menuWindow()
{
    return latestMenuWindow();
}

ToolBoxDownloadWindow::ToolBoxDownloadWindow(QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("toolBoxDownloadWindow"));
    setStyleSheet(QStringLiteral("#toolBoxDownloadWindow { background-color: rgb(54, 52, 61); }"));
    resize(836, 526);
}

ToolBoxDownloadWindow::~ToolBoxDownloadWindow()
{
    NotificationCenter::defaultCenter().removeObserver(closeObserver_);
}

void ToolBoxDownloadWindow::awakeFromNib()
{
    pane_ = new DownloadListPane(this);
    ApplicationModalRun::installWindowCloseNotifications();
    closeObserver_ = NotificationCenter::defaultCenter().addObserver(
        QString::fromLatin1(ApplicationModalRun::kWindowWillCloseNotification), nullptr, nullptr,
        [](const Notification&) { ApplicationModalRun::stopModal(); });
    afterDownloads_ = new AfterDownloadsControl(QSize(), pane_->leftBottomView());
    const DispatchLifetime::Watch alive = lifetime_.watch();
    // The pane is a child and is destroyed after this class's own members, so the handler tests
    // the watch before it reads downloadUrlWindow_.
    pane_->setFinishedListWillShow([this, alive] {
        if (!alive.expired() && downloadUrlWindow_) downloadUrlWindow_->hide();
    });
    addFileButton_ = new QPushButton(pane_->leftBottomView());
    addFileButton_->setCursor(Qt::PointingHandCursor);
    addFileButton_->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 4px; }"
                                                 "QPushButton:hover { background: #0FE0CE; }")
                                      .arg(DarkTheme::kAccent.css()));
    connect(addFileButton_, &QPushButton::clicked, this, [this] { addFileAction(); });
    addFileLabel_ = new QLabel(addFileButton_);
    addFileLabel_->setAlignment(Qt::AlignCenter);
    addFileLabel_->setFont(TextMeasurer::systemFont(13));
    addFileLabel_->setStyleSheet(QStringLiteral("color: #FFFFFF; background: transparent;"));
    // The label covers the whole button and would otherwise take its clicks.
    addFileLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    addFileLabel_->setText(localizedString("Paste URL"));
    // The list is tested now, not when the delay ends. The wait lets the opener place and show the
    // window first, as the link window is centred on its geometry.
    if (DownloadManager::defaultManager().downloadTasks().isEmpty()) {
        DispatchQueue::main()->after(kAutoAddDelaySeconds, [this, alive] {
            if (!alive.expired()) addFileAction();
        });
    }
}

void ToolBoxDownloadWindow::reloadData()
{
    pane_->reloadData();
}

void ToolBoxDownloadWindow::addFileAction()
{
    showDownloadWindow();
}

void ToolBoxDownloadWindow::showDownloadWindow()
{
    if (!downloadUrlWindow_) {
        downloadUrlWindow_ = InputDownloadUrlWindow::window(this);
        downloadUrlWindow_->setWindowTitle(localizedString("Copy and paste URL"));
    }
    const QRect frame = geometry();
    // Worked out on each call, so the link window follows a host that has moved: one at (542, 257)
    // sized 836 x 526 gives x = 542 + 418 - 256 = 704 and y = 257 + 263 - 92 = 428.
    downloadUrlWindow_->setGeometry(frame.x() + frame.width() / 2 - InputDownloadUrlWindow::kWidth / 2,
                                    frame.y() + frame.height() / 2 - InputDownloadUrlWindow::kHeight / 2,
                                    InputDownloadUrlWindow::kWidth, InputDownloadUrlWindow::kHeight);
    downloadUrlWindow_->show();
    downloadUrlWindow_->raise();
}

void ToolBoxDownloadWindow::resizeEvent(QResizeEvent*)
{
    pane_->setGeometry(rect());
    // Leaves a margin of 20 on both sides of the side bar. The button and the control are children
    // of the pane's bottom-left view, so their positions are relative to that view.
    const int w = DownloadListPane::kSideBarWidth - 40;
    addFileButton_->setGeometry(20, 16, w, 36);
    addFileLabel_->setGeometry(0, 0, w, 36);
    afterDownloads_->setGeometry(20, 68, w, 24);
}
