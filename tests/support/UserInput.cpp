/*
 * Turns a point on a widget into mouse events sent to its top-level window, so a test reaches the
 * receiver a real pointer would. Each input function first goes through locate(), which maps the
 * point and records a test failure when the event could not be sent there. An empty result means
 * that nothing is sent, while the test itself runs on. A click sends press and release from one
 * lookup; a drag spreads them over separate calls, each mapping its point anew.
 */
#include "UserInput.h"

#include <optional>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace QVTest {

namespace {

QString describe(const QWidget* widget)
{
    if (!widget) return QStringLiteral("nothing");
    QString text = QString::fromLatin1(widget->metaObject()->className());
    if (!widget->objectName().isEmpty()) text += QStringLiteral(" \"%1\"").arg(widget->objectName());
    if (!widget->accessibleName().isEmpty()) text += QStringLiteral(" (%1)").arg(widget->accessibleName());
    return text;
}

struct WindowPoint {
    QWindow* window = nullptr;
    QPoint at;
};

// Where a user's pointer at `local` of `widget` meets its window. A press must land inside the window, where
// Qt's hit-testing hands it to the widget or one of its children; a drag's moves and release may leave it.
std::optional<WindowPoint> locate(QWidget* widget, QPoint local, bool press)
{
    if (!widget) {
        ADD_FAILURE() << "no widget to click";
        return std::nullopt;
    }
    QWidget* top = widget->window();
    QWindow* window = top->windowHandle();
    // A window shown with this attribute still reports isVisible(), so it is caught first and
    // named as the cause. grabWidget() leaves the attribute set on windows it shows.
    if (top->isVisible() && top->testAttribute(Qt::WA_DontShowOnScreen)) {
        ADD_FAILURE() << qPrintable(describe(top)) << " is shown with WA_DontShowOnScreen: it has no window to click";
        return std::nullopt;
    }
    // Only a press needs the widget itself visible: one that its own press has hidden can still
    // get the moves and the release, as long as its window is shown.
    if (!window || !window->isVisible() || (press && !widget->isVisible())) {
        ADD_FAILURE() << qPrintable(describe(widget)) << " is not shown: a user could not click it";
        return std::nullopt;
    }
    const QPoint at = widget->mapTo(top, local);
    if (!press) return WindowPoint{window, at};
    if (!top->rect().contains(at)) {
        ADD_FAILURE() << qPrintable(describe(widget)) << " at (" << local.x() << ", " << local.y()
                      << ") lies outside its window";
        return std::nullopt;
    }
    QWidget* hit = widgetUnderPoint(widget, local);
    // A child of the widget is a valid target, as a label inside a button is; a sibling lying over
    // it is not.
    if (hit != widget && !widget->isAncestorOf(hit)) {
        ADD_FAILURE() << "a click on " << qPrintable(describe(widget)) << " at (" << local.x() << ", " << local.y()
                      << ") goes to " << qPrintable(describe(hit));
        return std::nullopt;
    }
    return WindowPoint{window, at};
}

} // namespace

QWidget* widgetUnderPoint(QWidget* widget, QPoint local)
{
    if (!widget) return nullptr;
    QWidget* top = widget->window();
    if (!top->isVisible()) return nullptr;
    const QPoint at = widget->mapTo(top, local);
    if (!top->rect().contains(at)) return nullptr;
    QWidget* hit = top->childAt(at);
    return hit ? hit : top;
}

void clickLikeUser(QWidget* widget, Qt::MouseButton button)
{
    if (!widget) {
        ADD_FAILURE() << "no widget to click";
        return;
    }
    // QRect::center() rounds down: a 100 by 30 widget is clicked at (49, 14).
    clickLikeUser(widget, widget->rect().center(), button);
}

void clickLikeUser(QWidget* widget, QPoint local, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    const std::optional<WindowPoint> target = locate(widget, local, true);
    if (!target) return;
    // The window is kept: the press may close or delete the widget.
    const QPointer<QWindow> window = target->window;
    QTest::mousePress(window, button, modifiers, target->at);
    // What the press posted (a popup's replayed press, a deferred show) lands before the user lets go.
    QCoreApplication::sendPostedEvents();
    if (window) QTest::mouseRelease(window, button, modifiers, target->at);
}

void doubleClickLikeUser(QWidget* widget, QPoint local, Qt::MouseButton button)
{
    const std::optional<WindowPoint> target = locate(widget, local, true);
    if (!target) return;
    QTest::mouseDClick(target->window, button, {}, target->at);
}

// QTest remembers the pressed button and reports it with later moves, so a press needs a
// releaseLikeUser() with the same button, or the moves that follow still count as a drag.
void pressLikeUser(QWidget* widget, QPoint local, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    const std::optional<WindowPoint> target = locate(widget, local, true);
    if (target) QTest::mousePress(target->window, button, modifiers, target->at);
}

// With the widget at (20, 10) in its window, a `local` of (-30, 5) becomes (-10, 15): outside the
// window, and still sent.
void moveLikeUser(QWidget* widget, QPoint local)
{
    const std::optional<WindowPoint> target = locate(widget, local, false);
    if (target) QTest::mouseMove(target->window, target->at);
}

void releaseLikeUser(QWidget* widget, QPoint local, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    const std::optional<WindowPoint> target = locate(widget, local, false);
    if (target) QTest::mouseRelease(target->window, button, modifiers, target->at);
}

} // namespace QVTest
