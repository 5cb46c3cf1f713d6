/*
 * Checks how calls made on other threads reach the one thread bound as the UI thread. The fixture
 * binds the test thread; workers then send (and wait) or post (and go on), and the bound thread
 * drains the queue with runPending, waitUntil or the Qt event loop. A worker blocked in send needs
 * that draining, so the queue is run before such a worker is joined.
 */
#include "platform/ui_call.h"
#include "tests/ui/ui_fixture.h"
#include "ui/models/ui_call_pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace uitest;
using platform::UiCalls;

namespace {

class UiCallTest : public ::testing::Test {
protected:
    UiCallTest() { calls.bindToCurrentThread(); }
    ~UiCallTest() override
    {
        // A hook set by a test refers to that test's locals, which are gone by now, so it is
        // removed first; leftover calls then run here and not in the next test.
        calls.setWakeHook({});
        calls.runPending();
    }
    UiCalls &calls = UiCalls::instance();
};

TEST_F(UiCallTest, SendFromUiThreadRunsAtOnce)
{
    int ran = 0;
    calls.send([&] { ++ran; });
    EXPECT_EQ(ran, 1);
    // Zero shows the call ran inside send and was not left in the queue.
    EXPECT_EQ(calls.runPending(), 0u);
}

TEST_F(UiCallTest, SendFromAnotherThreadRunsOnUiThreadAndWaits)
{
    std::thread::id ranOn;
    std::atomic<bool> returned{false};
    std::thread runner([&] {
        calls.send([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
    });
    pumpFor(50ms);
    EXPECT_TRUE(pumpUntil([&] { return returned.load(); }));
    runner.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(UiCallTest, SendDoesNotReturnBeforeTheUiThreadRanIt)
{
    std::atomic<bool> returned{false};
    std::thread runner([&] {
        calls.send([] {});
        returned = true;
    });
    // Nobody runs the queue during this sleep, so a send that returned early could set the flag.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(returned);
    EXPECT_TRUE(pumpUntil([&] { return returned.load(); }));
    runner.join();
}

TEST_F(UiCallTest, PostsAndSendsRunInTheOrderQueued)
{
    std::vector<int> order;
    std::atomic<int> queued{0};
    std::thread runner([&] {
        calls.post([&] { order.push_back(1); });
        ++queued;
        calls.post([&] { order.push_back(2); });
        ++queued;
        calls.send([&] { order.push_back(3); });
        calls.post([&] { order.push_back(4); });
        ++queued;
    });
    // The third increment comes after the send has returned, so this pump must have run calls 1 to
    // 3; call 4 is queued by then but perhaps not yet run, hence the runPending after the join.
    EXPECT_TRUE(pumpUntil([&] { return queued == 3; }));
    runner.join();
    calls.runPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(UiCallTest, PostFromUiThreadWaitsForTheQueue)
{
    int ran = 0;
    calls.post([&] { ++ran; });
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(calls.runPending(), 1u);
    EXPECT_EQ(ran, 1);
}

TEST_F(UiCallTest, RunPendingRunsOnlyWhatWasQueuedOnEntry)
{
    int ran = 0;
    std::function<void()> requeue = [&] {
        if (++ran < 2)
            calls.post(requeue);
    };
    calls.post(requeue);
    // The call posts itself again while it runs, yet the count is 1 and not 2: a drain that also
    // took new entries would never end for a call that keeps requeueing itself.
    EXPECT_EQ(calls.runPending(), 1u);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(calls.runPending(), 1u);
    EXPECT_EQ(ran, 2);
}

TEST_F(UiCallTest, WakeHookRunsOnceForABurstUntilTheQueueIsDrained)
{
    std::atomic<int> wakes{0};
    calls.setWakeHook([&] { ++wakes; });
    std::thread runner([&] {
        for (int i = 0; i < 5; ++i)
            calls.post([] {});
    });
    runner.join();
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(calls.runPending(), 5u);
    calls.post([] {});
    EXPECT_EQ(wakes, 2);
}

TEST_F(UiCallTest, AFailureInASentCallReachesTheSender)
{
    std::atomic<bool> caught{false};
    std::thread runner([&] {
        try {
            calls.send([] { throw std::runtime_error("on the UI thread"); });
        } catch (const std::runtime_error &) {
            caught = true;
        }
    });
    EXPECT_TRUE(pumpUntil([&] { return caught.load(); }));
    runner.join();
}

TEST_F(UiCallTest, WaitUntilRunsQueuedCallsWhileItWaits)
{
    std::atomic<bool> flag{false};
    std::thread runner([&] { calls.send([&] { flag = true; }); });
    // Only the sent call sets the flag, and it has to run on this thread, so the wait can end only
    // by running the queue itself.
    calls.waitUntil([&] { return flag.load(); });
    runner.join();
    EXPECT_TRUE(flag);
}

// The runner's job-done step holds the job list lock while the UI thread removes the row;
// the close path waits for that lock on the UI thread. A plain wait would deadlock.
TEST_F(UiCallTest, RunnerHoldingALockWhileSendingMeetsUiThreadWaitingForIt)
{
    CSemaphore listLock{1, 1};
    std::atomic<bool> runnerHolds{false};
    bool rowRemoved = false;
    std::promise<void> uiDone;
    auto uiFinished = uiDone.get_future();

    // The UI thread's part runs on a thread of its own, so a deadlock fails the test
    // instead of hanging it.
    std::thread ui([&] {
        calls.bindToCurrentThread();
        // Makes sure the runner has the lock before this thread asks for it; otherwise the lock
        // might be free and nothing would be tested.
        while (!runnerHolds)
            std::this_thread::yield();
        calls.acquireMessageAware(listLock);
        listLock.release();
        uiDone.set_value();
    });
    std::thread runner([&] {
        listLock.acquire();
        runnerHolds = true;
        std::this_thread::sleep_for(20ms); // the UI thread is waiting by now
        calls.send([&] { rowRemoved = true; });
        listLock.release();
    });

    const bool finished = uiFinished.wait_for(5s) == std::future_status::ready;
    EXPECT_TRUE(finished) << "the UI thread's wait for the lock did not run the runner's call";
    if (!finished) {
        // Take the UI role here to free both threads.
        calls.bindToCurrentThread();
        // Running the runner's call here lets it release the lock; the other thread then acquires
        // it and fulfils the promise, so both joins can return.
        pumpUntil([&] { return uiFinished.wait_for(0s) == std::future_status::ready; });
    }
    runner.join();
    ui.join();
    calls.bindToCurrentThread();
    EXPECT_TRUE(rowRemoved);
}

TEST_F(UiCallTest, MessageAwareAcquireOffTheUiThreadIsAPlainAcquire)
{
    CSemaphore lock{1, 1};
    std::thread other([&] {
        calls.acquireMessageAware(lock);
        lock.release();
    });
    other.join();
    EXPECT_EQ(lock.count(), 1);
}

// The Qt side: a runner's call is run from the event loop, without anybody waiting for it.
TEST_F(UiCallTest, ThePumpRunsCallsFromTheQtEventLoop)
{
    UiCallPump pump;
    std::atomic<bool> returned{false};
    std::thread::id ranOn;
    std::thread runner([&] {
        calls.send([&] { ranOn = std::this_thread::get_id(); });
        returned = true;
    });
    QElapsedTimer timer;
    timer.start();
    // Only Qt events are processed here, without runPending, so the call has to arrive through the
    // pump.
    while (!returned && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    runner.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

} // namespace
