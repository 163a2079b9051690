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
