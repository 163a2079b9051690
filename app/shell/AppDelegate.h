#pragma once

#include <functional>
#include <memory>

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "foundation/DispatchLifetime.h"
#include "foundation/NotificationCenter.h"
#include "system/ScreenSaverInhibitor.h"

class ConvertWindow;
class DarkModeSource;
class QAction;
class QMenu;
class QSystemTrayIcon;

// The application's shell: starts everything in a fixed order once the application object exists (main
// window, theme observer, tray item, clipboard watcher, notification observers, crash reports and analytics,
// then the campaign hook), keeps the tray item whose image follows the desktop's dark mode and whether a
// conversion runs, keeps the Show/Hide titles of the menus in step with the main window, hides the add-file
// items while adding is not allowed, takes the files and the "convert" action of later launches, and removes
// the tray item when the application ends. The application lives on when its last window closes. Made once
// by the start-up (tests make their own); main thread.
class AppDelegate : public QObject {
public:
    // The settings keys of the analytics client's secret (no built-in value; the environment variable
    // QUELLIX_ANALYTICS_SECRET wins). The secret is only read, never written, logged or shown.
    static constexpr const char* kAnalyticsSecretKey = "AnalyticsAppSecret";
    static constexpr const char* kConvertUserData = "convert";

    explicit AppDelegate(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~AppDelegate() override;

    // The steps run when launching has finished, in this order.
    void applicationDidFinishLaunching();
    // The names of the start-up steps run so far, in order (tests).
    const QStringList& startupSteps() const { return startupSteps_; }
    // Run as the last start-up step, where the campaign request goes; unset: nothing.
    static std::function<void()>& campaignHook();

    // ---- tray item
    void updateIcon();
    bool isConverting() const { return isConverting_; }
    bool isDarkMode() const;
    // The image the tray item shows ("top_ic_logo", "_dark", "_convert", "_convert_dark"); empty without one.
    QString statusItemImageName() const { return statusItemImageName_; }
    // The tray icon while one is shown (null where the desktop has no tray, and after termination).
    QSystemTrayIcon* statusItem() const { return item_.get(); }
    int statusItemRebuilds() const { return rebuilds_; }
    static QString statusImageName(bool converting, bool dark);

    // ---- menus
    QMenu* statusMenu() const { return statusMenu_; }
    QAction* createTaskItem() const { return createTaskItem_; }
    QAction* createDownloadTaskItem() const { return createDownloadTaskItem_; }
    QAction* exitItem() const { return exitItem_; }
    QAction* addFileItem() const { return addFileItem_; }
    QAction* changingTitleMenuItem() const { return changingTitleMenuItem_; }
    QAction* changingTitleMenuItemStatus() const { return changingTitleMenuItemStatus_; }
    QAction* changingTitleMenuItemLite() const { return changingTitleMenuItemLite_; }
    QAction* changingTitleMenuItemStatusLite() const { return changingTitleMenuItemStatusLite_; }
    QAction* quitItem() const { return quitItem_; }
    void configureWindowMenuItem(bool hidden);
    // Enables the help, mail and maker-page items whose settings let them act (a tooltip says why not).
    void updateMenuAvailability();
    void enableImprotFile();
    void disEnableImprotFile();
    void applicationDidBecomeActive() { configureWindowMenuItem(false); }
    void applicationWillResignActive() { configureWindowMenuItem(true); }

    // ---- outside requests
    // The desktop's "Convert" action for one file: a video file with the user data "convert" is added to the
    // conversion list and the main window is shown; anything else is ignored.
    void editDocumentFromURL(const QUrl& url, const QString& userData);
    // A later launch's request (or this launch's own arguments): with the action, each file goes to
    // editDocumentFromURL; plain files open in the players; no files and no action show the main window.
    void handleLaunchRequest(const QList<QUrl>& files, const QString& action);
    // The tray's activation and a launch without files: shows the main window when it is hidden.
    void applicationShouldHandleReopen();
    void updateApp();
    // Removes the tray item; nothing is saved.
    void applicationWillTerminate();

private:
    void buildMenus();
    void addNotification();
    // `rebuild`: a conversion notification, which rebuilds the item even when its look stays.
    void conversionStateChanged(bool rebuild);
    void step(const char* name) { startupSteps_.append(QString::fromLatin1(name)); }

    std::unique_ptr<DarkModeSource> darkMode_;
    ConvertWindow* convertWindow_ = nullptr;
    std::unique_ptr<QMenu> statusMenuOwner_;
    QMenu* statusMenu_ = nullptr;
    std::unique_ptr<QSystemTrayIcon> item_;
    QString statusItemImageName_;
    int rebuilds_ = 0;
    bool isConverting_ = false;
    ScreenSaverInhibitor conversionAwake_; // held while the queue converts
    bool terminated_ = false;
    QAction* createTaskItem_ = nullptr;
    QAction* createDownloadTaskItem_ = nullptr;
    QAction* exitItem_ = nullptr;
    QAction* addFileItem_ = nullptr;
    QAction* changingTitleMenuItem_ = nullptr;
    QAction* changingTitleMenuItemStatus_ = nullptr;
    QAction* changingTitleMenuItemLite_ = nullptr;
    QAction* changingTitleMenuItemStatusLite_ = nullptr;
    QAction* quitItem_ = nullptr;
    QAction* helpItem_ = nullptr;
    QAction* moreItem_ = nullptr;
    QList<QAction*> mailItems_;
    QList<QAction*> mainMenuActions_;
    QStringList startupSteps_;
    QList<NotificationToken> tokens_;
    DispatchLifetime lifetime_;
};
