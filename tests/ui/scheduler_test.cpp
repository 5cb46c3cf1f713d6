#include "res/resource_ids.h"
#include "tests/ui/ui_fixture.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace uitest;

namespace {

using Lines = std::vector<std::string>;

const std::string kScheduleNext = "排程下一個工作";
const std::string kRequeued = "找到中斷的工作,重新標記為等待排程";
const std::string kNothingToRun = "工作佇列中沒有可以執行的工作";
const std::string kNoItemsLeft = "無剩餘工作";
const std::string kJobDone = "工作完成";
const std::string kJobFailed = "工作失敗";
const std::string kJobPaused = "工作暫停";
const std::string kPauseSignal = "使用者發送暫停訊號";

class SchedulerTest : public ScheduleTest {
protected:
    int iconOf(const CJob *job) const
    {
        return view.index(view.rowOf(job), 0).data(model_roles::IconId).toInt();
    }
    // Waits until the runner has taken its job.
    bool waitUntilRunning(const CJob *job)
    {
        return pumpUntil([&] { return JobRunState.currentJob.load() == job; });
    }
    // Pauses the running job once its runner has taken it (a runner clears requests left
    // from before its start); jobs started after it complete at once.
    void stopRunningJob()
    {
        runner.setBody(&FakeRunner::done);
        ASSERT_TRUE(pumpUntil([] { return JobRunState.currentJob.load() != nullptr; }));
        JobRunState.control = CONTROL_PAUSE;
        runner.finish();
    }
};

TEST_F(SchedulerTest, AnEmptyListLogsThePassAndThatNothingCanRun)
{
    view.ScheduleNext();
    EXPECT_EQ(lines(), (Lines{kScheduleNext, kNothingToRun}));
    EXPECT_EQ(log.kindAt(0), LOG_STEP);
    EXPECT_EQ(log.kindAt(1), LOG_INFO);
}

TEST_F(SchedulerTest, StartsTheTopmostWaitingJobOnly)
{
    add(makeJob(JS_PAUSED));
    CJob *first = add(makeJob(JS_WAITING));
    add(makeJob(JS_WAITING));
    runner.setBody(&FakeRunner::untilRequest);
    view.ScheduleNext();
    ASSERT_EQ(runner.started(), (std::vector<CJob *>{first}));
    EXPECT_EQ(lines(), (Lines{kScheduleNext}));
    stopRunningJob();
}

TEST_F(SchedulerTest, AFailedJobAboveAWaitingOneIsReMarkedAndRunsAfterIt)
{
    CJob *failed = add(makeJob(JS_FAILED, {"\\\\PC1\\d\\a"}, 1));
    CJob *waiting = add(makeJob(JS_WAITING));
    runner.setBody(&FakeRunner::untilRequest);
    view.ScheduleNext();

    EXPECT_EQ(failed->state(), JS_REQUEUED);
    EXPECT_EQ(iconOf(failed), res::IDI_REQUEUED);
    EXPECT_EQ(lines(), (Lines{kScheduleNext, kRequeued}));
    EXPECT_EQ(log.kindAt(1), LOG_STEP);
    ASSERT_EQ(runner.started(), (std::vector<CJob *>{waiting}));
    ASSERT_TRUE(waitUntilRunning(waiting));

    // When the waiting job has ended, the next pass starts the re-marked one.
    runner.setBody(&FakeRunner::done);
    JobRunState.control = CONTROL_PAUSE;
    ASSERT_TRUE(pumpUntil([&] { return runner.started().size() == 2; }));
    EXPECT_EQ(runner.started()[1], failed);
    runner.finish();
}

TEST_F(SchedulerTest, AWaitingJobAboveAFailedOneEndsThePassBeforeIt)
{
    CJob *waiting = add(makeJob(JS_WAITING));
    CJob *failed = add(makeJob(JS_FAILED, {"\\\\PC1\\d\\a"}, 1));
    runner.setBody(&FakeRunner::untilRequest);
    view.ScheduleNext();
    EXPECT_EQ(runner.started(), (std::vector<CJob *>{waiting}));
    EXPECT_EQ(failed->state(), JS_FAILED);
    EXPECT_EQ(lines(), (Lines{kScheduleNext}));
    stopRunningJob();
}

TEST_F(SchedulerTest, OnlyFailedJobsThatWaitTakeTwoPassesInOneCall)
{
    CJob *top = add(makeJob(JS_FAILED, {"\\\\PC1\\d\\a"}, 1));
    CJob *abandoned = add(makeJob(JS_FAILED, {"\\\\PC1\\d\\b"}, 0));
    CJob *bottom = add(makeJob(JS_FAILED, {"\\\\PC1\\d\\c"}, 1));
    runner.setBody(&FakeRunner::untilRequest);
    view.ScheduleNext();

    EXPECT_EQ(lines(), (Lines{kScheduleNext, kRequeued, kRequeued, kScheduleNext}));
    EXPECT_EQ(runner.started(), (std::vector<CJob *>{top}));
    EXPECT_TRUE(top->state() == JS_WAITING || top->state() == JS_RUNNING);
    EXPECT_EQ(abandoned->state(), JS_FAILED);
    EXPECT_EQ(bottom->state(), JS_REQUEUED);
    stopRunningJob();
}

TEST_F(SchedulerTest, ACancelledFailedJobIsOnlyUncancelledByThePassThatMeetsIt)
{
    CJob *job = add(makeJob(JS_FAILED, {"\\\\PC1\\d\\a"}, 1));
    job->m_settings.m_bCancelled = 1;
    runner.setBody(&FakeRunner::untilRequest);

    view.ScheduleNext();
    EXPECT_EQ(job->m_settings.m_bCancelled, 0);
    EXPECT_EQ(job->state(), JS_FAILED);
    EXPECT_TRUE(runner.started().empty());
    EXPECT_EQ(lines(), (Lines{kScheduleNext, kNothingToRun}));

    view.ScheduleNext(); // now it is re-marked, and the second pass starts it
    EXPECT_EQ(runner.started(), (std::vector<CJob *>{job}));
    stopRunningJob();
}

// Only the wait flag decides; its twin is not read. The flags are set raw, also in pairs that
// a stored record could not hold.
TEST_F(SchedulerTest, AFailedJobIsReMarkedExactlyWhenItsWaitFlagIsSet)
{
    struct Case {
        std::int32_t wait, abandon;
        bool remarked;
    };
    const Case cases[] = {{1, 0, true}, {0, 1, false}, {1, 1, true}, {0, 0, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.wait) + "/" + std::to_string(c.abandon));
        while (view.jobCount() > 0)
            view.OnDeleteJob(0);
        CJob *job = add(makeJob(JS_FAILED, {"\\\\PC1\\d\\a"}));
        job->m_settings.m_bWaitOnError = c.wait;
        job->m_settings.m_bAbandonOnError = c.abandon;
        runner.setBody(&FakeRunner::fail);
        const std::size_t before = runner.started().size();
        view.ScheduleNext();
        EXPECT_EQ(runner.started().size() - before, c.remarked ? 1u : 0u);
        runner.finish();
        EXPECT_EQ(job->state(), JS_FAILED);
    }
}

