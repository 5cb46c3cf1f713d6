#pragma once

#include "core/semaphore.h"

#include <chrono>
#include <functional>

// The first half of closing the main window: asking a running job to stop.
//
// The close takes the job list lock (without limit, message-aware, because a runner that
// ends a completed job holds it while the UI thread deletes its row), then the current-job
// lock, always in that order. A first request sets the quit word and waits while holding
// the job list lock, so that no pass can start a job meanwhile; if a job still runs the
// window stays open, and the job list's end handler asks to close again once the runner
// has stopped. A later request lets the close go on only when the runner is really done
// (no current job and the run slot free): the window and its views must outlive every
// runner that still uses them. UI thread only.
struct QuitGate {
    CSemaphore *jobListLock = nullptr;
    std::function<void(CSemaphore &)> acquireMessageAware;
    std::chrono::milliseconds settleTime{500};

    // True: no job runs any more and the close may save and end. False: stay open.
    bool Pass() const;
};
