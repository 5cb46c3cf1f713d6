#include "platform/share_map.h"
#include "tests/share/support/fixtures.h"
#include "tests/share/support/log_lines.h"
#include "tests/share/support/share_harness.h"
#include "tests/share/support/timing.h"
#include "tests/share_gui/share_window.h"

#include <QTest>

#include <cstdlib>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sharetest::Clock;
using sharetest::ReportTime;

constexpr std::uint64_t kMiB = 1024 * 1024;
constexpr int kPauseCommand = 101;
constexpr int kScheduleCommand = 102;
// The time limit of every call into the client in these runs.
constexpr auto kCallLimit = 2s;
// What a request may take to stop the job while the server stays frozen: one call that runs
// out of time and the reconnect wait.
constexpr auto kStopBound = kCallLimit + 500ms;
// After a reconnect line, the reconnect wait (0.5 s) and a little: the reopen is underway.
constexpr auto kReopenUnderway = 600ms;

// The window over a server that hangs, reached by the built-in client alone with a short
// time limit. The server runs again after each test, whatever the test did to it.
class ShareFrozen : public sharegui::ShareWindowTest {
protected:
    void SetUp() override
    {
        ShareWindowTest::SetUp();
        ::unsetenv("HARBROOK_SHARE_ROOT");
        platform::SetShareRoot({});
        ::setenv("HARBROOK_SHARE_ACCESS", "direct", 1);
        ::setenv("HARBROOK_SHARE_TIMEOUT", std::to_string(kCallLimit.count()).c_str(), 1);
    }

    // The server first: a program left waiting on it ends only once it answers again.
    void TearDown() override
    {
        sharetest::ShareHarness &share = sharetest::Share();
        if (!share.serverRuns())
            share.startServer();
        ShareWindowTest::TearDown();
        ::unsetenv("HARBROOK_SHARE_ACCESS");
        ::unsetenv("HARBROOK_SHARE_TIMEOUT");
    }

    fs::path remoteFile() const { return sharetest::Share().exportRoot() / sharetest::kLargeFile; }
    fs::path localFile() const { return saveFolder() / remoteFile().filename(); }
    fs::path saveFolder() const { return dir / "save"; }

    bool logHas(const std::string &line) const
    {
        return lines().contains(QString::fromStdString(line));
    }

    bool jobPaused() const
    {
        CJobSchedule *jobs = app->jobList();
        return jobs->jobCount() == 1 && jobs->jobAt(0)->state() == JS_PAUSED;
    }

