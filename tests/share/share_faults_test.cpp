#include "tests/share/support/share_test.h"
#include "transfer/engine_texts.h"

#include <csignal>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace sharetest {
namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr int kJobFailed = 3;
constexpr int kJobPaused = 2;

char firstByte(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    return static_cast<char>(in.get());
}

// The client keeps answering from its caches for a moment after the server is back, and
// remembers a failed connection: a run started before a real read works again would find
// the share missing.
bool readableThroughTheMount(const fs::path &file, std::chrono::seconds limit)
{
    const auto until = std::chrono::steady_clock::now() + limit;
    do {
        std::ifstream in(file, std::ios::binary);
        if (in.get() != std::char_traits<char>::eof())
            return true;
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void setFirstByte(const fs::path &file, char value)
{
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    out.put(value);
    if (!out.flush())
        throw std::runtime_error("cannot change " + file.string());
}

// A resumed copy must not write the local part again: the test flips the first local byte
// before the resume, and afterwards that byte is still flipped while the rest matches.
void markLocalPart(const fs::path &local)
{
    setFirstByte(local, static_cast<char>(~firstByte(local)));
}

std::string compareResumed(const fs::path &remote, const fs::path &local)
{
    const char original = firstByte(remote);
    if (firstByte(local) != static_cast<char>(~original))
        return "the local part was written again instead of resumed";
    setFirstByte(local, original);
    return CompareFiles(remote, local);
}

class ShareFaults : public ShareTest {
protected:
    const std::string largeName = fs::path(kLargeFile).filename().string();
};

TEST_F(ShareFaults, ShortServerOutageIsBridgedByReconnects)
{
    ASSERT_EQ(cli().add({"--resume", "--abandon-on-error"}, {UncPath(kLargeFile)}).exitCode, 0);
    const auto run = cli().startRun();
    ASSERT_TRUE(waitForLocalBytes(local(largeName), 16 * kMiB, *run)) << describe(*run);

    share().stopServer();
    // The client hides an outage shorter than about 2 s; the first reconnect line shows that
    // the engine saw the read error. The server is back well within the seven attempts.
    const bool sawReadError = run->waitForOutput(ReconnectLine(1), 30s);
    share().startServer();
    ASSERT_TRUE(sawReadError) << describe(*run);

    ASSERT_EQ(run->waitFor(300s), 0) << describe(*run);
    EXPECT_EQ(CountLogLines(run->output(), texts::kRetriesExhausted), 0) << describe(*run);
    EXPECT_EQ(CountLogLines(run->output(), "工作完成"), 1) << describe(*run);
    EXPECT_EQ(CompareFiles(remote(kLargeFile), local(largeName)), "");
}

TEST_F(ShareFaults, LongServerOutageFailsAndALaterRunResumes)
{
    ASSERT_EQ(cli().add({"--resume", "--abandon-on-error"}, {UncPath(kLargeFile)}).exitCode, 0);
    const auto first = cli().startRun();
    ASSERT_TRUE(waitForLocalBytes(local(largeName), 16 * kMiB, *first)) << describe(*first);

    share().stopServer();
    ASSERT_EQ(first->waitFor(180s), 1) << describe(*first);
    share().startServer();
    for (int attempt = 1; attempt <= 7; ++attempt)
        EXPECT_EQ(CountLogLines(first->output(), ReconnectLine(attempt)), 1) << describe(*first);
    EXPECT_EQ(CountLogLines(first->output(), ReconnectLine(8)), 0) << describe(*first);
    EXPECT_EQ(CountLogLines(first->output(), texts::kRetriesExhausted), 1) << describe(*first);
    EXPECT_EQ(JobState(cli().show().output, 1), kJobFailed);

    // What arrived before the outage is a true prefix and is kept for the resume.
    const std::uint64_t partial = FileSizeOr0(local(largeName));
    ASSERT_GE(partial, 16 * kMiB);
    ASSERT_LT(partial, kLargeFileSize);
    ASSERT_EQ(CompareAsPrefix(remote(kLargeFile), local(largeName)), "");
    markLocalPart(local(largeName));

    ASSERT_EQ(cli().reset(1).exitCode, 0);
    ASSERT_EQ(cli().schedule(1).exitCode, 0);
    ASSERT_TRUE(readableThroughTheMount(share().mountRoot() / "PC1" / "share" / kLargeFile, 30s));
    const auto second = cli().startRun();
    ASSERT_EQ(second->waitFor(300s), 0) << describe(*second);
    EXPECT_EQ(compareResumed(remote(kLargeFile), local(largeName)), "");
}

TEST_F(ShareFaults, FileTruncatedOnTheServerFailsWithoutSpinning)
{
    const std::string name = "縮短 的 檔案.bin";
    WriteRandomFile(remote(name), kLargeFileSize, 11);
    const std::uint64_t cut = 100 * kMiB;
    ASSERT_EQ(cli().add({"--resume", "--abandon-on-error"}, {UncPath(name)}).exitCode, 0);
    const auto run = cli().startRun();
    ASSERT_TRUE(waitForLocalBytes(local(name), 8 * kMiB, *run)) << describe(*run);
    fs::resize_file(remote(name), cut);

    // The early end of the file is a read error that no reconnect cures: one series of seven
    // attempts, then a clear failure.
    ASSERT_EQ(run->waitFor(180s), 1) << describe(*run);
    EXPECT_EQ(CountLogLines(run->output(), ReconnectLine(7)), 1) << describe(*run);
    EXPECT_EQ(CountLogLines(run->output(), ReconnectLine(8)), 0) << describe(*run);
    EXPECT_EQ(CountLogLines(run->output(), texts::kRetriesExhausted), 1) << describe(*run);
    EXPECT_EQ(JobState(cli().show().output, 1), kJobFailed);
    // The local file holds the remote bytes up to the cut and nothing more: neither the rest
    // of the old file nor the zeros smbnetfs may hand out past a cut made on the server (up
    // to one read-ahead window, before its reads end early), which no read can tell from data.
    EXPECT_EQ(FileSizeOr0(local(name)), cut);
    EXPECT_EQ(CompareFirstBytes(remote(name), local(name), cut), "");
    fs::remove(remote(name));
}

TEST_F(ShareFaults, InterruptedRunPausesAndResumesAfterSchedule)
{
    ASSERT_EQ(cli().add({"--resume", "--abandon-on-error"}, {UncPath(kLargeFile)}).exitCode, 0);
    const auto first = cli().startRun();
    ASSERT_TRUE(waitForLocalBytes(local(largeName), 32 * kMiB, *first)) << describe(*first);

    first->sendSignal(SIGINT);
    ASSERT_EQ(first->waitFor(60s), 128 + SIGINT) << describe(*first);
    EXPECT_EQ(CountLogLines(first->output(), "使用者發送暫停訊號"), 1) << describe(*first);
    EXPECT_EQ(JobState(cli().show().output, 1), kJobPaused);
    const std::uint64_t partial = FileSizeOr0(local(largeName));
    ASSERT_LT(partial, kLargeFileSize) << "the copy ended before the signal";
    ASSERT_EQ(CompareAsPrefix(remote(kLargeFile), local(largeName)), "");
    markLocalPart(local(largeName));

    ASSERT_EQ(cli().schedule(1).exitCode, 0);
    const auto second = cli().startRun();
    ASSERT_EQ(second->waitFor(300s), 0) << describe(*second);
    EXPECT_EQ(compareResumed(remote(kLargeFile), local(largeName)), "");
}

} // namespace
} // namespace sharetest
