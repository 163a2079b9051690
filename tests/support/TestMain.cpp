// Test main for engine and platform tests: an isolated home, then a QCoreApplication on the main thread.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "TestEnvironment.h"
#include "foundation/Dispatch.h"

int main(int argc, char** argv)
{
    const QString root = setUpTestRoot();
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quellix"));
    QCoreApplication::setApplicationName(QStringLiteral("Quellix Converter"));
    DispatchQueue::attachMainQueue();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    removeTestRoot(root);
    return rc;
}
