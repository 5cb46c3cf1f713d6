#include "tests/support/test_env.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

// One QApplication for the whole process, offscreen, with isolated settings.
int main(int argc, char **argv)
{
    testsupport::IsolateProcess();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
