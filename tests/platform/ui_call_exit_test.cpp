#include "platform/ui_call.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// Waits up to limit for the child; kills it when it is still there. True when it ended.
bool waitForChild(pid_t child, std::chrono::milliseconds limit, int &status)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (::waitpid(child, &status, WNOHANG) == child)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

// A process can be ended through exit() from its UI thread while a runner waits there for a
// call (the display went away during a same-file question): the calls' state must not be
// torn down under the waiting runner, which would hang the process for good.
TEST(UiCallsAtExit, AProcessEndedWhileARunnerWaitsForItsCallStillEnds)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::UiCalls &calls = platform::UiCalls::instance();
        calls.bindToCurrentThread();
        std::thread([&calls] { calls.send([] {}); }).detach();
        std::this_thread::sleep_for(200ms); // the runner now waits for its call
        std::exit(0);
    }
    int status = 0;
    ASSERT_TRUE(waitForChild(child, 10s, status)) << "the process hung in its exit";
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
