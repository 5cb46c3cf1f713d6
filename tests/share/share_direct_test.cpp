#include "tests/share/support/share_test.h"
#include "tests/share/support/timing.h"
#include "transfer/engine_texts.h"

#include <csignal>
#include <fstream>
#include <pwd.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace sharetest {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr int kJobFailed = 3;
constexpr int kJobPaused = 2;
// The time limit of every call into the client in these runs.
constexpr auto kCallLimit = 2s;
// After a reconnect line, the reconnect wait (0.5 s) and a little: the reopen is underway.
constexpr auto kReopenUnderway = 600ms;

const char *const kSignInNeeded = "遠端資料夾需要帳號與密碼,無法登入";
const char *const kSignInRefused = "登入失敗:帳號或密碼錯誤";

// The private share's user is the user of this process (harness.sh).
std::string userName()
{
    const passwd *entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "";
}

// The shares through the built-in client alone: no share root, and the access setting
// forbids every mount.
class ShareDirect : public ShareTest {
protected:
    CliDriver directCli(const fs::path &folder) const
    {
        return CliDriver(folder, {},
                         {{"HARBROOK_SHARE_ACCESS", "direct"},
                          {"HARBROOK_SHARE_TIMEOUT", std::to_string(kCallLimit.count())}});
    }
    const CliDriver &direct()
    {
        if (!m_direct)
            m_direct.emplace(directCli(m_folder.path()));
        return *m_direct;
    }
    std::string guestPath(const std::string &below)
    {
        return DirectPath(share().address(), "share", below);
    }
    std::string privatePath(const std::string &below)
    {
        return DirectPath(share().address(), "private", below);
    }
    fs::path localOf(const std::string &name) { return direct().saveFolder() / name; }

    // A credentials file of mode 600 in the test's folder.
    fs::path credentialsFile(const std::string &password)
    {
        const fs::path file = m_folder / "credentials";
        testsupport::writeFile(file, "username=" + userName() + "\npassword=" + password
                                         + "\ndomain=HARBROOK\n");
        fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace);
        return file;
    }

    const std::string largeName = fs::path(kLargeFile).filename().string();

private:
    testsupport::TempDir m_folder;
    std::optional<CliDriver> m_direct;
};

TEST_F(ShareDirect, WholeTreeArrivesByteIdenticalThroughTheClient)
{
    ASSERT_EQ(direct().add({"--resume", "--abandon-on-error"}, {guestPath(kTreeFolder)}).exitCode,
              0);
    const auto run = direct().startRun();
    ASSERT_EQ(run->waitFor(900s), 0) << describe(*run);

    EXPECT_EQ(CompareTrees(remote(kTreeFolder), localOf(kTreeFolder)), "");
    EXPECT_TRUE(fs::is_directory(localOf(kTreeFolder) / "空的 資料夾"));
    EXPECT_EQ(CountLogLines(run->output(), "工作完成"), 1) << describe(*run);
    EXPECT_EQ(CountLogLines(run->output(), ReconnectLine(1)), 0) << describe(*run);
}

