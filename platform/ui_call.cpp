#include "platform/ui_call.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace platform {
namespace {

// One queued call. A sent call has a waiter that sleeps until done is set.
struct QueuedCall {
    std::function<void()> fn;
    bool sent = false;
    bool done = false;
    std::exception_ptr failure;
};

// How long an unlimited UI-thread wait sleeps before it looks at its condition again;
// a new call wakes it at once.
constexpr std::chrono::milliseconds kWaitSlice{1};

struct UiCallState {
    std::atomic<std::thread::id> uiThread{};
    std::mutex mutex;
    std::condition_variable callQueued; // the UI thread waits here in its unlimited waits
    std::condition_variable callDone;   // senders wait here
    std::deque<std::shared_ptr<QueuedCall>> queue;
    std::function<void()> wakeHook;
    // Set once the hook was called, cleared when the UI thread starts draining: a burst of
    // calls from the runner wakes the event loop once.
    std::atomic<bool> wakeRequested{false};
};

// Never destroyed: a process that ends through exit() while a runner waits in send() would
// otherwise destroy the condition variable under that waiter and hang in its destruction.
UiCallState &state()
{
    static UiCallState &instanceState = *new UiCallState;
    return instanceState;
}

void enqueue(const std::shared_ptr<QueuedCall> &call)
{
    UiCallState &s = state();
    std::function<void()> hook;
    {
        std::lock_guard lock(s.mutex);
        s.queue.push_back(call);
        if (!s.wakeRequested.exchange(true))
            hook = s.wakeHook;
    }
    s.callQueued.notify_all();
    if (hook)
        hook();
}

std::shared_ptr<QueuedCall> takeNext()
{
    UiCallState &s = state();
    std::lock_guard lock(s.mutex);
    if (s.queue.empty())
        return nullptr;
    auto call = s.queue.front();
    s.queue.pop_front();
    return call;
}

void runOne(QueuedCall &call)
{
    UiCallState &s = state();
    if (!call.sent) {
        call.fn();
        return;
    }
    try {
        call.fn();
    } catch (...) {
        call.failure = std::current_exception();
    }
    {
        std::lock_guard lock(s.mutex);
        call.done = true;
    }
    s.callDone.notify_all();
}

} // namespace

UiCalls &UiCalls::instance()
{
    static UiCalls calls;
    return calls;
}

void UiCalls::bindToCurrentThread()
{
    state().uiThread = std::this_thread::get_id();
}

bool UiCalls::onUiThread() const
{
    return state().uiThread.load() == std::this_thread::get_id();
}

bool UiCalls::hasUiThread() const
{
    return state().uiThread.load() != std::thread::id{};
}

void UiCalls::send(std::function<void()> fn)
{
    // Without a UI thread nobody would ever run the call; run it here instead.
    if (onUiThread() || state().uiThread.load() == std::thread::id{}) {
        fn();
        return;
    }
    auto call = std::make_shared<QueuedCall>();
    call->fn = std::move(fn);
    call->sent = true;
    enqueue(call);

    UiCallState &s = state();
    std::unique_lock lock(s.mutex);
    s.callDone.wait(lock, [&] { return call->done; });
    if (call->failure)
        std::rethrow_exception(call->failure);
}

void UiCalls::post(std::function<void()> fn)
{
    auto call = std::make_shared<QueuedCall>();
    call->fn = std::move(fn);
    enqueue(call);
}

void UiCalls::setWakeHook(std::function<void()> hook)
{
    UiCallState &s = state();
    bool wakeNow = false;
    {
        std::lock_guard lock(s.mutex);
        s.wakeHook = std::move(hook);
        wakeNow = s.wakeHook && !s.queue.empty();
        s.wakeRequested = wakeNow;
    }
    if (wakeNow)
        s.wakeHook();
}

std::size_t UiCalls::runPending()
{
    UiCallState &s = state();
    s.wakeRequested = false;
    std::size_t queuedSoFar = 0;
    {
        std::lock_guard lock(s.mutex);
        queuedSoFar = s.queue.size();
    }
    // Only what was queued on entry: a call that queues more cannot keep this loop going.
    std::size_t ran = 0;
    for (; ran < queuedSoFar; ++ran) {
        auto call = takeNext();
        if (!call)
            break;
        runOne(*call);
    }
    return ran;
}

void UiCalls::waitUntil(const std::function<bool()> &done)
{
    UiCallState &s = state();
    const bool runCalls = onUiThread();
    while (!done()) {
        if (runCalls && runPending() > 0)
            continue;
        std::unique_lock lock(s.mutex);
        if (runCalls && !s.queue.empty())
            continue;
        s.callQueued.wait_for(lock, kWaitSlice);
    }
}

void UiCalls::acquireMessageAware(CSemaphore &semaphore)
{
    if (!onUiThread()) {
        semaphore.acquire();
        return;
    }
    waitUntil([&] { return semaphore.tryAcquire(); });
}

} // namespace platform