TEST_F(SchedulerTest, AFailedJobThatDoesNotWaitStaysFailedThroughEveryPass)
{
    CJob *job = add(makeJob(JS_FAILED, {"\\\\PC1\\d\\a"}, 0));
    for (int pass = 0; pass < 3; ++pass)
        view.ScheduleNext();
    EXPECT_EQ(job->state(), JS_FAILED);
    EXPECT_TRUE(runner.started().empty());
    EXPECT_EQ(log.rowCount(), 6);
}

// A job whose item can never work, set to wait for the next scheduling: the pass its own
// failure causes must not start it again at once, or it would run a few times a second for
// ever. It waits 5 s, shown in its row, and the user can still start it at once.
TEST_F(SchedulerTest, AFailedJobThatWaitsIsNotRestartedByItsOwnEndAtOnce)
{
    CJob *job = add(makeJob(JS_WAITING, {"\\\\PC1\\d\\gone"}, 1));
    runner.setBody(&FakeRunner::fail);
    view.ScheduleNext();
    ASSERT_TRUE(pumpUntil([&] { return job->state() == JS_FAILED && runner.running() == 0; }));
    pumpEventsUntil([&] { return runner.started().size() > 1; }, 1500ms);
    EXPECT_EQ(runner.started().size(), 1u);
    EXPECT_EQ(view.index(view.rowOf(job), CJobSchedule::ColSpeed).data().toString(),
              QStringLiteral("5 秒後重新排程"));

    view.ScheduleNext(); // the user's pass starts it at once
    EXPECT_EQ(runner.started().size(), 2u);
    runner.finish();
}

