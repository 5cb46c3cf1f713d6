#pragma once

#include "tests/share/support/log_lines.h"
#include "tests/support/child_process.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace sharetest {

// \\PC1\share\ followed by a path below the export folder, slashes turned into backslashes.
std::string UncPath(const std::string &belowExport);
// \\HOST\SHARE\ followed by a path below the share's folder, for the built-in client.
std::string DirectPath(const std::string &host, const std::string &share, const std::string &below);

// harbrook-cli for one test: its queue file and save folder live in the test's folder, and
// HARBROOK_SHARE_ROOT points at the given share root (none when empty). extra is added to
// the environment of every run.
class CliDriver final {
public:
    CliDriver(const std::filesystem::path &folder, const std::filesystem::path &shareRoot,
              const testsupport::Environment &extra = {});

    // add QUEUE --save SAVE options... paths...
    testsupport::ProcessResult add(const std::vector<std::string> &options,
                                   const std::vector<std::string> &paths) const;
    // run QUEUE [words...], started and left running.
    std::unique_ptr<testsupport::ChildProcess>
    startRun(const std::vector<std::string> &words = {}) const;
    testsupport::ProcessResult schedule(int row) const;
    testsupport::ProcessResult reset(int row) const;
    testsupport::ProcessResult show() const;

    const std::filesystem::path &saveFolder() const { return m_saveFolder; }
    const std::filesystem::path &queueFile() const { return m_queueFile; }

private:
    testsupport::ProcessResult runCli(const std::vector<std::string> &words) const;
    std::vector<std::string> commandLine(const std::vector<std::string> &words) const;

    std::filesystem::path m_folder;
    std::filesystem::path m_queueFile;
    std::filesystem::path m_saveFolder;
    testsupport::Environment m_environment;
};

// The texts of the log lines that harbrook-cli run prints as KIND<TAB>TEXT.
std::vector<std::string> LogTexts(const std::string &output);
int CountLogLines(const std::string &output, const std::string &text);

// The state of job `row` (from 1) in show --json; -1 when there is no such job.
int JobState(const std::string &showJson, int row);

} // namespace sharetest
