// quellix-converter: the desktop application's entry point.
#include <QApplication>

#include "shell/AppStartup.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    return runQuellixApplication(app);
}
