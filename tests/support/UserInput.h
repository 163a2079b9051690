#pragma once

#include <QPoint>
#include <Qt>

class QWidget;

namespace QVTest {

// Pointer input as the window system delivers a user's: each event goes to the widget's top-level window at the
// widget's place (mapped to window coordinates), so Qt's hit-testing chooses the receiver, an overlay or a parent
// that takes the pointer included. `local` is in the widget's coordinates; the centre when not given.
//
// A click or press fails the current test when the widget or its window is not shown, when the point lies
// outside the window, or when the widget Qt's hit-testing finds there is neither `widget` nor inside it
// (something over it would take the user's click). Main thread.
void clickLikeUser(QWidget* widget, Qt::MouseButton button = Qt::LeftButton);
void clickLikeUser(QWidget* widget, QPoint local, Qt::MouseButton button = Qt::LeftButton,
                   Qt::KeyboardModifiers modifiers = {});
void doubleClickLikeUser(QWidget* widget, QPoint local, Qt::MouseButton button = Qt::LeftButton);
// A drag in steps: press, moves with the button held, release. The press is checked as a click is; the moves and
// the release may leave the widget and its window (Qt keeps them with the widget that took the press).
void pressLikeUser(QWidget* widget, QPoint local, Qt::MouseButton button = Qt::LeftButton,
                   Qt::KeyboardModifiers modifiers = {});
void moveLikeUser(QWidget* widget, QPoint local);
void releaseLikeUser(QWidget* widget, QPoint local, Qt::MouseButton button = Qt::LeftButton,
                     Qt::KeyboardModifiers modifiers = {});

// The widget Qt's hit-testing picks at `local` of `widget` in its window; null when the window is not shown or
// the point lies outside it.
QWidget* widgetUnderPoint(QWidget* widget, QPoint local);

} // namespace QVTest
