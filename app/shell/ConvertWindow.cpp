/*
 * Builds the converter's main window and routes files and tab changes through it. Clicks,
 * shortcuts and notifications end in setTabType(), which makes a tab view when it is first shown,
 * restyles the tab buttons and retitles the Add button. Files from the open panel, drops,
 * downloads and player windows meet in convertTabViewDidImportURLs(), which passes them to the
 * import object. enableImportFiles_ follows the queue: it gates addFileAction() and sets how
 * bright the Add caption is. Callbacks that can outlive the window carry a lifetime watch and test
 * it before touching any member. The constructor has to build the top bar before it selects a tab,
 * because selecting restyles the bar's buttons.
 */
#include "shell/ConvertWindow.h"

#include <cmath>

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRecursiveMutex>
#include <QShortcut>
#include <QToolButton>

#include "app/player/PlayerHandOver.h"
#include "controls/rules/TextMeasurer.h"
#include "controls/services/LocalizedText.h"
#include "controls/services/NSColorHexString.h"
#include "controls/theme/ControlImages.h"
#include "controls/widgets/AccessibleControl.h"
#include "controls/widgets/QXCustomButton.h"
#include "controls/widgets/ScreenFit.h"
#include "download/DownloadShellSeam.h"
#include "download/DownloadTabView.h"
#include "download/InputDownloadUrlWindow.h"
#include "download/ToolBoxDownloadWindow.h"
#include "download/ToolBoxView.h"
#include "export/QVConvertManager.h"
#include "foundation/Dispatch.h"
#include "presets/VideoParamsManager.h"
#include "render/QVSourceFrameReader.h"
#include "shell/ShellPrompts.h"
#include "tasks/ConvertDataManager.h"
#include "tasks/ConvertTaskImport.h"
#include "tasks/ZeziraRaModel.h"

namespace {

using app_detail::localized;

// Returned by reference so that window(), setCurrentWindow() and the destructor can all assign the
// one static pointer.
ConvertWindow*& sharedWindow()
{
    static ConvertWindow* window = nullptr;
    return window;
}

// The lock is recursive because window() holds it while the constructor runs; code reached from
// there on the same thread can take it again without blocking itself.
QRecursiveMutex& bundleLock()
{
    static QRecursiveMutex lock;
    return lock;
}

// An empty function here means that importFileFromLocalPath() falls back to defaultOpenPanel().
ConvertWindow::OpenPanel& openPanel()
{
    static ConvertWindow::OpenPanel panel;
    return panel;
}

std::function<void()>& editVideoHandler()
{
    static std::function<void()> handler;
    return handler;
}

// Indexed by TabType, as are kTabImages, tabs_ and the actions in buildTopBar(): a change of order
// has to be made in all of them. The captions are keys for localized().
constexpr const char* kTabCaptions[] = {"Convert", "Download", "Toolbox"};
constexpr const char* kTabImages[] = {"home_ic_convert", "home_ic_download", "home_ic_toolbox"};
const QColor kSelectedCaption(0x0D, 0xD4, 0xC3); // "#0DD4C3"
constexpr int kTabButtonWidth = 120;

QFont addButtonFont()
{
    QFont font(QStringLiteral("Helvetica"), -1, QFont::Bold);
    font.setPixelSize(16);
    return font;
}

// Opens the file dialog and returns at once. `done` runs later, from the finished signal, with an
// empty list when the user cancels, so the caller needs no separate cancel path.
void defaultOpenPanel(QWidget* parent, const QString& start, const QStringList& extensions,
                      std::function<void(const QList<QUrl>&)> done)
{
    auto* dialog = new QFileDialog(parent, QString(), start);
    // Nobody keeps the dialog pointer after this function returns, so the dialog deletes itself
    // once closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setOption(QFileDialog::ReadOnly);
    dialog->setLabelText(QFileDialog::LookIn, localized("Tap Shift to choose more files"));
    QStringList patterns;
    // Turns bare extensions into one name filter: "mp3" and "mp4" give "Media files (*.mp3
    // *.mp4)", with the first part localized.
    for (const QString& ext : extensions) patterns << QStringLiteral("*.") + ext;
    dialog->setNameFilter(localized("Media files") + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
                          QLatin1Char(')'));
    // The connection owns `done`, which therefore lives as long as the dialog and goes away with
    // it.
    QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done = std::move(done)](int result) {
        done(result == QDialog::Accepted ? dialog->selectedUrls() : QList<QUrl>());
    });
    dialog->open();
}

} // namespace