// The password share with each way of signing in that harbrook-cli has, and the failures
// told apart: a missing password, a wrong one, a missing file behind a right one.
TEST_F(ShareDirect, PasswordShareSignsInWithACredentialsFile)
{
    testsupport::writeFile(share().privateRoot() / "私人" / "帳目.txt", "只給有密碼的人\n");
    struct Case {
        const char *what;
        std::string password; // empty: no credentials file
        const char *item;
        const char *failure; // nullptr: the copy works
    };
    const Case cases[] = {
        {"without credentials", "", "私人", kSignInNeeded},
        {"wrong password", "not-the-password", "私人", kSignInRefused},
        {"missing file", share().password(), "私人/沒有.txt", "無法獲得檔案屬性"},
        {"right password", share().password(), "私人", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir folder;
        const CliDriver driver = directCli(folder.path());
        ASSERT_EQ(driver.add({"--abandon-on-error"}, {privatePath(c.item)}).exitCode, 0);
        std::vector<std::string> words;
        if (!c.password.empty())
            words = {"--credentials", credentialsFile(c.password).string()};
        const auto run = driver.startRun(words);
        ASSERT_EQ(run->waitFor(120s), c.failure ? 1 : 0) << describe(*run);
        if (c.failure) {
            EXPECT_EQ(CountLogLines(run->output(), c.failure), 1) << describe(*run);
            EXPECT_EQ(JobState(driver.show().output, 1), kJobFailed);
            EXPECT_TRUE(fs::is_empty(driver.saveFolder()));
        } else {
            EXPECT_EQ(CompareTrees(share().privateRoot() / "私人", driver.saveFolder() / "私人"),
                      "");
        }
        if (c.failure == kSignInRefused) {
            EXPECT_NE(run->errors().find("refused the name and password"), std::string::npos)
                << describe(*run);
        }
    }
}

TEST_F(ShareDirect, CredentialsFileThatOthersCanReadIsRefused)
{
    const fs::path file = credentialsFile(share().password());
    fs::permissions(file, fs::perms::group_read | fs::perms::others_read, fs::perm_options::add);
    ASSERT_EQ(direct().add({}, {privatePath("私人")}).exitCode, 0);
    const auto run = direct().startRun({"--credentials", file.string()});
    ASSERT_EQ(run->waitFor(60s), 2) << describe(*run);
    EXPECT_NE(run->errors().find("other users can read"), std::string::npos) << describe(*run);
    EXPECT_EQ(JobState(direct().show().output, 1), 0 /* still waiting */);
}

TEST_F(ShareDirect, ServerRestartInsideTheRetryWindowIsBridged)
{
    ASSERT_EQ(direct().add({"--resume", "--abandon-on-error"}, {guestPath(kLargeFile)}).exitCode,
              0);
    const auto run = direct().startRun();
    ASSERT_TRUE(waitForLocalBytes(localOf(largeName), 16 * kMiB, *run)) << describe(*run);

    share().stopServer();
    const bool sawReadError = run->waitForOutput(ReconnectLine(1), 30s);
    share().startServer();
    ASSERT_TRUE(sawReadError) << describe(*run);

    ASSERT_EQ(run->waitFor(300s), 0) << describe(*run);
    EXPECT_EQ(CountLogLines(run->output(), texts::kRetriesExhausted), 0) << describe(*run);
    EXPECT_EQ(CompareFiles(remote(kLargeFile), localOf(largeName)), "");
}

// A server that hangs: the read that waits on it fails within the call's time limit, and a
// termination signal that comes while a reopen waits on the frozen server takes effect within
// one limit and the half second of a reconnect wait: by then the job has stopped and the
// queue is saved with it paused. The resumed run finishes the file.
TEST_F(ShareDirect, FrozenServerYieldsToSigintAndTheResumeFinishes)
{
    ASSERT_EQ(direct().add({"--resume", "--abandon-on-error"}, {guestPath(kLargeFile)}).exitCode,
              0);
    const auto first = direct().startRun();
    ASSERT_TRUE(waitForLocalBytes(localOf(largeName), 16 * kMiB, *first)) << describe(*first);

    share().freezeServer();
    const auto frozenAt = Clock::now();
    ASSERT_TRUE(first->waitForOutput(ReconnectLine(1), kCallLimit + 1s)) << describe(*first);
    ReportTime("freeze to the first reconnect", Clock::now() - frozenAt);
    EXPECT_LE(Clock::now() - frozenAt, kCallLimit + 500ms);
    // Into the reconnects: past the reconnect wait, the reopen waits on the frozen server.
    ASSERT_TRUE(first->waitForOutput(ReconnectLine(2), 2 * kCallLimit + 2s)) << describe(*first);
    std::this_thread::sleep_for(kReopenUnderway);

    const std::string queueBefore = FileVersion(direct().queueFile());
    const auto signalledAt = Clock::now();
    first->sendSignal(SIGINT);
    const bool saved = testsupport::WaitUntil(
        [&] { return FileVersion(direct().queueFile()) != queueBefore || !first->running(); },
        kCallLimit + 3s);
    const auto savedAfter = Clock::now() - signalledAt;
    const auto exitCode = first->waitFor(kCallLimit + 3s);
    const auto exitedAfter = Clock::now() - signalledAt;
    ASSERT_TRUE(saved && exitCode) << "no end within the limit; " << describe(*first);
    ReportTime("SIGINT to the queue saved", savedAfter);
    ReportTime("SIGINT to the exit", exitedAfter);
    EXPECT_LE(savedAfter, kCallLimit + 500ms);
    EXPECT_LE(exitedAfter, kCallLimit + 500ms);
    ASSERT_EQ(exitCode, 128 + SIGINT) << describe(*first);
    EXPECT_EQ(CountLogLines(first->output(), texts::kPauseSignal), 1) << describe(*first);
    EXPECT_EQ(JobState(direct().show().output, 1), kJobPaused);
    share().thawServer();

    ASSERT_EQ(CompareAsPrefix(remote(kLargeFile), localOf(largeName)), "");
    ASSERT_EQ(direct().schedule(1).exitCode, 0);
    const auto second = direct().startRun();
    ASSERT_EQ(second->waitFor(300s), 0) << describe(*second);
    EXPECT_EQ(CompareFiles(remote(kLargeFile), localOf(largeName)), "");
}

} // namespace
} // namespace sharetest
