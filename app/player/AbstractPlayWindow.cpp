#include "app/player/AbstractPlayWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include "app/player/OpenInfoList.h"
#include "controls/widgets/QTitleBarView.h"
#include "controls/widgets/ScreenFit.h"

AbstractPlayWindow::AbstractPlayWindow(const QString& title, QWidget* parent) : CustomWindow(title, parent)
{
    initDefaultValue();
}

AbstractPlayWindow::~AbstractPlayWindow()
{
    removeBoardObserverEvents();
}

void AbstractPlayWindow::initDefaultValue()
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("AbstractPlayWindow, PlayWindow_Pro { background: #29272E; }"));
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(0x29, 0x27, 0x2E));
    setPalette(p);
    setAutoFillBackground(true);
    titleBar()->setBackgroundColor(QColor(0, 0, 0, 128));
    titleLbl()->setText(windowTitle());
    setWindowTitle(QString());
}

void AbstractPlayWindow::resizeEvent(QResizeEvent* event)
{
    CustomWindow::resizeEvent(event);
    // The picture goes under the translucent title bar.
    contentView()->setGeometry(rect());
    titleBar()->raise();
}

void AbstractPlayWindow::showEvent(QShowEvent* event)
{
    if (!placed_) {
        placed_ = true;
        QList<const QWidget*> players;
        for (const QWidget* w : QApplication::topLevelWidgets())
            if (w != this && dynamic_cast<const AbstractPlayWindow*>(w)) players.append(w);
        ScreenFit::keepInside(*this);
        ScreenFit::cascade(*this, players);
    }
    CustomWindow::showEvent(event);
}

void AbstractPlayWindow::addKeyBoardObserverEventsWithHandler(KeyHandler handler)
{
    keyHandler_ = std::move(handler);
    removeBoardObserverEvents();
    QPointer<AbstractPlayWindow> self(this);
    kbObserverMonitor_ = PlayerEventMonitors::shared().addKeyMonitor([self](const PlayerKeyEvent& event) {
        if (self && self->keyHandler_) {
            const KeyHandler handler = self->keyHandler_;
            handler(event);
        }
    });
}

void AbstractPlayWindow::removeBoardObserverEvents()
{
    if (kbObserverMonitor_ == 0)
        return;
    PlayerEventMonitors::shared().removeMonitor(kbObserverMonitor_);
    kbObserverMonitor_ = 0;
}

std::optional<QStringList> AbstractPlayWindow::cacheFiles()
{
    return OpenInfoList::cacheFiles();
}

void AbstractPlayWindow::saveCacheFile(const QString& path)
{
    OpenInfoList::saveCacheFile(path);
}

void AbstractPlayWindow::removeOpenRecentedList()
{
    OpenInfoList::removeOpenRecentedList();
}
