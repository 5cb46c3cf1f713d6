/*
 * Clears the process-wide run state, so that nothing one test leaves behind reaches the next.
 */
#include "tests/support/run_state.h"

#include "core/job_run_state.h"
#include "core/program_options.h"

namespace testsupport {

namespace {

void freeAgain(CSemaphore &semaphore)
{
    // Releases only below 1, so a semaphore that is already free gains no second slot.
    while (semaphore.count() < 1)
        semaphore.release();
}

} // namespace

void resetRunState()
{
    JobRunState.ClearForStart();
    JobRunState.sameFileChoice = 0;
    JobRunState.speed = 0.0;
    JobRunState.currentItem.set("");
    JobRunState.statusText.set("");
    freeAgain(JobRunState.jobSlot);
    freeAgain(currentJobLock);
    ProgramOptions.Reset();
}

} // namespace testsupport
