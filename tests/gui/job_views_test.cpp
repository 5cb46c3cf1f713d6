/*
 * Checks the job list view and the log view on top of their real models, without running a job.
 * Tests add jobs or log lines to the models, then read icons, colours and widths through the
 * view's model or act on the view by menu and mouse. The job starter given to the schedule notes
 * the job and refuses it, so states change only through the commands under test. Tests that depend
 * on geometry show the view and wait for it first.
 */
#include "core/job_run_state.h"
#include "platform/ui_call.h"
#include "res/resource_ids.h"
#include "tests/gui/gui_support.h"
#include "ui/models/job_schedule.h"
#include "ui/models/log_view.h"
#include "ui/widgets/job_list_view.h"
#include "ui/widgets/log_list_view.h"

#include <QBrush>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class JobViewsTest : public ::testing::Test {
protected:
    JobViewsTest()
    {
        testsupport::resetRunState();
        // Calls meant for the user interface are tied to the thread that runs the test, which is
        // also the one that owns the views.
        platform::UiCalls::instance().bindToCurrentThread();
        // Returning false tells the schedule that the job did not start. The job then keeps its
        // waiting state, and the list of attempts can still be checked.
        schedule.setJobStarter([this](CJob &job) {
            started.push_back(&job);
            return false; // nothing runs in these tests
        });
        jobList.resize(800, 300);
        logList.resize(800, 200);
    }
    ~JobViewsTest() override { testsupport::resetRunState(); }

    // The schedule takes ownership of the job. The returned pointer stays usable as long as the
    // job remains in the schedule.
    CJob *add(JobState state, std::string item = "\\\\PC1\\d\\a.txt")
    {
        auto job = std::make_unique<CJob>();
        job->AddItem(std::move(item));
        job->SetComputer("PC1");
        job->setState(state);
        CJob *raw = job.get();
        schedule.AddJob(std::move(job), false);
        return raw;
    }
    std::vector<bool> enabledItems(QMenu &menu)
    {
        std::vector<bool> enabled;
        for (QAction *action : menu.actions())
            enabled.push_back(action->isEnabled());
        return enabled;
    }

    // The order of these members matters. The schedule is built on the log and the views on their
    // models, and destruction in reverse order removes the views before the models they show.
    CLogView log;
    CJobSchedule schedule{log};
    CJobListView jobList{schedule};
    CLogListView logList{log};
    std::vector<CJob *> started;
};

TEST_F(JobViewsTest, JobListIsAReportWithItsWidthsAndHeaderIcons)
{
    EXPECT_FALSE(jobList.rootIsDecorated());
    EXPECT_EQ(jobList.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(jobList.selectionBehavior(), QAbstractItemView::SelectRows);
    for (int column = 0; column < CJobSchedule::kColumnCount; ++column)
        EXPECT_EQ(jobList.header()->sectionSize(column), CJobSchedule::kColumnWidths[column]);
    QAbstractItemModel *shown = jobList.model();
    EXPECT_FALSE(shown->headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(shown->headerData(2, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
    // A column without an icon must return no value at all. An empty icon would be a valid value
    // and fail here.
    EXPECT_FALSE(shown->headerData(1, Qt::Horizontal, Qt::DecorationRole).isValid());

    add(JS_PAUSED);
    EXPECT_FALSE(shown->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(shown->index(0, 6).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(shown->index(0, 1).data(Qt::DecorationRole).isValid());
}

// The jobs are added in the order of the rows in the table below, one for each of the four states
// tested.
TEST_F(JobViewsTest, TheContextMenuHasTheFiveCommandsEnabledByTheJobsState)
{
    add(JS_RUNNING);
    add(JS_PAUSED);
    add(JS_FAILED);
    add(JS_WAITING);
    EXPECT_EQ(jobList.contextMenuFor(-1), nullptr);

    struct Case {
        int row;
        std::vector<bool> enabled; // schedule, pause, reset, delete, properties
    };
    // A paused job, for example, can be scheduled, deleted or opened for its properties, but
    // neither paused again nor reset. A running one can only be paused.
    const Case cases[] = {
        {0, {false, true, false, false, false}},
        {1, {true, false, false, true, true}},
        {2, {false, false, true, true, false}},
        {3, {false, true, false, true, false}},
    };
    for (const Case &c : cases) {
        auto menu = jobList.contextMenuFor(c.row);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(enabledItems(*menu), c.enabled) << "row " << c.row;
    }
    auto menu = jobList.contextMenuFor(0);
    QStringList names;
    for (QAction *action : menu->actions())
        names << action->objectName() + ' ' + action->text();
    EXPECT_EQ(names, (QStringList{"102 排程(&S)", "101 暫停(&P)", "104 重置(&R)", "105 刪除(&D)",
                                  "106 內容(&P)"}));
}

TEST_F(JobViewsTest, AMenuCommandActsOnTheSelectedRow)
{
    add(JS_PAUSED);
    CJob *failed = add(JS_FAILED);
    // Selects the same row that the menu is built for, as a right click on the row would leave it.
    jobList.setCurrentIndex(jobList.model()->index(1, 0));
    EXPECT_EQ(jobList.selectedRow(), 1);
    auto menu = jobList.contextMenuFor(1);
    for (QAction *action : menu->actions()) {
        if (action->objectName() == QStringLiteral("104"))
            action->trigger();
    }
    EXPECT_EQ(failed->state(), JS_PAUSED);
}

TEST_F(JobViewsTest, ARightClickBelowTheRowsShowsNoMenu)
{
    add(JS_PAUSED);
    jobList.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&jobList));
    bool menuShown = false;
    // A menu would block inside its own event loop. The timer fires there, notes the menu and
    // closes it, so a failure ends the test instead of hanging it.
    QTimer::singleShot(0, [&] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            menuShown = true;
            popup->close();
        }
    });
    // The one row is at the top, so a point 5 pixels above the lower edge lies on empty ground.
    emit jobList.customContextMenuRequested(QPoint(10, jobList.viewport()->height() - 5));
    // Lets the timer run when no menu has opened, before its finding is checked.
    QTest::qWait(20);
    EXPECT_FALSE(menuShown);
}

TEST_F(JobViewsTest, ADoubleClickOnARowTogglesItsJob)
{
    CJob *job = add(JS_WAITING);
    jobList.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&jobList));
    const QPoint onRow = jobList.visualRect(jobList.model()->index(0, 1)).center();
    auto doubleClick = [&] {
        // As a real double click comes: a click, then the second press as a double click.
        QTest::mouseClick(jobList.viewport(), Qt::LeftButton, {}, onRow);
        QTest::mouseDClick(jobList.viewport(), Qt::LeftButton, {}, onRow);
    };
    doubleClick();
    EXPECT_EQ(job->state(), JS_PAUSED);
    doubleClick();
    EXPECT_EQ(job->state(), JS_WAITING);
    // One entry is expected: going from waiting to paused starts nothing, and going back to
    // waiting makes the schedule try the job once.
    EXPECT_EQ(started, (std::vector<CJob *>{job})); // the pass after the second click
}

