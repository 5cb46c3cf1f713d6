#include "core/job_run_state.h"
#include "platform/ui_call.h"
#include "ui/models/job_schedule.h"
#include "ui/models/log_view.h"
#include "ui/models/texts.h"

#include <algorithm>
#include <thread>

using platform::UiCalls;

void CJobSchedule::ScheduleNext()
{
    schedulePass(PassCause::User);
}

// A pass walks the rows top down and starts the first waiting job; on the way it re-marks
// failed jobs whose settings say wait. A job re-marked in a pass is started by the next
// pass, which follows at once when this one started nothing. A pass that follows a job's
// end leaves a failed job alone until its requeue wait is over: an item that can never work
// would otherwise restart its job a few times a second for ever.
void CJobSchedule::schedulePass(PassCause cause)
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
        logLine(texts::scheduleNext(), LOG_STEP);
        bool remarked = false;
        const int rows = jobCount();
        for (int row = 0; row < rows; ++row) {
            CJob &job = *jobAt(row);
            if (job.state() == JS_FAILED
                && job.m_settings.onErrorMode() == CDLValue::OnErrorMode::Wait) {
                if (job.m_settings.m_bCancelled == 1) {
                    job.m_settings.m_bCancelled = 0;
                } else if (!waitsForRequeue(job, cause)) {
                    job.setState(JS_REQUEUED);
                    remarked = true;
                    refreshState(job);
                    logLine(texts::requeuedInterruptedJob(), LOG_STEP);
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
            logLine(texts::nothingToRun(), LOG_INFO);
            armRequeueTimer();
            return;
        }
        if (!m_lock.tryAcquireFor(kLockWait))
            return;
    }
}

bool CJobSchedule::waitsForRequeue(const CJob &job, PassCause cause)
{
    const int index = rowOf(&job);
    if (cause == PassCause::User || index < 0)
        return false;
    const Row &row = m_rows[static_cast<std::size_t>(index)];
    return row.requeueWait.count() > 0 && std::chrono::steady_clock::now() < row.requeueAt;
}

// UI thread, at a job's end: a failed job that waits for the next scheduling gets its next
// wait, shown in its row; a paused one starts afresh.
void CJobSchedule::noteOutcome(JobOutcome outcome, const CJob *job)
{
    const int index = outcome == JobOutcome::Done ? -1 : rowOf(job);
    if (index < 0)
        return;
    Row &row = m_rows[static_cast<std::size_t>(index)];
    const CDLValue &settings = row.job->m_settings;
    const bool waits = outcome == JobOutcome::Failed && settings.m_bWaitOnError != 0
                       && settings.m_bCancelled == 0 && m_firstRequeueWait.count() > 0;
    if (!waits) {
        row.requeueWait = {};
        return;
    }
    row.requeueWait = row.requeueWait.count() == 0
                          ? m_firstRequeueWait
                          : std::min(row.requeueWait * 2, m_longestRequeueWait);
    row.requeueAt = std::chrono::steady_clock::now() + row.requeueWait;
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(row.requeueWait).count();
    row.speed = texts::requeueWait(seconds);
    emit dataChanged(this->index(index, ColSpeed), this->index(index, ColSpeed));
}

// A pass when the earliest wait of a failed job is over; none while no job waits.
void CJobSchedule::armRequeueTimer()
{
    std::optional<std::chrono::steady_clock::time_point> earliest;
    for (const Row &row : m_rows) {
        if (row.requeueWait.count() > 0 && row.job->state() == JS_FAILED
            && (!earliest || row.requeueAt < *earliest))
            earliest = row.requeueAt;
    }
    if (!earliest) {
        m_requeueTimer.stop();
        return;
    }
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(*earliest - std::chrono::steady_clock::now());
    m_requeueTimer.start(std::max(left, std::chrono::milliseconds(0)));
}

bool CJobSchedule::mayStart(const CJob &job) const
{
    return !m_startFilter || m_startFilter(job);
}

bool CJobSchedule::startJob(CJob &job)
{
    if (const int index = rowOf(&job); index >= 0) {
        Row &row = m_rows[static_cast<std::size_t>(index)];
        if (row.requeueWait.count() > 0) {
            row.speed.clear();
            emit dataChanged(this->index(index, ColSpeed), this->index(index, ColSpeed));
        }
    }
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
    CJob *job = JobRunState.currentJob;
    if (job)
        job->setState(JS_FAILED);
    UpdateJobRow(JR_STATE, nullptr, LOG_ALERT);
    logLine(texts::jobFailed(), LOG_ALERT);
    clearCurrentJob();
    finishRun(JobOutcome::Failed, job);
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
    logLine(texts::jobDone(), LOG_INFO);
    finishRun(JobOutcome::Done, nullptr);
}

void CJobSchedule::OnJobPaused()
{
    const CJob *job = JobRunState.currentJob;
    clearCurrentJob();
    logLine(texts::jobPaused(), LOG_ALERT);
    finishRun(JobOutcome::Paused, job);
}

// The pause before the next pass is waited here, on the runner thread, so the window stays
// responsive; the UI thread then handles the end while the runner waits. Nothing of this
// object is used once the call returns: the close may follow at once.
void CJobSchedule::finishRun(JobOutcome outcome, const CJob *job)
{
    std::this_thread::sleep_for(kJobEndPause);
    UiCalls::instance().send([this, outcome, job] { OnJobEnd(outcome, job); });
}

// UI thread, while the ended runner waits. The job is only compared, never used: a done job
// is gone.
void CJobSchedule::OnJobEnd(JobOutcome outcome, const CJob *job)
{
    runQueuedRefreshes(); // the row ends showing the run's last values
    const int control = JobRunState.control;
    noteOutcome(outcome, job);
    checkpoint();
    m_ending = false;
    JobRunState.jobSlot.release();
    emit jobEnded(outcome);
    if (control == CONTROL_QUIT)
        requestClose();
    else
        schedulePass(PassCause::JobEnd);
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
