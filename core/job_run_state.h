#pragma once

#include "core/guarded_string.h"
#include "core/job_events.h"
#include "core/semaphore.h"

#include <atomic>
#include <cstdint>

class CJob;

// The one record of the job being run, shared by the runner thread and the UI thread.
// Numbers and pointers are atomics; the two strings are guarded by their own small mutex.
struct JobRunStateRecord {
    std::atomic<CJob *> currentJob{nullptr};
    CSemaphore jobSlot{1, 1};
    std::atomic<int> control{0};
    GuardedString currentItem;
    GuardedString statusText;
    std::atomic<std::uint64_t> fileSize{0};
    std::atomic<std::uint64_t> fileDone{0};
    std::atomic<IJobEvents *> jobView{nullptr};
    std::atomic<double> speed{0.0};
    std::atomic<int> sameFileChoice{0};

    // What start-up clears: no current job, no request, no file.
    void ClearForStart()
    {
        fileDone = 0;
        currentJob = nullptr;
        control = 0;
        fileSize = 0;
    }
};

inline JobRunStateRecord JobRunState;
// Guards the clearing of JobRunState.currentJob against the close path's test of it.
inline CSemaphore currentJobLock{1, 1};
