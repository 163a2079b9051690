#include "app/editor/window/QVEditWindow.h"

#include <QCoreApplication>
#include <QScreen>

#include "Core/editor/QVColorConfig.h"
#include "foundation/Dispatch.h"

QVEditWindow::QVEditWindow(const QRect& contentRect, quint64 styleMask, QWidget* parent)
    : QVEditWindow(contentRect, styleMask, nullptr, parent)
{
}

QVEditWindow::QVEditWindow(const QRect& contentRect, quint64 styleMask, QScreen* screen, QWidget* parent)
    : QVBaseWindow(contentRect, styleMask, screen, parent)
{
    if (!contentRect.isValid()) {
        // The default size, kept inside the screen's free area, in its middle.
        QSize size(kDefaultWidth, kDefaultHeight);
        if (const QScreen* shown = this->screen()) {
            const QRect free = shown->availableGeometry();
            size = size.boundedTo(free.size() * 0.95);
            resize(size);
            move(free.center() - rect().center());
        } else {
            resize(size);
        }
    }
    loadWindowViews();
}

std::unique_ptr<QVEditWindow> QVEditWindow::create()
{
    // Windows are made on the main thread only, which also keeps concurrent loads apart.
    Q_ASSERT(!QCoreApplication::instance() || DispatchQueue::isMainThread());
    auto window = std::make_unique<QVEditWindow>();
    window->setObjectName(QStringLiteral("QVEditWindow"));
    window->contentView()->setObjectName(QStringLiteral("contentView"));
    return window;
}

void QVEditWindow::loadWindowViews()
{
    setTitleBackgroundColor(QColor(Qt::transparent));
    setTitleColor(QColor(Qt::white));
    const QString title = QCoreApplication::translate("Localizable", "Edit");
    setTitleString(title);
    // The task switcher names the window too.
    setWindowTitle(title);
    setBackgroundColor(QVColorConfig::config().mainBackgroundColor());
    setOpaque(true);
}
