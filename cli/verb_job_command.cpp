/*
 * Carries out schedule, pause, reset and delete on one row of a queue file. The four verbs differ
 * only in the name and Command they hand to runJobCommand, which opens the file as a QueueEdit,
 * finds the row, changes the queue in memory and saves it. A refused row number or state change
 * returns before Save.
 */
#include "cli/cli_common.h"
#include "cli/verbs.h"
#include "ui/models/job_commands.h"

#include <charconv>
#include <iostream>

using job_commands::Command;

namespace {

const char *stateName(JobState state)
{
    static constexpr const char *kNames[] = {"waiting",  "running",  "paused", "failed",
                                             "retrying", "requeued", "done"};
    // The names stand in the order of the JobState values, so a new state needs its name at the
    // same position.
    return state >= 0 && state < JS_DONE + 1 ? kNames[state] : "unknown";
}

std::string usageOf(const std::string &verb)
{
    return verb + " QUEUE_FILE N";
}

// Row N, counted from 1 at the top.
bool parseRow(const std::string &text, std::size_t rows, std::size_t &index)
{
    std::size_t row = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), row);
    // from_chars takes no sign or leading space and stops at the first character that is no digit,
    // so the end check refuses 3x; a number too large sets error. In a queue of 3 jobs, 3 gives
    // index 2, while 0 and 4 are refused.
    if (error != std::errc() || end != text.data() + text.size() || row < 1 || row > rows)
        return false;
    index = row - 1;
    return true;
}

// The job list's command on one row of a queue file that no job runs from: the same state
// rules as the window's menu; delete removes the row.
int runJobCommand(const std::string &verb, Command command, const std::vector<std::string> &args)
{
    if (args.size() != 2)
        return cli::UsageError(verb + " takes a queue file and a row number", usageOf(verb));
    cli::QueueEdit edit;
    if (const int status = edit.Open(args[0]); status != cli::kExitOk)
        return status;
    auto &jobs = edit.queue().jobs;
    std::size_t index = 0;
    if (!parseRow(args[1], jobs.size(), index))
        return cli::UsageError("no row " + args[1] + " in a queue of " + std::to_string(jobs.size())
                                   + " jobs",
                               usageOf(verb));

    CJob &job = *jobs[index];
    // Kept by value, because applyStateRule can change the job and both messages below need the
    // state it had before.
    const JobState before = job.state();
    if (command == Command::Delete) {
        jobs.erase(jobs.begin() + static_cast<std::ptrdiff_t>(index));
        std::cout << "row " << args[1] << " deleted\n";
        return edit.Save();
    }
    if (!job_commands::applyStateRule(command, job))
        return cli::Fail(cli::kExitFailure, "row " + args[1] + " is " + stateName(before) + ": "
                                                + verb + " changes nothing");
    std::cout << "row " << args[1] << ": " << stateName(before) << " -> " << stateName(job.state())
              << '\n';
    return edit.Save();
}

} // namespace

int VerbSchedule(const std::vector<std::string> &args)
{
    return runJobCommand("schedule", Command::Schedule, args);
}

int VerbPause(const std::vector<std::string> &args)
{
    return runJobCommand("pause", Command::Pause, args);
}

int VerbReset(const std::vector<std::string> &args)
{
    return runJobCommand("reset", Command::Reset, args);
}

int VerbDelete(const std::vector<std::string> &args)
{
    return runJobCommand("delete", Command::Delete, args);
}
