/*
 * Carries out what the menu items ask for: mails, web pages, quitting and bringing up windows.
 * Addresses are read from the settings at each call, and the tests that decide whether an item is
 * enabled are applied again before a link goes to the desktop. Quitting ends in terminate, either
 * directly or after a notice that is shown once. changeMenuTitleAction shows or hides the main
 * window and posts the new state, so that the menu titles can follow. The hooks and the terminator
 * are function statics, shared by the whole process.
 */
#include "shell/AppMenuActions.h"

#include <QApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QUrlQuery>

#include "controls/services/LocalizedText.h"
#include "controls/services/NSStringEncryption.h"
#include "controls/widgets/CustomAlertWindow.h"
#include "download/ToolBoxDownloadWindow.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "model/QVMachineInfo.h"
#include "shell/ConvertWindow.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTask.h"

namespace {

using app_detail::localized;

// Trimmed, so a setting of blanks alone counts as unset.
QString setting(const char* key)
{
    return UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(key)).trimmed();
}

// Holds the replacement set by setTerminator; while it is empty, terminate uses the normal exit.
std::function<void()>& terminator()
{
    static std::function<void()> t;
    return t;
}

// A QPointer becomes null when the notice is deleted, so quitNotice does not hand out a dangling
// pointer.
QPointer<CustomAlertWindow>& lastNotice()
{
    static QPointer<CustomAlertWindow> notice;
    return notice;
}

// Opens a web page of the maker: https only.
void openPage(const QUrl& url)
{
    if (AppMenuActions::canOpenPage(url)) QDesktopServices::openUrl(url);
}

// Returns an invalid URL when the base is empty or has no host, as with a bare name without a
// scheme, which parses as a path. One trailing slash is dropped before joining: a base path "/en/"
// and "/quellixconverter/help" give "/en/quellixconverter/help". setQuery replaces any query the
// base already had.
QUrl siteURL(const QString& base, const QString& path, const char* campaign)
{
    if (base.isEmpty()) return QUrl();
    QUrl url(base);
    if (!url.isValid() || url.host().isEmpty()) return QUrl();
    if (!path.isEmpty()) {
        QString p = url.path();
        if (p.endsWith(QLatin1Char('/'))) p.chop(1);
        url.setPath(p + path);
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("utm_source"), setting(AppMenuActions::kUtmSourceKey));
    query.addQueryItem(QStringLiteral("utm_campaign"), QString::fromLatin1(campaign));
    query.addQueryItem(QStringLiteral("utm_medium"), QStringLiteral("Title_Menu"));
    url.setQuery(query);
    return url;
}

void sendMail(AppMenuActions::MailKind kind)
{
    // The one application version fills both version places, so 2.1 appears as "2.1(2.1)". NUL
    // characters are taken out of the machine name before it enters the subject.
    const QString subject = AppMenuActions::mailSubject(
        kind, QGuiApplication::applicationDisplayName(), QCoreApplication::applicationVersion(),
        QCoreApplication::applicationVersion(), machine_model_identifier().remove(QChar(0)), os_product_version());
    AppMenuActions::mailTo(setting(AppMenuActions::kSupportMailKey), subject);
    if (AppMenuActions::mailSentHook()) AppMenuActions::mailSentHook()();
}

} // namespace

// ---- mails and pages

QString AppMenuActions::mailSubject(MailKind kind, const QString& displayName, const QString& shortVersion,
                                    const QString& version, const QString& machine, const QString& system)
{
    // The kind stays in English whatever language the interface uses.
    const char* what = kind == MailKind::ReportABug           ? "Report a Bug"
                       : kind == MailKind::ProposeANewFeature ? "Propose a New Feature"
                                                              : "General Questions";
    // All six strings are filled in by one call, so a "%1" inside a name is not taken for a place
    // to fill.
    return QStringLiteral("%1 - %2(%3);%4;%5 - %6")
        .arg(displayName, shortVersion, version, QString::fromLatin1(what), machine, system);
}

