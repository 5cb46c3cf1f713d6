#include "tests/share/support/share_harness.h"

#include "tests/share/support/fixtures.h"
#include "tests/support/child_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace sharetest {

namespace {

constexpr const char *kScript = HARBROOK_SHARE_HARNESS;

std::string firstLine(const std::string &text)
{
    return text.substr(0, text.find('\n'));
}

} // namespace

ShareHarness::ShareHarness(fs::path folder)
    : m_folder(std::move(folder))
{}

void ShareHarness::runScript(const std::string &command)
{
    // The script's own waits are bounded; this limit only guards against a wedged mount. A
    // start may first wait up to 15 minutes for another program's share to end.
    const auto limit = command == "start" ? 1100s : 120s;
    // The address stays ours until this program ends, even if it dies before its stop.
    const testsupport::Environment owner{{"HARBROOK_SHARE_OWNER", std::to_string(::getpid())}};
    const testsupport::ProcessResult result = testsupport::RunProcess(
        {"/bin/bash", kScript, command, m_folder.string()}, owner, m_folder, limit);
    if (result.exitCode != 0)
        throw std::runtime_error(
            "harness.sh " + command + " failed ("
            + (result.exitCode ? std::to_string(*result.exitCode) : std::string("time-out"))
            + "): " + result.errors);
}

void ShareHarness::start()
{
    fs::create_directories(m_folder);
    runScript("start");
    m_serverRuns = true;
    m_address = firstLine(testsupport::readFile(m_folder / "run" / "address"));
    m_password = firstLine(testsupport::readFile(m_folder / "run" / "password"));
}

void ShareHarness::stop()
{
    runScript("stop");
    m_serverRuns = false;
}

void ShareHarness::stopServer()
{
    runScript("stop-smbd");
    m_serverRuns = false;
    m_frozen = false;
}

void ShareHarness::startServer()
{
    if (m_frozen)
        thawServer();
    if (!m_serverRuns)
        runScript("start-smbd");
    m_serverRuns = true;
}

void ShareHarness::freezeServer()
{
    runScript("freeze-smbd");
    m_frozen = true;
}

void ShareHarness::thawServer()
{
    runScript("thaw-smbd");
    m_frozen = false;
}

namespace {

// What the signal handler needs, prepared before any signal can arrive: it may only fork
// and exec. The share is stopped and, once stopped, its folder removed.
struct EmergencyStop {
    std::string shell = "/bin/bash";
    std::string option = "-c";
    std::string line = "\"$0\" stop \"$1\" && rm -rf -- \"$1\"";
    std::string script = kScript;
    std::string folder;
};
EmergencyStop g_emergency;

void stopShareAndDie(int signalNumber)
{
    const pid_t child = ::fork();
    if (child == 0) {
        char *argv[] = {g_emergency.shell.data(),  g_emergency.option.data(),
                        g_emergency.line.data(),   g_emergency.script.data(),
                        g_emergency.folder.data(), nullptr};
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

void stopShareOnSignals()
{
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGABRT})
        ::signal(signalNumber, stopShareAndDie);
}

class ShareEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/harbrook-share-XXXXXX";
        if (!::mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        m_harness = std::make_unique<ShareHarness>(pattern);
        g_emergency.folder = pattern;
        stopShareOnSignals();
        try {
            m_harness->start();
            BuildCommonFixtures(m_harness->exportRoot());
        } catch (const std::exception &error) {
            m_startError = error.what();
        }
    }

    void TearDown() override
    {
        if (!m_harness)
            return;
        try {
            m_harness->stop();
        } catch (const std::exception &error) {
            ADD_FAILURE() << error.what();
            return; // a share that did not stop keeps its folder for a look
        }
        std::error_code ignored;
        fs::remove_all(m_harness->folder(), ignored);
    }

    ShareHarness &harness()
    {
        if (!m_startError.empty())
            throw std::runtime_error("the loopback share did not start: " + m_startError);
        return *m_harness;
    }

private:
    std::unique_ptr<ShareHarness> m_harness;
    std::string m_startError;
};

ShareEnvironment *const g_environment = [] {
    auto *environment = new ShareEnvironment;
    ::testing::AddGlobalTestEnvironment(environment); // gtest owns it from here
    return environment;
}();

} // namespace

ShareHarness &Share()
{
    return g_environment->harness();
}

} // namespace sharetest
