#pragma once

#include "core/job.h"
#include "core/job_state.h"

#include <QString>

#include <array>

// The job list's commands on one job: the context menu's five items, which of them a job's
// state enables, and what each does to the state of a job that no runner works on. The
// job list's handlers and harbrook-cli share these rules.
namespace job_commands {

enum class Command { Schedule, Pause, Reset, Delete, Properties };

// Menu order; there are no separators.
inline constexpr std::array<Command, 5> kMenuOrder = {
    Command::Schedule, Command::Pause, Command::Reset, Command::Delete, Command::Properties};

using MenuEnabled = std::array<bool, kMenuOrder.size()>;

int commandId(Command command);
QString commandText(Command command);
bool enabledFor(Command command, JobState state);
// The five items' enabled flags, in menu order.
MenuEnabled menuEnabledFor(JobState state);

// The state change of schedule (paused → waiting), pause (waiting → paused) and reset
// (failed → paused); true when the job's state changed. Delete and properties change no
// state; a running job's pause goes through the run state instead.
bool applyStateRule(Command command, CJob &job);

// What a double click does to a job of the given state.
struct DoubleClick {
    JobState newState;
    bool asksRunnerToPause; // the runner is told to stop; it refreshes the icon itself
    bool refreshesIcon;
};
DoubleClick doubleClickOn(JobState state);

} // namespace job_commands
