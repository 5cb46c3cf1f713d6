/*
 * Tests the commands of the job list on two levels. The first tests call plain functions that map
 * a job's state to the enabled menu items, the effect of a double click or the next state. The
 * JobCommandsTest cases then run the commands on a list view with a fake runner, and look at
 * states, icons, log rows and started jobs. View and runner share JobRunState, and the view's lock
 * guards the list; a test that leaves a job running has to end it before it returns.
 */
#include "res/resource_ids.h"
#include "tests/ui/ui_fixture.h"
#include "ui/models/job_commands.h"

#include <gtest/gtest.h>

using namespace uitest;
using job_commands::Command;
using job_commands::MenuEnabled;

namespace {

TEST(JobCommandMenu, ItemsComeInMenuOrderWithTheirIdsAndTexts)
{
    struct Item {
        int id;
        const char *text;
    };
    // One row for each entry of kMenuOrder, in the same order. The loop runs by the size of
    // kMenuOrder, so a new command there needs a row here.
    const Item items[] = {{102, "排程(&S)"},
                          {101, "暫停(&P)"},
                          {104, "重置(&R)"},
                          {105, "刪除(&D)"},
                          {106, "內容(&P)"}};
    for (std::size_t i = 0; i < job_commands::kMenuOrder.size(); ++i) {
        EXPECT_EQ(job_commands::commandId(job_commands::kMenuOrder[i]), items[i].id);
        EXPECT_EQ(job_commands::commandText(job_commands::kMenuOrder[i]), QString(items[i].text));
    }
}

TEST(JobCommandMenu, TheJobsStateEnablesItsItems)
{
    // schedule, pause, reset, delete, properties
    struct Case {
        JobState state;
        MenuEnabled enabled;
    };
    // Of these states only paused opens the properties, only failed allows a reset, and only
    // running forbids deleting. Pause is offered for waiting, running, retrying and requeued jobs.
    const Case cases[] = {
        {JS_WAITING, {false, true, false, true, false}},
        {JS_RUNNING, {false, true, false, false, false}},
        {JS_PAUSED, {true, false, false, true, true}},
        {JS_FAILED, {false, false, true, true, false}},
        {JS_RETRYING, {false, true, false, true, false}},
        {JS_REQUEUED, {false, true, false, true, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(job_commands::menuEnabledFor(c.state), c.enabled) << "state " << c.state;
}

TEST(JobCommandMenu, ADoubleClickTogglesBetweenWaitingAndPaused)
{
    struct Case {
        JobState before;
        JobState after;
        bool asksRunnerToPause;
        bool refreshesIcon;
    };
    // A waiting job is simply held and gets its new icon. A running one is marked paused at once,
    // but the runner still has to be asked, and the icon is left alone at this point. Failed,
    // retrying and requeued jobs do not react.
    const Case cases[] = {
        {JS_WAITING, JS_PAUSED, false, true},     {JS_RUNNING, JS_PAUSED, true, false},
        {JS_PAUSED, JS_WAITING, false, true},     {JS_FAILED, JS_FAILED, false, false},
        {JS_RETRYING, JS_RETRYING, false, false}, {JS_REQUEUED, JS_REQUEUED, false, false},
    };
    for (const Case &c : cases) {
        const auto effect = job_commands::doubleClickOn(c.before);
        EXPECT_EQ(effect.newState, c.after) << "state " << c.before;
        EXPECT_EQ(effect.asksRunnerToPause, c.asksRunnerToPause) << "state " << c.before;
        EXPECT_EQ(effect.refreshesIcon, c.refreshesIcon) << "state " << c.before;
    }
}

TEST(JobCommandRules, ScheduleOnlyWakesPausedPauseOnlyHoldsWaitingResetOnlyTakesFailed)
{
    struct Case {
        Command command;
        JobState before;
        JobState after;
    };
    const Case cases[] = {
        {Command::Schedule, JS_PAUSED, JS_WAITING},  {Command::Schedule, JS_FAILED, JS_FAILED},
        {Command::Schedule, JS_WAITING, JS_WAITING}, {Command::Pause, JS_WAITING, JS_PAUSED},
        {Command::Pause, JS_PAUSED, JS_PAUSED},      {Command::Pause, JS_FAILED, JS_FAILED},
        {Command::Reset, JS_FAILED, JS_PAUSED},      {Command::Reset, JS_PAUSED, JS_PAUSED},
        {Command::Reset, JS_REQUEUED, JS_REQUEUED},
    };
    for (const Case &c : cases) {
        CJob job;
        job.setState(c.before);
        // A fresh job has 1 here, so it is set to 0 to make visible that a reset turns it on again
        // and the other commands leave it.
        job.m_bAskSameFile = 0;
        // The return value tells whether the state changed, so a command that does not fit the
        // state returns false.
        EXPECT_EQ(job_commands::applyStateRule(c.command, job), c.before != c.after);
        EXPECT_EQ(job.state(), c.after);
        // A reset job starts over and asks about a file of the same name again.
        const bool reset = c.command == Command::Reset && c.before != c.after;
        EXPECT_EQ(job.m_bAskSameFile, reset ? 1 : 0);
    }
}

class JobCommandsTest : public ScheduleTest {
protected:
    int iconAt(int row) const { return view.index(row, 0).data(model_roles::IconId).toInt(); }
    // Returns once the runner has taken the job, which then stays running until a request comes.
    // The caller must end it, with stopRunning or with a pause and finish().
    CJob *startRunning()
    {
        CJob *job = add(makeJob(JS_WAITING));
        // Chosen before the pass, since the pass starts the runner with whatever body is set.
        runner.setBody(&FakeRunner::untilRequest);
        view.ScheduleNext();
        EXPECT_TRUE(pumpUntil([&] { return JobRunState.currentJob.load() == job; }));
        // Drops the lines of the starting pass, so that tests can count log rows from zero.
        log.OnClearLog();
        return job;
    }
    void stopRunning()
    {
        // Changed before the request goes out, so a job started by a later pass gets this body and
        // does not wait for a request of its own.
        runner.setBody(&FakeRunner::done);
        JobRunState.control = CONTROL_PAUSE;
        runner.finish();
    }
};

TEST_F(JobCommandsTest, ARightClickOffAnyRowShowsNoMenu)
{
    add(makeJob(JS_PAUSED));
    // Both -1, for no row, and 5, beyond the single row, give no menu.
    EXPECT_FALSE(view.OnRclick(-1).has_value());
    EXPECT_FALSE(view.OnRclick(5).has_value());
    const auto menu = view.OnRclick(0);
    ASSERT_TRUE(menu.has_value());
    EXPECT_EQ(*menu, job_commands::menuEnabledFor(JS_PAUSED));
}

TEST_F(JobCommandsTest, ScheduleWakesAPausedJobAndStartsAPass)
{
    CJob *job = add(makeJob(JS_PAUSED));
    int saves = 0;
    // Counts the checkpoints. The check below asks for at least one and leaves open how many a
    // pass makes.
    view.setCheckpoint([&] { ++saves; });
    view.OnScheduleJob(0);
    EXPECT_EQ(runner.started(), (std::vector<CJob *>{job}));
    EXPECT_EQ(log.textAt(0), QStringLiteral("排程下一個工作"));
    EXPECT_GE(saves, 1);
    runner.finish();
}

TEST_F(JobCommandsTest, ScheduleWithoutARowDoesNothingAtAll)
{
    // The job is waiting on purpose: had a pass run, it would have been started and a line logged.
    add(makeJob(JS_WAITING));
    view.OnScheduleJob(-1);
    EXPECT_EQ(log.rowCount(), 0);
    EXPECT_TRUE(runner.started().empty());
}

TEST_F(JobCommandsTest, ResetShowsThePauseIconAndScheduleThenStartsTheJob)
{
    CJob *job = add(makeJob(JS_FAILED));
    view.OnResetJob(0);
    // A reset leads to paused and not to waiting, so the job does not start until it is scheduled.
    EXPECT_EQ(job->state(), JS_PAUSED);
    EXPECT_EQ(iconAt(0), res::IDI_PAUSED);
    EXPECT_EQ(log.rowCount(), 0); // no pass follows a reset
    view.OnScheduleJob(0);
    EXPECT_EQ(runner.started(), (std::vector<CJob *>{job}));
    runner.finish();
}

TEST_F(JobCommandsTest, PauseHoldsAWaitingJobAndAsksARunningOneToStop)
{
    // The running job is row 0 and the waiting one row 1, which is what the row numbers below
    // refer to.
    CJob *running = startRunning();
    CJob *waiting = add(makeJob(JS_WAITING));
    view.OnPauseJob(1);
    EXPECT_EQ(waiting->state(), JS_PAUSED);
    EXPECT_EQ(iconAt(1), res::IDI_PAUSED);

    // Only leaves a request for the runner; state and icon follow when the runner has stopped.
    view.OnPauseJob(0);
    EXPECT_EQ(JobRunState.control, CONTROL_PAUSE);
    EXPECT_EQ(running->state(), JS_RUNNING); // until the runner has stopped
    EXPECT_EQ(iconAt(0), res::IDI_RUNNING);
    // stopRunning is not needed, as the pause request is already set.
    runner.finish();
    EXPECT_EQ(running->state(), JS_PAUSED);
    EXPECT_EQ(iconAt(0), res::IDI_PAUSED);
    EXPECT_EQ(runner.started().size(), 1u); // the waiting job was paused in time
}

// Between two reconnect attempts the runner shows the job retrying; it is still the job it
// works on, so a pause goes to the runner as for a running one.
TEST_F(JobCommandsTest, PauseAsksAJobInItsReconnectsToStop)
{
    CJob *retrying = startRunning();
    // Set by hand while the fake runner still holds the job, so state and current job are those of
    // a reconnect.
    retrying->setState(JS_RETRYING);
    view.OnPauseJob(0);
    EXPECT_EQ(JobRunState.control, CONTROL_PAUSE);
    EXPECT_EQ(retrying->state(), JS_RETRYING); // until the runner has stopped
    runner.finish();
    EXPECT_EQ(retrying->state(), JS_PAUSED);
}

TEST_F(JobCommandsTest, DeleteRefusesTheRunningJobAndRemovesOthersWithoutAsking)
{
    CJob *running = startRunning();
    add(makeJob(JS_PAUSED));
    int saves = 0;
    view.setCheckpoint([&] { ++saves; });
    view.OnDeleteJob(0);
    EXPECT_EQ(view.jobAt(0), running);
    // A refused delete changes nothing and so saves nothing; the one that succeeds saves exactly
    // once.
    EXPECT_EQ(saves, 0);
    view.OnDeleteJob(1);
    EXPECT_EQ(view.rowCount(), 1);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(log.rowCount(), 0);
    stopRunning();
}

TEST_F(JobCommandsTest, DeleteRefusesAJobDoubleClickedWhileRunning)
{
    CJob *running = startRunning();
    view.OnDblclk(0); // marks it paused and asks the runner to stop
    EXPECT_EQ(running->state(), JS_PAUSED);
    // By its state this job could be deleted, as the menu allows that for paused ones. The refusal
    // therefore has to rest on the runner still working on it.
    view.OnDeleteJob(0); // still the job being run
    EXPECT_EQ(view.jobAt(0), running);
    stopRunning();
}

TEST_F(JobCommandsTest, PropertiesEditsAJobWithTheListLockHeldAndRefusesTheRunningJob)
{
    CJob *running = startRunning();
    CJob *paused = add(makeJob(JS_PAUSED, {"\\\\PC1\\d\\a", "\\\\PC1\\d\\b"}));
    std::vector<CJob *> edited;
    // Starts at -1, a value that cannot be confused with the 0 expected from inside the editor.
    int lockCountInEditor = -1;
    view.setItemEditor([&](CJob &job) {
        edited.push_back(&job);
        lockCountInEditor = view.lock().count();
        job.m_listItems.pop_front();
    });
    view.OnJobProperties(0);
    EXPECT_TRUE(edited.empty());
    view.OnJobProperties(1);
    EXPECT_EQ(edited, (std::vector<CJob *>{paused}));
    // Zero means the lock was taken while the editor ran, and the 1 below that it was released
    // afterwards.
    EXPECT_EQ(lockCountInEditor, 0);
    EXPECT_EQ(view.lock().count(), 1);
    // The title keeps showing the removed item.
    EXPECT_EQ(view.index(1, 1).data().toString(), QStringLiteral("\\\\PC1\\d\\a"));
    EXPECT_EQ(running->state(), JS_RUNNING);
    stopRunning();
}

TEST_F(JobCommandsTest, WhileTheEditorIsOpenPassesAreSkippedSilently)
{
    add(makeJob(JS_PAUSED));
    add(makeJob(JS_WAITING));
    // Asks for a pass from inside the editor, while the view holds its lock. The second job is
    // waiting, so a pass that got through would have started it.
    view.setItemEditor([&](CJob &) { view.ScheduleNext(); });
    const auto before = Clock::now();
    view.OnJobProperties(0);
    // The limit is 10 ms below the real wait, to leave room for timer rounding.
    EXPECT_GE(Clock::now() - before, 490ms); // the pass waited its 500 ms and gave up
    EXPECT_EQ(log.rowCount(), 0);
    EXPECT_TRUE(runner.started().empty());
}

// The editor's dialog runs events: a close from a signal or the tray may arrive inside it.
TEST_F(JobCommandsTest, ACloseWhileTheEditorIsOpenWaitsForTheEditorInsteadOfItsOwnLock)
{
    add(makeJob(JS_PAUSED));
    int closeRequests = 0;
    view.setCloseRequest([&] { ++closeRequests; });
    bool closeRefused = false;
    // The close arrives on the thread that holds the lock. Waiting for the lock here would never
    // end, so PrepareClose has to refuse at once.
    view.setItemEditor([&](CJob &) { closeRefused = !view.PrepareClose(); });
    view.OnJobProperties(0);
    EXPECT_TRUE(closeRefused);
    EXPECT_EQ(JobRunState.control, CONTROL_RUN); // nothing was asked to quit yet
    // Delivers the postponed close request, which is made once the editor has returned; the next
    // PrepareClose then succeeds.
    platform::UiCalls::instance().runPending();
    EXPECT_EQ(closeRequests, 1);
    EXPECT_TRUE(view.PrepareClose());
}

TEST_F(JobCommandsTest, ACommandGivesUpWhenTheLockIsBusyFor500ms)
{
    add(makeJob(JS_WAITING));
    std::atomic<bool> held{false};
    std::atomic<bool> letGo{false};
    // The lock is held by a second thread, so the command meets a holder that is not itself.
    std::thread other([&] {
        view.lock().acquire();
        held = true;
        while (!letGo)
            std::this_thread::sleep_for(1ms);
        view.lock().release();
    });
    // Without this wait the command could take the lock before the other thread does, and nothing
    // would be tested.
    while (!held)
        std::this_thread::yield();
    const auto before = Clock::now();
    view.OnPauseJob(0);
    const auto waited = Clock::now() - before;
    // Set only after the command has returned. A command that waited without limit would hang
    // here, so returning at all shows that it gave up.
    letGo = true;
    other.join();
    EXPECT_GE(waited, 490ms);
    EXPECT_LT(waited, 2s);
    // Giving up means the job is untouched, not paused late.
    EXPECT_EQ(view.jobAt(0)->state(), JS_WAITING);
}

TEST_F(JobCommandsTest, DoubleClicksOnAWaitingJobWhileAnotherRunsOnlyToggleIt)
{
    startRunning();
    CJob *other = add(makeJob(JS_WAITING));
    // Each double click turns the state round, from waiting to paused and back, with the icon
    // following. The running job at row 0 keeps the passes from starting another.
    view.OnDblclk(1);
    EXPECT_EQ(other->state(), JS_PAUSED);
    EXPECT_EQ(iconAt(1), res::IDI_PAUSED);
    view.OnDblclk(1);
    EXPECT_EQ(other->state(), JS_WAITING);
    EXPECT_EQ(iconAt(1), res::IDI_WAITING);
    EXPECT_EQ(runner.started().size(), 1u);
    EXPECT_EQ(log.rowCount(), 0); // the passes met the running job and wrote nothing
    view.OnDblclk(1);             // hold it again so that it does not start afterwards
    stopRunning();
}

TEST_F(JobCommandsTest, ADoubleClickOnAFailedJobLeavesItButThePassMayReMarkIt)
{
    CJob *waits = add(makeJob(JS_FAILED, {"\\\\PC1\\d\\a"}, 1));
    // Set before the double click, because the double click itself leads to the pass that starts
    // the runner.
    runner.setBody(&FakeRunner::untilRequest);
    view.OnDblclk(0);
    // The pass re-marked it and its second pass started it.
    EXPECT_EQ(runner.started(), (std::vector<CJob *>{waits}));
    EXPECT_EQ(log.textAt(1), QStringLiteral("找到中斷的工作,重新標記為等待排程"));
    ASSERT_TRUE(pumpUntil([&] { return JobRunState.currentJob.load() == waits; }));
    stopRunning();
}

TEST_F(JobCommandsTest, ADoubleClickOffAnyRowStartsNoPass)
{
    add(makeJob(JS_WAITING));
    // The waiting job would start in any pass, so the empty log and runner show that none was
    // made. A double click on a real row is followed by a pass even if the job ignores it.
    view.OnDblclk(-1);
    EXPECT_EQ(log.rowCount(), 0);
    EXPECT_TRUE(runner.started().empty());
}

} // namespace
