#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

using Environment = std::vector<std::pair<std::string, std::string>>;

// A child of this test process, known by its PID. A child still running when the object goes
// is killed by its PID and reaped; no other process is ever signalled.
class OwnChild {
public:
    OwnChild(const OwnChild &) = delete;
    OwnChild &operator=(const OwnChild &) = delete;

    pid_t pid() const { return m_pid; }
    void sendSignal(int signalNumber) const;

    // The exit code, 128 + the signal for a process ended by a signal; nothing when the
    // process still runs after limit.
    std::optional<int> waitFor(std::chrono::milliseconds limit);
    bool running();

protected:
    OwnChild() = default;
    ~OwnChild();

    pid_t m_pid = -1;

private:
    bool reap(int options);

    std::optional<int> m_exitCode;
};

// A program started by a test, with its standard output and error written to files in a
// folder of the test, so that a test can watch what it prints while it runs. Standard input
// is /dev/null.
class ChildProcess final : public OwnChild {
public:
    // Starts argv[0] (a path) with the test's environment plus the given variables, in
    // workingFolder when one is given (else in the test's own).
    ChildProcess(const std::vector<std::string> &argv, const Environment &extra,
                 const std::filesystem::path &outputFolder,
                 const std::filesystem::path &workingFolder = {});

    std::string output() const;
    std::string errors() const;
    // Waits until the standard output holds text or the process has ended (then checks once
    // more); false when neither happened within limit.
    bool waitForOutput(std::string_view text, std::chrono::milliseconds limit);

private:
    std::filesystem::path m_outPath;
    std::filesystem::path m_errPath;
};

// A forked copy of this test process that runs body and ends with the code body returns,
// for a test that needs code of its own in another process (not another program).
class ForkedChild final : public OwnChild {
public:
    explicit ForkedChild(const std::function<int()> &body);
};

// Runs body in a forked copy and gives back its exit status as OwnChild::waitFor does; a
// child still running after limit is killed.
std::optional<int> RunInChild(const std::function<int()> &body, std::chrono::milliseconds limit);

struct ProcessResult {
    std::optional<int> exitCode; // nothing: killed after the time limit
    std::string output;
    std::string errors;
};

// Runs a program to its end, killing it when it runs longer than limit.
ProcessResult RunProcess(const std::vector<std::string> &argv, const Environment &extra,
                         const std::filesystem::path &outputFolder, std::chrono::milliseconds limit,
                         const std::filesystem::path &workingFolder = {});

// Polls condition every 10 ms until it holds; false when limit passed first.
template<typename Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace testsupport