// The pointer is stored after the constructor has returned, so currentWindow() still gives null
// while the first window is being built.
ConvertWindow* ConvertWindow::window()
{
    QMutexLocker locker(&bundleLock());
    if (!sharedWindow()) sharedWindow() = new ConvertWindow;
    return sharedWindow();
}

ConvertWindow* ConvertWindow::currentWindow()
{
    return sharedWindow();
}

// Replaces the pointer without deleting the window it held before; the caller keeps charge of that
// one.
void ConvertWindow::setCurrentWindow(ConvertWindow* window)
{
    QMutexLocker locker(&bundleLock());
    sharedWindow() = window;
}

void ConvertWindow::setOpenPanel(OpenPanel panel)
{
    openPanel() = std::move(panel);
}

// Storing a handler does not touch the button. Call updateEditVideoAvailability() afterwards on a
// window that already exists, or the button keeps its earlier enabled state.
void ConvertWindow::setEditVideoHandler(std::function<void()> handler)
{
    editVideoHandler() = std::move(handler);
}

namespace {
std::pair<std::function<bool()>, QString>& editVideoAvailability()
{
    static std::pair<std::function<bool()>, QString> availability;
    return availability;
}
} // namespace

void ConvertWindow::setEditVideoAvailability(std::function<bool()> available, QString reason)
{
    editVideoAvailability() = {std::move(available), std::move(reason)};
}

void ConvertWindow::updateEditVideoAvailability()
{
    if (!editVideoView_) return;
    const auto& [available, reason] = editVideoAvailability();
    // Without a handler the button is disabled whatever the availability says. With a handler and
    // no availability function it is enabled.
    const bool can = editVideoHandler() && (!available || available());
    editVideoView_->setEnabled(can);
    editVideoView_->setToolTip(can ? QString() : reason);
    // A disabled button reads as one: dimmed.
    if (!can && !editVideoView_->graphicsEffect()) {
        // Made only when no effect is installed yet, so repeated calls while disabled keep the
        // same one. The widget owns it.
        auto* dim = new QGraphicsOpacityEffect(editVideoView_);
        dim->setOpacity(0.45);
        editVideoView_->setGraphicsEffect(dim);
    } else if (can) {
        // Installing null makes Qt delete the dimming effect, so the next disabling builds a new
        // one.
        editVideoView_->setGraphicsEffect(nullptr);
    }
}

