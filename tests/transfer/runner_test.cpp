/*
 * Sends whole jobs through their runner and checks what is left behind: the log lines, the
 * reported ends, the items still listed, the job's state and the files in the save folder. Most
 * tests fill the fixture's job and call Run, which returns after the runner threads were joined,
 * so the checks do not race them. Two call JobThreadProc on the test's own thread, for runs that
 * stop before any work begins. The control request, the job slot and the current job in
 * JobRunState are shared with the runner, so a test that takes the slot has to give it back.
 */
#include "tests/transfer/engine_fixture.h"

#include <chrono>
#include <thread>

using testsupport::readFile;
using testsupport::writeFile;
using Line = RecordingEvents::Line;
namespace fs = std::filesystem;

namespace {

// Jobs run on their own runner thread, started as the scheduler starts them; the file
// system is the fault seam, installed for the transfers the runner creates.
class RunnerTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // SlotNotObtainedFailsTheJobSilently expects this to be null at its end, which says
        // something only if no earlier test left a pointer here.
        JobRunState.currentJob = nullptr;
    }

    // The join comes before the end of the scope because the fault system has to stay installed
    // while the runner works. A failed ASSERT leaves only this method, so the calling test still
    // goes on to its own checks.
    void Run()
    {
        platform::ScopedFileSystem installed(faults);
        ASSERT_TRUE(job.StartThread());
        JoinRunnerThreads();
    }

    std::vector<std::string> items() const
    {
        return {job.m_listItems.begin(), job.m_listItems.end()};
    }

    // Items are added at the head: added last, worked first.
    void AddItems(const std::vector<std::string> &paths)
    {
        // Walks backwards so that the list ends up in the order given: for 1, 2, 3 it adds 3, then
        // 2, then 1, and 1 stands at the front.
        for (auto path = paths.rbegin(); path != paths.rend(); ++path)
            job.AddItem(*path);
    }
};

} // namespace

TEST_F(RunnerTest, SingleFileRunLogsEveryStepInOrder)
{
    writeFile(share / "a.txt", Pattern(10000));
    const std::string item = remote("a.txt");
    job.AddItem(item);
    Run();

    EXPECT_TRUE(SameBytes(readFile(save / "a.txt"), Pattern(10000)));
    // The whole list is compared, so an extra line, a missing one or a changed level fails the
    // test just as a changed text does.
    EXPECT_EQ(events.lines(), (std::vector<Line>{
                                  {"產生檔案傳輸物件", LOG_STEP},
                                  {"讀取工作佇列", LOG_STEP},
                                  {"工作標題 " + item, LOG_STEP},
                                  {"嘗試獲取 " + item + " 之屬性", LOG_STEP},
                                  {item + " 為檔案", LOG_INFO},
                                  {"正在讀取檔案", LOG_STEP},
                                  {"找尋下一個工作標題", LOG_STEP},
                                  {"無剩餘工作", LOG_INFO},
                                  {"工作完成", LOG_INFO},
                              }));
    EXPECT_EQ(events.ends(), std::vector<std::string>{"done"});
    EXPECT_EQ(events.removed(), std::vector<std::string>{item});
    EXPECT_EQ(job.state(), JS_DONE);
    // The first refresh shows the job running with the preparing text.
    ASSERT_FALSE(events.rows().empty());
    EXPECT_EQ(events.rows().front().mask, JR_STATE);
    EXPECT_EQ(events.rows().front().state, JS_RUNNING);
    // One again: the runner has given back the slot it held.
    EXPECT_EQ(JobRunState.jobSlot.count(), 1);
}

TEST_F(RunnerTest, EmptyJobIsDoneAtOnce)
{
    Run();
    // With no item there is neither a queue line nor a title line, and the job still counts as
    // done, not as failed.
    EXPECT_EQ(events.lines(), (std::vector<Line>{{"產生檔案傳輸物件", LOG_STEP},
                                                 {"無剩餘工作", LOG_INFO},
                                                 {"工作完成", LOG_INFO}}));
    EXPECT_EQ(events.ends(), std::vector<std::string>{"done"});
}

