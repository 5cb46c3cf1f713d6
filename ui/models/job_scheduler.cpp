#include "core/job_run_state.h"
#include "platform/ui_call.h"
#include "ui/models/job_schedule.h"
#include "ui/models/log_model.h"
#include "ui/models/texts.h"

#include <thread>

using platform::UiCalls;

// A pass walks the rows top down and starts the first waiting job; on the way it re-marks
// failed jobs whose settings say wait. A job re-marked in a pass is started by the next
// pass, which follows at once when this one started nothing.
void CJobSchedule::ScheduleNext()
{
    if (!m_lock.tryAcquireFor(kLockWait))
        return;
    while (true) {
        if (JobRunState.control == CONTROL_QUIT) {
            m_lock.release();
            if (!runnerBusy())
                requestClose();
            return;
        }
        if (runnerBusy()) {
            m_lock.release();
            return;
        }
        logLine(Texts::scheduleNext(), LOG_STEP);
        bool remarked = false;
        const int rows = jobCount();
        for (int row = 0; row < rows; ++row) {
            CJob &job = *jobAt(row);
            if (job.state() == JS_FAILED
                && job.m_settings.onErrorMode() == CDLValue::OnErrorMode::Wait) {
                if (job.m_settings.m_bCancelled == 1) {
                    job.m_settings.m_bCancelled = 0;
                } else {
                    job.setState(JS_REQUEUED);
                    remarked = true;
                    refreshState(job);
                    logLine(Texts::requeuedInterruptedJob(), LOG_STEP);
                }
            } else if (job.state() == JS_REQUEUED) {
                job.setState(JS_WAITING);
                refreshState(job);
            }
            if (job.state() == JS_WAITING && mayStart(job)) {
                m_lock.release();
                startJob(job);
                return;
            }
        }
        m_lock.release();
        if (!remarked) {
            logLine(Texts::nothingToRun(), LOG_INFO);
            return;
        }
        if (!m_lock.tryAcquireFor(kLockWait))
            return;
    }
}

bool CJobSchedule::mayStart(const CJob &job) const
{
    return !m_startFilter || m_startFilter(job);
}

bool CJobSchedule::startJob(CJob &job)
{
    m_starting = &job;
    const bool started = m_jobStarter && m_jobStarter(job);
    if (!started)
        m_starting = nullptr;
    return started;
}

// A runner is busy from its start until the UI thread has handled its end. Besides the
// current job this covers a started runner that has not yet taken its job (so two quick
// passes never start one job twice) and an ended runner whose end is still on its way.
bool CJobSchedule::runnerBusy()
{
    return JobRunState.currentJob != nullptr || m_ending || runnerStarting();
}

// The runner has taken the job once it set it running, or given up once it marked it
// paused (program closing) or failed (no slot); the user may also have paused it.
bool CJobSchedule::runnerStarting()
{
    if (m_starting && m_starting->state() != JS_WAITING)
        m_starting = nullptr;
    return m_starting != nullptr;
}

void CJobSchedule::logLine(const QString &text, LogKind kind)
{
    m_log.AddMessage(text, kind);
}

void CJobSchedule::clearCurrentJob()
{
    m_ending = true;
    currentJobLock.acquire();
    JobRunState.currentJob = nullptr;
    currentJobLock.release();
}

// --- end steps (runner thread) --------------------------------------------------------------

void CJobSchedule::OnJobFailed()
{
    if (CJob *job = JobRunState.currentJob)
        job->setState(JS_FAILED);
    UpdateJobRow(JR_STATE, nullptr, LOG_ALERT);
    logLine(Texts::jobFailed(), LOG_ALERT);
    clearCurrentJob();
    finishRun(JobOutcome::Failed);
}

void CJobSchedule::OnJobDone()
{
    CJob *job = JobRunState.currentJob;
    if (job)
        job->setState(JS_DONE);
    UiCalls &calls = UiCalls::instance();
    calls.acquireMessageAware(m_lock);
    {
        SemaphoreHold hold(m_lock);
        calls.send([&] {
            const int row = rowOf(job);
            if (row >= 0)
                removeRow(row);
        });
    }
    clearCurrentJob();
    logLine(Texts::jobDone(), LOG_INFO);
    finishRun(JobOutcome::Done);
}

void CJobSchedule::OnJobPaused()
{
    clearCurrentJob();
    logLine(Texts::jobPaused(), LOG_ALERT);
    finishRun(JobOutcome::Paused);
}

// The pause before the next pass is waited here, on the runner thread, so the window stays
// responsive; the UI thread then handles the end while the runner waits. Nothing of this
// object is used once the call returns: the close may follow at once.
void CJobSchedule::finishRun(JobOutcome outcome)
{
    std::this_thread::sleep_for(kJobEndPause);
    UiCalls::instance().send([this, outcome] { OnJobEnd(outcome); });
}

// UI thread, while the ended runner waits.
void CJobSchedule::OnJobEnd(JobOutcome outcome)
{
    const int control = JobRunState.control;
    checkpoint();
    m_ending = false;
    JobRunState.jobSlot.release();
    emit jobEnded(outcome);
    if (control == CONTROL_QUIT)
        requestClose();
    else
        ScheduleNext();
}

void CJobSchedule::requestClose()
{
    UiCalls::instance().post([this, alive = m_alive] {
        if (*alive && m_closeRequest)
            m_closeRequest();
    });
}

void CJobSchedule::checkpoint()
{
    if (m_checkpoint)
        m_checkpoint();
}

// --- close ----------------------------------------------------------------------------------

bool CJobSchedule::PrepareClose()
{
    // A close that arrives while the item editor holds the lock (a signal, the tray) would
    // wait for this very thread; it is asked again once the editor has closed.
    if (m_editorOpen) {
        m_closeAfterEditor = true;
        return false;
    }
    UiCalls::instance().acquireMessageAware(m_lock);
    if (JobRunState.control != CONTROL_QUIT) {
        JobRunState.control = CONTROL_QUIT;
        // A plain sleep: calls run here could open the same-file question inside the
        // close, with the lock held.
        std::this_thread::sleep_for(kCloseWait);
    }
    currentJobLock.acquire();
    const bool running = runnerBusy();
    m_lock.release();
    currentJobLock.release();
    return !running;
}
