#pragma once

#include <QString>

class QWidget;

// Controls built from plain widgets that act as buttons (the widget or its owner handles the click) show in the
// accessibility tree as push buttons. Main thread.
namespace AccessibleControl {

// Gives `widget` the push-button role; its name is `name`, else the widget's accessible name, else the texts of
// the labels inside it.
void markAsButton(QWidget* widget, const QString& name = QString());

} // namespace AccessibleControl
