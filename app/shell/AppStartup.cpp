#include "shell/AppStartup.h"

#include <chrono>
#include <cstdio>
#include <thread>
#include <utility>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSessionManager>

#include "app/editor/QVEditorLaunch.h"
#include "app/editor/pop/QVEditorNotice.h"
#include "app/editor/window/QVEditWindow.h"
#include "app/player/MediaDocumentServer.h"
#include "app/player/PlayerExportJobs.h"
#include "controls/services/LocalizedText.h"
#include "controls/theme/ControlImages.h"
#include "controls/theme/DarkTheme.h"
#include "controls/widgets/AccessibleControl.h"
#include "foundation/Dispatch.h"
#include "foundation/InstanceLock.h"
#include "foundation/LoggingRules.h"
#include "foundation/UserDefaults.h"
#include "shell/AppDelegate.h"
#include "shell/AppMenuActions.h"
#include "shell/ConvertWindow.h"
#include "shell/LaunchFeedback.h"
#include "shell/TerminationSignals.h"
#include "shell/campaign/AppCampaign.h"
#include "shell/campaign/CampaignSettings.h"
#include "shell/campaign/FTool.h"
#include "shell/campaign/RateWindow.h"
#include "shell/campaign/RecommendDownloadView.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/TechConvertExport.h"
#include "tasks/TechConvertMerge.h"

