#include "tests/gui/app_support.h"
#include "tests/support/faulty_file_system.h"
#include "ui/models/job_schedule.h"
#include "ui/models/log_view.h"
#include "ui/widgets/main_frame.h"

#include <QScopeGuard>
#include <atomic>
#include <thread>

namespace {

using guitest::AppTest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

QStringList logLines(const CLogView &log)
{
    QStringList lines;
    for (int row = 0; row < log.rowCount(); ++row)
        lines << log.textAt(row);
    return lines;
}

// The whole quit with a real runner: the first close asks the job to stop and leaves the
// window open (so does a second one meanwhile); the stopped job's end closes the program,
// and the queue file holds the job paused with its interrupted item first.
TEST_F(AppTest, CloseWhileAJobRunsStopsItSavesItPausedAndThenCloses)
{
    const fs::path remote = dir / "share" / "big.bin";
    testsupport::writeFile(remote, std::string(256 * 1024, 'x'));
    const fs::path saveFolder = dir / "save";
    fs::create_directories(saveFolder);
    const fs::path queue = dir / "queue.tlx";
    std::vector<std::unique_ptr<CJob>> jobs;
    jobs.push_back(guitest::storedJob(remote.string(), JS_WAITING, saveFolder.string()));
    guitest::writeQueue(queue, std::move(jobs), ProgramOptionsRecord{});
    guitest::setQueuePathSetting(QString::fromStdString(queue.string()));

    // The copy waits inside its file until the test lets it go on.
    testsupport::FaultyFileSystem slowShare;
    std::atomic<bool> copying{false};
    std::atomic<bool> released{false};
    slowShare.SetBeforeRemote([&](testsupport::FaultyFileSystem::RemoteOp op, const std::string &,
                                  std::uint64_t position) {
        if (op != testsupport::FaultyFileSystem::RemoteOp::Read || position < 64 * 1024)
            return;
        copying = true;
        while (!released)
            std::this_thread::sleep_for(1ms);
    });
    platform::SetCurrentFileSystem(&slowShare);
    const auto restore = qScopeGuard([&released] {
        released = true;
        platform::SetCurrentFileSystem(nullptr);
    });

    ASSERT_TRUE(start());
    bool ended = false;
    QObject::connect(app.get(), &CHarbrookApp::finished, [&ended] { ended = true; });
    app->jobList()->ScheduleNext();
    ASSERT_TRUE(guitest::waitFor([&] { return copying.load(); }));
    ASSERT_NE(JobRunState.currentJob.load(), nullptr);

    CMainFrame *frame = app->mainFrame();
    frame->close();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(JobRunState.control.load(), CONTROL_QUIT);
    frame->close();
    EXPECT_TRUE(frame->isVisible()) << "a second close during the stop does not end early";
    EXPECT_FALSE(ended);

    released = true;
    ASSERT_TRUE(guitest::waitFor([&ended] { return ended; }, 15000));
    EXPECT_FALSE(frame->isVisible());

    const auto back = guitest::readQueue(queue);
    EXPECT_FALSE(back->formatError);
    ASSERT_EQ(back->jobs.size(), 1u);
    EXPECT_EQ(back->jobs[0]->state(), JS_PAUSED);
    ASSERT_EQ(back->jobs[0]->m_listItems.size(), 1u);
    EXPECT_EQ(back->jobs[0]->m_listItems.front(), remote.string());
    const QStringList lines = logLines(*app->m_pLogView);
    EXPECT_TRUE(lines.contains(QStringLiteral("使用者發送暫停訊號")))
        << lines.join('\n').toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("工作暫停"));
}

// Ending the program object without the close (an aborted start, a test's end) must not
// leave a runner behind that reports to freed views, nor wait forever for it.
TEST_F(AppTest, DestroyingTheApplicationWhileAJobRunsStopsTheRunnerFirst)
{
    const fs::path remote = dir / "share" / "big.bin";
    testsupport::writeFile(remote, std::string(256 * 1024, 'x'));
    const fs::path queue = dir / "queue.tlx";
    std::vector<std::unique_ptr<CJob>> jobs;
    jobs.push_back(guitest::storedJob(remote.string(), JS_WAITING, (dir / "save").string()));
    fs::create_directories(dir / "save");
    guitest::writeQueue(queue, std::move(jobs), ProgramOptionsRecord{});
    guitest::setQueuePathSetting(QString::fromStdString(queue.string()));

    // The copy goes on only once the program asks it to quit.
    testsupport::FaultyFileSystem slowShare;
    std::atomic<bool> copying{false};
    slowShare.SetBeforeRemote([&](testsupport::FaultyFileSystem::RemoteOp op, const std::string &,
                                  std::uint64_t position) {
        if (op != testsupport::FaultyFileSystem::RemoteOp::Read || position < 64 * 1024)
            return;
        copying = true;
        while (JobRunState.control.load() != CONTROL_QUIT)
            std::this_thread::sleep_for(1ms);
    });
    platform::SetCurrentFileSystem(&slowShare);
    const auto restore = qScopeGuard([] { platform::SetCurrentFileSystem(nullptr); });

    ASSERT_TRUE(start());
    app->jobList()->ScheduleNext();
    ASSERT_TRUE(guitest::waitFor([&] { return copying.load(); }));
    app.reset();
    EXPECT_EQ(JobRunState.currentJob.load(), nullptr);
    const auto back = guitest::readQueue(queue);
    ASSERT_EQ(back->jobs.size(), 1u);
    EXPECT_EQ(back->jobs[0]->state(), JS_PAUSED) << "the job's end was still checkpointed";
}

} // namespace
