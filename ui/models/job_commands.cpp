/*
 * Holds the rules that tie each command to its menu id, its text, the job states that enable it
 * and the state it leads to. The functions keep nothing between calls, and only applyStateRule
 * alters something, namely the job passed in. It does not consult enabledFor, so a changed rule in
 * one has to be matched by hand in the other.
 */
#include "ui/models/job_commands.h"

#include "res/resource_ids.h"
#include "ui/models/texts.h"

namespace job_commands {

int commandId(Command command)
{
    switch (command) {
    case Command::Schedule:
        return res::ID_JOB_SCHEDULE;
    case Command::Pause:
        return res::ID_JOB_PAUSE;
    case Command::Reset:
        return res::ID_JOB_RESET;
    case Command::Delete:
        return res::ID_JOB_DELETE;
    case Command::Properties:
        return res::ID_JOB_PROPERTIES;
    }
    return 0;
}

QString commandText(Command command)
{
    switch (command) {
    case Command::Schedule:
        return texts::jobScheduleCommand();
    case Command::Pause:
        return texts::jobPauseCommand();
    case Command::Reset:
        return texts::jobResetCommand();
    case Command::Delete:
        return texts::jobDeleteCommand();
    case Command::Properties:
        return texts::jobPropertiesCommand();
    }
    return {};
}

bool enabledFor(Command command, JobState state)
{
    switch (command) {
    case Command::Schedule:
    case Command::Properties:
        return state == JS_PAUSED;
    // Running jobs pass this test as well, although applyStateRule pauses only waiting ones.
    case Command::Pause:
        return state != JS_PAUSED && state != JS_FAILED;
    case Command::Reset:
        return state == JS_FAILED;
    case Command::Delete:
        return state != JS_RUNNING;
    }
    return false;
}

MenuEnabled menuEnabledFor(JobState state)
{
    MenuEnabled enabled{};
    for (std::size_t i = 0; i < kMenuOrder.size(); ++i)
        enabled[i] = enabledFor(kMenuOrder[i], state);
    return enabled;
}

bool applyStateRule(Command command, CJob &job)
{
    const JobState state = job.state();
    // Starting from the current state makes a command without a matching rule a no-op that returns
    // false: Pause on a running job just sets JS_RUNNING again.
    JobState next = state;
    if (command == Command::Schedule && state == JS_PAUSED)
        next = JS_WAITING;
    else if (command == Command::Pause && state == JS_WAITING)
        next = JS_PAUSED;
    else if (command == Command::Reset && state == JS_FAILED)
        next = JS_PAUSED;
    job.setState(next);
    // A reset job starts over: a file of the same name is asked about again.
    if (command == Command::Reset && next != state)
        job.m_bAskSameFile = 1;
    return next != state;
}

DoubleClick doubleClickOn(JobState state)
{
    switch (state) {
    case JS_WAITING:
        return {JS_PAUSED, false, true};
    case JS_RUNNING:
        return {JS_PAUSED, true, false};
    case JS_PAUSED:
        return {JS_WAITING, false, true};
    default:
        // A failed job lands here and stays failed; it takes Reset to make it paused, after which
        // a double click sets it waiting.
        return {state, false, false};
    }
}

} // namespace job_commands