namespace {

using app_detail::localized;

// How long a start that finds the data owned waits for the owner's socket: the owner of a start at the same
// moment listens within this.
constexpr int kHandOverWaitMs = 5000;
// Set when the converter runs (not the editor alone): only then are there a conversion queue and its data.
bool converterRunning = false;

// SIGTERM, SIGINT, SIGHUP, the session's end and the menus' Quit: whatever windows are open (a running export,
// a player playing, a window that would refuse to close), running saves and conversions stop and remove their
// partial files, the settings are written and the event loop ends; the process then ends without tearing down
// what is only memory (players, decoders and sound threads go with it). No window is asked whether it may
// close. The bound armed first ends the process should any of this hang.
bool ending = false;

void endApplication()
{
    if (std::exchange(ending, true)) return;
    TerminationSignals::armBound();
    PlayerExportJobs::cancelAll();
    if (converterRunning) {
        ConvertDataManager& queue = ConvertDataManager::defaultManager();
        queue.cancelAllConvertTasks();
        queue.saveData();
    }
    UserDefaults::standardUserDefaults().synchronize();
    QCoreApplication::exit(0);
}

void installTermination(QObject* owner)
{
    TerminationSignals::install(owner, [] { endApplication(); });
    // The desktop session ends: the same orderly end.
    QObject::connect(qApp, &QGuiApplication::commitDataRequest, owner, [](QSessionManager&) { endApplication(); },
                     Qt::DirectConnection);
}

// Another process owns the user's data: this start hands its files to it and changes nothing. Where the owner
// cannot be reached (it listens in another runtime folder), a window says so.
int handOverToOwner(const QList<QUrl>& files, const QString& action, const QString& serverName)
{
    const LaunchFeedback::Launch launch = LaunchFeedback::thisLaunch();
    const MediaDocumentServer::Launch handed{launch.startupId, launch.activationToken};
    QElapsedTimer waited;
    waited.start();
    QString ownerServer;
    for (;;) {
        if (MediaDocumentServer::forwardToRunningInstance(files, action, serverName, 2000, handed)) return 0;
        // The owner listens elsewhere (another runtime folder): no use waiting.
        ownerServer = InstanceLock::holderServerName();
        if (!ownerServer.isEmpty() && ownerServer != serverName) break;
        if (waited.elapsed() >= kHandOverWaitMs) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const qint64 owner = InstanceLock::holderProcessId();
    const QString who = owner > 0 ? localized("Quellix Converter is already running (process %1) with your files and "
                                              "settings,")
                                        .arg(owner)
                                  : localized("Quellix Converter is already running with your files and settings,");
    const QString where =
        ownerServer.isEmpty() || ownerServer == serverName
            ? localized("but it does not answer at %1.").arg(QDir::toNativeSeparators(serverName))
            : localized("but this start cannot reach it: it answers at %1, which is not in this session's runtime "
                        "folder (%2 was not found).")
                  .arg(QDir::toNativeSeparators(ownerServer), QDir::toNativeSeparators(serverName));
    const QString text = who + QLatin1Char(' ') + where + QLatin1Char(' ') +
                         localized("Nothing was changed. Open the files from the session where it runs, or quit it "
                                   "first.");
    std::fprintf(stderr, "quellix-converter: %s\n", qPrintable(text));
    DarkTheme::install(*qApp);
    QMessageBox box(QMessageBox::Warning, localized("Quellix Converter Is Already Running"), text, QMessageBox::Ok);
    box.exec();
    return 1;
}

int runEditor(QApplication& app, const QVEditorLaunch::Request& request)
{
    QApplication::setQuitOnLastWindowClosed(true);
    installTermination(&app);
    DarkTheme::install(app);
    AccessibleControl::install(app);
    QApplication::setWindowIcon(ControlImages::appIcon());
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
    const QList<QUrl> openedFiles = MediaDocumentServer::filesFromArguments(arguments);
    const QString action = MediaDocumentServer::actionFromArguments(arguments);
    const QString serverName = MediaDocumentServer::defaultServerName();
    // One instance per user's data: the lock's holder owns the temporary folder and the project store; a later
    // start hands its files and action to it and ends.
    if (!InstanceLock::acquire()) {
        if (InstanceLock::isHeldElsewhere()) return handOverToOwner(openedFiles, action, serverName);
        // No lock can be had at all (the data folder cannot be written): the program runs, clearing nothing.
        std::fprintf(stderr, "quellix-converter: cannot take %s; nothing left by earlier runs is cleared\n",
                     qPrintable(InstanceLock::lockFilePath()));
    }
    // Listening at once: a start at the same moment waits for this socket.
    MediaDocumentServer documentServer;
    if (documentServer.listen(serverName)) InstanceLock::noteServerName(serverName);
    // The application lives on with its tray item and menus when the main window is closed.
    QApplication::setQuitOnLastWindowClosed(false);
    converterRunning = true;
    installTermination(&app);
    // The menus' and the tray's Quit end as SIGTERM does.
    AppMenuActions::setTerminator([] { endApplication(); });
    DarkTheme::install(app);
    AccessibleControl::install(app);
    QApplication::setWindowIcon(ControlImages::appIcon());
    ConvertDataManager::defaultManager().setExportFactory(TechConvertExport::factory());
    ConvertDataManager::defaultManager().setMergeFactory(TechConvertMerge::factory());

    // Around the converter: the Toolbox tab's recommended-app tiles, the campaign once the analytics client has
    // started, the Edit Video page and the rate window's per-version marks.
    RecommendDownloadView::installToolBoxTiles();
    AppDelegate::campaignHook() = [] { AppCampaign::startAdvertRequest(); };
    ConvertWindow::setEditVideoHandler([] { FTool::openEditorApp(); });
    ConvertWindow::setEditVideoAvailability(
        [] { return FTool::canOpenEditorApp(); },
        AppMenuActions::unavailableReason(CampaignSettings::kEditorStoreKey));
    AppMenuActions::rateHook() = [] { RateWindow::window()->setDidTapForCurrentVersion(); };
    AppMenuActions::mailSentHook() = [] { RateWindow::window()->cancelForCurrentVersion(); };

    AppDelegate delegate;
    documentServer.setRequestHandler(
        [&delegate](const QList<QUrl>& files, const QString& name) { delegate.handleLaunchRequest(files, name); });
    // A handed-over launch ends its startup feedback; without files it brings the main window forward.
    documentServer.setLaunchHandler(
        [](const MediaDocumentServer::Launch& launch, const QList<QUrl>& files, const QString& name) {
            LaunchFeedback::complete({launch.startupId, launch.activationToken},
                                     files.isEmpty() || !name.isEmpty() ? ConvertWindow::window() : nullptr);
        });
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
