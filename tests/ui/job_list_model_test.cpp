/*
 * Checks CJobSchedule as a table model: the headings, cells and icons it shows once jobs are
 * loaded, added, refreshed or deleted. A test changes the jobs or the shared JobRunState, triggers
 * a refresh or a list operation, and reads the result back through the model's roles. A refresh
 * given a null job works on JobRunState.currentJob, so tests that set this pointer clear it again
 * before they end. Calls made from a second thread are queued, and the row changes only when the
 * test's own thread, acting as the UI thread, runs them.
 */
#include "res/resource_ids.h"
#include "tests/ui/ui_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace uitest;

namespace {

using JobListModelTest = ScheduleTest;

// An absent value also turns into an empty string here, so an isEmpty() check covers both a
// missing text and an empty one.
QString cell(const CJobSchedule &view, int row, int column)
{
    return view.index(row, column).data().toString();
}

// A cell without an icon gives 0, because toInt() on an invalid QVariant returns 0. Where the
// absence itself matters, a test checks isValid() instead.
int iconOf(const CJobSchedule &view, int row, int column)
{
    return view.index(row, column).data(model_roles::IconId).toInt();
}

TEST_F(JobListModelTest, ColumnsHaveTheirHeadingsWidthsAndHeaderIcons)
{
    const char *headings[] = {"", "工作標題", "儲存目錄", "大小", "已完成", "傳輸速度", "遠端電腦"};
    const int widths[] = {30, 200, 150, 80, 80, 80, 100};
    ASSERT_EQ(view.columnCount(), 7);
    for (int column = 0; column < 7; ++column) {
        EXPECT_EQ(view.headerData(column, Qt::Horizontal).toString(), QString(headings[column]));
        EXPECT_EQ(CJobSchedule::kColumnWidths[column], widths[column]);
    }
    EXPECT_EQ(view.headerData(0, Qt::Horizontal, model_roles::IconId).toInt(), res::IDI_PUSHPIN);
    EXPECT_EQ(view.headerData(2, Qt::Horizontal, model_roles::IconId).toInt(), res::IDI_FOLDER);
    EXPECT_FALSE(view.headerData(1, Qt::Horizontal, model_roles::IconId).isValid());
    // The mask drops the vertical bits, so a value such as AlignRight | AlignVCenter still
    // compares equal to AlignRight.
    auto headerAlignment = [&](int column) {
        return view.headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt()
               & Qt::AlignHorizontal_Mask;
    };
    EXPECT_EQ(headerAlignment(0), Qt::AlignHCenter);
    EXPECT_EQ(headerAlignment(3), Qt::AlignRight);
    EXPECT_EQ(headerAlignment(4), Qt::AlignRight);
    EXPECT_EQ(headerAlignment(5), Qt::AlignLeft);
}

TEST_F(JobListModelTest, LoadedJobsBecomeRowsInFileOrderWithTheirStoredState)
{
    std::vector<std::unique_ptr<CJob>> loaded;
    loaded.push_back(makeJob(JS_PAUSED, {"\\\\PC1\\d\\first", "\\\\PC1\\d\\second"}));
    loaded.push_back(makeJob(JS_FAILED, {}));
    loaded.back()->SetComputer("本地電腦");
    loaded.push_back(makeJob(JS_WAITING));
    view.SetLoadedJobs(std::move(loaded));
    // SetLoadedJobs only hands the jobs over; the rows appear with OnInitialUpdate.
    EXPECT_EQ(view.rowCount(), 0);

    view.OnInitialUpdate();
    ASSERT_EQ(view.rowCount(), 3);
    EXPECT_EQ(iconOf(view, 0, 0), res::IDI_PAUSED);
    EXPECT_EQ(iconOf(view, 1, 0), res::IDI_FAILED);
    EXPECT_EQ(iconOf(view, 2, 0), res::IDI_WAITING);
    // The title is the first of the job's two items.
    EXPECT_EQ(cell(view, 0, 1), QStringLiteral("\\\\PC1\\d\\first"));
    EXPECT_TRUE(cell(view, 1, 1).isEmpty()); // no items: empty title
    EXPECT_EQ(cell(view, 0, 2), QStringLiteral("/tmp/save"));
    EXPECT_EQ(cell(view, 1, 6), QStringLiteral("本地電腦"));
    EXPECT_EQ(iconOf(view, 1, 6), res::IDI_COMPUTER_ROW);
    // Size, amount done and speed are filled in by a refresh from JobRunState, so a row that was
    // only loaded has none of them.
    for (int column : {3, 4, 5})
        EXPECT_TRUE(cell(view, 0, column).isEmpty());
    // No pass at start-up, and nothing logged.
    EXPECT_TRUE(runner.started().empty());
    EXPECT_EQ(log.rowCount(), 0);
    EXPECT_EQ(view.jobsInRowOrder().size(), 3u);
    EXPECT_EQ(view.jobsInRowOrder()[1], view.jobAt(1));
}

TEST_F(JobListModelTest, RefreshFormatsSizesInKilobytesAndSpeedWithoutDecimals)
{
    struct Case {
        std::uint64_t bytes;
        double speed;
        const char *kilobytes;
        const char *speedText;
    };
    // Sizes are rounded down to whole kilobytes, so 1023 bytes give 0K, while speeds go to the
    // nearest whole number: 12.4 gives 12 and 2047.6 gives 2048. The last size, 3221225472 bytes,
    // does not fit a signed 32-bit integer and must still come out as 3145728K.
    const Case cases[] = {
        {1023, 0.0, "0K", "0KB/S"},
        {1048576, 12.4, "1024K", "12KB/S"},
        {3ull << 30, 2047.6, "3145728K", "2048KB/S"},
    };
    CJob *job = add(makeJob(JS_RUNNING));
    // The refreshes below pass a null job, so this pointer decides which row they change.
    JobRunState.currentJob = job;
    for (const Case &c : cases) {
        JobRunState.fileSize = c.bytes;
        JobRunState.fileDone = c.bytes;
        JobRunState.speed = c.speed;
        // With JR_FILE in the mask the title shows the item being copied, no longer the job's own
        // first item.
        JobRunState.currentItem.set("\\\\PC1\\d\\big.iso");
        view.UpdateJobRow(JR_STATE | JR_FILE | JR_SIZE | JR_DONE | JR_SPEED, nullptr, LOG_NONE);
        EXPECT_EQ(cell(view, 0, 3), QString(c.kilobytes));
        EXPECT_EQ(cell(view, 0, 4), QString(c.kilobytes));
        EXPECT_EQ(cell(view, 0, 5), QString(c.speedText));
        EXPECT_EQ(cell(view, 0, 1), QStringLiteral("\\\\PC1\\d\\big.iso"));
    }
    EXPECT_EQ(log.rowCount(), 0);
    JobRunState.currentJob = nullptr;
}

TEST_F(JobListModelTest, RefreshChangesOnlyTheColumnsOfItsMaskAndLogsOnlyWhenAsked)
{
    CJob *job = add(makeJob(JS_WAITING));
    JobRunState.currentJob = job;
    JobRunState.fileSize = 4096;
    JobRunState.statusText.set("設定工作狀態準備執行");
    // Setting the state alone leaves the row as it was; the icon changes only with a refresh whose
    // mask holds JR_STATE.
    job->setState(JS_RUNNING);
    QSignalSpy changed(&view, &QAbstractItemModel::dataChanged);

    view.UpdateJobRow(JR_SIZE, nullptr, LOG_NONE);
    EXPECT_EQ(cell(view, 0, 3), QStringLiteral("4K"));
    EXPECT_EQ(iconOf(view, 0, 0), res::IDI_WAITING); // state not asked for
    ASSERT_EQ(changed.count(), 1);
    // The first signal argument is the top-left index, so this shows that the change was announced
    // for the size column.
    EXPECT_EQ(changed.at(0).at(0).toModelIndex().column(), 3);
    EXPECT_EQ(log.rowCount(), 0);

    // Any kind other than LOG_NONE here also writes JobRunState.statusText to the log as a line of
    // that kind.
    view.UpdateJobRow(JR_STATE, job, LOG_STEP);
    EXPECT_EQ(iconOf(view, 0, 0), res::IDI_RUNNING);
    ASSERT_EQ(log.rowCount(), 1);
    EXPECT_EQ(log.textAt(0), QStringLiteral("設定工作狀態準備執行"));
    EXPECT_EQ(log.kindAt(0), LOG_STEP);
    JobRunState.currentJob = nullptr;
}

TEST_F(JobListModelTest, RefreshOfAJobWithoutARowStillWritesItsLogLine)
{
    // This job was never added to the list, so there is no row to update, yet the message must not
    // be lost with it.
    CJob stranger;
    JobRunState.statusText.set("開啟遠端檔案失敗");
    view.UpdateJobRow(JR_STATE, &stranger, LOG_ALERT);
    ASSERT_EQ(log.rowCount(), 1);
    EXPECT_EQ(log.kindAt(0), LOG_ALERT);
}

TEST_F(JobListModelTest, RowsStayFoundAfterRowsAboveThemAreDeleted)
{
    std::vector<CJob *> jobs;
    for (int i = 0; i < 5; ++i)
        jobs.push_back(add(makeJob(JS_PAUSED)));
    // Deleting row 1 before row 0 keeps both numbers equal to the original positions, so jobs[2]
    // to jobs[4] remain and move up to rows 0 to 2.
    view.OnDeleteJob(1);
    view.OnDeleteJob(0);
    ASSERT_EQ(view.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(view.jobAt(row), jobs[static_cast<std::size_t>(row) + 2]);
        EXPECT_EQ(view.rowOf(jobs[static_cast<std::size_t>(row) + 2]), row);
    }
    // The job has been deleted, so its pointer serves only as a key to look up and must not be
    // followed.
    EXPECT_EQ(view.rowOf(jobs[0]), -1);
}

TEST_F(JobListModelTest, ANewJobGoesThroughTheSettingsDialog)
{
    int saves = 0;
    view.setCheckpoint([&] { ++saves; });
    // The hook edits the job before it gets its row, and its return value decides whether the job
    // is added at all.
    view.setSettingsDialog([](CJob &job) {
        job.m_settings.m_strSaveFolder = "/chosen";
        return true;
    });
    auto job = makeJob(JS_PAUSED);
    view.AddJob(std::move(job), true);
    ASSERT_EQ(view.rowCount(), 1);
    EXPECT_EQ(cell(view, 0, 2), QStringLiteral("/chosen"));
    EXPECT_EQ(saves, 1);
    // It became waiting and the pass started it.
    ASSERT_EQ(runner.started().size(), 1u);
    EXPECT_EQ(runner.started()[0], view.jobAt(0));
    runner.finish(); // its start and its end save again
    EXPECT_EQ(saves, 3);
}

TEST_F(JobListModelTest, CancellingTheSettingsDialogLeavesNoRowNoLineAndNoPass)
{
    int saves = 0;
    view.setCheckpoint([&] { ++saves; });
    view.setSettingsDialog([](CJob &) { return false; });
    // The job is already waiting, so a pass would have started it; the empty runner list below
    // therefore shows that no pass ran.
    view.AddJob(makeJob(JS_WAITING), true);
    EXPECT_EQ(view.rowCount(), 0);
    EXPECT_EQ(log.rowCount(), 0);
    EXPECT_TRUE(runner.started().empty());
    EXPECT_EQ(saves, 0);
}

// Progress from the runner does not wait for the UI thread: the refreshes pile up as one,
// and the row shows the newest values once the UI thread gets to it.
TEST_F(JobListModelTest, ProgressFromTheRunnerIsCoalescedAndShowsTheNewestValues)
{
    CJob *job = add(makeJob(JS_RUNNING));
    JobRunState.currentJob = job;
    std::thread copy([&] {
        // The last value is 8192 * 1000 = 8192000 bytes, which is the 8000K expected in the row.
        for (std::uint64_t done = 8192; done <= 8192 * 1000; done += 8192) {
            JobRunState.fileDone = done;
            view.UpdateJobRow(JR_STATE | JR_DONE, nullptr, LOG_NONE);
        }
    });
    copy.join(); // the copy never waited for this thread
    // The spy can be attached this late because none of the 1000 refreshes has reached the model
    // yet; they are applied by runPending() as a single change.
    QSignalSpy changed(&view, &QAbstractItemModel::dataChanged);
    platform::UiCalls::instance().runPending();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(cell(view, 0, 4), QStringLiteral("8000K"));
    JobRunState.currentJob = nullptr;
}

// A copy that reports progress without pause wakes the UI thread only about every
// kRefreshInterval, and the runner's next log line brings the last values at once.
TEST_F(JobListModelTest, ProgressReachesTheUiThreadAtMostTwentyTimesASecond)
{
    CJob *job = add(makeJob(JS_RUNNING));
    JobRunState.currentJob = job;
    QSignalSpy changed(&view, &QAbstractItemModel::dataChanged);
    constexpr auto kCopyTime = 600ms;
    std::atomic<bool> finished{false};
    std::thread copy([&] {
        const auto until = Clock::now() + kCopyTime;
        for (std::uint64_t done = 8192; Clock::now() < until; done += 8192) {
            JobRunState.fileDone = done;
            view.UpdateJobRow(JR_STATE | JR_DONE, nullptr, LOG_NONE);
            std::this_thread::sleep_for(50us);
        }
        // The final values come in two refreshes with different masks. Both must survive being
        // merged, or the row would keep an old amount or an empty speed.
        JobRunState.fileDone = 999 * 1024;
        JobRunState.speed = 0;
        view.UpdateJobRow(JR_STATE | JR_DONE, nullptr, LOG_NONE);
        view.UpdateJobRow(JR_SPEED, nullptr, LOG_NONE);
        // The log line pushes the waiting refresh through, so the last values need not wait for
        // the interval to pass.
        view.AddMessage("找尋下一個工作標題", LOG_STEP);
        finished = true;
    });
    // The queue has to be pumped while the copy runs. Joining first would let the progress pile
    // up, and the lower bound of 4 changes could not be met.
    EXPECT_TRUE(pumpUntil([&] { return finished.load(); }));
    copy.join();
    pumpFor(20ms);

    // One change per interval is allowed, plus 3 for the edges of the run and the final flush.
    // With an interval of 50 ms, as the test's name suggests, this gives 600 / 50 + 3 = 15.
    const auto limit = kCopyTime / CJobSchedule::kRefreshInterval + 3;
    EXPECT_LE(changed.count(), limit);
    EXPECT_GE(changed.count(), 4); // progress did show while the copy ran
    EXPECT_EQ(cell(view, 0, 4), QStringLiteral("999K"));
    EXPECT_EQ(cell(view, 0, 5), QStringLiteral("0KB/S"));
    JobRunState.currentJob = nullptr;
}

TEST_F(JobListModelTest, AQueuedRefreshOfADeletedJobReachesNoOtherRow)
{
    CJob *gone = add(makeJob(JS_PAUSED));
    add(makeJob(JS_PAUSED));
    std::thread runnerThread([&] { view.UpdateJobRow(JR_STATE, gone, LOG_NONE); });
    runnerThread.join();
    // The state changes after the refresh was queued and before the delete. A refresh that
    // remembered row 0 instead of the job would now touch the second job, which has moved up into
    // that row.
    gone->setState(JS_FAILED);
    view.OnDeleteJob(0);
    platform::UiCalls::instance().runPending();
    ASSERT_EQ(view.rowCount(), 1);
    EXPECT_EQ(iconOf(view, 0, 0), res::IDI_PAUSED);
}

TEST_F(JobListModelTest, ARefreshQueuedForAListThatIsGoneDoesNothing)
{
    {
        // The log is declared first so that it outlives the list that refers to it.
        CLogView otherLog;
        CJobSchedule other(otherLog);
        auto job = makeJob(JS_RUNNING);
        CJob *raw = job.get();
        other.AddJob(std::move(job), false);
        std::thread runnerThread([&] { other.UpdateJobRow(JR_STATE, raw, LOG_NONE); });
        runnerThread.join();
    }
    // The queued call outlives its list and is still counted as run, but it must not reach the
    // destroyed object.
    EXPECT_EQ(platform::UiCalls::instance().runPending(), 1u);
    // jobView is shared state, so it is pointed at the fixture's list again after a second list
    // has come and gone.
    JobRunState.jobView = &view;
}

TEST_F(JobListModelTest, RunnerRemovesTheHeadItemAndAsksTheSameFileQuestionOnTheUiThread)
{
    CJob *job = add(makeJob(JS_RUNNING, {"A", "B"}));
    std::thread::id askedOn;
    view.setSameFileQuestion([&](const std::string &name) {
        askedOn = std::this_thread::get_id();
        // The choice depends on the name, so an answer of 1 also proves that the file name reached
        // the hook.
        return SameFileAnswer{name == "a.txt" ? 1 : 0, true};
    });
    SameFileAnswer answer;
    std::atomic<bool> finished{false};
    std::thread runnerThread([&] {
        view.RemoveHeadItem(*job);
        answer = view.AskSameFile("a.txt");
        finished = true;
    });
    // AskSameFile needs its answer from this thread, so joining the runner before pumping would
    // leave both threads waiting for each other.
    EXPECT_TRUE(pumpUntil([&] { return finished.load(); }));
    runnerThread.join();
    EXPECT_EQ(job->m_listItems, (std::deque<std::string>{"B"}));
    EXPECT_EQ(askedOn, std::this_thread::get_id());
    EXPECT_EQ(answer.choice, 1);
    EXPECT_TRUE(answer.jobDefault);
    EXPECT_EQ(cell(view, 0, 1), QStringLiteral("A")); // the title is not refreshed
}

TEST_F(JobListModelTest, WithoutAQuestionHookTheSameFileAnswerIsCancel)
{
    // Nothing has to be pumped here, since the call is made on the UI thread itself.
    const SameFileAnswer answer = view.AskSameFile("a.txt");
    EXPECT_EQ(answer.choice, 2);
    EXPECT_FALSE(answer.jobDefault);
}

TEST_F(JobListModelTest, PassesTheItemModelTester)
{
    // In Fatal mode the tester aborts the program as soon as the model's signals and contents
    // disagree, which is why this test has no expectations of its own.
    QAbstractItemModelTester tester(&view, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<std::unique_ptr<CJob>> loaded;
    for (int i = 0; i < 4; ++i)
        loaded.push_back(makeJob(static_cast<JobState>(i)));
    view.SetLoadedJobs(std::move(loaded));
    view.OnInitialUpdate();
    // Removes a row from the middle, and the last line removes the top one, so the tester sees
    // both kinds of removal with a refresh between them.
    view.OnDeleteJob(2);
    JobRunState.currentJob = view.jobAt(1);
    view.UpdateJobRow(JR_STATE | JR_FILE | JR_SIZE | JR_DONE | JR_SPEED, nullptr, LOG_NONE);
    JobRunState.currentJob = nullptr;
    view.OnDeleteJob(0);
}

} // namespace
