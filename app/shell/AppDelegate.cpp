/*
 * Runs the application's shell: builds the menus, takes start-up through named steps and keeps the
 * tray item in line with the theme and the conversion queue. The constructor makes the actions,
 * which applicationDidFinishLaunching later hands to the main window. Notifications about
 * conversions, the queue's list handler and the theme handler lead to updateIcon, which builds a
 * new tray item from isConverting_ and the dark mode. Callbacks registered with longer-lived
 * objects test a weak watch of lifetime_ before they touch this one. Once applicationWillTerminate
 * has run, no tray item is made again.
 */
#include "shell/AppDelegate.h"

#include <QAction>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QSystemTrayIcon>

#include "app/player/MediaDocumentServer.h"
#include "controls/services/LocalizedText.h"
#include "controls/theme/ControlImageNames.h"
#include "controls/theme/ControlImages.h"
#include "download/PasteWatcher.h"
#include "export/QVConvertManager.h"
#include "foundation/LatestFileWriter.h"
#include "foundation/SecretEnvironment.h"
#include "foundation/UserDefaults.h"
#include "services/AnalyticsClient.h"
#include "services/UpdateChecker.h"
#include "shell/AppMenuActions.h"
#include "shell/ConvertWindow.h"
#include "shell/DarkModeSource.h"
#include "tasks/ConvertDataManager.h"

namespace {

using app_detail::localized;

constexpr char kConvertCancelNotification[] = "kConvertCancelNotification";

// The environment is asked first, and the settings count only when it gives nothing. Blanks or a
// newline around the environment value are trimmed off.
QString analyticsSecret()
{
    const QByteArray environment = SecretEnvironment::value(QByteArrayLiteral("QUELLIX_ANALYTICS_SECRET"));
    if (!environment.isEmpty()) return QString::fromLatin1(environment).trimmed();
    return UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(AppDelegate::kAnalyticsSecretKey));
}

} // namespace

// The static is made on first use and returned by reference, so a caller can assign the hook
// before any AppDelegate exists.
std::function<void()>& AppDelegate::campaignHook()
{
    static std::function<void()> hook;
    return hook;
}

AppDelegate::AppDelegate(QDBusConnection bus, QObject* parent)
    : QObject(parent), darkMode_(std::make_unique<DarkModeSource>(std::move(bus)))
{
    buildMenus();
    // An active application offers Hide and an inactive one offers Show. The other states, hidden
    // and suspended, leave the titles as they are.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationDidBecomeActive();
        else if (state == Qt::ApplicationInactive)
            applicationWillResignActive();
    });
    // aboutToQuit is sent while the application object still exists, so the tray item can go and
    // pending files can be written before anything is torn down.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { applicationWillTerminate(); });
}

AppDelegate::~AppDelegate()
{
    // The observers go first, so no notification can arrive while the rest of the object is taken
    // apart.
    for (const auto& token : tokens_) NotificationCenter::defaultCenter().removeObserver(token);
    // A deleted action leaves every menu and window it was added to.
    qDeleteAll(mainMenuActions_);
}

// The parts are added in a fixed order, which the image names must follow: converting on a dark
// desktop gives "top_ic_logo_convert_dark", idle on a light one just "top_ic_logo".
QString AppDelegate::statusImageName(bool converting, bool dark)
{
    QString name = QStringLiteral("top_ic_logo");
    if (converting) name += QStringLiteral("_convert");
    if (dark) name += QStringLiteral("_dark");
    return name;
}

bool AppDelegate::isDarkMode() const
{
    return darkMode_->isDark();
}