// import_ is created from queue_, which works because queue_ is declared before it in the class;
// members are initialised in declaration order, not in the order written here.
ConvertWindow::ConvertWindow(QWidget* parent)
    : CustomWindow(localized("Video Converter"), parent), queue_(ConvertDataManager::defaultManager()),
      import_(ConvertTaskImport::create(queue_, QVSourceFrameReader::provider()))
{
    setWindowTitle(QStringLiteral("Quellix Converter"));
    setAttribute(Qt::WA_StyledBackground);
    contentView()->setObjectName(QStringLiteral("convertWindowContent"));
    contentView()->setStyleSheet(QStringLiteral("#convertWindowContent { background: #29272E; }"));
    buildTopBar();

    // Set before setTabType() below, which reads it to choose between the bright (0.87) and dim
    // (0.4) Add caption.
    enableImportFiles_ = true;
    // import_ is a shared pointer and may be held elsewhere, so the handler tests the watch before
    // it uses this window.
    import_->importFailedHandle = [this, alive = lifetime_.watch()](const QString& message,
                                                                              const QStringList& paths) {
        if (alive.expired()) return;
        const QString title = paths.size() == 1 ? localized("This file was not added:")
                                                : localized("These files were not added:");
        ShellPrompts::ask(this, title, message, {localized("OK")}, [](int) {});
    };
    // The Convert tab is tested too, as it is null until setTabType() first shows it.
    import_->convertFilesChangedHandle = [this, alive = lifetime_.watch()] {
        if (!alive.expired() && convertTabView_) convertTabView_->reloadImportedTasks();
    };

    addNotification();
    // This also makes contentCV_, which layoutTopBar() uses without a test once the bar exists. It
    // therefore has to come before the first resize, which fitWindow() at the end may cause.
    setTabType(kConvertTab);
    // A preset file that could not be read was set aside at start-up: the user is told once where it went.
    DispatchQueue::main()->async([this, alive = lifetime_.watch()] {
        if (alive.expired()) return;
        // An empty string means there is nothing to report. The work is posted rather than done
        // here, so the prompt does not open from inside the constructor.
        const QString copy = VideoParamsManager::defaultManager().takeDamagedFileReport();
        if (copy.isEmpty()) return;
        ShellPrompts::ask(this, localized("Your presets could not be read."),
                          localized("The preset file is damaged: the default presets are used, and the damaged "
                                    "file was kept as %1.").arg(copy),
                          {localized("OK")}, [](int) {});
    });

    // The tab keeps its Convert All state from the queue; chained so the tab's own handler still runs.
    auto previous = queue_.convertListChangeHandle;
    // The earlier handler is captured by value and runs before the lifetime test, so it goes on
    // being called even after this window is gone. It may be empty, hence the check.
    queue_.convertListChangeHandle = [this, previous, alive = lifetime_.watch()] {
        if (previous) previous();
        if (!alive.expired() && convertTabView_) convertTabView_->setIsConvertingAll(!queue_.convertFinish());
    };

    // The download lists and the player windows hand their files to this list.
    DownloadShellSeam::shared().addTaskWithFileURLs = [alive = lifetime_.watch(), this](
                                                          const QList<QUrl>& files) {
        // Files handed over after the window was destroyed are dropped.
        if (!alive.expired()) addTaskWithFileURLs(files);
    };
    // A player window's "Others": this window comes to the front (also when hidden or minimised), then the file
    // is added (nothing when the player window closed meanwhile).
    PlayerHandOver::setReceiver([alive = lifetime_.watch(), this](const QList<QUrl>& files) {
        if (alive.expired()) return;
        // Clears just the minimised bit, so a maximised window comes back maximised.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
        if (!files.isEmpty()) addTaskWithFileURLs(files);
    });
    // The default and minimum sizes within the screen's free area (a small screen with a panel is smaller than
    // either), centred there.
    ScreenFit::fitWindow(*this, QSize(kDefaultWidth, kDefaultHeight), QSize(kMinimumWidth, kMinimumHeight));
}

ConvertWindow::~ConvertWindow()
{
    for (const auto& token : tokens_) NotificationCenter::defaultCenter().removeObserver(token);
    // A second window, made directly through the constructor, must not clear the pointer to the
    // shared one.
    if (sharedWindow() == this) sharedWindow() = nullptr;
}