QUrl AppMenuActions::mailURL(const QString& address, const QString& title)
{
    // fromEncoded takes the text as already encoded, so the escapes in the title are not encoded
    // twice. The address goes in as it stands, which is why mailTo checks it first.
    return QUrl::fromEncoded(
        QStringLiteral("mailto:%1?subject=%2").arg(address, NSStringEncryption::URLEncode(title)).toUtf8());
}

namespace {
// One plain address, so a setting cannot add headers or recipients to the link.
bool isPlainAddress(const QString& address)
{
    // Static, so the pattern is compiled once. A comma, question mark, ampersand or inner space
    // fits neither side of the @ and makes the match fail.
    static const QRegularExpression plainAddress(QStringLiteral("^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+$"));
    return plainAddress.match(address).hasMatch();
}
} // namespace

bool AppMenuActions::canSendMail()
{
    return isPlainAddress(setting(kSupportMailKey));
}

bool AppMenuActions::canOpenPage(const QUrl& url)
{
    // QUrl keeps the scheme in lower case, so "HTTPS" in a setting passes as well; http and file
    // links do not.
    return url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty();
}

QString AppMenuActions::unavailableReason(const char* settingKey)
{
    return localized("Not available: the setting \"%1\" is not set.").arg(QString::fromLatin1(settingKey));
}

void AppMenuActions::mailTo(const QString& address, const QString& title)
{
    // Checked here too, because a caller can pass an address that never went through canSendMail.
    if (!isPlainAddress(address)) return;
    QDesktopServices::openUrl(mailURL(address, title));
}

void AppMenuActions::reportABug()
{
    sendMail(MailKind::ReportABug);
}

void AppMenuActions::proposeANewFeature()
{
    sendMail(MailKind::ProposeANewFeature);
}

void AppMenuActions::generalQuestions()
{
    sendMail(MailKind::GeneralQuestions);
}

QUrl AppMenuActions::helpPageURL()
{
    return siteURL(setting(kWebSiteKey), QStringLiteral("/quellixconverter/help"), "OnlineHelpLink");
}

QUrl AppMenuActions::homePageURL()
{
    // The whole address goes through the localisation table, so a translation can point elsewhere.
    const QUrl url = siteURL(setting(kWebSiteKey), QString(), "MoreLink");
    // An unset site returns before the lookup, so canOpenPage reports the item as unavailable.
    // Without a translation, translate gives back the source text and the address stays the same;
    // a translated one still has to pass canOpenPage.
    if (!url.isValid()) return url;
    return QUrl(QCoreApplication::translate("Localizable", url.toString(QUrl::FullyEncoded).toUtf8().constData()));
}

void AppMenuActions::faqAction()
{
    openPage(helpPageURL());
}

void AppMenuActions::moreAction()
{
    openPage(homePageURL());
}

void AppMenuActions::rate()
{
    // The hook runs in either case, also when no store page is set.
    const QString store = setting(kStorePageKey);
    if (!store.isEmpty()) openPage(QUrl(store));
    if (rateHook()) rateHook()();
}

std::function<void()>& AppMenuActions::rateHook()
{
    static std::function<void()> hook;
    return hook;
}

std::function<void()>& AppMenuActions::mailSentHook()
{
    static std::function<void()> hook;
    return hook;
}

// ---- quitting

void AppMenuActions::setTerminator(std::function<void()> terminate)
{
    terminator() = std::move(terminate);
}

void AppMenuActions::terminate()
{
    if (terminator())
        terminator()();
    else
        // The application's own end: it does not depend on windows accepting a close (the main window hides).
        QCoreApplication::exit(0);
}

CustomAlertWindow* AppMenuActions::quitNotice()
{
    return lastNotice();
}

