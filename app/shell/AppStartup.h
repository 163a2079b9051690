#pragma once

class QApplication;

// Sets up the application (names, theme, main window) and runs its event loop; returns the exit code.
int runQuellixApplication(QApplication& app);
