#pragma once

namespace platform {

// SIGTERM, SIGINT and SIGHUP turned into bytes on a pipe (the self-pipe pattern), so that
// the event loop, watching readFd(), runs the program's normal close path for them instead
// of dying with a running job and an unsaved queue. The handler only writes one byte, which
// is async-signal-safe. One instance per process; the previous handlers come back when it
// is destroyed.
class TerminationSignals final {
public:
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals &) = delete;
    TerminationSignals &operator=(const TerminationSignals &) = delete;

    // False when the pipe or a handler could not be set up (or another instance exists).
    bool installed() const { return m_installed; }
    // The end to watch for readability; -1 when not installed.
    int readFd() const { return m_readFd; }
    // Drains the pipe; returns the last signal delivered, 0 when none was pending.
    int takePending();

private:
    void restoreHandlers();

    int m_readFd = -1;
    int m_writeFd = -1;
    bool m_installed = false;
};

} // namespace platform