TEST_F(RunnerTest, FailedItemStaysWithTheItemsAfterIt)
{
    writeFile(share / "1.txt", "one");
    writeFile(share / "3.txt", "three");
    // 2.txt is never written to the share, so its attributes cannot be read. The first item is
    // finished and leaves the list; the third is not tried.
    AddItems({remote("1.txt"), remote("2.txt"), remote("3.txt")});
    Run();

    EXPECT_EQ(items(), (std::vector<std::string>{remote("2.txt"), remote("3.txt")}));
    EXPECT_EQ(job.state(), JS_FAILED);
    EXPECT_EQ(events.ends(), std::vector<std::string>{"failed"});
    const auto lines = events.lines();
    // Needed before the index below: size() is unsigned, and with fewer than two lines the
    // subtraction would wrap around.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], (Line{"無法獲得檔案屬性", LOG_ALERT}));
    EXPECT_EQ(lines.back(), (Line{"工作失敗", LOG_ALERT}));
    EXPECT_EQ(readFile(save / "1.txt"), "one");
    EXPECT_FALSE(fs::exists(save / "3.txt"));
}

TEST_F(RunnerTest, NothingReplacedThePreparingTextWhenTheSaveFolderIsMissing)
{
    writeFile(share / "1.txt", "one");
    job.AddItem(remote("1.txt"));
    // This folder is never created. No later step has set a text of its own by then, so the alert
    // before the final line carries the preparing text, where the test above finds the attribute
    // error.
    job.m_settings.m_strSaveFolder = (save / "missing").string();
    Run();
    const auto lines = events.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], (Line{"設定工作狀態準備執行", LOG_ALERT}));
}

// A pause during the second of three items, seen between chunks of its copy or at one of
// its folders: the second and third items stay for the next run.
TEST_F(RunnerTest, PauseDuringTheSecondItemKeepsItAndTheRest)
{
    struct Case {
        const char *name;
        testsupport::FaultyFileSystem::RemoteOp op;
        std::uint64_t position;
        std::string second;
    };
    writeFile(share / "1.txt", Pattern(9000));
    writeFile(share / "2.txt", Pattern(30000));
    writeFile(share / "3.txt", Pattern(100));
    fs::create_directories(share / "2" / "inner");
    // The first case asks for the pause at byte 8192 of a 30000-byte file, with most of it still
    // to copy. The match is exact, so if chunk sizes change and no read comes at 8192, no pause is
    // requested and the case fails.
    const Case cases[] = {
        {"between chunks", testsupport::FaultyFileSystem::RemoteOp::Read, 8192, remote("2.txt")},
        {"at a folder", testsupport::FaultyFileSystem::RemoteOp::Attributes, 0, remote("2")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both cases share one fixture. Without clearing, the two items and the log lines kept by
        // the first round would show up in the second.
        events.clear();
        job.m_listItems.clear();
        AddItems({remote("1.txt"), c.second, remote("3.txt")});
        // The path is compared as well as the position, since 1.txt with its 9000 bytes also
        // reaches beyond 8192. Capturing c by reference works because Run has joined the runner
        // before the round ends.
        faults.SetBeforeRemote([&](auto op, const std::string &path, std::uint64_t position) {
            if (op == c.op && path == c.second && position == c.position)
                JobRunState.control = CONTROL_PAUSE;
        });
        Run();

        EXPECT_EQ(items(), (std::vector<std::string>{c.second, remote("3.txt")}));
        EXPECT_EQ(job.state(), JS_PAUSED);
        EXPECT_EQ(events.ends(), std::vector<std::string>{"paused"});
        const auto lines = events.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], (Line{"使用者發送暫停訊號", LOG_ALERT}));
        EXPECT_EQ(lines.back(), (Line{"工作暫停", LOG_ALERT}));
        EXPECT_FALSE(fs::exists(save / "3.txt"));
    }
}