// The wait doubles with every failure in a row, up to the longest, and its end runs a pass.
TEST_F(SchedulerTest, TheWaitOfAJobThatKeepsFailingGrowsToTheLongest)
{
    view.setRequeueWaits(400ms, 800ms);
    add(makeJob(JS_WAITING, {"\\\\PC1\\d\\gone"}, 1));
    std::vector<Clock::time_point> starts;
    std::mutex startsMutex;
    runner.setBody([&](CJob &job, CJobSchedule &schedule) {
        {
            std::lock_guard lock(startsMutex);
            starts.push_back(Clock::now());
        }
        FakeRunner::fail(job, schedule);
    });
    view.ScheduleNext();
    const auto startCount = [&] {
        std::lock_guard lock(startsMutex);
        return starts.size();
    };
    ASSERT_TRUE(pumpEventsUntil([&] { return startCount() == 4; }, 10s));
    runner.finish();
    std::lock_guard lock(startsMutex);
    // Each gap is the job's end pause and its wait: 400 ms, 800 ms, then 800 ms again.
    const std::chrono::milliseconds waits[] = {400ms, 800ms, 800ms};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto gap = starts[i + 1] - starts[i];
        EXPECT_GE(gap, CJobSchedule::kJobEndPause + waits[i]) << i;
        EXPECT_LT(gap, CJobSchedule::kJobEndPause + waits[i] + 1500ms) << i;
    }
}

TEST_F(SchedulerTest, APassWhileAJobRunsWritesNothingAndStartsNothing)
{
    CJob *running = add(makeJob(JS_WAITING));
    add(makeJob(JS_WAITING));
    runner.setBody(&FakeRunner::untilRequest);
    view.ScheduleNext();
    ASSERT_TRUE(waitUntilRunning(running));
    const int before = log.rowCount();
    view.ScheduleNext();
    EXPECT_EQ(log.rowCount(), before);
    EXPECT_EQ(runner.started().size(), 1u);
    stopRunningJob();
}

// Two triggers close together (a double click right after a job's end) find currentJob
// still empty while the new runner thread has not yet taken its job.
TEST_F(SchedulerTest, TwoPassesBeforeTheRunnerTookItsJobStartItOnce)
{
    CJob *job = add(makeJob(JS_WAITING));
    add(makeJob(JS_WAITING));
    runner.setStartDelay(100ms);
    runner.setBody(&FakeRunner::untilRequest);
    view.ScheduleNext();
    view.ScheduleNext();
    EXPECT_EQ(runner.started(), (std::vector<CJob *>{job}));
    // The job is the one being run: delete refuses it.
    view.OnDeleteJob(0);
    EXPECT_EQ(view.jobAt(0), job);
    ASSERT_TRUE(waitUntilRunning(job));
    EXPECT_EQ(job->state(), JS_RUNNING); // not marked failed by a second runner
    stopRunningJob();
}

