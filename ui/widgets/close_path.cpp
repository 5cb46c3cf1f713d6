#include "ui/widgets/close_path.h"

#include "core/job_run_state.h"
#include "core/job_state.h"

#include <thread>

bool QuitGate::Pass() const {
    acquireMessageAware(*jobListLock);
    SemaphoreHold listHold(*jobListLock);
    if (JobRunState.control.load() != CONTROL_QUIT) {
        JobRunState.control = CONTROL_QUIT;
        // Still holding the job list lock: the scheduler cannot start a job meanwhile.
        std::this_thread::sleep_for(settleTime);
    }
    currentJobLock.acquire();
    const bool hasCurrentJob = JobRunState.currentJob.load() != nullptr;
    listHold.releaseNow();
    currentJobLock.release();
    if (hasCurrentJob)
        return false;
    // A runner that has cleared its job but whose end is not yet handled still holds the
    // slot; its end handler asks to close again.
    if (!JobRunState.jobSlot.tryAcquire())
        return false;
    JobRunState.jobSlot.release();
    return true;
}
