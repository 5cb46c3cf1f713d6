#pragma once

#include "core/semaphore.h"

#include <cstddef>
#include <functional>

namespace platform {

// Calls carried out on the UI thread: the runner queues a call and waits until it has run.
// The UI thread runs queued calls from its event loop (through the wake hook) and while it
// waits in a message-aware wait, so a runner that holds a lock and waits for the UI thread
// never deadlocks with a UI thread that waits for that lock.
class UiCalls final {
public:
    static UiCalls &instance();

    // Makes the calling thread the UI thread.
    void bindToCurrentThread();
    bool onUiThread() const;
    // Whether a thread was made the UI thread: without one, send() runs calls in place and
    // posted calls wait.
    bool hasUiThread() const;

    // Runs fn on the UI thread and returns after it ran; on the UI thread, runs it directly.
    void send(std::function<void()> fn);
    // Queues fn for the UI thread without waiting.
    void post(std::function<void()> fn);

    // Called from any thread after a call was queued; the Qt side uses it to schedule
    // runPending() on its event loop.
    void setWakeHook(std::function<void()> hook);

    // UI thread: runs the calls queued so far; returns how many ran.
    std::size_t runPending();

    // UI thread: waits until done() is true, running queued calls (and only those) meanwhile.
    void waitUntil(const std::function<bool()> &done);
    // UI thread: acquires the semaphore without time limit, message-aware.
    void acquireMessageAware(CSemaphore &semaphore);
};

} // namespace platform
