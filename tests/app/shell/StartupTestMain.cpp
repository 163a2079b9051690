// Test main for the start-up tests: an isolated home, then the application's own exception-guarded
// application object on the offscreen platform.
#include <gtest/gtest.h>

#include "TestEnvironment.h"
#include "foundation/Dispatch.h"
#include "shell/ReportExceptionApplication.h"

int main(int argc, char** argv)
{
    const QString root = setUpTestRoot();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ReportExceptionApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quellix"));
    QCoreApplication::setApplicationName(QStringLiteral("Quellix Converter"));
    QApplication::setQuitOnLastWindowClosed(false);
    DispatchQueue::attachMainQueue();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    removeTestRoot(root);
    return rc;
}
