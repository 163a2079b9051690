#pragma once

#include <array>
#include <functional>
#include <memory>

#include <QList>
#include <QString>
#include <QUrl>

#include "controls/widgets/CustomWindow.h"
#include "foundation/DispatchLifetime.h"
#include "foundation/NotificationCenter.h"
#include "shell/ConvertTabView.h"

class ConvertDataManager;
class ConvertTaskImport;
class DownloadTabView;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QXCustomButton;
class ToolBoxView;

// Posted when the main window closes or is minimised, and by the Show/Hide menu action; the user info holds
// {"key": 1 when the window is now hidden, 0 when it is now shown}.
inline constexpr char kChangeMenuTitleNoti[] = "changeMenuTitleNoti";
inline constexpr char kChangeMenuTitleKey[] = "key";
// Posted by a player window that hands its file to the conversion list.
inline constexpr char kDownload2TranferNotification[] = "download2TranferNotification";
inline constexpr char kEnableImprotUpdateNotificationKey[] = "kEnableImprotUpdateNotificationKey";
inline constexpr char kDisEnableImprotUpdateNotificationKey[] = "kDisEnableImprotUpdateNotificationKey";

// The main window: a top bar with the Convert, Download and Toolbox tab buttons, the Add button and the Edit
// Video button over a content area showing one of the three tabs (each made the first time it is shown).
// Every file entering the conversion list comes through addTaskWithFileURLs or the Convert tab's drop call; the
// import (ConvertTaskImport) opens them one at a time and this window shows its damage sheet. Closing only
// hides the window. One shared instance (window()), never released; main thread.
class ConvertWindow : public CustomWindow, public ConvertTabViewDelegate {
public:
    enum TabType : quint64 { kConvertTab = 0, kDownloadTab = 1, kToolBoxTab = 2 };
    // The open panel: `done` gets the chosen files (empty when cancelled). Window-modal, never blocking.
    using OpenPanel = std::function<void(QWidget* parent, const QString& startFolder, const QStringList& extensions,
                                         std::function<void(const QList<QUrl>&)> done)>;
    static constexpr int kDefaultWidth = 1100;
    static constexpr int kDefaultHeight = 720;
    static constexpr int kMinimumWidth = 1006;
    static constexpr int kMinimumHeight = 698;
    static constexpr int kTopBarHeight = 64;

    // The shared window, made on first call.
    static ConvertWindow* window();
    // The shared window without making it (null before the first window()).
    static ConvertWindow* currentWindow();
    static void setCurrentWindow(ConvertWindow* window);
    // Tests script the open panel; null restores the file dialog.
    static void setOpenPanel(OpenPanel panel);
    // What the Edit Video button does (unset: nothing); filled by the campaign owner.
    static void setEditVideoHandler(std::function<void()> handler);
    // Whether that handler can act now (unset: it can); the button is disabled with a reason while it cannot.
    static void setEditVideoAvailability(std::function<bool()> available, QString reason);
    // Looks at the availability again (the settings may change while the program runs).
    void updateEditVideoAvailability();

    explicit ConvertWindow(QWidget* parent = nullptr);
    ~ConvertWindow() override;

    // ---- tabs
    quint64 tabType() const { return tabType_; }
    void setTabType(quint64 type);
    void convertTabAction();
    void downTabAction();
    void toolBoxAction();
    void changeSettingTab() { setTabType(kConvertTab); }
    // Hides the window without telling the menus.
    void closeAction();
    void closeOrMini();
    void showDownloadWindow();

    // ---- adding files
    void addTaskWithFileURLs(const QList<QUrl>& urls);
    void addFileAction();
    void importFileFromLocalPath();
    void enableImportStatusUpdate();
    void convertTabViewDidClickAddedBtn(ConvertTabView* view) override;
    void convertTabViewDidImportURLs(ConvertTabView* view, const QList<QUrl>& urls) override;
    // The extensions the open panel offers: the audio ones, then the video ones.
    static QStringList openPanelExtensions();

    // ---- state, for the menus and tests
    ConvertTabView* convertTabView() const { return convertTabView_; }
    DownloadTabView* downloadTabView() const { return downloadTabView_; }
    ToolBoxView* toolBoxView() const { return toolBoxView_; }
    QPushButton* addBtn() const { return addBtn_; }
    QXCustomButton* editVideoView() const { return editVideoView_; }
    QWidget* topView() const { return topView_; }
    QWidget* contentCV() const { return contentCV_; }
    QLabel* tabLabel(quint64 type) const { return tabs_.at(type).label; }
    // The image name the tab's icon shows now.
    QString tabImageName(quint64 type) const { return tabs_.at(type).imageName; }
    bool enableImportFiles() const { return enableImportFiles_; }
    ConvertTaskImport& taskImport() const { return *import_; }
    // The main menu, opened from the top bar's menu button; the application fills it.
    QMenu* mainMenu() const { return mainMenu_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct TabButton {
        QWidget* view = nullptr;
        QLabel* icon = nullptr;
        QLabel* label = nullptr;
        QString imageName;
    };
    void buildTopBar();
    void layoutTopBar();
    void addNotification();
    void setAddButtonTitle(const QString& text, double alpha);
    void placeTab(QWidget* tab);

    ConvertDataManager& queue_;
    std::shared_ptr<ConvertTaskImport> import_;
    quint64 tabType_ = kConvertTab;
    bool enableImportFiles_ = false;
    QWidget* topView_ = nullptr;
    QPushButton* addBtn_ = nullptr;
    QXCustomButton* editVideoView_ = nullptr;
    QToolButton* menuBtn_ = nullptr;
    QMenu* mainMenu_ = nullptr;
    std::array<TabButton, 3> tabs_;
    QWidget* contentCV_ = nullptr;
    ConvertTabView* convertTabView_ = nullptr;
    DownloadTabView* downloadTabView_ = nullptr;
    ToolBoxView* toolBoxView_ = nullptr;
    QList<NotificationToken> tokens_;
    DispatchLifetime lifetime_;
};
