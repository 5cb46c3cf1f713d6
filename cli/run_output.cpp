/*
 * Shows a running job on the console: log lines go to stdout as tab-separated text or one JSON
 * object per line, while a progress line that redraws itself goes to stderr. The two may share a
 * terminal, so a log line first erases the progress shown, and the next tick that is due draws it
 * again. The same-file question is asked on stderr and answered from stdin.
 */
#include "cli/run_output.h"

#include "cli/json_writer.h"
#include "cli/text_escape.h"
#include "core/job_run_state.h"

#include <cstdio>
#include <iostream>

namespace cli {
namespace {

// Shortest gap between two redraws, so frequent ticks draw at most five times a second.
constexpr std::chrono::milliseconds kProgressInterval{200};
constexpr std::size_t kShownPathLength = 48;

const char *kindName(LogKind kind)
{
    switch (kind) {
    case LOG_INFO:
        return "INFO";
    case LOG_STEP:
        return "STEP";
    default:
        return "ALERT";
    }
}

// The end of a long path, which names the file.
std::string shortened(const std::string &path)
{
    if (path.size() <= kShownPathLength)
        return path;
    // Counts bytes, not characters: a 60-byte path starts at byte 12. If that byte continues a
    // UTF-8 character, the loop below moves on to the next full one, leaving slightly fewer than
    // 48 bytes.
    std::size_t start = path.size() - kShownPathLength;
    while (start < path.size() && (static_cast<unsigned char>(path[start]) & 0xC0) == 0x80)
        ++start; // not inside a UTF-8 sequence
    return "..." + path.substr(start);
}

std::string askLine(const std::string &question)
{
    std::cerr << question << std::flush;
    std::string answer;
    // End of input gives the same empty text as a bare Enter, which callers treat as no choice.
    if (!std::getline(std::cin, answer))
        return {};
    return answer;
}

} // namespace

RunOutput::RunOutput(bool json, bool progressOnTerminal)
    : m_json(json)
    , m_progress(progressOnTerminal)
{}

RunOutput::~RunOutput()
{
    clearProgress();
}

void RunOutput::logLine(const std::string &text, LogKind kind)
{
    clearProgress();
    if (m_json)
        std::cout << "{\"kind\":\"" << kindName(kind) << "\",\"text\":" << JsonQuoted(text)
                  << "}\n";
    else
        std::cout << kindName(kind) << '\t' << EscapedForLine(text) << '\n';
    // Flushed per line, so a program reading through a pipe sees each entry at once.
    std::cout.flush();
}

void RunOutput::tickProgress()
{
    if (!m_progress || JobRunState.currentJob.load() == nullptr)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now - m_lastDrawn < kProgressInterval)
        return;
    m_lastDrawn = now;
    char numbers[96];
    std::snprintf(numbers, sizeof numbers, "  %lluK/%lluK  %.0fKB/S",
                  static_cast<unsigned long long>(JobRunState.fileDone / 1024),
                  static_cast<unsigned long long>(JobRunState.fileSize / 1024),
                  JobRunState.speed.load());
    // Carriage return and the erase sequence wipe the old line, so a shorter path leaves no
    // remains. Escaping comes after shortening, so the cut cannot split an escape.
    std::cerr << "\r\033[K" << EscapedForLine(shortened(JobRunState.currentItem.get())) << numbers
              << std::flush;
    m_progressShown = true;
}

void RunOutput::clearProgress()
{
    if (!m_progressShown)
        return;
    // Only reached when a progress line is on screen, which keeps control sequences out of stderr
    // when progress is off.
    std::cerr << "\r\033[K" << std::flush;
    m_progressShown = false;
}

SameFileAnswer AskSameFileOnTerminal(const std::string &fileName)
{
    SameFileAnswer answer;
    const std::string choice = askLine("儲存資料夾中有相同的檔案: " + EscapedForLine(fileName)
                                       + "\n[r] 接續  [o] 覆蓋  [c] 取消 ? ");
    if (choice.starts_with('r'))
        answer.choice = static_cast<int>(SameFileChoice::Resume);
    else if (choice.starts_with('o'))
        answer.choice = static_cast<int>(SameFileChoice::Overwrite);
    else
        return answer; // cancel, also at the end of input
    // Asked only after resume or overwrite, so a cancel never becomes the job's default. Anything
    // not starting with a lower-case y means no.
    answer.jobDefault = askLine("設為此工作的預設值? [y/N] ").starts_with('y');
    return answer;
}

} // namespace cli