    // Starts the program, drops the 200 MB file and lets it copy for a while, then freezes
    // the server. Returns once the copy is in its reconnects, with a reopen waiting on the
    // frozen server.
    void copyUntilAReopenWaitsOnTheFrozenServer()
    {
        ASSERT_TRUE(start());
        const QString unc = QStringLiteral("\\\\%1\\share\\%2")
                                .arg(QString::fromStdString(sharetest::Share().address()),
                                     QString::fromUtf8(sharetest::kLargeFile))
                                .replace('/', '\\');
        dropAndAccept(unc, saveFolder(), true);
        ASSERT_TRUE(guitest::waitFor(
            [&] { return sharetest::FileSizeOr0(localFile()) >= 16 * kMiB || jobEnded(); },
            120'000));
        ASSERT_EQ(app->jobList()->jobCount(), 1) << "the copy ended before the freeze:\n" << log();

        sharetest::Share().freezeServer();
        const auto frozenAt = Clock::now();
        ASSERT_TRUE(guitest::waitFor([&] { return logHas(sharetest::ReconnectLine(1)); },
                                     int(std::chrono::milliseconds(kCallLimit + 1s).count())))
            << log();
        ReportTime("freeze to the first reconnect", Clock::now() - frozenAt);
        ASSERT_TRUE(guitest::waitFor([&] { return logHas(sharetest::ReconnectLine(2)); },
                                     int(std::chrono::milliseconds(2 * kCallLimit + 2s).count())))
            << log();
        QTest::qWait(int(kReopenUnderway.count()));
        ASSERT_EQ(app->jobList()->jobAt(0)->state(), JS_RETRYING) << log();
    }

    // How long from now until the job is paused and the queue file saved again; a wait gives
    // up after the bound and a few seconds.
    struct StopTimes {
        std::optional<Clock::duration> paused;
        std::optional<Clock::duration> saved;
    };
    StopTimes timeTheStop(Clock::time_point requestedAt, const std::string &queueBefore)
    {
        StopTimes times;
        const int limitMs = int(std::chrono::milliseconds(kStopBound + 3s).count());
        guitest::waitFor(
            [&] {
                const auto now = Clock::now();
                if (!times.paused && jobPaused())
                    times.paused = now - requestedAt;
                if (!times.saved && sharetest::FileVersion(queueFile()) != queueBefore)
                    times.saved = now - requestedAt;
                return times.paused && times.saved;
            },
            limitMs);
        return times;
    }

    void expectStoppedInTime(const StopTimes &times, const std::string &request)
    {
        ASSERT_TRUE(times.paused) << "the job did not pause after " << request << "; log:\n"
                                  << log();
        ASSERT_TRUE(times.saved) << "the queue was not saved after " << request;
        ReportTime(request + " to the job paused", *times.paused);
        ReportTime(request + " to the queue saved", *times.saved);
        EXPECT_LE(*times.paused, kStopBound);
        EXPECT_LE(*times.saved, kStopBound);
        EXPECT_TRUE(logHas("使用者發送暫停訊號")) << log();
    }

    // Schedules the paused job, which resumes the file, and waits until it has left the list.
    void resumeToTheEnd()
    {
        ASSERT_EQ(sharetest::CompareAsPrefix(remoteFile(), localFile()), "");
        ASSERT_TRUE(jobPaused());
        chooseFromJobMenu(0, kScheduleCommand);
        ASSERT_TRUE(waitForJobEnd()) << log();
        ASSERT_EQ(app->jobList()->jobCount(), 0) << log();
        EXPECT_EQ(sharetest::CompareFiles(remoteFile(), localFile()), "");
    }
};

TEST_F(ShareFrozen, ThePauseCommandStopsTheCopyInTimeAndTheResumeFinishes)
{
    copyUntilAReopenWaitsOnTheFrozenServer();
    if (HasFatalFailure())
        return;

    const std::string queueBefore = sharetest::FileVersion(queueFile());
    const auto requestedAt = Clock::now();
    chooseFromJobMenu(0, kPauseCommand);
    expectStoppedInTime(timeTheStop(requestedAt, queueBefore), "the pause command");
    sharetest::Share().thawServer();

    resumeToTheEnd();
    ASSERT_TRUE(closeAndWait());
}

// The close waits for the stopped job, then ends the program; the next start finds the job
// paused in the queue file and resumes it.
TEST_F(ShareFrozen, AWindowCloseStopsTheCopyInTimeAndTheNextStartResumes)
{
    copyUntilAReopenWaitsOnTheFrozenServer();
    if (HasFatalFailure())
        return;

    std::optional<Clock::time_point> endedAt;
    QObject::connect(app.get(), &CHarbrookApp::finished, [&endedAt] { endedAt = Clock::now(); });
    const std::string queueBefore = sharetest::FileVersion(queueFile());
    const auto requestedAt = Clock::now();
    app->mainFrame()->close();
    expectStoppedInTime(timeTheStop(requestedAt, queueBefore), "the window close");
    ASSERT_TRUE(guitest::waitFor([&] { return endedAt.has_value(); }, 10'000));
    const auto endedAfter = *endedAt - requestedAt;
    ReportTime("the window close to the program's end", endedAfter);
    EXPECT_LE(endedAfter, kStopBound);
    sharetest::Share().thawServer();

    const auto back = guitest::readQueue(queueFile());
    ASSERT_EQ(back->jobs.size(), 1u);
    EXPECT_EQ(back->jobs[0]->state(), JS_PAUSED);
    app.reset();
    testsupport::resetRunState();
    ASSERT_TRUE(start());
    resumeToTheEnd();
    ASSERT_TRUE(closeAndWait());
}

} // namespace
