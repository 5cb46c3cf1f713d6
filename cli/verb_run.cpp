/*
 * Runs the jobs of a queue file without the window. VerbRun locks the file, loads it and hands the
 * jobs to runQueue, which connects the scheduler to the terminal, the runner threads and the file.
 * Each started job runs on its own thread while the calling thread serves UI calls, progress and
 * termination signals until no runner is active. The queue is saved at the scheduler's checkpoints
 * and once more at the end. Without a signal, the exit code tells whether that save worked and the
 * started jobs were all done.
 */
#include "cli/cli_common.h"
#include "cli/credentials.h"
#include "cli/run_output.h"
#include "cli/verbs.h"
#include "core/job_run_state.h"
#include "core/program_options.h"
#include "platform/queue_store.h"
#include "platform/termination_signals.h"
#include "platform/ui_call.h"
#include "transfer/job_runner.h"
#include "ui/models/job_schedule.h"
#include "ui/models/log_view.h"
#include "ui/models/sign_in_questions.h"

#include <atomic>
#include <iostream>
#include <optional>
#include <set>
#include <thread>
#include <unistd.h>

using cli::SameFileChoice;
using platform::UiCalls;

namespace {

constexpr const char *kUsage =
    "run QUEUE_FILE [--answer resume|overwrite|cancel] [--credentials FILE] [--json]";

struct RunRequest {
    std::string queuePath;
    // With no --answer and no terminal on stdin, the same-file question is answered with cancel.
    SameFileChoice answer = SameFileChoice::Cancel;
    bool json = false;
    std::string credentialsPath;
    platform::Credentials credentials;
};

std::optional<SameFileChoice> choiceNamed(const std::string &name)
{
    if (name == "resume")
        return SameFileChoice::Resume;
    if (name == "overwrite")
        return SameFileChoice::Overwrite;
    if (name == "cancel")
        return SameFileChoice::Cancel;
    return std::nullopt;
}

// Parses the words after "run"; returns an error text, empty on success.
std::string parse(const std::vector<std::string> &args, RunRequest &request)
{
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        if (arg == "--json") {
            request.json = true;
        } else if (arg == "--answer") {
            if (i + 1 == args.size())
                return "--answer needs resume, overwrite or cancel";
            const auto choice = choiceNamed(args[++i]);
            if (!choice)
                return "unknown answer " + args[i];
            request.answer = *choice;
        } else if (arg == "--credentials") {
            if (i + 1 == args.size())
                return "--credentials needs a file";
            request.credentialsPath = args[++i];
        } else if (arg.starts_with("--")) {
            return "unknown option " + arg;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() != 1)
        return "run takes one queue file";
    request.queuePath = positional.front();
    // Read only after the other words proved valid. Its error text is passed on as parse's own, so
    // a bad credentials file ends the run before the queue is locked.
    if (!request.credentialsPath.empty())
        return cli::ReadCredentialsFile(request.credentialsPath, request.credentials);
    return {};
}

// A share that asks for a password gets the credentials file's, once: when the server
// refuses them there is nothing else to give. Without a file a terminal is asked.
SignInQuestions::Question signInQuestion(const RunRequest &request, cli::RunOutput &output)
{
    // The returned function keeps references, so request and output must outlive the
    // SignInQuestions that holds it.
    return [&request, &output](const platform::SignInRequest &question) {
        using Kind = platform::SignInAnswer::Kind;
        output.clearProgress();
        if (!request.credentialsPath.empty()) {
            // Only PasswordNeeded gets the file's credentials; for another reason they are not
            // sent again, and the default answer goes back instead.
            if (question.reason == platform::SignInRequest::Reason::PasswordNeeded)
                return platform::SignInAnswer{Kind::Given, request.credentials};
            std::cerr << "harbrook-cli: \\\\" << question.host << "\\" << question.share
                      << " refused the name and password of " << request.credentialsPath << '\n';
            return platform::SignInAnswer{};
        }
        if (::isatty(STDIN_FILENO) == 1)
            return cli::AskSignInOnTerminal(question);
        return platform::SignInAnswer{};
    };
}

// The runner threads of this run. Each job is started at most once, so a job that keeps
// failing and is re-marked for the next pass cannot keep the run going for ever.
class RunnerThreads final {
public:
    // Destroying a std::thread that is still joinable ends the process, so the threads are joined
    // here at the latest.
    ~RunnerThreads() { joinAll(); }