TEST_F(RunnerTest, SlotNotObtainedFailsTheJobSilently)
{
    // The test holds the slot itself, so the runner cannot get it and has to give up.
    ASSERT_TRUE(JobRunState.jobSlot.tryAcquire());
    job.AddItem(remote("1.txt"));
    const auto start = std::chrono::steady_clock::now();
    // Called directly so that the return value and the time spent can be checked; the wait for the
    // slot takes at least 500 ms.
    EXPECT_EQ(JobThreadProc(&job), 0u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    JobRunState.jobSlot.release();

    EXPECT_EQ(job.state(), JS_FAILED);
    EXPECT_TRUE(events.lines().empty());
    EXPECT_TRUE(events.ends().empty());
    // The only refresh is a change of state, and it is not marked as the current job's, because
    // the job never became current.
    ASSERT_EQ(events.rows().size(), 1u);
    EXPECT_EQ(events.rows()[0].mask, JR_STATE);
    EXPECT_FALSE(events.rows()[0].forCurrentJob);
    EXPECT_EQ(JobRunState.currentJob, nullptr);
}

TEST_F(RunnerTest, QuitPendingAtTheStartPausesTheJob)
{
    // Set before the start, a quit ends the run with no log line and no refresh, whereas a
    // leftover pause is dropped, as the next test shows.
    JobRunState.control = CONTROL_QUIT;
    job.AddItem(remote("1.txt"));
    EXPECT_EQ(JobThreadProc(&job), 0u);
    EXPECT_EQ(job.state(), JS_PAUSED);
    EXPECT_TRUE(events.lines().empty());
    EXPECT_TRUE(events.rows().empty());
    EXPECT_EQ(JobRunState.jobSlot.count(), 1);
}

TEST_F(RunnerTest, LeftoverPauseRequestIsDroppedWhenAJobStarts)
{
    writeFile(share / "1.txt", Pattern(20000));
    job.AddItem(remote("1.txt"));
    JobRunState.control = CONTROL_PAUSE;
    Run();
    EXPECT_EQ(events.ends(), std::vector<std::string>{"done"});
    EXPECT_TRUE(SameBytes(readFile(save / "1.txt"), Pattern(20000)));
}

TEST_F(RunnerTest, QuitRequestedWhileWaitingForTheSlotStopsTheJob)
{
    writeFile(share / "1.txt", Pattern(20000));
    const std::string item = remote("1.txt");
    job.AddItem(item);
    ASSERT_TRUE(JobRunState.jobSlot.tryAcquire());
    // Run is not used here, as the quit has to arrive between the start and the join.
    platform::ScopedFileSystem installed(faults);
    ASSERT_TRUE(job.StartThread());
    // Gives the runner time to begin waiting, yet stays well below the 500 ms after which it would
    // give up and fail the job.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Set before the slot is released; the other way round, the runner could take the slot and
    // begin with no request pending.
    JobRunState.control = CONTROL_QUIT;
    JobRunState.jobSlot.release();
    JoinRunnerThreads();

    EXPECT_EQ(events.ends(), std::vector<std::string>{"paused"});
    EXPECT_EQ(job.state(), JS_PAUSED);
    EXPECT_EQ(items(), std::vector<std::string>{item});
    // The quit request is still set after the job has stopped.
    EXPECT_EQ(JobRunState.control, CONTROL_QUIT);
}

// The job list starts the next runner while the last one is still in its end step.
TEST_F(RunnerTest, NextJobStartedDuringTheEndStepRunsToo)
{
    CJob second;
    // A fresh job has m_bAsk at 1 and no save folder, so both are set before it runs.
    second.m_settings.m_bAsk = 0;
    second.m_settings.m_strSaveFolder = save.path().string();
    writeFile(share / "1.txt", "one");
    writeFile(share / "2.txt", "two");
    job.AddItem(remote("1.txt"));
    second.AddItem(remote("2.txt"));
    events.SetAfterEnd([&] {
        // Removed first, or the end of the second job would call this again and start that job
        // once more.
        events.SetAfterEnd({});
        EXPECT_TRUE(second.StartThread());
    });
    Run();
    // The join in Run has to cover the second runner too, which works on a local of this test.
    EXPECT_EQ(events.ends(), (std::vector<std::string>{"done", "done"}));
    EXPECT_EQ(readFile(save / "2.txt"), "two");
    EXPECT_EQ(second.state(), JS_DONE);
}
