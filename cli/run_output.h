#pragma once

#include "core/job_events.h"
#include "core/job_state.h"

#include <chrono>
#include <string>

// What `harbrook-cli run` shows: every log line as it is appended ("KIND<TAB>TEXT", or one
// JSON object per line), a progress line on a terminal, and the same-file question.
// Used on the main thread only, which is the tool's UI thread.
namespace cli {

class RunOutput final {
public:
    RunOutput(bool json, bool progressOnTerminal);
    ~RunOutput();
    RunOutput(const RunOutput &) = delete;
    RunOutput &operator=(const RunOutput &) = delete;

    void logLine(const std::string &text, LogKind kind);
    // Redraws the progress line from the run state, at most a few times a second.
    void tickProgress();
    void clearProgress();

private:
    bool m_json;
    bool m_progress;
    bool m_progressShown = false;
    std::chrono::steady_clock::time_point m_lastDrawn{};
};

enum class SameFileChoice { Resume = 0, Overwrite = 1, Cancel = 2 };

// Asks on the terminal (stderr for the question, stdin for the answer): resume, overwrite
// or cancel, then whether the answer becomes the job's default. End of input is cancel.
SameFileAnswer AskSameFileOnTerminal(const std::string &fileName);

} // namespace cli
