/*
 * Starts other programs with posix_spawn and test functions with fork, then tracks their end and
 * their output. Both kinds of child share the PID and exit code kept by OwnChild, and reap is the
 * one place that waits on the PID and records the code; running, waitFor and the destructor go
 * through it. Output goes to files instead of pipes, so a child cannot block on a full pipe and
 * its text can be read while it runs. RunProcess and RunInChild wrap start, wait and cleanup in
 * one call.
 */
#include "tests/support/child_process.h"

#include "tests/support/test_env.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// The map gives each variable one entry, so an extra value replaces the inherited one: A=1 in this
// process and A=2 in extra leave the single line A=2.
std::vector<std::string> environmentWith(const Environment &extra)
{
    std::map<std::string, std::string> variables;
    for (char **entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        // Split at the first equals sign, so A=b=c gives the name A and the value b=c.
        const std::size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto &[name, value] : extra)
        variables[name] = value;
    std::vector<std::string> lines;
    for (const auto &[name, value] : variables)
        lines.push_back(name + "=" + value);
    return lines;
}

// The pointers lead into the caller's strings, which must stay alive and unchanged while they are
// used. The closing null marks the end of the list for posix_spawn.
std::vector<char *> pointersTo(std::vector<std::string> &words)
{
    std::vector<char *> pointers;
    for (std::string &word : words)
        pointers.push_back(word.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Each child of the test program writes into files of its own.
fs::path nextOutputStem(const fs::path &folder)
{
    static std::atomic<int> counter{0};
    return folder / ("process-" + std::to_string(++counter));
}

// Owns the list of steps the child carries out, in the order they were added, before the program
// starts. Not copyable, because two owners would destroy the same list.
class SpawnActions final {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&m_actions); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&m_actions); }
    SpawnActions(const SpawnActions &) = delete;
    SpawnActions &operator=(const SpawnActions &) = delete;

    void open(int fd, const fs::path &path, int flags)
    {
        ::posix_spawn_file_actions_addopen(&m_actions, fd, path.c_str(), flags, 0600);
    }
    void changeFolder(const fs::path &path)
    {
        ::posix_spawn_file_actions_addchdir_np(&m_actions, path.c_str());
    }
    const posix_spawn_file_actions_t *get() const { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
};

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string> &argv, const Environment &extra,
                           const fs::path &outputFolder, const fs::path &workingFolder)
{
    const fs::path stem = nextOutputStem(outputFolder);
    m_outPath = stem.string() + ".out";
    m_errPath = stem.string() + ".err";
    SpawnActions actions;
    actions.open(0, "/dev/null", O_RDONLY);
    actions.open(1, m_outPath, O_WRONLY | O_CREAT | O_TRUNC);
    actions.open(2, m_errPath, O_WRONLY | O_CREAT | O_TRUNC);
    // Added after the opens, so relative output paths are still resolved from this process's
    // folder, where output() and errors() look for them.
    if (!workingFolder.empty())
        actions.changeFolder(workingFolder);
    std::vector<std::string> words = argv;
    std::vector<std::string> environment = environmentWith(extra);
    // posix_spawn does not search PATH, so the first word must be a path. It returns the error
    // number itself instead of setting errno.
    const int error = ::posix_spawn(&m_pid, words.at(0).c_str(), actions.get(), nullptr,
                                    pointersTo(words).data(), pointersTo(environment).data());
    if (error != 0)
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
}

// A child that was never started (m_pid -1) is no PID to signal or wait for: kill(-1) and
// waitpid(-1) would reach other processes.
OwnChild::~OwnChild()
{
    // running() reaps a child that has already ended, so the signal goes only to a PID that is
    // still this child's.
    if (m_pid > 0 && running()) {
        ::kill(m_pid, SIGKILL);
        reap(0);
    }
}

void OwnChild::sendSignal(int signalNumber) const
{
    // Once the child is reaped, the system may give its PID to another process.
    if (m_pid > 0 && !m_exitCode)
        ::kill(m_pid, signalNumber);
}

// True means there is nothing left to wait for. With WNOHANG, waitpid returns 0 while the child
// runs, which gives false; with 0 the call blocks until the child ends.
bool OwnChild::reap(int options)
{
    if (m_exitCode || m_pid <= 0)
        return true;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(m_pid, &status, options);
    } while (done < 0 && errno == EINTR);
    if (done != m_pid)
        return false;
    // Follows the shell's convention: exit code 3 stays 3, and death by SIGKILL (9) gives 137.
    m_exitCode = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return true;
}

bool OwnChild::running()
{
    return !reap(WNOHANG);
}

// Empty when the limit passes, and the child is then left running; also empty at once for a child
// that was never started.
std::optional<int> OwnChild::waitFor(std::chrono::milliseconds limit)
{
    WaitUntil([this] { return !running(); }, limit);
    return m_exitCode;
}

std::string ChildProcess::output() const
{
    return testsupport::readFile(m_outPath);
}

std::string ChildProcess::errors() const
{
    return testsupport::readFile(m_errPath);
}

bool ChildProcess::waitForOutput(std::string_view text, std::chrono::milliseconds limit)
{
    WaitUntil([&] { return output().find(text) != std::string::npos || !running(); }, limit);
    // Read once more, because the child may write the text and exit between the search and the
    // running() check that ended the wait.
    return output().find(text) != std::string::npos;
}

ForkedChild::ForkedChild(const std::function<int()> &body)
{
    m_pid = ::fork();
    if (m_pid < 0)
        throw std::runtime_error(std::string("cannot fork: ") + std::strerror(errno));
    // _exit skips the exit handlers and stdio buffers copied from the parent, which would
    // otherwise run or be written twice.
    if (m_pid == 0)
        ::_exit(body());
}

std::optional<int> RunInChild(const std::function<int()> &body, std::chrono::milliseconds limit)
{
    // A child still running at the limit is killed by the destructor, and the result is empty.
    ForkedChild child(body);
    return child.waitFor(limit);
}

ProcessResult RunProcess(const std::vector<std::string> &argv, const Environment &extra,
                         const fs::path &outputFolder, std::chrono::milliseconds limit,
                         const fs::path &workingFolder)
{
    ChildProcess process(argv, extra, outputFolder, workingFolder);
    ProcessResult result;
    result.exitCode = process.waitFor(limit);
    // The exit code stays empty to mark the timeout. The second wait lets the killed child end
    // before its files are read.
    if (!result.exitCode) {
        process.sendSignal(SIGKILL);
        process.waitFor(std::chrono::seconds(10));
    }
    result.output = process.output();
    result.errors = process.errors();
    return result;
}

} // namespace testsupport
