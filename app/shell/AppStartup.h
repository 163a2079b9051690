#pragma once

class QApplication;

// Sets up the application (names, engine factories, theme), hands this launch's files to a running instance
// when there is one, else starts the shell (AppDelegate) and runs the event loop; returns the exit code.
// SIGTERM and SIGINT end the loop as a quit from outside the menus does: no notice.
int runQuellixApplication(QApplication& app);