void AppDelegate::buildMenus()
{
    // The menu has no parent widget, so the unique_ptr owns it. item_ is declared after it and is
    // therefore destroyed first, while the menu it points to still exists.
    statusMenuOwner_ = std::make_unique<QMenu>();
    statusMenu_ = statusMenuOwner_.get();
    createTaskItem_ = statusMenu_->addAction(localized("New Conversion Tasks"), [] { AppMenuActions::createConvertAction(); });
    createDownloadTaskItem_ =
        statusMenu_->addAction(localized("New Download Tasks"), [] { AppMenuActions::createDownloadAction(); });
    statusMenu_->addSeparator();
    // The title is read at the moment of the click, not when connecting, because
    // changeMenuTitleAction works out from that text whether Show or Hide was meant.
    auto showHide = [](QAction* item) {
        QObject::connect(item, &QAction::triggered, item, [item] { AppMenuActions::changeMenuTitleAction(item->text()); });
    };
    // Made without text, like the two main menu items below: configureWindowMenuItem(false) at the
    // end of buildMenus gives all four their first titles.
    changingTitleMenuItemStatus_ = statusMenu_->addAction(QString());
    changingTitleMenuItemStatusLite_ = statusMenu_->addAction(QString());
    showHide(changingTitleMenuItemStatus_);
    showHide(changingTitleMenuItemStatusLite_);
    // The menus show the short pair; the long pair carries the edition word.
    changingTitleMenuItemStatus_->setVisible(false);
    statusMenu_->addSeparator();
    exitItem_ = statusMenu_->addAction(localized("Quit"), [] { AppMenuActions::ExitAction(); });

    // Makes an action without a parent and records it in mainMenuActions_. That list sets the
    // order of the main menu and also carries ownership, as the destructor deletes what is in it.
    // A null run connects nothing, which suits separators and the Show/Hide items that showHide
    // connects. The application-wide context lets a shortcut work from whichever of the program's
    // windows has the focus.
    auto mainAction = [this](const QString& title, std::function<void()> run, const QKeySequence& keys = {}) {
        auto* action = new QAction(title);
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            action->setShortcutContext(Qt::ApplicationShortcut);
        }
        if (run) connect(action, &QAction::triggered, action, std::move(run));
        mainMenuActions_.append(action);
        return action;
    };
    addFileItem_ = mainAction(localized("Add Files..."), [] { AppMenuActions::AddFileAction(); }, QKeySequence::Open);
    changingTitleMenuItem_ = mainAction(QString(), nullptr);
    // The shortcut sits on the short title because its long twin is hidden below.
    changingTitleMenuItemLite_ = mainAction(QString(), nullptr, QKeySequence(Qt::CTRL | Qt::Key_H));
    showHide(changingTitleMenuItem_);
    showHide(changingTitleMenuItemLite_);
    changingTitleMenuItem_->setVisible(false);
    mainAction(localized("New Download Tasks"), [] { AppMenuActions::showDownloadWindow(); });
    mainAction(QString(), nullptr)->setSeparator(true);
    helpItem_ = mainAction(localized("Online Help"), [] { AppMenuActions::faqAction(); }, QKeySequence::HelpContents);
    mailItems_ = {mainAction(localized("Report a Bug"), [] { AppMenuActions::reportABug(); }),
                  mainAction(localized("Propose a New Feature"), [] { AppMenuActions::proposeANewFeature(); }),
                  mainAction(localized("General Questions"), [] { AppMenuActions::generalQuestions(); })};
    moreItem_ = mainAction(localized("More Apps"), [] { AppMenuActions::moreAction(); });
    updateMenuAvailability();
    mainAction(localized("Check for Updates..."), [this] { updateApp(); });
    mainAction(QString(), nullptr)->setSeparator(true);
    quitItem_ = mainAction(localized("Quit Quellix Converter"), [] { AppMenuActions::customTermile(); },
                           QKeySequence::Quit);
    configureWindowMenuItem(false);
}

