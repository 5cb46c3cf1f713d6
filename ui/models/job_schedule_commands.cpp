#include "core/job_run_state.h"
#include "platform/ui_call.h"
#include "ui/models/job_schedule.h"

#include <utility>

using job_commands::Command;
using platform::UiCalls;

// The five commands share a frame: the lock within kLockWait or nothing, then the step on
// the row's job. The step returns whether it changed the queue; each change is saved.
template<typename Step>
void CJobSchedule::runCommand(int row, Step &&step)
{
    if (!m_lock.tryAcquireFor(kLockWait))
        return;
    bool changed = false;
    {
        SemaphoreHold hold(m_lock);
        if (CJob *job = jobAt(row))
            changed = step(*job);
    }
    if (changed)
        checkpoint();
}

// The job a runner works on, or one that a started runner has not yet taken.
bool CJobSchedule::isBeingRun(const CJob &job)
{
    return job.state() == JS_RUNNING || &job == JobRunState.currentJob.load()
           || (runnerStarting() && &job == m_starting);
}

void CJobSchedule::OnScheduleJob(int row)
{
    bool ran = false;
    runCommand(row, [&](CJob &job) {
        ran = true;
        const bool changed = job_commands::applyStateRule(Command::Schedule, job);
        refreshState(job);
        return changed;
    });
    if (ran)
        ScheduleNext();
}

void CJobSchedule::OnPauseJob(int row)
{
    runCommand(row, [&](CJob &job) {
        // A job in its reconnects is still the runner's: the request stops it between two
        // attempts, even while the server does not answer.
        if (job.state() == JS_RUNNING || job.state() == JS_RETRYING) {
            JobRunState.control = CONTROL_PAUSE;
            UpdateJobRow(JR_STATE, nullptr, LOG_NONE);
            return false;
        }
        const bool changed = job_commands::applyStateRule(Command::Pause, job);
        if (changed)
            refreshState(job);
        return changed;
    });
}

void CJobSchedule::OnResetJob(int row)
{
    runCommand(row, [&](CJob &job) {
        const bool changed = job_commands::applyStateRule(Command::Reset, job);
        refreshState(job);
        return changed;
    });
}

void CJobSchedule::OnDeleteJob(int row)
{
    runCommand(row, [&](CJob &job) {
        if (isBeingRun(job))
            return false;
        removeRow(rowOf(&job));
        return true;
    });
}

// The lock stays taken while the editor is open: passes are skipped meanwhile, and a job
// that completes waits in its job-done step until the editor closes.
void CJobSchedule::OnJobProperties(int row)
{
    runCommand(row, [&](CJob &job) {
        if (isBeingRun(job) || !m_itemEditor)
            return false;
        m_editorOpen = true;
        m_itemEditor(job);
        m_editorOpen = false;
        return true;
    });
    if (std::exchange(m_closeAfterEditor, false))
        requestClose();
}

void CJobSchedule::OnDblclk(int row)
{
    if (row < 0)
        return;
    UiCalls::instance().acquireMessageAware(m_lock);
    bool changed = false;
    {
        SemaphoreHold hold(m_lock);
        if (CJob *job = jobAt(row)) {
            const job_commands::DoubleClick effect = job_commands::doubleClickOn(job->state());
            changed = effect.newState != job->state();
            job->setState(effect.newState);
            if (effect.asksRunnerToPause)
                JobRunState.control = CONTROL_PAUSE;
            if (effect.refreshesIcon)
                refreshState(*job);
        }
    }
    if (changed)
        checkpoint();
    ScheduleNext();
}

std::optional<job_commands::MenuEnabled> CJobSchedule::OnRclick(int row)
{
    if (row < 0)
        return std::nullopt;
    UiCalls::instance().acquireMessageAware(m_lock);
    SemaphoreHold hold(m_lock);
    const CJob *job = jobAt(row);
    if (!job)
        return std::nullopt;
    return job_commands::menuEnabledFor(job->state());
}
