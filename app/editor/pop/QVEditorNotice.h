#pragma once

#include <QString>

class CustomAlertWindow;
class QWidget;

// A notice of the editor: a window titled `title` (the name a screen reader reads) with a message and an OK
// button, in the middle of the parent's window (of the screen without one). Used for what the editor cannot do
// (a refused file, an unreadable project, a folder open elsewhere) and for a clip's facts. The window deletes
// itself when closed. Main thread.
class QVEditorNotice {
public:
    static CustomAlertWindow* show(QWidget* parent, const QString& title, const QString& message);
};
