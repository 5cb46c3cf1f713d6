#pragma once

#include "core/job_state.h"

#include <string>

class CJob;

// The same-file question's answer: the prompt's code (0 resume, 1 overwrite, 2 cancel,
// 3 dismissed) and whether "make it this job's default" was ticked.
struct SameFileAnswer {
    int choice = 2;
    bool jobDefault = false;
};

// What the engine reports, implemented by the job list (and by fakes in tests).
//
// Thread rule: every member is called on the job runner thread. An implementation that
// touches the UI carries that out on the UI thread and returns once it has run (a
// synchronous UI call), except that row refreshes without a log line may be coalesced.
// Log lines keep their order and are never dropped.
class IJobEvents {
public:
    virtual ~IJobEvents() = default;

    // Refreshes the parts of the job's row named by mask (JR_ bits) from JobRunState; a null
    // job means JobRunState.currentJob. A kind other than LOG_NONE also logs statusText.
    virtual void UpdateJobRow(unsigned mask, CJob *job, LogKind kind) = 0;
    // Appends one log line of kind LOG_INFO, LOG_STEP or LOG_ALERT.
    virtual void AddMessage(const std::string &text, LogKind kind) = 0;
    // The head item of the job is complete: remove it from the job's list.
    virtual void RemoveHeadItem(CJob &job) = 0;
    // Asks whether to resume, overwrite or cancel a same-named local file; blocks until
    // the user has answered.
    virtual SameFileAnswer AskSameFile(const std::string &fileName) = 0;

    // Exactly one of these ends every run that took the slot; each returns once the job's
    // end has been handled on the UI thread (the slot is free again by then).
    virtual void OnJobDone() = 0;
    virtual void OnJobFailed() = 0;
    virtual void OnJobPaused() = 0;
};