    bool start(CJob &job)
    {
        // Recorded before the thread exists and kept even when it cannot be created: startedBefore
        // then holds the job back from a second try, and it still counts in startedCount.
        m_started.insert(&job);
        // Counted before the thread starts, so active() covers the job from the first moment and a
        // fast thread cannot take the count below 0.
        ++m_active;
        try {
            m_threads.emplace_back([this, &job] {
                JobThreadProc(&job);
                --m_active;
            });
        } catch (const std::system_error &) {
            --m_active;
            return false;
        }
        return true;
    }
    bool startedBefore(const CJob &job) const { return m_started.contains(&job); }
    std::size_t startedCount() const { return m_started.size(); }
    int active() const { return m_active; }
    void joinAll()
    {
        for (auto &thread : m_threads)
            thread.join();
        // Joining a thread twice throws, so the list is emptied and the destructor finds nothing
        // left after an explicit joinAll.
        m_threads.clear();
    }

private:
    std::set<const CJob *> m_started;
    std::vector<std::thread> m_threads;
    std::atomic<int> m_active{0};
};

bool saveQueue(const std::string &path, const std::vector<CJob *> &jobs)
{
    std::string error;
    if (platform::SaveQueueFile(path, jobs, ProgramOptions, &error))
        return true;
    cli::Fail(cli::kExitFailure, error);
    return false;
}

// A malformed file was renamed aside with what was read before the fault kept, as the
// program does at start-up; the kept jobs become the queue again, and nothing runs.
int refuseMalformed(const RunRequest &request, platform::QueueFileLoad &load)
{
    std::vector<CJob *> kept;
    for (const auto &job : load.result.jobs)
        kept.push_back(job.get());
    saveQueue(request.queuePath, kept);
    std::string detail = load.result.errorDetail;
    if (!load.movedAsidePath.empty())
        detail += "; moved aside to " + load.movedAsidePath;
    if (!load.moveAsideError.empty())
        detail += "; " + load.moveAsideError;
    return cli::FailMalformed(request.queuePath, detail);
}

// Runs the queue as the window would from its first scheduling trigger until the scheduler
// has nothing left to start. The calling thread is the UI thread.
int runQueue(const RunRequest &request, std::vector<std::unique_ptr<CJob>> jobs)
{
    platform::TerminationSignals terminations;
    UiCalls &calls = UiCalls::instance();
    calls.bindToCurrentThread();

    CLogView log;
    CJobSchedule schedule(log);
    cli::RunOutput output(request.json, ::isatty(STDERR_FILENO) == 1);
    QObject::connect(&log, &CLogView::lineAppended, [&](int row) {
        output.logLine(log.textAt(row).toStdString(), log.kindAt(row));
    });

    // Declared after schedule, log and output, so it is destroyed before them and its threads end
    // while those still exist.
    RunnerThreads runners;
    schedule.setJobStarter([&](CJob &job) { return runners.start(job); });
    schedule.setStartFilter([&](const CJob &job) { return !runners.startedBefore(job); });
    // Each job starts once in a run, so a failed one has no restart to wait for.
    schedule.setRequeueWaits({}, {});
    if (::isatty(STDIN_FILENO) == 1) {
        schedule.setSameFileQuestion([&](const std::string &name) {
            output.clearProgress();
            return cli::AskSameFileOnTerminal(name);
        });
    } else {
        schedule.setSameFileQuestion([&](const std::string &) {
            // The enum's numbers go into the answer unchanged: --answer overwrite sends 1, and the
            // default Cancel sends 2.
            return SameFileAnswer{static_cast<int>(request.answer), false};
        });
    }
    const SignInQuestions signIns(signInQuestion(request, output));
    schedule.setCheckpoint([&] { saveQueue(request.queuePath, schedule.jobsInRowOrder()); });
    std::size_t jobsDone = 0;
    QObject::connect(&schedule, &CJobSchedule::jobEnded, [&](CJobSchedule::JobOutcome outcome) {
        if (outcome == CJobSchedule::JobOutcome::Done)
            ++jobsDone;
    });

    schedule.SetLoadedJobs(std::move(jobs));
    schedule.OnInitialUpdate();
    schedule.ScheduleNext();

    int signal = 0;
    // The condition does work as well as testing: it picks up a signal, redraws the progress line
    // and ends the wait when no runner is active. A later signal replaces an earlier one in
    // signal.
    calls.waitUntil([&] {
        if (const int pending = terminations.takePending()) {
            signal = pending;
            JobRunState.control = CONTROL_QUIT; // the job stops as paused at its next chunk
        }
        output.tickProgress();
        return runners.active() == 0;
    });
    runners.joinAll();
    // With the runners joined, calls still pending are carried out now, so their effects come
    // before the final save and the count of done jobs.
    calls.runPending();
    output.clearProgress();

    const bool saved = saveQueue(request.queuePath, schedule.jobsInRowOrder());
    // A signal outranks a failed save or job: SIGINT, number 2, gives 130 and SIGTERM, number 15,
    // gives 143.
    if (signal != 0)
        return 128 + signal;
    if (!saved)
        return cli::kExitFailure;
    // Only started jobs count, so a queue in which none was started compares 0 with 0 and
    // succeeds.
    return jobsDone == runners.startedCount() ? cli::kExitOk : cli::kExitFailure;
}

} // namespace

int VerbRun(const std::vector<std::string> &args)
{
    RunRequest request;
    if (const std::string error = parse(args, request); !error.empty())
        return cli::UsageError(error, kUsage);

    platform::QueueFileLock::Failure failure = platform::QueueFileLock::Failure::None;
    std::string error;
    // Taken before loading and held until VerbRun returns, so the load, the checkpoints and the
    // final save happen under one lock.
    const auto lock = platform::QueueFileLock::TryAcquire(request.queuePath, failure, &error);
    if (!lock)
        return cli::Fail(failure == platform::QueueFileLock::Failure::HeldElsewhere
                             ? cli::kExitInUse
                             : cli::kExitFailure,
                         error);

    // LoadQueueFile is given the global options and saveQueue later writes them back, so values
    // left from before are cleared first.
    ProgramOptions.Reset();
    ProgramOptions.queuePath = request.queuePath;
    JobRunState.ClearForStart();
    platform::QueueFileLoad load = platform::LoadQueueFile(request.queuePath, ProgramOptions);
    if (!load.ioError.empty())
        return cli::Fail(cli::kExitFailure, load.ioError);
    if (load.result.formatError)
        return refuseMalformed(request, load);
    return runQueue(request, std::move(load.result.jobs));
}