// Creates the bar's widgets and connects them, but leaves their positions to layoutTopBar(). Sizes
// given here matter, since the layout reads the widths and heights of the Add, Edit Video and menu
// buttons.
void ConvertWindow::buildTopBar()
{
    topView_ = new QWidget(contentView());
    topView_->setObjectName(QStringLiteral("convertTopView"));
    topView_->setAttribute(Qt::WA_StyledBackground);
    topView_->setStyleSheet(QStringLiteral("#convertTopView { background: #2D2C33; }"));

    // In TabType order. A click and the Ctrl+number shortcut run the same action, so both ignore
    // the tab that is already showing.
    const std::array<std::function<void()>, 3> actions{[this] { convertTabAction(); }, [this] { downTabAction(); },
                                                       [this] { toolBoxAction(); }};
    for (int i = 0; i < 3; ++i) {
        TabButton& tab = tabs_[i];
        tab.view = new QXCustomButton(topView_);
        // The action is copied into the callback because the array is local to this function.
        static_cast<QXCustomButton*>(tab.view)->setItemClick([action = actions[i]](QObject*) { action(); });
        tab.icon = new QLabel(tab.view);
        // The icon and the label cover parts of the button; without this they would take the
        // clicks meant for it.
        tab.icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        tab.label = new QLabel(localized(kTabCaptions[i]), tab.view);
        tab.label->setAttribute(Qt::WA_TransparentForMouseEvents);
        tab.label->setAlignment(Qt::AlignCenter);
        QFont font = tab.label->font();
        font.setPixelSize(13);
        tab.label->setFont(font);
        tab.view->setCursor(Qt::PointingHandCursor);
        tab.view->setAccessibleName(tab.label->text());
        AccessibleControl::markAsPageTab(tab.view);
        // Ctrl+1..3 show the tabs.
        auto* key = new QShortcut(QKeySequence(Qt::CTRL | (Qt::Key_1 + i)), this);
        connect(key, &QShortcut::activated, this, [action = actions[i]] { action(); });
    }
    // Ctrl+Tab and Ctrl+Shift+Tab step through the tabs.
    for (const int step : {1, 2}) {
        // Qt reports Shift+Tab as Key_Backtab, so the backward shortcut has to name that key
        // instead of Key_Tab.
        const QKeySequence keys = step == 1 ? QKeySequence(Qt::CTRL | Qt::Key_Tab)
                                            : QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab);
        auto* key = new QShortcut(keys, this);
        // A step of 2 modulo 3 is one step back without going below zero, which matters because
        // tabType_ is unsigned. From Convert (0) it gives 2, the Toolbox; from Download (1) it
        // gives 3 % 3 = 0, Convert.
        connect(key, &QShortcut::activated, this, [this, step] { setTabType((tabType_ + step) % 3); });
    }

    addBtn_ = new QPushButton(topView_);
    addBtn_->setObjectName(QStringLiteral("convertAddButton"));
    addBtn_->setFont(addButtonFont());
    addBtn_->setCursor(Qt::PointingHandCursor);
    connect(addBtn_, &QPushButton::clicked, this, [this] { addFileAction(); });
    // The height set here is final, as setAddButtonTitle() on the next line replaces the width and
    // keeps the height.
    addBtn_->resize(46, 36);
    setAddButtonTitle(localized("Add Files"), 0.87);

    editVideoView_ = new QXCustomButton(topView_);
    editVideoView_->setObjectName(QStringLiteral("editVideoView"));
    editVideoView_->setAttribute(Qt::WA_StyledBackground);
    editVideoView_->setStyleSheet(QStringLiteral(
        "#editVideoView { background: rgba(13, 204, 188, 26); border: 1px solid #09B2A4; border-radius: 4px; }"));
    QFont editFont = font();
    editFont.setPixelSize(14);
    editVideoView_->setAttributedTitle(
        {localized("Edit Video"), editFont, NSColorHexString::colorWithHexString(QStringLiteral("#0DCCBC"))});
    auto* editIcon = new QLabel(editVideoView_->imageView());
    editIcon->setScaledContents(true);
    editIcon->setPixmap(ControlImages::pixmap(QStringLiteral("home_ic_editVideo"), 2.0));
    editIcon->resize(16, 16);
    editVideoView_->setDirection(1);
    editVideoView_->setImagePostion(2);
    editVideoView_->setImageSize(QSizeF(16, 16));
    editVideoView_->setContentInset({0, 12, 0, 0});
    editVideoView_->setVSpace(4);
    // The handler is looked up at the click, so one stored after the window was built is used as
    // well.
    editVideoView_->setItemClick([](QObject*) {
        if (editVideoHandler()) editVideoHandler()();
    });
    editVideoView_->resize(116, 32);
    // Gives the new button its first state: disabled and dimmed if no handler has been set by now.
    updateEditVideoAvailability();

    menuBtn_ = new QToolButton(topView_);
    menuBtn_->setObjectName(QStringLiteral("convertMenuButton"));
    menuBtn_->setText(QStringLiteral("\u2630"));
    menuBtn_->setAccessibleName(QStringLiteral("Menu"));
    menuBtn_->setAutoRaise(true);
    menuBtn_->setStyleSheet(QStringLiteral("QToolButton { color: rgba(255,255,255,222); font-size: 16px; border: none; }"
                                           "QToolButton::menu-indicator { image: none; }"));
    mainMenu_ = new QMenu(this);
    menuBtn_->setMenu(mainMenu_);
    // The menu opens on a press anywhere on the button, which is why the style above can hide the
    // separate arrow.
    menuBtn_->setPopupMode(QToolButton::InstantPopup);
    menuBtn_->resize(32, 32);
}

