#include "transfer/job_runner.h"

#include "core/job.h"
#include "transfer/engine_events.h"
#include "transfer/engine_texts.h"
#include "transfer/file_transfer.h"
#include "transfer/pause_signal.h"

#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr std::chrono::milliseconds kSlotWait{500};

enum class ItemOutcome { Complete, Failed, Paused };

ItemOutcome TransferOneItem(CFileTransfer &transfer, CJob &job)
{
    const std::string item = job.m_listItems.front();
    JobRunState.currentItem.set(item);
    LogLine(texts::kReadingQueue, LOG_STEP);
    job.setState(JS_RUNNING);
    transfer.SetPaths(item, job.m_settings.m_strSaveFolder);
    LogLine(texts::kItemTitle + item, LOG_STEP);
    bool complete = false;
    try {
        complete = transfer.TransferItem();
    } catch (const PauseSignal &) {
        return ItemOutcome::Paused;
    } catch (const std::exception &) {
        // Out of memory or the like: the job fails instead of taking the program down.
        JobRunState.statusText.set(texts::kUnexpectedError);
        return ItemOutcome::Failed;
    }
    if (complete)
        return ItemOutcome::Complete;
    if (PauseRequested()) {
        job.setState(JS_PAUSED);
        JobRunState.statusText.set(texts::kPauseSignal);
        EngineEvents().UpdateJobRow(JR_STATE, nullptr, LOG_ALERT);
        return ItemOutcome::Paused;
    }
    return ItemOutcome::Failed;
}

// Ends a run that took the slot with exactly one of the job list's end steps. The job may be
// gone once OnJobDone returns.
void RunItems(CJob &job)
{
    CFileTransfer transfer;
    LogLine(texts::kTransferObjectCreated, LOG_STEP);
    const std::size_t itemCount = job.m_listItems.size();
    for (std::size_t i = 0; i < itemCount && !job.m_listItems.empty(); ++i) {
        switch (TransferOneItem(transfer, job)) {
        case ItemOutcome::Complete:
            EngineEvents().RemoveHeadItem(job);
            LogLine(texts::kNextItem, LOG_STEP);
            break;
        case ItemOutcome::Failed:
            EngineEvents().OnJobFailed();
            return;
        case ItemOutcome::Paused:
            EngineEvents().OnJobPaused();
            return;
        }
    }
    LogLine(texts::kNoItemsLeft, LOG_INFO);
    EngineEvents().OnJobDone();
}

// Runner threads: each is joined once it has finished, when the next one starts or at the
// end; none is detached, so nothing runs on after the program's objects are gone.
struct RunnerThread {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
};

std::mutex g_threadsMutex;
std::vector<RunnerThread> g_threads;

std::vector<std::thread> TakeThreads(bool onlyFinished)
{
    std::vector<std::thread> taken;
    std::lock_guard lock(g_threadsMutex);
    std::erase_if(g_threads, [&](RunnerThread &runner) {
        const bool take = (!onlyFinished || runner.finished->load())
                          && runner.thread.get_id() != std::this_thread::get_id();
        if (take)
            taken.push_back(std::move(runner.thread));
        return take;
    });
    return taken;
}

void JoinAll(std::vector<std::thread> threads)
{
    for (auto &thread : threads)
        thread.join();
}

} // namespace

unsigned JobThreadProc(CJob *job)
{
    if (JobRunState.control.load() == CONTROL_QUIT) {
        job->setState(JS_PAUSED);
        return 0;
    }
    if (!JobRunState.jobSlot.tryAcquireFor(kSlotWait)) {
        job->setState(JS_FAILED);
        EngineEvents().UpdateJobRow(JR_STATE, job, LOG_NONE);
        return 0;
    }
    JobRunState.fileDone = 0;
    JobRunState.currentJob = job;
    JobRunState.fileSize = 0;
    job->setState(JS_RUNNING);
    // A pause request left over from an earlier job is dropped; a quit request that came
    // while this runner waited for the slot is kept, or the close would wait for a job
    // that never stops.
    int leftoverPause = CONTROL_PAUSE;
    JobRunState.control.compare_exchange_strong(leftoverPause, CONTROL_RUN);
    JobRunState.statusText.set(texts::kPreparingRun);
    EngineEvents().UpdateJobRow(JR_STATE, nullptr, LOG_NONE);
    RunItems(*job);
    return 1;
}

bool CJob::StartThread()
{
    JoinAll(TakeThreads(true));
    auto finished = std::make_shared<std::atomic<bool>>(false);
    try {
        std::lock_guard lock(g_threadsMutex);
        g_threads.reserve(g_threads.size() + 1); // so that nothing can throw once it runs
        std::thread thread([this, finished] {
            JobThreadProc(this);
            finished->store(true);
        });
        g_threads.push_back({std::move(thread), finished});
    } catch (const std::exception &) {
        return false;
    }
    return true;
}

// A runner's end step may start the next runner, so joining goes on until none is left.
void JoinRunnerThreads()
{
    for (auto threads = TakeThreads(false); !threads.empty(); threads = TakeThreads(false))
        JoinAll(std::move(threads));
}