TEST_F(SchedulerTest, ACompletedJobLeavesTheListAndTheNextPassFollowsAbout300msLater)
{
    CJob *job = add(makeJob(JS_WAITING));
    view.ScheduleNext();
    runner.finish();

    EXPECT_EQ(view.rowOf(job), -1);
    EXPECT_EQ(view.rowCount(), 0);
    EXPECT_EQ(lines(),
              (Lines{kScheduleNext, kNoItemsLeft, kJobDone, kScheduleNext, kNothingToRun}));
    EXPECT_EQ(log.kindAt(2), LOG_INFO);
    ASSERT_EQ(lineTimes.size(), 5u);
    const auto pause = lineTimes[3].at - lineTimes[2].at;
    EXPECT_GE(pause, 290ms);
    EXPECT_LT(pause, 2s);
    EXPECT_EQ(JobRunState.jobSlot.count(), 1);
    EXPECT_EQ(JobRunState.currentJob.load(), nullptr);
}

TEST_F(SchedulerTest, AFailedJobLogsItsReasonThenFailureAndStaysInTheList)
{
    CJob *job = add(makeJob(JS_WAITING));
    runner.setBody(&FakeRunner::fail);
    view.ScheduleNext();
    runner.finish();

    EXPECT_EQ(job->state(), JS_FAILED);
    EXPECT_EQ(iconOf(job), res::IDI_FAILED);
    EXPECT_EQ(lines(),
              (Lines{kScheduleNext, "開啟遠端檔案失敗", kJobFailed, kScheduleNext, kNothingToRun}));
    EXPECT_EQ(log.kindAt(1), LOG_ALERT);
    EXPECT_EQ(log.kindAt(2), LOG_ALERT);
}

TEST_F(SchedulerTest, APausedJobLogsTheRequestAndThePause)
{
    CJob *job = add(makeJob(JS_WAITING));
    runner.setBody(&FakeRunner::untilRequest);
    view.ScheduleNext();
    ASSERT_TRUE(waitUntilRunning(job));
    stopRunningJob();
    EXPECT_EQ(job->state(), JS_PAUSED);
    EXPECT_EQ(iconOf(job), res::IDI_PAUSED);
    EXPECT_EQ(lines(),
              (Lines{kScheduleNext, kPauseSignal, kJobPaused, kScheduleNext, kNothingToRun}));
}

TEST_F(SchedulerTest, AJobsEndIsSavedWhileItsRunnerStillHoldsTheSlot)
{
    std::vector<int> slotCountAtSave;
    std::vector<std::size_t> rowsAtSave;
    view.setCheckpoint([&] {
        slotCountAtSave.push_back(JobRunState.jobSlot.count());
        rowsAtSave.push_back(view.jobsInRowOrder().size());
    });
    add(makeJob(JS_WAITING));
    add(makeJob(JS_PAUSED));
    view.ScheduleNext();
    runner.finish();
    // Saved when the runner took the job, then at its end: the completed job is gone.
    EXPECT_EQ(slotCountAtSave, (std::vector<int>{0, 0}));
    EXPECT_EQ(rowsAtSave, (std::vector<std::size_t>{2, 1}));
}

TEST_F(SchedulerTest, JobsRunOneAfterAnotherInRowOrder)
{
    std::vector<CJob *> jobs;
    for (int i = 0; i < 4; ++i)
        jobs.push_back(add(makeJob(JS_WAITING)));
    std::atomic<int> runningAtOnce{0};
    std::atomic<int> most{0};
    runner.setBody([&](CJob &job, CJobSchedule &schedule) {
        most = std::max(most.load(), ++runningAtOnce);
        std::this_thread::sleep_for(5ms);
        --runningAtOnce;
        FakeRunner::done(job, schedule);
    });
    view.ScheduleNext();
    ASSERT_TRUE(pumpUntil([&] { return view.rowCount() == 0 && runner.running() == 0; }));
    runner.finish();
    EXPECT_EQ(runner.started(), jobs);
    EXPECT_EQ(most, 1);
}