void ConvertWindow::resizeEvent(QResizeEvent* event)
{
    CustomWindow::resizeEvent(event);
    layoutTopBar();
}

// Positions everything by hand from the content size. It returns early until the bar exists, and
// runs again on every resize and when contentCV_ is made.
void ConvertWindow::layoutTopBar()
{
    if (!topView_) return;
    const QRect area = contentView()->rect();
    topView_->setGeometry(0, 0, area.width(), kTopBarHeight);
    // Keeps the bar above its siblings in the content view.
    topView_->raise();
    // The tab buttons sit around the bar's centre, the outer two 125 points from the middle one.
    const int centre = area.width() / 2;
    // In a content area 1100 wide the centre is 550, so the 120-wide buttons start at 365, 490 and
    // 615, with gaps of 5 between them.
    const std::array<int, 3> offsets{-125, 0, 125};
    for (int i = 0; i < 3; ++i) {
        TabButton& tab = tabs_[i];
        tab.view->setGeometry(centre + offsets[i] - kTabButtonWidth / 2, 0, kTabButtonWidth, kTopBarHeight);
        // The icon starts at (120 - 24) / 2 = 48 and covers heights 8 to 32; the caption covers 36
        // to 56 of the 64-high bar.
        tab.icon->setGeometry((kTabButtonWidth - 24) / 2, 8, 24, 24);
        tab.label->setGeometry(0, 36, kTabButtonWidth, 20);
    }
    addBtn_->move(16, (kTopBarHeight - addBtn_->height()) / 2);
    // Placed before the Edit Video button, whose position is taken from it. At a width of 1100 the
    // menu button starts at 1100 - 32 - 12 = 1056 and Edit Video at 1056 - 8 - 116 = 932.
    menuBtn_->move(area.width() - menuBtn_->width() - 12, (kTopBarHeight - menuBtn_->height()) / 2);
    // The Edit Video button ends where the bar's button row ends, left of the menu button.
    editVideoView_->move(menuBtn_->x() - 8 - editVideoView_->width(), (kTopBarHeight - editVideoView_->height()) / 2);
    // The height is held at zero or more when the content area is shorter than the bar.
    contentCV_->setGeometry(0, kTopBarHeight, area.width(), std::max(0, area.height() - kTopBarHeight));
    // Hidden tabs are resized as well; tabs not made yet are skipped.
    for (QWidget* tab : {static_cast<QWidget*>(convertTabView_), static_cast<QWidget*>(downloadTabView_),
                         static_cast<QWidget*>(toolBoxView_)})
        if (tab) tab->setGeometry(contentCV_->rect());
}

void ConvertWindow::addNotification()
{
    auto& center = NotificationCenter::defaultCenter();
    const auto weak = lifetime_.watch();
    // The tokens are kept so that the destructor can remove the observers.
    tokens_ << center.addObserver(QString::fromLatin1(kDownload2TranferNotification), nullptr, nullptr,
                                  [this, weak](const Notification&) {
                                      if (!weak.expired()) changeSettingTab();
                                  });
    // Both names lead to the same update, which asks the queue for its state, so it does not
    // matter which of the two arrived.
    for (const char* name : {kEnableImprotUpdateNotificationKey, kDisEnableImprotUpdateNotificationKey})
        tokens_ << center.addObserver(QString::fromLatin1(name), nullptr, nullptr, [this, weak](const Notification&) {
            if (!weak.expired()) enableImportStatusUpdate();
        });
}

