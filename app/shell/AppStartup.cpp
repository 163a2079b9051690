#include "shell/AppStartup.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <utility>

#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include "app/editor/QVEditorLaunch.h"
#include "app/editor/pop/QVEditorNotice.h"
#include "app/editor/window/QVEditWindow.h"
#include "app/player/MediaDocumentServer.h"
#include "app/player/PlayerExportJobs.h"
#include "controls/theme/ControlImages.h"
#include "controls/theme/DarkTheme.h"
#include "foundation/Dispatch.h"
#include "foundation/LoggingRules.h"
#include "foundation/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/AppMenuActions.h"
#include "shell/ConvertWindow.h"
#include "shell/campaign/AppCampaign.h"
#include "shell/campaign/FTool.h"
#include "shell/campaign/RateWindow.h"
#include "shell/campaign/RecommendDownloadView.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/TechConvertExport.h"
#include "tasks/TechConvertMerge.h"

namespace {

int terminationPipe[2] = {-1, -1};

// The longest the orderly end may take after SIGTERM before the process ends on the spot (its files are
// saved and its partial files removed first).
constexpr int kTerminationBoundMs = 600;
// Set when the converter runs (not the editor alone): only then are there a conversion queue and its data.
bool converterRunning = false;

// SIGTERM, SIGINT, SIGHUP and the session's end: whatever windows are open (a running export, a player
// playing, a window that would refuse to close), running saves and conversions stop and remove their partial
// files, the settings are written and the event loop ends; the process then ends without tearing down what
// is only memory (players, decoders and sound threads go with it). No window is asked whether it may close.
bool ending = false;

void endApplication()
{
    if (std::exchange(ending, true)) return;
    // The bound: a teardown that hangs (a device, a child process) cannot keep the process alive.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTerminationBoundMs));
        std::fflush(nullptr);
        ::_exit(0);
    }).detach();
    PlayerExportJobs::cancelAll();
    if (converterRunning) {
        ConvertDataManager& queue = ConvertDataManager::defaultManager();
        queue.cancelAllConvertTasks();
        queue.saveData();
    }
    UserDefaults::standardUserDefaults().synchronize();
    QCoreApplication::exit(0);
}

void onTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here; the event loop reads the byte.
    [[maybe_unused]] const ssize_t written = ::write(terminationPipe[1], &byte, 1);
}

void installTerminationSignals(QObject* owner)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, terminationPipe) != 0) return;
    auto* notifier = new QSocketNotifier(terminationPipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char byte = 0;
        [[maybe_unused]] const ssize_t got = ::read(terminationPipe[0], &byte, 1);
        endApplication();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGHUP, &action, nullptr);
    // The desktop session ends: the same orderly end.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, owner, [](QSessionManager&) { endApplication(); },
                     Qt::DirectConnection);
}

int runEditor(QApplication& app, const QVEditorLaunch::Request& request)
{
    QApplication::setQuitOnLastWindowClosed(true);
    installTerminationSignals(&app);
    DarkTheme::install(app);
    QApplication::setWindowIcon(ControlImages::icon(QStringLiteral("app_icon")));
    // Released (the project saved, then the folder's lock let go) when the loop ends.
    const QVEditorLaunch::Opened opened = QVEditorLaunch::openEditRequest(request);
    for (const QString& warning : opened.warnings) std::fprintf(stderr, "quellix-converter: %s\n", qPrintable(warning));
    const QString title = QStringLiteral("Quellix Converter");
    if (!opened.window) {
        // The refusal in a window too; the program ends when it is closed.
        std::fprintf(stderr, "quellix-converter: %s\n", qPrintable(opened.error));
        QVEditorNotice::show(nullptr, title, opened.error);
        app.exec();
        return 1;
    }
    opened.window->show();
    if (!opened.warnings.isEmpty()) QVEditorNotice::show(opened.window.get(), title, opened.warnings.join(QLatin1Char('\n')));
    return app.exec();
}

} // namespace

int runQuellixApplication(QApplication& app)
{
    LoggingRules::install();
    QCoreApplication::setOrganizationName(QStringLiteral("Quellix"));
    QCoreApplication::setApplicationName(QStringLiteral("Quellix Converter"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUELLIX_VERSION));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Quellix Converter"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quellix-converter"));
    DispatchQueue::attachMainQueue();
    const QStringList arguments = QCoreApplication::arguments();
    // "--edit [PROJECT-FOLDER] [FILE...]": the editor alone, in this process, until its window closes.
    if (const auto request = QVEditorLaunch::editRequestFromArguments(arguments)) return runEditor(app, *request);
    // One running instance: a later launch hands its files and action to it and ends.
    const QList<QUrl> openedFiles = MediaDocumentServer::filesFromArguments(arguments);
    const QString action = MediaDocumentServer::actionFromArguments(arguments);
    if (MediaDocumentServer::forwardToRunningInstance(openedFiles, action, MediaDocumentServer::defaultServerName()))
        return 0;
    // The application lives on with its tray item and menus when the main window is closed.
    QApplication::setQuitOnLastWindowClosed(false);
    converterRunning = true;
    installTerminationSignals(&app);
    DarkTheme::install(app);
    QApplication::setWindowIcon(ControlImages::icon(QStringLiteral("app_icon")));
    ConvertDataManager::defaultManager().setExportFactory(TechConvertExport::factory());
    ConvertDataManager::defaultManager().setMergeFactory(TechConvertMerge::factory());

    // Around the converter: the Toolbox tab's recommended-app tiles, the campaign once the analytics client has
    // started, the Edit Video page and the rate window's per-version marks.
    RecommendDownloadView::installToolBoxTiles();
    AppDelegate::campaignHook() = [] { AppCampaign::startAdvertRequest(); };
    ConvertWindow::setEditVideoHandler([] { FTool::openEditorApp(); });
    AppMenuActions::rateHook() = [] { RateWindow::window()->setDidTapForCurrentVersion(); };
    AppMenuActions::mailSentHook() = [] { RateWindow::window()->cancelForCurrentVersion(); };

    AppDelegate delegate;
    MediaDocumentServer documentServer;
    documentServer.setRequestHandler(
        [&delegate](const QList<QUrl>& files, const QString& name) { delegate.handleLaunchRequest(files, name); });
    documentServer.listen();
    delegate.applicationDidFinishLaunching();
    if (!openedFiles.isEmpty()) delegate.handleLaunchRequest(openedFiles, action);
    const int status = app.exec();
    if (ending) {
        // Ended by a signal or the session: everything of value is saved; the rest is memory, which the system
        // takes back at once.
        std::fflush(nullptr);
        ::_exit(status);
    }
    return status;
}