void AppDelegate::updateMenuAvailability()
{
    // Items whose settings are unset cannot act: disabled, saying why.
    const auto set = [](QAction* item, bool available, const char* key) {
        if (!item) return;
        item->setEnabled(available);
        item->setToolTip(available ? QString() : AppMenuActions::unavailableReason(key));
    };
    set(helpItem_, AppMenuActions::canOpenPage(AppMenuActions::helpPageURL()), AppMenuActions::kWebSiteKey);
    set(moreItem_, AppMenuActions::canOpenPage(AppMenuActions::homePageURL()), AppMenuActions::kWebSiteKey);
    for (QAction* item : mailItems_) set(item, AppMenuActions::canSendMail(), AppMenuActions::kSupportMailKey);
    // The main window's Hide can be undone only from the tray's Show: without a tray it is not offered.
    const bool tray = QSystemTrayIcon::isSystemTrayAvailable();
    // Disabling the short item also turns off its Ctrl+H, so without a tray the window cannot be
    // hidden by that key either.
    for (QAction* item : {changingTitleMenuItem_, changingTitleMenuItemLite_}) {
        if (!item) continue;
        item->setEnabled(tray);
        item->setToolTip(tray ? QString() : localized("Not available: the desktop has no tray to show the window again."));
    }
}

// Each step is recorded after its work is done, so startupSteps shows how far start-up came. The
// order matters: the window comes first because later steps and menu updates build on it, and the
// observers come after the first tray item.
void AppDelegate::applicationDidFinishLaunching()
{
    convertWindow_ = ConvertWindow::window();
    for (QAction* action : mainMenuActions_) {
        convertWindow_->mainMenu()->addAction(action);
        // Adding the actions to the window as well ties their shortcuts to it, not just to a popup
        // menu that is closed most of the time.
        convertWindow_->addAction(action);
    }
    // The settings may change while the program runs: looked at again each time the menu opens.
    convertWindow_->mainMenu()->setToolTipsVisible(true);
    connect(convertWindow_->mainMenu(), &QMenu::aboutToShow, this, [this] {
        updateMenuAvailability();
        if (convertWindow_) convertWindow_->updateEditVideoAvailability();
    });
    convertWindow_->show();
    step("window");

    // The weak watch keeps the handler from using this object after its end.
    const auto weak = lifetime_.watch();
    darkMode_->setChangeHandler([this, weak] {
        if (!weak.expired()) updateIcon();
    });
    step("theme");

    // isConverting_ is still false here, since the observers that change it are added two steps
    // later; the first item therefore has the idle look.
    updateIcon();
    step("statusItem");

    PasteWatcher::sharedWatcher().watch();
    step("pasteWatcher");

    addNotification();
    step("observers");

    // Only the tray's download item is hidden; the main menu has its own action for the download
    // window.
    createDownloadTaskItem_->setVisible(false);
    step("hideDownloadItem");

    // Crash reports stay in the client's local record: no endpoint is configured, so nothing is sent.
    step("crashReporting");

    // The step is recorded whether or not the secret passes the form test, so "analytics" in the
    // list does not prove that the client was started.
    const QString secret = analyticsSecret();
    if (AnalyticsClient::isSecretForm(secret))
        AnalyticsClient::shared().start(secret, {QString::fromLatin1(AnalyticsClient::kCrashesService),
                                                 QString::fromLatin1(AnalyticsClient::kAnalyticsService)});
    step("analytics");

    // Calling an empty std::function throws, so the hook is tested first.
    if (campaignHook()) campaignHook()();
    step("campaign");
}