void ConvertWindow::setAddButtonTitle(const QString& text, double alpha)
{
    // The two leading spaces are for display, so the accessible name leaves them out.
    // enableImportStatusUpdate() trims them before passing the caption back, or they would grow
    // with each call.
    addBtn_->setText(QStringLiteral("  ") + text);
    addBtn_->setAccessibleName(text);
    // Every caption gets its own width (its bounding box in a 1000-point line, plus 46), so "Download Video"
    // shows whole as "Add Files" does; the origin and height stay.
    const QSizeF title = TextMeasurer::shared().boundingSize(addBtn_->text(), addBtn_->font(), 1000);
    // Rounded up so that the last letter is not cut: a measured width of 72.3 gives 73 + 46 = 119.
    // The text has to be set first, because the measurement reads it back from the button.
    addBtn_->resize(int(std::ceil(title.width())) + 46, addBtn_->height());
    // The alpha applies to the caption alone, not the background: 0.87 becomes 222 and 0.4 becomes
    // 102 on the 0 to 255 scale.
    addBtn_->setStyleSheet(QStringLiteral("QPushButton { color: rgba(255, 255, 255, %1); text-align: left; "
                                          "background: #0DCCBC; border: none; border-radius: 4px; padding-left: 12px; }")
                               .arg(qRound(alpha * 255)));
}

// ---- tabs

void ConvertWindow::setTabType(quint64 type)
{
    // The first call makes the content area and lays it out at once, so the tab made below has a
    // real rectangle to fill.
    if (!contentCV_) {
        contentCV_ = new QWidget(contentView());
        layoutTopBar();
    }
    tabType_ = type;
    for (quint64 i = 0; i < 3; ++i) {
        TabButton& tab = tabs_[i];
        const bool selected = i == type;
        AccessibleControl::setSelected(tab.view, selected);
        QPalette palette = tab.label->palette();
        palette.setColor(QPalette::WindowText, selected ? kSelectedCaption : QColor(Qt::white));
        tab.label->setPalette(palette);
        tab.label->setStyleSheet(QStringLiteral("color: %1;").arg(selected ? kSelectedCaption.name() : QStringLiteral("white")));
        // The selected tab uses the image with the "_select" suffix. The name is stored because
        // tabImageName() reports it.
        tab.imageName = QString::fromLatin1(kTabImages[i]) + (selected ? QStringLiteral("_select") : QString());
        tab.icon->setPixmap(ControlImages::pixmap(tab.imageName, devicePixelRatioF()));
    }
    if (convertTabView_ && type != kConvertTab) convertTabView_->hide();
    if (downloadTabView_ && type != kDownloadTab) downloadTabView_->hide();
    if (toolBoxView_ && type != kToolBoxTab) toolBoxView_->hide();

    switch (type) {
    case kConvertTab:
        // Each tab is made once and then hidden and shown, so it keeps its state between visits.
        if (!convertTabView_) {
            convertTabView_ = new ConvertTabView(contentCV_);
            convertTabView_->setDelegate(this);
        }
        placeTab(convertTabView_);
        // Runs on every selection, so the list is refreshed even if the tab existed before.
        convertTabView_->reloadConvertTasks();
        addBtn_->show();
        break;
    case kDownloadTab:
        if (!downloadTabView_) downloadTabView_ = new DownloadTabView(contentCV_);
        placeTab(downloadTabView_);
        addBtn_->show();
        break;
    case kToolBoxTab:
        if (!toolBoxView_) toolBoxView_ = new ToolBoxView(contentCV_);
        placeTab(toolBoxView_);
        addBtn_->hide();
        break;
    // Any other value has already hidden all the tabs and left no button selected; nothing is
    // shown in their place.
    default:
        break;
    }
    // Takes the brightness from enableImportFiles_, so changing tabs while importing is disabled
    // does not make the caption look active again.
    setAddButtonTitle(type == kConvertTab ? localized("Add Files") : localized("Download Video"),
                      enableImportFiles_ ? 0.87 : 0.4);
}

// A tab made after the last layout has no geometry yet, so it is sized here instead of waiting for
// a resize.
void ConvertWindow::placeTab(QWidget* tab)
{
    tab->setGeometry(contentCV_->rect());
    tab->show();
    tab->raise();
}

// Clicking the tab that is showing does nothing, whereas setTabType() called directly would reload
// the list.
void ConvertWindow::convertTabAction()
{
    if (tabType_ != kConvertTab) setTabType(kConvertTab);
}

