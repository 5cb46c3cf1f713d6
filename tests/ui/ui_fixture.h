#pragma once

#include "core/job.h"
#include "core/job_run_state.h"
#include "core/program_options.h"
#include "platform/ui_call.h"
#include "tests/support/run_state.h"
#include "ui/models/job_schedule.h"
#include "ui/models/log_view.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace uitest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Runs queued UI calls on this (the UI) thread until done() or the time limit.
inline bool pumpUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = 10s)
{
    const auto deadline = Clock::now() + limit;
    platform::UiCalls::instance().waitUntil([&] { return done() || Clock::now() >= deadline; });
    return done();
}

inline void pumpFor(std::chrono::milliseconds duration)
{
    pumpUntil([] { return false; }, duration);
}

// The same, and Qt's events too (the scheduler's timers).
inline bool pumpEventsUntil(const std::function<bool()> &done,
                            std::chrono::milliseconds limit = 10s)
{
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        platform::UiCalls::instance().runPending();
        std::this_thread::sleep_for(1ms);
    }
    return done();
}

inline std::unique_ptr<CJob>
makeJob(JobState state, std::vector<std::string> items = {"\\\\PC1\\d\\a.txt"}, int waitOnError = 0)
{
    auto job = std::make_unique<CJob>();
    job->SetComputer("PC1");
    for (auto item = items.rbegin(); item != items.rend(); ++item)
        job->AddItem(*item);
    job->m_settings.m_strSaveFolder = "/tmp/save";
    job->m_settings.setOnErrorMode(waitOnError ? CDLValue::OnErrorMode::Wait
                                               : CDLValue::OnErrorMode::Abandon);
    job->setState(state);
    return job;
}

// A stand-in for the job runner thread: the same start as the real one (the slot with a
// 500 ms wait, currentJob, running), then a body that the test chooses, which ends the run.
class FakeRunner final {
public:
    using Body = std::function<void(CJob &, CJobSchedule &)>;

    explicit FakeRunner(CJobSchedule &view)
        : m_view(view)
    {
        view.setJobStarter([this](CJob &job) { return start(job); });
    }
    ~FakeRunner() { finish(); }

    static void done(CJob &, CJobSchedule &view)
    {
        view.AddMessage("無剩餘工作", LOG_INFO);
        view.OnJobDone();
    }
    static void fail(CJob &, CJobSchedule &view)
    {
        JobRunState.statusText.set("開啟遠端檔案失敗");
        view.OnJobFailed();
    }
    // Works until asked to pause or quit, then stops as the copy does.
    static void untilRequest(CJob &job, CJobSchedule &view)
    {
        while (JobRunState.control == CONTROL_RUN)
            std::this_thread::sleep_for(1ms);
        job.setState(JS_PAUSED);
        JobRunState.statusText.set("使用者發送暫停訊號");
        view.UpdateJobRow(JR_STATE, nullptr, LOG_ALERT);
        view.OnJobPaused();
    }

    void setBody(Body body)
    {
        std::lock_guard lock(m_mutex);
        m_body = std::move(body);
    }
    // How long a started thread takes before it looks at the job (a busy machine).
    void setStartDelay(std::chrono::milliseconds delay) { m_startDelay = delay; }
    std::vector<CJob *> started()
    {
        std::lock_guard lock(m_mutex);
        return m_started;
    }
    int running() const { return m_running; }

    // Lets every started runner end (their ends need the UI thread), then joins them. A
    // failed test asks its runners to quit at once; a runner that does not end within its
    // bound fails the test and ends the program, instead of hanging in the join.
    void finish()
    {
        if (::testing::Test::HasFailure())
            JobRunState.control = CONTROL_QUIT;
        if (!pumpUntil([this] { return m_running == 0; })) {
            ADD_FAILURE() << "a runner is still running; asking it to quit";
            JobRunState.control = CONTROL_QUIT;
            if (!pumpUntil([this] { return m_running == 0; }, 5s)) {
                std::fprintf(stderr, "a fake runner does not end: giving up\n");
                std::_Exit(1);
            }
        }
        for (auto &thread : m_threads)
            thread.join();
        m_threads.clear();
        platform::UiCalls::instance().runPending(); // what the last end posted
    }

private:
    bool start(CJob &job)
    {
        Body body;
        {
            std::lock_guard lock(m_mutex);
            m_started.push_back(&job);
            body = m_body;
        }
        ++m_running;
        m_threads.emplace_back([this, &job, body, delay = m_startDelay.load()] {
            std::this_thread::sleep_for(delay);
            run(job, body);
            --m_running;
        });
        return true;
    }

    void run(CJob &job, const Body &body)
    {
        if (JobRunState.control == CONTROL_QUIT) {
            job.setState(JS_PAUSED);
            return;
        }
        if (!JobRunState.jobSlot.tryAcquireFor(500ms)) {
            job.setState(JS_FAILED);
            m_view.UpdateJobRow(JR_STATE, &job, LOG_NONE);
            return;
        }
        JobRunState.fileDone = 0;
        JobRunState.currentJob = &job;
        JobRunState.fileSize = 0;
        job.setState(JS_RUNNING);
        int leftoverPause = CONTROL_PAUSE; // a quit request is kept, as the runner does
        JobRunState.control.compare_exchange_strong(leftoverPause, CONTROL_RUN);
        JobRunState.statusText.set("設定工作狀態準備執行");
        m_view.UpdateJobRow(JR_STATE, nullptr, LOG_NONE);
        body(job, m_view);
    }

    CJobSchedule &m_view;
    std::mutex m_mutex;
    Body m_body = &FakeRunner::done;
    std::vector<CJob *> m_started;
    std::vector<std::thread> m_threads;
    std::atomic<int> m_running{0};
    std::atomic<std::chrono::milliseconds> m_startDelay{std::chrono::milliseconds(0)};
};

// A job list and its log on the UI thread (this test thread), with a fresh run state.
class ScheduleTest : public ::testing::Test {
protected:
    ScheduleTest()
    {
        platform::UiCalls::instance().bindToCurrentThread();
        testsupport::resetRunState();
        QObject::connect(&log, &CLogView::lineAppended, [this](int row) {
            lineTimes.push_back({log.textAt(row).toStdString(), Clock::now()});
        });
    }
    ~ScheduleTest() override
    {
        runner.finish();
        platform::UiCalls::instance().runPending();
        testsupport::resetRunState();
    }

    std::vector<std::string> lines() const
    {
        std::vector<std::string> texts;
        for (int row = 0; row < log.rowCount(); ++row)
            texts.push_back(log.textAt(row).toStdString());
        return texts;
    }
    CJob *add(std::unique_ptr<CJob> job)
    {
        CJob *raw = job.get();
        view.AddJob(std::move(job), false);
        return raw;
    }

    struct TimedLine {
        std::string text;
        Clock::time_point at;
    };

    std::vector<TimedLine> lineTimes;
    CLogView log;
    CJobSchedule view{log};
    FakeRunner runner{view};
};

} // namespace uitest
