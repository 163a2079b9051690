#pragma once

#include <functional>

#include <QString>
#include <QUrl>

class CustomAlertWindow;

// The actions the menu bar's and the tray's menus send, whatever window is in front: help and home pages,
// support mails, the quit with its one-time notice, new conversion or download, Show/Hide of the main
// window and adding files. The maker's addresses are settings (user defaults, no built-in values): an action
// whose address is not set opens nothing, and only https pages are opened. Class operations; main thread.
class AppMenuActions {
public:
    enum class MailKind { ReportABug, ProposeANewFeature, GeneralQuestions };
    static constexpr const char* kListRemovedAlertKey = "ListRemovedAlertKey";
    // Settings keys of the maker's addresses.
    static constexpr const char* kSupportMailKey = "SupportMailAddress";
    static constexpr const char* kWebSiteKey = "MakerWebSite";
    static constexpr const char* kUtmSourceKey = "ProductEditionSource";
    static constexpr const char* kStorePageKey = "StorePageAddress";

    AppMenuActions() = delete;

    // ---- mails and pages
    // "<name> - <short version>(<version>);<kind>;<machine> - <system>"; absent fields are empty.
    static QString mailSubject(MailKind kind, const QString& displayName, const QString& shortVersion,
                               const QString& version, const QString& machine, const QString& system);
    // "mailto:<address>?subject=<percent-encoded subject>".
    static QUrl mailURL(const QString& address, const QString& title);
    static void mailTo(const QString& address, const QString& title);
    static void reportABug();
    static void proposeANewFeature();
    static void generalQuestions();
    // The online help page ("/quellixconverter/help" of the web site) and the home page, with their
    // "utm_source", "utm_campaign" and "utm_medium" queries in that order; invalid when the site is not set.
    // Whether the settings give the mail items an address and the page items an https page; a menu item whose
    // action cannot run is shown disabled with `unavailableReason` as its tooltip.
    static bool canSendMail();
    static bool canOpenPage(const QUrl& url);
    static QString unavailableReason(const char* settingKey);
    static QUrl helpPageURL();
    static QUrl homePageURL();
    static void faqAction();
    static void moreAction();
    // The store page; the rate window's mark goes through rateHook (the rate window's owner fills it).
    static void rate();
    static std::function<void()>& rateHook();
    static std::function<void()>& mailSentHook();

    // ---- quitting
    // Both quit through the one-time notice: the first time it shows the notice (and stores "1" under
    // "ListRemovedAlertKey" at once), whose OK closes it and then quits from the event loop, and whose close
    // keeps the application; later at once.
    static void customTermile();
    static void ExitAction() { customTermile(); }
    // The notice shown last, while it is open (tests).
    static CustomAlertWindow* quitNotice();
    // How the application ends: the start-up sets the orderly end that SIGTERM takes (conversions and saves
    // cancelled, their partial files removed, the lists saved); unset, the event loop's exit.
    static void setTerminator(std::function<void()> terminate);
    static void terminate();

    // ---- windows and files
    static void createConvertAction();
    static void createDownloadAction();
    // Show/Hide the main window after the item's title: a title that disagrees with the window's state does
    // nothing; otherwise the window flips and "changeMenuTitleNoti" tells the menus.
    static void changeMenuTitleAction(const QString& senderTitle);
    static void showDownloadWindow();
    // Adds files through the main window unless a task is converting.
    static void AddFileAction();
};
