#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace sharetest {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Prints a measured time beside the test's output and keeps it in the test's XML record,
// so that a run shows the figures and not only whether they stayed within their bounds.
inline void ReportTime(const std::string &what, Clock::duration duration)
{
    std::printf("[ measured ] %s: %.3f s\n", what.c_str(), Seconds(duration));
    std::fflush(stdout);
    ::testing::Test::RecordProperty(what, std::to_string(Seconds(duration)));
}

} // namespace sharetest
