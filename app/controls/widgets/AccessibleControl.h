#pragma once

#include <QAccessible>
#include <QString>

class QAbstractButton;
class QApplication;
class QLabel;
class QWidget;

// What makes the kit's controls usable from the keyboard and read right by a screen reader, in one place.
//
// install() (once, at start-up) adds an accessibility factory and an application-wide event filter:
// - a widget marked here shows in the accessibility tree with its role (push button, page tab, check box, radio
//   button, combo box, list, list item); its name is its accessible name, else its caption label's text, else the
//   texts of the visible labels inside it, else its tool tip; a page tab, list item, check box or radio button
//   carries its selected or checked state; a press action clicks it;
// - a marked control takes the focus with Tab and Space, Return or Enter press it: a left press and release at its
//   centre, which is what every click handler of the kit hears;
// - every push button, tool button, check box, radio button and slider that was made Qt::NoFocus is reached with
//   Tab (a click does not move the focus to it); an unnamed one without text is named by its tool tip or by the
//   label that lies over it or just right of it (a check box with a separate caption); an unnamed text field by
//   the label just left of it (or of its frame), else by its placeholder; a dialog without a title by its first line;
// - Return or Enter on a focused button outside a dialog presses it;
// - Tab and Shift+Tab in the application's own windows (not in standard dialogs) visit the controls in reading order,
//   top to bottom and left to right, inside the focus's scope (setFocusScope: a pop-over over its window); a radio
//   group and a list are one stop, within which the arrows move (as they do along a row of page tabs);
// - Escape closes a window marked closeOnEscape(); Return takes a window's default button (setDefaultButton);
// - a frame in the theme's accent colour is drawn around the control that has the keyboard focus.
// Main thread.
namespace AccessibleControl {

void install(QApplication& app);

// Gives `widget` the push-button role; its name is `name`, else the widget's accessible name, else the texts of
// the labels inside it.
void markAsButton(QWidget* widget, const QString& name = QString());
// A tab of a row of page tabs; setSelected() tells which tab is shown.
void markAsPageTab(QWidget* widget, const QString& name = QString());
// A check box or radio button drawn by its owner; setChecked() tells its state.
void markAsCheckBox(QWidget* widget, const QString& name = QString());
void markAsRadioButton(QWidget* widget, const QString& name = QString());
// A drop-down field: `widget` (the field's button) is read as a combo box named by `name` and valued by the
// caption's text (the choice shown).
void markAsComboBox(QWidget* widget, const QString& name = QString(), QLabel* caption = nullptr);
// A list and its rows (list items take no Tab stop of their own unless `focusable`). A list is one Tab stop (the
// focused, else the selected, else the first item; arrows move within) unless `stopPerItem`.
void markAsList(QWidget* widget, const QString& name = QString(), bool stopPerItem = false);
void markAsListItem(QWidget* widget, const QString& name = QString(), bool focusable = false);
// A slider drawn by its owner (a time bar, a level); setValue() tells its value and range.
void markAsSlider(QWidget* widget, const QString& name = QString());
void setValue(QWidget* widget, double value, double minimum, double maximum);
// A row of a pop-up menu (arrows move between the rows of its menu; its selected state reads as checked).
void markAsMenuItem(QWidget* widget, const QString& name = QString());
// Any other role (Role::Dialog for a frameless window named by its title, ...).
void markAs(QWidget* widget, QAccessible::Role role, const QString& name = QString());

// The selected state of a page tab or list item; the checked state of a check box or radio button. Tells the
// accessibility tree when it changes.
void setSelected(QWidget* widget, bool selected);
void setChecked(QWidget* widget, bool checked);
// A combo box's menu is open (its rows are a pop-up window, which the tree leaves out: its focus is what a reader
// follows).
void setExpanded(QWidget* widget, bool expanded);
// The name follows the label's text (a control whose caption is a separate label).
void setCaption(QWidget* widget, QLabel* caption);

// Gives the keyboard focus to the selected control of this role inside `container`, else to its first one in
// reading order; false when there is none.
bool focusFirst(QWidget* container, QAccessible::Role role);

// Tab and Shift+Tab stay inside this widget while the focus is in it (a pop-over laid over its window; its owner
// gives it the focus when it opens). Other controls' Tab passes it by. When it hides, the focus goes back to the
// control it came from.
void setFocusScope(QWidget* scope);

// Return or Enter in this window presses `button`, unless the focus is on a button (or other control that Return
// presses) of its own.
void setDefaultButton(QWidget* window, QAbstractButton* button);

// Escape closes this top-level window (its close event decides what closing means).
void closeOnEscape(QWidget* window);

// A left press and release at the widget's centre, sent to it (the keyboard's and the press action's click).
void press(QWidget* widget);

} // namespace AccessibleControl
