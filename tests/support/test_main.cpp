#include "tests/support/test_env.h"

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    testsupport::IsolateProcess();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