void AppDelegate::addNotification()
{
    auto& center = NotificationCenter::defaultCenter();
    const auto weak = lifetime_.watch();
    // The names only say that something happened: conversionStateChanged asks the queue for the
    // actual state. A finished task with others still waiting therefore keeps the converting look.
    for (const char* name : {kConvertStatusChangeNoti, kConvertFinishNotification, kConvertFailedNotification,
                             kConvertCancelNotification})
        tokens_ << center.addObserver(QString::fromLatin1(name), nullptr, nullptr, [this, weak](const Notification&) {
            if (!weak.expired()) conversionStateChanged(true);
        });
    // changeMenuTitleAction posts 1 after hiding the window and 0 after showing it, which toBool
    // turns into the hidden flag.
    tokens_ << center.addObserver(QString::fromLatin1(kChangeMenuTitleNoti), nullptr, nullptr,
                                  [this, weak](const Notification& n) {
                                      if (weak.expired()) return;
                                      configureWindowMenuItem(
                                          n.userInfo.value(QString::fromLatin1(kChangeMenuTitleKey)).toBool());
                                  });
    tokens_ << center.addObserver(QString::fromLatin1(kEnableImprotUpdateNotificationKey), nullptr, nullptr,
                                  [this, weak](const Notification&) {
                                      if (!weak.expired()) enableImprotFile();
                                  });
    tokens_ << center.addObserver(QString::fromLatin1(kDisEnableImprotUpdateNotificationKey), nullptr, nullptr,
                                  [this, weak](const Notification&) {
                                      if (!weak.expired()) disEnableImprotFile();
                                  });
    // A cancel posts no conversion notification: the queue's list change follows it as well.
    ConvertDataManager& queue = ConvertDataManager::defaultManager();
    // The queue has a single handler slot, so the one already there is kept and called first;
    // dropping it would cut off its owner. Nothing here takes the new handler out again: once this
    // object has ended, it only passes the call on to the previous one. A list change passes
    // false, so it rebuilds the tray item only when the state differs.
    auto previous = queue.convertListChangeHandle;
    queue.convertListChangeHandle = [this, weak, previous] {
        if (previous) previous();
        if (!weak.expired()) conversionStateChanged(false);
    };
}

void AppDelegate::conversionStateChanged(bool rebuild)
{
    // The item shows converting exactly while the queue's waiting list holds a task.
    const bool converting = !ConvertDataManager::defaultManager().convertFinish();
    // With rebuild false, going from one waiting task to two leaves converting true and stops
    // here. With rebuild true an unchanged state still goes on to updateIcon.
    if (!rebuild && converting == isConverting_) return;
    isConverting_ = converting;
    // A running queue keeps the machine from idle sleep until it ends.
    if (converting) conversionAwake_.inhibit(QStringLiteral("Converting"));
    else conversionAwake_.uninhibit();
    updateIcon();
}

void AppDelegate::updateIcon()
{
    // Late notifications or theme changes end here, so they cannot bring the tray item back while
    // the program closes.
    if (terminated_) return;
    const QString name = statusImageName(isConverting_, isDarkMode());
    ++rebuilds_;
    statusItemImageName_ = name;
    // One item at a time: the new one replaces the old, which leaves the tray as it goes.
    std::unique_ptr<QSystemTrayIcon> previous = std::move(item_);
    // Where no tray is available item_ stays null, because the old item has already been moved out
    // of it.
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        // Idle, the item names the application's theme icon, which the panel draws in its own way; the
        // drawn mark (readable on light and dark panels) stands in where the theme has no such icon, and
        // always shows the converting state.
        const QIcon mark = ControlImages::icon(name);
        item_ = std::make_unique<QSystemTrayIcon>(
            isConverting_ ? mark : QIcon::fromTheme(QLatin1String(kAppIconThemeName), mark));
        item_->setToolTip(QGuiApplication::applicationDisplayName());
        item_->setContextMenu(statusMenu_);
        // Activation also reports context and middle clicks, which are left alone. If a double
        // click arrives as two activations, the second finds the window visible and does nothing.
        connect(item_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                applicationShouldHandleReopen();
        });
        item_->show();
    }
    previous.reset();
    // The tray titles are looked up again at every rebuild, so a changed translation shows from
    // then on.
    createTaskItem_->setText(localized("New Conversion Tasks"));
    createDownloadTaskItem_->setText(localized("New Download Tasks"));
    exitItem_->setText(localized("Quit"));
}

