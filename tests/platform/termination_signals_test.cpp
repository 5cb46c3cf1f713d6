/*
 * Raises real signals in the test process to check that TerminationSignals delivers them as
 * numbers through a pipe, and that its destructor brings back the earlier handler.
 */
#include "platform/termination_signals.h"

#include <csignal>
#include <gtest/gtest.h>
#include <poll.h>

namespace {

// Waits at most a second, so a lost signal fails the test instead of blocking it.
bool readable(int fd)
{
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 1000) == 1 && (entry.revents & POLLIN);
}

TEST(TerminationSignals, EachSignalArrivesOnThePipeInsteadOfEndingTheProcess)
{
    platform::TerminationSignals signals;
    ASSERT_TRUE(signals.installed());
    EXPECT_EQ(signals.takePending(), 0);
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        ASSERT_EQ(::raise(signalNumber), 0);
        ASSERT_TRUE(readable(signals.readFd())) << signalNumber;
        EXPECT_EQ(signals.takePending(), signalNumber);
        EXPECT_EQ(signals.takePending(), 0) << "the pipe is drained";
    }
}

TEST(TerminationSignals, OneInstanceAtATimeAndThePreviousHandlerComesBack)
{
    // Static because a lambda used as a plain handler function cannot capture; volatile
    // sig_atomic_t is a type that a handler may write.
    static volatile std::sig_atomic_t seen = 0;
    struct sigaction mine = {};
    mine.sa_handler = [](int) {
        seen = 1;
    };
    sigemptyset(&mine.sa_mask);
    struct sigaction before = {};
    ASSERT_EQ(::sigaction(SIGHUP, &mine, &before), 0);
    {
        platform::TerminationSignals first;
        platform::TerminationSignals second;
        EXPECT_TRUE(first.installed());
        EXPECT_FALSE(second.installed());
        EXPECT_EQ(second.readFd(), -1);
        ::raise(SIGHUP);
        EXPECT_EQ(seen, 0);
        EXPECT_TRUE(readable(first.readFd()));
    }
    ::raise(SIGHUP);
    EXPECT_EQ(seen, 1);
    ::sigaction(SIGHUP, &before, nullptr);
}

} // namespace
