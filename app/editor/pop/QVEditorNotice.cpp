/*
 * Builds one styled alert window, sizes it by the length of its message, centres it and returns it
 * without waiting for an answer.
 */
#include "app/editor/pop/QVEditorNotice.h"

#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include "controls/widgets/CustomAlertWindow.h"

CustomAlertWindow* QVEditorNotice::show(QWidget* parent, const QString& title, const QString& message)
{
    CustomAlertWindow* notice = CustomAlertWindow::create(parent);
    notice->setWindowTitle(title);
    notice->setAccessibleName(title);
    // Window flags are changed before show() because Qt hides a visible widget when its flags
    // change.
    notice->setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    notice->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    QFont infoFont(QStringLiteral("PingFangSC-Regular"));
    infoFont.setPixelSize(14);
    notice->infoLbl1()->setFont(infoFont);
    notice->infoLbl1()->setStyleSheet(QStringLiteral("color: white;"));
    notice->infoLbl1()->setWordWrap(true);
    notice->infoLbl1()->setTextInteractionFlags(Qt::TextSelectableByMouse);
    notice->infoLbl1()->setText(message);
    notice->infoLbl1()->setAccessibleName(message);
    QFont buttonFont(QStringLiteral("Helvetica"), -1, QFont::Bold);
    buttonFont.setPixelSize(14);
    notice->button1()->setFont(buttonFont);
    notice->button1()->setText(QStringLiteral("OK"));
    notice->button1()->setStyleSheet(
        QStringLiteral("QPushButton { background: #0DCCBC; color: white; border: none; border-radius: 4px; }"));
    // Taller for longer messages.
    const int lines = int(message.count(QLatin1Char('\n'))) + 1 + int(message.size() / 48);
    // A 100-character message without line breaks counts as 0 + 1 + 2 = 3 lines, so the height is
    // 120 + 60 = 180. From 18 lines on it stays at 480.
    const QSize size(420, std::min(480, 120 + 20 * lines));
    notice->setFixedSize(size);
    const QWidget* anchor = parent ? parent->window() : nullptr;
    QPoint centre;
    // A top-level window's geometry is already in desktop coordinates. A hidden window does not
    // count, and the notice then goes to the middle of the primary screen.
    if (anchor && anchor->isVisible()) centre = anchor->geometry().center();
    else if (const QScreen* screen = QGuiApplication::primaryScreen()) centre = screen->availableGeometry().center();
    notice->move(centre - QPoint(size.width() / 2, size.height() / 2));
    notice->setDisapperHandle([] {});
    notice->setClickHandle([](int) {});
    notice->show();
    notice->raise();
    notice->activateWindow();
    return notice;
}