TEST_F(SchedulerTest, ClosingWhileAJobRunsWaitsForItToStopAsPausedThenCloses)
{
    int closeRequests = 0;
    view.setCloseRequest([&] { ++closeRequests; });
    CJob *job = add(makeJob(JS_WAITING));
    add(makeJob(JS_WAITING));
    runner.setBody(&FakeRunner::untilRequest);
    view.ScheduleNext();
    ASSERT_TRUE(waitUntilRunning(job));

    EXPECT_FALSE(view.PrepareClose()); // the window stays open
    EXPECT_EQ(JobRunState.control, CONTROL_QUIT);
    ASSERT_TRUE(pumpUntil([&] { return closeRequests == 1; }));
    runner.finish();
    EXPECT_EQ(job->state(), JS_PAUSED);
    EXPECT_TRUE(view.PrepareClose());
    EXPECT_EQ(runner.started().size(), 1u); // the quit started nothing else
    EXPECT_EQ(closeRequests, 1);
}

TEST_F(SchedulerTest, ADoubleClickDuringAPendingQuitStartsNothingAndDoesNotClose)
{
    int closeRequests = 0;
    view.setCloseRequest([&] { ++closeRequests; });
    CJob *job = add(makeJob(JS_WAITING));
    add(makeJob(JS_PAUSED));
    std::atomic<bool> looksAtRequests{false};
    runner.setBody([&](CJob &running, CJobSchedule &schedule) {
        while (!looksAtRequests) // a long chunk
            std::this_thread::sleep_for(1ms);
        FakeRunner::untilRequest(running, schedule);
    });
    view.ScheduleNext();
    ASSERT_TRUE(waitUntilRunning(job));
    EXPECT_FALSE(view.PrepareClose());

    view.OnDblclk(1); // the paused job becomes waiting, but nothing starts
    platform::UiCalls::instance().runPending();
    EXPECT_EQ(closeRequests, 0);
    EXPECT_EQ(runner.started().size(), 1u);

    looksAtRequests = true;
    runner.finish();
    EXPECT_EQ(closeRequests, 1);
    EXPECT_EQ(job->state(), JS_PAUSED);
    EXPECT_EQ(runner.started().size(), 1u);
}

TEST_F(SchedulerTest, WithAQuitRequestedAndNothingRunningAPassAsksToClose)
{
    int closeRequests = 0;
    view.setCloseRequest([&] { ++closeRequests; });
    add(makeJob(JS_WAITING));
    JobRunState.control = CONTROL_QUIT;
    view.ScheduleNext();
    EXPECT_EQ(log.rowCount(), 0);
    platform::UiCalls::instance().runPending();
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(runner.started().empty());
}

// The runner's job-done step holds the job list lock while the UI thread removes the row;
// the close path waits for that lock on the UI thread at the same time.
TEST_F(SchedulerTest, CloseWaitingForTheLockWhileTheJobDoneStepHoldsItDoesNotDeadlock)
{
    int closeRequests = 0;
    view.setCloseRequest([&] { ++closeRequests; });
    CJob *job = add(makeJob(JS_WAITING));
    std::atomic<bool> proceed{false};
    runner.setBody([&](CJob &, CJobSchedule &schedule) {
        while (!proceed)
            std::this_thread::sleep_for(1ms);
        schedule.OnJobDone();
    });
    view.ScheduleNext();
    ASSERT_TRUE(waitUntilRunning(job));

    view.lock().acquire(); // so that the runner has to wait for it
    proceed = true;
    std::this_thread::sleep_for(20ms);
    view.lock().release();
    // Once the runner holds the lock it sends the row's removal and waits for this thread,
    // which must not run that call before it waits for the lock itself.
    const auto deadline = Clock::now() + 2s;
    while (view.lock().count() != 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(view.lock().count(), 0);
    EXPECT_FALSE(view.PrepareClose()); // returns: the lock came free once the call ran
    EXPECT_EQ(view.rowCount(), 0);
    ASSERT_TRUE(pumpUntil([&] { return closeRequests == 1; }));
    runner.finish();
    EXPECT_TRUE(view.PrepareClose());
}

} // namespace
