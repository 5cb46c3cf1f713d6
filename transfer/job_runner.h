#pragma once

class CJob;

// The job runner thread's procedure: takes the run slot, transfers the job's items from the
// head of its list and ends the job through exactly one of JobRunState.jobView's OnJobDone,
// OnJobFailed or OnJobPaused. Returns 0 when the job did not start, 1 otherwise.
unsigned JobThreadProc(CJob *job);

// Runner threads are owned here: CJob::StartThread adds one, finished ones are joined when
// the next starts, and JoinRunnerThreads waits for all (at close and at the end of tests),
// including runners started meanwhile. The UI thread calls it only once no runner waits for
// a UI call any more (after the last job end was handled).
void JoinRunnerThreads();
