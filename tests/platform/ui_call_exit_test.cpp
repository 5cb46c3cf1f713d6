#include "platform/ui_call.h"
#include "tests/support/child_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// A process can be ended through exit() from its UI thread while a runner waits there for a
// call (the display went away during a same-file question): the calls' state must not be
// torn down under the waiting runner, which would hang the process for good.
TEST(UiCallsAtExit, AProcessEndedWhileARunnerWaitsForItsCallStillEnds)
{
    const std::optional<int> exitCode = testsupport::RunInChild(
        []() -> int {
            platform::UiCalls &calls = platform::UiCalls::instance();
            calls.bindToCurrentThread();
            std::thread([&calls] { calls.send([] {}); }).detach();
            std::this_thread::sleep_for(200ms); // the runner now waits for its call
            std::exit(0);
        },
        10s);
    ASSERT_TRUE(exitCode) << "the process hung in its exit";
    ASSERT_LT(*exitCode, 128) << "ended by signal " << *exitCode - 128;
    EXPECT_EQ(*exitCode, 0);
}

} // namespace