// The alert line is compared in both columns, because a colour given for the text column alone
// would leave the icon cell plain. The step line in row 0 checks that another kind gets another
// background.
TEST_F(JobViewsTest, LogLinesShowTheirKindsColoursAndIconOnTheWholeRow)
{
    log.AddMessage(std::string("排程下一個工作"), LOG_STEP);
    log.AddMessage(std::string("工作失敗"), LOG_ALERT);
    QAbstractItemModel *shown = logList.model();
    for (int column = 0; column < 2; ++column) {
        EXPECT_EQ(shown->index(1, column).data(Qt::ForegroundRole).value<QBrush>().color(),
                  QColor(198, 23, 71));
        EXPECT_EQ(shown->index(1, column).data(Qt::BackgroundRole).value<QBrush>().color(),
                  QColor(249, 185, 187));
    }
    EXPECT_EQ(shown->index(0, 1).data(Qt::BackgroundRole).value<QBrush>().color(),
              QColor(230, 230, 253));
    EXPECT_FALSE(shown->index(0, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_FALSE(shown->headerData(0, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().isNull());
    EXPECT_EQ(logList.header()->sectionSize(0), 30);
    EXPECT_EQ(logList.header()->sectionSize(1), 700);
}

TEST_F(JobViewsTest, TheLogMenuClearsTheLog)
{
    log.AddMessage(std::string("x"), LOG_INFO);
    auto menu = logList.contextMenu();
    // The assertion also protects the call to first() below, which needs a non-empty list.
    ASSERT_EQ(menu->actions().size(), 1);
    QAction *clear = menu->actions().first();
    EXPECT_EQ(clear->objectName(), QStringLiteral("110"));
    EXPECT_EQ(clear->text(), QStringLiteral("清除訊息"));
    clear->trigger();
    EXPECT_EQ(log.rowCount(), 0);
}

TEST_F(JobViewsTest, ANewLogLineIsScrolledIntoViewAfterTheUserScrolledBack)
{
    logList.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&logList));
    for (int i = 0; i < 200; ++i)
        log.AddMessage(std::to_string(i), LOG_INFO);
    QScrollBar *bar = logList.verticalScrollBar();
    // If the lines fitted into the view, the newest one would be visible without any scrolling and
    // the test would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(0);
    log.AddMessage(std::string("newest"), LOG_INFO);
    // Pending scrolling and layout work is done here, before positions are measured.
    QApplication::processEvents();
    const QRect newest = logList.visualRect(logList.model()->index(log.rowCount() - 1, 1));
    // Overlap is enough, so a last row that is partly cut off still counts as shown.
    EXPECT_TRUE(logList.viewport()->rect().intersects(newest));
}

} // namespace
