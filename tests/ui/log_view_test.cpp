/*
 * Checks CLogView as a table model: how it trims old lines, shows each kind of line, announces new
 * rows and takes lines from several threads. The fixture makes the test's thread the UI thread,
 * where AddMessage adds its row at once. A line from another thread is queued and becomes a row
 * when the UI thread pumps its calls, or just before the UI thread writes a line or clears the log
 * itself.
 */
#include "res/resource_ids.h"
#include "tests/ui/ui_fixture.h"
#include "ui/models/log_view.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace uitest;

namespace {

class LogModelTest : public ::testing::Test {
protected:
    // Runs before each test body, so the UI thread is settled before the first line is written or
    // a writer thread starts.
    LogModelTest() { platform::UiCalls::instance().bindToCurrentThread(); }

    // Numbers the lines from 1, so in an untrimmed log that started empty the text in row r is r +
    // 1.
    void fill(int lines)
    {
        for (int i = 1; i <= lines; ++i)
            log.AddMessage(QString::number(i), LOG_INFO);
    }

    CLogView log;
};

TEST_F(LogModelTest, TrimsTheOldest250OnlyOnceMoreThan500LinesAreHeld)
{
    struct Case {
        int before;
        int after;
        const char *oldest;
    };
    // The count is checked before the new line goes in. With 501 lines held, 501 - 250 + 1 = 252
    // remain, and as the numbering starts at 1 the oldest of them is 251.
    const Case cases[] = {
        {499, 500, "1"},   // below the limit
        {500, 501, "1"},   // exactly 500: no trim
        {501, 252, "251"}, // 501: the 250 oldest go before the append
    };
    for (const Case &c : cases) {
        CLogView fresh;
        for (int i = 1; i <= c.before; ++i)
            fresh.AddMessage(QString::number(i), LOG_STEP);
        fresh.AddMessage(QStringLiteral("new"), LOG_ALERT);
        EXPECT_EQ(fresh.rowCount(), c.after) << c.before;
        EXPECT_EQ(fresh.textAt(0), QString(c.oldest)) << c.before;
        EXPECT_EQ(fresh.textAt(fresh.rowCount() - 1), QStringLiteral("new")) << c.before;
    }
}

TEST_F(LogModelTest, NeverHoldsMoreThan501Lines)
{
    int most = 0;
    for (int i = 0; i < 2000; ++i) {
        log.AddMessage(QStringLiteral("line"), LOG_INFO);
        most = std::max(most, log.rowCount());
    }
    // An exact match shows that the log really grows to 501 before it is cut, and does not trim
    // earlier than it should.
    EXPECT_EQ(most, 501);
}

TEST_F(LogModelTest, EachKindHasItsIconAndColoursOnBothColumns)
{
    struct Case {
        LogKind kind;
        int icon;
        std::uint32_t text;
        std::uint32_t background;
    };
    const Case cases[] = {
        {LOG_INFO, 148, 0x00350C, 0xFFFFA6},
        {LOG_STEP, 149, 0x281030, 0xE6E6FD},
        {LOG_ALERT, 151, 0xC61747, 0xF9B9BB},
    };
    for (const Case &c : cases) {
        log.AddMessage(QStringLiteral("x"), c.kind);
        const int row = log.rowCount() - 1;
        EXPECT_EQ(log.index(row, 0).data(model_roles::IconId).toInt(), c.icon);
        // The icon belongs to column 0 and the text to column 1, while the colours apply to both.
        EXPECT_FALSE(log.index(row, 1).data(model_roles::IconId).isValid());
        for (int column = 0; column < 2; ++column) {
            const QModelIndex cell = log.index(row, column);
            EXPECT_EQ(cell.data(model_roles::ForegroundRgb).toUInt(), c.text);
            EXPECT_EQ(cell.data(model_roles::BackgroundRgb).toUInt(), c.background);
        }
        EXPECT_EQ(log.index(row, 1).data().toString(), QStringLiteral("x"));
        EXPECT_TRUE(log.index(row, 0).data().toString().isEmpty());
    }
}

TEST_F(LogModelTest, ColoursFollowEachLinesOwnKindAfterATrim)
{
    // Numbering starts at 0 here, so the lines are 0 to 500 and the next message removes 0 to 249.
    // Even numbers are info and odd ones alert, so a line's text tells which colour it must have.
    for (int i = 0; i < 501; ++i)
        log.AddMessage(QString::number(i), i % 2 ? LOG_ALERT : LOG_INFO);
    log.AddMessage(QStringLiteral("last"), LOG_STEP);
    // Line 250 (even: info) is now the oldest.
    EXPECT_EQ(log.textAt(0), QStringLiteral("250"));
    EXPECT_EQ(log.index(0, 1).data(model_roles::BackgroundRgb).toUInt(), 0xFFFFA6u);
    EXPECT_EQ(log.index(1, 1).data(model_roles::BackgroundRgb).toUInt(), 0xF9B9BBu);
}

TEST_F(LogModelTest, ClearEmptiesTheLogAndTheNextLineIsRowZero)
{
    log.OnClearLog(); // an empty log stays empty
    EXPECT_EQ(log.rowCount(), 0);
    fill(3);
    log.OnClearLog();
    EXPECT_EQ(log.rowCount(), 0);
    // Attached after the clear, so the spy counts only the line that follows it.
    QSignalSpy appended(&log, &CLogView::lineAppended);
    log.AddMessage(QStringLiteral("after"), LOG_INFO);
    ASSERT_EQ(appended.count(), 1);
    EXPECT_EQ(appended.at(0).at(0).toInt(), 0);
}

TEST_F(LogModelTest, SignalsEachAppendedRowAlsoAfterATrim)
{
    fill(501);
    QSignalSpy appended(&log, &CLogView::lineAppended);
    log.AddMessage(QStringLiteral("x"), LOG_INFO);
    ASSERT_EQ(appended.count(), 1);
    // The signal carries the row as it is after the trim: 501 - 250 = 251 lines are left, so the
    // new one is at zero-based row 251.
    EXPECT_EQ(appended.at(0).at(0).toInt(), 251);
}

TEST_F(LogModelTest, HeaderHasThePushPinAndTheInfoHeading)
{
    EXPECT_EQ(log.headerData(0, Qt::Horizontal, model_roles::IconId).toInt(), res::IDI_PUSHPIN);
    EXPECT_TRUE(log.headerData(0, Qt::Horizontal).toString().isEmpty());
    EXPECT_EQ(log.headerData(1, Qt::Horizontal).toString(), QStringLiteral("資訊"));
    EXPECT_EQ(CLogView::kColumnWidths[0], 30);
    EXPECT_EQ(CLogView::kColumnWidths[1], 700);
}

TEST_F(LogModelTest, LinesFromOtherThreadsKeepTheirOrderAndNoneIsLost)
{
    constexpr int kPerThread = 200;
    std::vector<QString> appended; // every line as it went in, trimmed or not
    // The text has to be read while the signal is being handled, because a later trim shifts the
    // rows; 650 lines in all are more than the log keeps. The vector has no lock, so this relies
    // on the signal being emitted on the UI thread alone.
    QObject::connect(&log, &CLogView::lineAppended,
                     [&](int row) { appended.push_back(log.textAt(row)); });
    std::atomic<int> finished{0};
    std::vector<std::thread> writers;
    for (int writer = 0; writer < 3; ++writer) {
        writers.emplace_back([&, writer] {
            for (int i = 0; i < kPerThread; ++i)
                log.AddMessage(QStringLiteral("%1:%2").arg(writer).arg(i), LOG_STEP);
            ++finished;
        });
    }
    // The UI thread appends too, in between.
    for (int i = 0; i < 50; ++i)
        log.AddMessage(QStringLiteral("ui:%1").arg(i), LOG_INFO);
    // Both conditions are needed, since a writer can be finished while its last lines are still
    // queued.
    EXPECT_TRUE(
        pumpUntil([&] { return finished == 3 && appended.size() == 3u * kPerThread + 50; }));
    for (auto &thread : writers)
        thread.join();

    ASSERT_EQ(appended.size(), 3u * kPerThread + 50);
    // Holds the number expected next from each writer, starting at 0 for a new key. Lines of
    // different writers may mix freely, but "2:0" must come before "2:1".
    std::map<QString, int> next;
    for (const QString &line : appended) {
        const QStringList parts = line.split(':');
        EXPECT_EQ(parts[1].toInt(), next[parts[0]]++) << line.toStdString();
    }
    EXPECT_EQ(log.textAt(log.rowCount() - 1), appended.back());
}

// The runner's lines are handed over without waiting for the UI thread; they arrive in
// order with their kinds, ahead of a line the UI thread writes after them and of a clear.
TEST_F(LogModelTest, LinesFromAnotherThreadDoNotWaitForTheUiThread)
{
    auto written = std::async(std::launch::async, [&] {
        for (int i = 0; i < 100; ++i)
            log.AddMessage(QString::number(i), static_cast<LogKind>(i % 3));
    });
    // Nothing is pumped during this wait, so the writer can finish only if AddMessage does not
    // depend on this thread.
    const bool returnedAlone = written.wait_for(5s) == std::future_status::ready;
    EXPECT_TRUE(returnedAlone) << "the thread waited for the UI thread";
    // If the writer did block, pumping lets it end; otherwise the destructor of the std::async
    // future would wait for it for ever.
    if (!returnedAlone) {
        EXPECT_TRUE(pumpUntil([&] { return written.wait_for(0s) == std::future_status::ready; }));
    }
    EXPECT_EQ(log.rowCount(), returnedAlone ? 0 : 100);

    // Writing from the UI thread first brings in the 100 queued lines, so its own line lands in
    // row 100.
    log.AddMessage(QStringLiteral("ui"), LOG_INFO);
    ASSERT_EQ(log.rowCount(), 101);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(log.textAt(i), QString::number(i));
        EXPECT_EQ(log.kindAt(i), static_cast<LogKind>(i % 3));
    }
    EXPECT_EQ(log.textAt(100), QStringLiteral("ui"));

    // The wait makes sure that the line is already queued when the clear begins.
    std::async(std::launch::async, [&] {
        log.AddMessage(QStringLiteral("late"), LOG_STEP);
    }).wait();
    log.OnClearLog();
    EXPECT_EQ(log.rowCount(), 0);
    // Gives a call that is still queued the chance to add its row, which would show up in the
    // check below.
    pumpFor(20ms);
    EXPECT_EQ(log.rowCount(), 0); // the late line went before the clear, not after it
}

TEST_F(LogModelTest, PassesTheItemModelTester)
{
    QAbstractItemModelTester tester(&log, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Fills the log to the point where the next line trims it, so the tester follows a removal and
    // an insertion in one call, then a clear, then growth from empty.
    fill(501);
    log.AddMessage(QStringLiteral("trim"), LOG_ALERT);
    log.OnClearLog();
    fill(2);
}

} // namespace