void ConvertWindow::downTabAction()
{
    if (tabType_ != kDownloadTab) setTabType(kDownloadTab);
}

void ConvertWindow::toolBoxAction()
{
    if (tabType_ != kToolBoxTab) setTabType(kToolBoxTab);
}

// hide() sends no close event, so closeEvent() and its notification do not run.
void ConvertWindow::closeAction()
{
    hide();
}

void ConvertWindow::closeOrMini()
{
    NotificationCenter::defaultCenter().postNotification(QString::fromLatin1(kChangeMenuTitleNoti), this,
                                                         {{QString::fromLatin1(kChangeMenuTitleKey), 1}});
}

void ConvertWindow::closeEvent(QCloseEvent* event)
{
    // Closing only hides the window: the tabs, the list and the waiting files stay.
    event->ignore();
    hide();
    closeOrMini();
}

void ConvertWindow::changeEvent(QEvent* event)
{
    CustomWindow::changeEvent(event);
    // Restoring or maximising also sends this event; the second test lets just the change to
    // minimised through.
    if (event->type() == QEvent::WindowStateChange && isMinimized()) closeOrMini();
}

void ConvertWindow::showDownloadWindow()
{
    InputDownloadUrlWindow::showDownloadWindowOn(this);
}

// ---- adding files

void ConvertWindow::addTaskWithFileURLs(const QList<QUrl>& urls)
{
    const QList<QUrl> copy = urls;
    // Takes the same path as a drop on the Convert tab. The view argument is ignored there, so a
    // tab that is still null does no harm.
    convertTabViewDidImportURLs(convertTabView_, copy);
}

void ConvertWindow::convertTabViewDidImportURLs(ConvertTabView*, const QList<QUrl>& urls)
{
    import_->addTaskWithFileURLs(urls);
}

void ConvertWindow::convertTabViewDidClickAddedBtn(ConvertTabView*)
{
    addFileAction();
}

// The flag is tested here as well as on the button, because the Convert tab's own add button also
// arrives here through the delegate. On the Toolbox tab nothing happens.
void ConvertWindow::addFileAction()
{
    if (!enableImportFiles_) return;
    if (tabType_ == kConvertTab)
        importFileFromLocalPath();
    else if (tabType_ == kDownloadTab)
        showDownloadWindow();
}

QStringList ConvertWindow::openPanelExtensions()
{
    const QVConvertManager& catalogue = QVConvertManager::deafultManager();
    return catalogue.supportAudioExtensions() + catalogue.supportVideoExtensions();
}

void ConvertWindow::importFileFromLocalPath()
{
    if (tabType_ != kConvertTab) setTabType(kConvertTab);
    // Runs after this function has returned, possibly once the window is gone, so it tests the
    // watch first. A cancelled panel changes neither the list nor the remembered folder.
    auto done = [this, alive = lifetime_.watch()](const QList<QUrl>& urls) {
        if (alive.expired() || urls.isEmpty()) return;
        addTaskWithFileURLs(urls);
        // The first file's folder becomes the next starting folder: /media/clips/a.mp4 stores
        // /media/clips.
        ZeziraRaModel::shareModel().importConvertFilePath = QFileInfo(urls.first().toLocalFile()).absolutePath();
    };
    const QString start = ZeziraRaModel::shareModel().importConvertFilePath;
    if (openPanel())
        openPanel()(this, start, openPanelExtensions(), std::move(done));
    else
        defaultOpenPanel(this, start, openPanelExtensions(), std::move(done));
}

void ConvertWindow::enableImportStatusUpdate()
{
    DispatchQueue::main()->async([this, alive = lifetime_.watch()] {
        if (alive.expired()) return;
        // Read when the posted work runs, not when the notification came, so several notifications
        // in a row settle on the queue's latest state.
        const bool enable = queue_.convertFinish();
        // Reuses the caption on show, so the title of the current tab stays and just its
        // brightness changes.
        const QString text = addBtn_->text().trimmed();
        setAddButtonTitle(text, enable ? 0.87 : 0.4);
        enableImportFiles_ = enable;
        addBtn_->setEnabled(enable);
    });
}
