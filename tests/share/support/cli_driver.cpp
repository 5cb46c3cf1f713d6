/*
 * Builds harbrook-cli command lines, runs them in the test's folder with one environment fixed at
 * construction, and turns their printed output into values a test can compare. The short commands
 * go through runCli, which waits for the end under a 60 s limit, while startRun hands back a
 * process that is still running. The calls share no state in memory beyond the paths and the
 * environment: what add queues reaches a later run or show through the queue file.
 */
#include "tests/share/support/cli_driver.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace sharetest {

std::string UncPath(const std::string &belowExport)
{
    std::string path = "\\\\PC1\\share\\" + belowExport;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

std::string DirectPath(const std::string &host, const std::string &share, const std::string &below)
{
    std::string path = "\\\\" + host + "\\" + share + "\\" + below;
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
}

CliDriver::CliDriver(const fs::path &folder, const fs::path &shareRoot,
                     const testsupport::Environment &extra)
    : m_folder(folder)
    , m_queueFile(folder / "Harb.tlx")
    , m_saveFolder(folder / "下載")
    , m_environment{{"HARBROOK_SHARE_ROOT", shareRoot.string()}}
{
    m_environment.insert(m_environment.end(), extra.begin(), extra.end());
    // An existing folder is no error here, so a second driver may be built over the same test
    // folder. The queue file is only named, not created.
    fs::create_directories(m_saveFolder);
}

std::vector<std::string> CliDriver::commandLine(const std::vector<std::string> &words) const
{
    std::vector<std::string> line{HARBROOK_CLI_PATH};
    line.insert(line.end(), words.begin(), words.end());
    return line;
}

testsupport::ProcessResult CliDriver::runCli(const std::vector<std::string> &words) const
{
    return testsupport::RunProcess(commandLine(words), m_environment, m_folder, 60s);
}

testsupport::ProcessResult CliDriver::add(const std::vector<std::string> &options,
                                          const std::vector<std::string> &paths) const
{
    std::vector<std::string> words{"add", m_queueFile.string(), "--save", m_saveFolder.string()};
    words.insert(words.end(), options.begin(), options.end());
    // Ends the options, so a path that begins with a dash is still taken as a path.
    words.push_back("--");
    words.insert(words.end(), paths.begin(), paths.end());
    return runCli(words);
}

// The caller owns the process and sets its own limit when it waits; a copy may take far longer
// than the 60 s of runCli.
std::unique_ptr<testsupport::ChildProcess>
CliDriver::startRun(const std::vector<std::string> &words) const
{
    std::vector<std::string> line{"run", m_queueFile.string()};
    line.insert(line.end(), words.begin(), words.end());
    return std::make_unique<testsupport::ChildProcess>(commandLine(line), m_environment, m_folder);
}

testsupport::ProcessResult CliDriver::schedule(int row) const
{
    return runCli({"schedule", m_queueFile.string(), std::to_string(row)});
}

testsupport::ProcessResult CliDriver::reset(int row) const
{
    return runCli({"reset", m_queueFile.string(), std::to_string(row)});
}

testsupport::ProcessResult CliDriver::show() const
{
    return runCli({"show", m_queueFile.string(), "--json"});
}

std::vector<std::string> LogTexts(const std::string &output)
{
    std::vector<std::string> texts;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t tab = line.find('\t');
        // Only the first tab splits the line, so a text with tabs of its own stays whole; lines
        // without a tab are dropped.
        if (tab != std::string::npos)
            texts.push_back(line.substr(tab + 1));
    }
    return texts;
}

// Counts texts equal to the given one as a whole; a longer line that merely contains it does not
// count.
int CountLogLines(const std::string &output, const std::string &text)
{
    const std::vector<std::string> texts = LogTexts(output);
    return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

// Output that is not JSON parses to an empty document and so to no jobs, which also gives -1, as
// does a job without a numeric state.
int JobState(const std::string &showJson, int row)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(showJson));
    const QJsonArray jobs = document.object()["jobs"].toArray();
    if (row < 1 || row > jobs.size())
        return -1;
    return jobs[row - 1].toObject()["state"].toInt(-1);
}

} // namespace sharetest
