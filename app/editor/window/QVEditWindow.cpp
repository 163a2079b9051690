#include "editor/window/QVEditWindow.h"

#include <QCoreApplication>
#include <QThread>

#include "editor/QVColorConfig.h"

QVEditWindow::QVEditWindow(const QRect& contentRect, quint64 styleMask, QWidget* parent)
    : QVEditWindow(contentRect, styleMask, nullptr, parent)
{
}

QVEditWindow::QVEditWindow(const QRect& contentRect, quint64 styleMask, QScreen* screen, QWidget* parent)
    : QVBaseWindow(contentRect.isValid() ? contentRect : QRect(0, 0, kDefaultWidth, kDefaultHeight), styleMask,
                   screen, parent)
{
    loadWindowViews();
}

std::unique_ptr<QVEditWindow> QVEditWindow::window()
{
    // Windows are made on the main thread only, which also keeps concurrent loads apart.
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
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