void AppMenuActions::customTermile()
{
    UserDefaults& defaults = UserDefaults::standardUserDefaults();
    // Any stored value for this key means that the notice has been shown before, so later quits
    // end at once.
    if (defaults.objectForKey(QString::fromLatin1(kListRemovedAlertKey)).isValid()) {
        terminate();
        return;
    }
    CustomAlertWindow* notice = CustomAlertWindow::create();
    notice->setFixedSize(371, 154);
    notice->setWindowFlag(Qt::WindowStaysOnTopHint);
    notice->setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    notice->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    QFont infoFont(QStringLiteral("PingFangSC-Regular"));
    infoFont.setPixelSize(14);
    notice->infoLbl1()->setFont(infoFont);
    notice->infoLbl1()->setStyleSheet(QStringLiteral("color: white;"));
    notice->infoLbl1()->setWordWrap(true);
    notice->infoLbl1()->setText(localized("The file list will be empty after quitting Quellix Converter."));
    QFont buttonFont(QStringLiteral("Helvetica"), -1, QFont::Bold);
    buttonFont.setPixelSize(14);
    notice->button1()->setFont(buttonFont);
    notice->button1()->setText(localized("OK"));
    notice->button1()->setStyleSheet(
        QStringLiteral("QPushButton { background: #0DCCBC; color: white; border: none; border-radius: 4px; }"));
    // The halves are whole numbers, 185 and 77: a screen centre of (960, 540) puts the top left
    // corner at (775, 463). Without a primary screen the notice is not moved.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        notice->move(screen->availableGeometry().center() - QPoint(371 / 2, 154 / 2));
    // Disappearing does nothing of its own; the quit hangs on the click handler alone.
    notice->setDisapperHandle([] {});
    // The notice closes after its click handler; the quit runs once it has, from the event loop.
    notice->setClickHandle([](int) { QTimer::singleShot(0, qApp, [] { terminate(); }); });
    lastNotice() = notice;
    // The notice counts as shown from here, whatever the user then does.
    defaults.setObject(QStringLiteral("1"), QString::fromLatin1(kListRemovedAlertKey));
    defaults.synchronize();
    notice->show();
    notice->raise();
}

// ---- windows and files

void AppMenuActions::createConvertAction()
{
    ConvertWindow* window = ConvertWindow::window();
    // Brings the window back from hidden or minimized before the import starts, keeping a
    // maximized state.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
    window->importFileFromLocalPath();
}

void AppMenuActions::createDownloadAction()
{
    ToolBoxDownloadWindow::createDownloadAction();
}

void AppMenuActions::changeMenuTitleAction(const QString& senderTitle)
{
    ConvertWindow* window = ConvertWindow::currentWindow();
    if (!window) return;
    const bool visible = window->isVisible() && !window->isMinimized();
    const bool hideTitle = senderTitle == localized("Hide Quellix Converter Pro") ||
                           senderTitle == localized("Hide Quellix Converter");
    const bool showTitle = senderTitle == localized("Show Quellix Converter Pro") ||
                           senderTitle == localized("Show Quellix Converter");
    // The title tells what the user meant, and one that no longer fits is ignored: a stale "Hide"
    // on a window that is already hidden must not show it. A title matching none of the four
    // switches the window either way.
    if ((hideTitle && !visible) || (showTitle && visible)) return;
    if (visible) {
        window->hide();
    } else {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        window->show();
        window->raise();
        window->activateWindow();
    }
    // visible was read before the switch, so 1 means that the window is now hidden and 0 that it
    // is shown.
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kChangeMenuTitleNoti), nullptr,
                                                         {{QString::fromLatin1(kChangeMenuTitleKey), visible ? 1 : 0}});
}

void AppMenuActions::showDownloadWindow()
{
    ConvertWindow::window()->showDownloadWindow();
}

void AppMenuActions::AddFileAction()
{
    // A single converting task is enough to refuse new files, without a message. Null entries in
    // the list are passed over.
    for (const auto& task : ConvertDataManager::defaultManager().convertTasks)
        if (task && task->status == ConvertTask::kConverting) return;
    ConvertWindow::window()->addFileAction();
}