// changeMenuTitleAction compares the clicked title with these same four strings, so a text changed
// here must be changed there too. A title it does not recognise would act as a plain toggle.
void AppDelegate::configureWindowMenuItem(bool hidden)
{
    const QString longTitle = hidden ? localized("Show Quellix Converter Pro") : localized("Hide Quellix Converter Pro");
    const QString shortTitle = hidden ? localized("Show Quellix Converter") : localized("Hide Quellix Converter");
    changingTitleMenuItem_->setText(longTitle);
    changingTitleMenuItemStatus_->setText(longTitle);
    changingTitleMenuItemLite_->setText(shortTitle);
    changingTitleMenuItemStatusLite_->setText(shortTitle);
}

void AppDelegate::enableImprotFile()
{
    createTaskItem_->setVisible(true);
    addFileItem_->setVisible(true);
}

// A hidden action does not answer its shortcut either, so the Open keys stop adding files along
// with the menu item.
void AppDelegate::disEnableImprotFile()
{
    createTaskItem_->setVisible(false);
    addFileItem_->setVisible(false);
}

void AppDelegate::editDocumentFromURL(const QUrl& url, const QString& userData)
{
    // The user data must match exactly, including case; otherwise the call ends before the window
    // is touched.
    if (!url.isValid() || userData != QLatin1String(kConvertUserData)) return;
    // Every file goes to the list's import, which takes the video and sound types of the catalogue (a sound
    // file becomes a sound conversion) and says which files it refuses, and why.
    ConvertWindow* window = ConvertWindow::window();
    window->addTaskWithFileURLs({url});
    window->show();
    window->raise();
    window->activateWindow();
}

void AppDelegate::handleLaunchRequest(const QList<QUrl>& files, const QString& action)
{
    // The action is looked at before the files: with an action but no files nothing happens, and
    // an unknown action is turned away for each file by editDocumentFromURL.
    if (!action.isEmpty()) {
        for (const QUrl& file : files) editDocumentFromURL(file, action);
        return;
    }
    if (files.isEmpty()) {
        applicationShouldHandleReopen();
        return;
    }
    MediaDocumentServer::openFiles(files);
}

void AppDelegate::applicationShouldHandleReopen()
{
    ConvertWindow* window = ConvertWindow::window();
    // Qt counts a minimized window as visible, so both states are tested. A window already on
    // screen is left where it is and not raised.
    if (window->isVisible() && !window->isMinimized()) return;
    // Clears the minimized flag alone, so a maximized window comes back maximized.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void AppDelegate::updateApp()
{
    // The answer may come after the window has gone. The pointer is then null, and the message
    // opens without a parent and blocks no window.
    QPointer<ConvertWindow> window = ConvertWindow::currentWindow();
    UpdateChecker::shared().checkForUpdates(
        QCoreApplication::applicationVersion(), [window](UpdateChecker::Result result, const QString& version) {
            QString text;
            switch (result) {
            case UpdateChecker::Result::NotConfigured: text = localized("No update address is set."); break;
            case UpdateChecker::Result::UpToDate: text = localized("Quellix Converter is up to date."); break;
            case UpdateChecker::Result::NewerAvailable:
                text = localized("Quellix Converter %1 is available.").arg(version);
                break;
            case UpdateChecker::Result::Failed: text = localized("The update check failed."); break;
            }
            auto* box = new QMessageBox(QMessageBox::Information, localized("Check for Updates"), text,
                                        QMessageBox::Ok, window);
            // open() returns at once and nothing keeps the pointer, so the box has to delete
            // itself when it closes.
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(window ? Qt::WindowModal : Qt::NonModal);
            box->open();
        });
}

void AppDelegate::applicationWillTerminate()
{
    // Set before the item is removed, so that no later updateIcon can put a new one in the tray.
    terminated_ = true;
    item_.reset();
    statusItemImageName_.clear();
    // The files written off the main thread are on disk before the process ends.
    LatestFileWriter::shared().flush();
}
