#pragma once

#include "core/job_events.h"
#include "core/job_run_state.h"

#include <string>

// The engine's way to its reports: JobRunState.jobView, or a sink that drops everything
// (and cancels same-file questions) while no job list is registered.
IJobEvents &EngineEvents();

inline void LogLine(const std::string &text, LogKind kind)
{
    EngineEvents().AddMessage(text, kind);
}

// Sets statusText; returns false so that failures read "return Fail(text);".
inline bool Fail(const char *statusText)
{
    JobRunState.statusText.set(statusText);
    return false;
}

// Sets the state of JobRunState.currentJob, when there is one.
void SetCurrentJobState(JobState state);

inline bool PauseRequested()
{
    const int control = JobRunState.control.load();
    return control == CONTROL_PAUSE || control == CONTROL_QUIT;
}
