// Test main for widget tests: an isolated home, then a QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "TestEnvironment.h"
#include "foundation/Dispatch.h"

int main(int argc, char** argv)
{
    const QString root = setUpTestRoot();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quellix"));
    QCoreApplication::setApplicationName(QStringLiteral("Quellix Converter"));
    DispatchQueue::attachMainQueue();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    removeTestRoot(root);
    return rc;
}
