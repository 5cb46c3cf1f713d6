#pragma once

#include "core/program_options.h"
#include "ui/dialogs/message_box.h"

#include <gtest/gtest.h>

namespace guitest {

// Every dialog test starts from the built-in options and answers message boxes itself.
class DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProgramOptions.Reset();
        CMessageBox::setTestMode(true);
    }
    void TearDown() override
    {
        CMessageBox::setTestMode(false);
        ProgramOptions.Reset();
    }
};

} // namespace guitest
