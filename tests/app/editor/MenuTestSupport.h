#pragma once

#include <functional>

#include <QMenu>
#include <QPointer>
#include <QTimer>

#include "QVTestSupport.h"

namespace QVTest {

// Runs `steps` once `menu` is shown by a blocking pop-up call made by `show`, then closes the menu when the
// steps left it open. A guard closes it after a generous bound so a failing test cannot hang.
inline void whileMenuShown(QMenu* menu, const std::function<void()>& show, const std::function<void()>& steps)
{
    QPointer<QMenu> guarded(menu);
    bool ran = false;
    QTimer::singleShot(0, menu, [&] {
        if (waitUntil([&] { return guarded && guarded->isVisible(); })) steps();
        ran = true;
        if (guarded && guarded->isVisible()) guarded->hide();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, menu, [guarded] {
        if (guarded) guarded->hide();
    });
    guard.start(60000 * timeScale());
    show();
    waitUntil([&] { return ran; });
}

} // namespace QVTest

#include <QApplication>

namespace QVTest {

// The same for a menu made and shown inside `show` (the active pop-up once it appears).
inline void whilePopupShown(const std::function<void()>& show, const std::function<void(QMenu*)>& steps)
{
    bool ran = false;
    QTimer starter;
    starter.setSingleShot(true);
    QObject::connect(&starter, &QTimer::timeout, [&] {
        QMenu* menu = nullptr;
        if (waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }))
            steps(menu);
        ran = true;
        if (QWidget* still = QApplication::activePopupWidget()) still->hide();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* popup = QApplication::activePopupWidget()) popup->hide();
    });
    starter.start(0);
    guard.start(60000 * timeScale());
    show();
    waitUntil([&] { return ran; });
}

} // namespace QVTest
