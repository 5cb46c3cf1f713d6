/*
 * Runs whole copies of single files from a temporary share folder into a temporary save folder,
 * then checks the return value, the bytes on disk, the rows and lines published and the status
 * text. A test prepares both folders, picks the same-file mode, and queues prompt answers or
 * installs faults and callbacks before it calls Copy. Copy builds a new CFileTransfer on each
 * call, so what carries over from one copy to the next is in job, JobRunState, events, faults and
 * the files themselves. The fixture starts in Resume mode, so a local file left by an earlier case
 * changes the next copy unless it is removed or rewritten first.
 */
#include "tests/transfer/engine_fixture.h"
#include "transfer/engine_texts.h"
#include "transfer/pause_signal.h"
#include "transfer/remote_file_copy.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

using testsupport::readFile;
using testsupport::writeFile;
using Line = RecordingEvents::Line;

namespace {

// A row's mask says which of its fields were published. The start of a copy and a progress report
// are told apart by mask alone, and rowsWithMask has to match it exactly: JR_STATE and JR_DONE are
// also part of the start mask, so a looser match would count every start as a report.
constexpr unsigned kStartMask = JR_STATE | JR_FILE | JR_SIZE | JR_DONE;
constexpr unsigned kProgressMask = JR_STATE | JR_DONE;

// Keeps the order of the rows, so comparing the result with a literal list checks the order and
// the number of the reports as well as their values.
std::vector<std::uint64_t> DoneValues(const std::vector<RecordingEvents::Row> &rows)
{
    std::vector<std::uint64_t> done;
    for (const auto &row : rows)
        done.push_back(row.fileDone);
    return done;
}

// Uses the steady clock, so a change of the system time during a test cannot shorten or stretch
// the measured wait.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

using CopyTest = EngineTest;

// A fresh copy publishes its start once and a progress report after every second chunk;
// a chunk left over after the last report gets one of its own, so the row ends showing the
// whole file.
TEST_F(CopyTest, FreshCopyPublishesAfterEverySecondChunk)
{
    struct Case {
        std::size_t size;
        std::vector<std::uint64_t> reports;
    };
    // The sizes sit around the chunk size of 4096 bytes and the report after every two chunks.
    // 12289 bytes are three full chunks and one byte, so reports follow chunk two (8192) and chunk
    // four (12289). 20480 bytes are five chunks, and the fifth has no partner and is reported
    // alone.
    const Case cases[] = {
        {1, {1}},
        {4096, {4096}},
        {8192, {8192}},
        {10000, {8192, 10000}},
        {12289, {8192, 12289}},
        {20480, {8192, 16384, 20480}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        // The counts below are per case; rows kept from the previous size would add a second start
        // and extra reports.
        events.clear();
        const std::string content = Pattern(c.size, static_cast<unsigned>(c.size));
        writeFile(share / "a.bin", content);
        // The mode is Resume, so the file of the previous case has to go or this would not be a
        // fresh copy.
        std::filesystem::remove(local("a.bin"));

        ASSERT_TRUE(Copy(remote("a.bin")));
        EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content));
        const auto starts = events.rowsWithMask(kStartMask);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].fileSize, c.size);
        EXPECT_EQ(starts[0].fileDone, 0u);
        EXPECT_EQ(DoneValues(events.rowsWithMask(kProgressMask)), c.reports);
        // The end shows no speed.
        ASSERT_FALSE(events.rows().empty());
        // The very last row carries nothing but the speed, set to 0, so a finished file does not
        // keep showing its last measured rate.
        EXPECT_EQ(events.rows().back().mask, JR_SPEED);
        EXPECT_EQ(events.rows().back().speed, 0.0);
        EXPECT_TRUE(events.lines().empty());
    }
}

// With no bytes to move, neither a start nor a progress row is published, but the local file must
// still be created: an empty remote file counts as copied.
TEST_F(CopyTest, EmptyRemoteFileCreatesAnEmptyLocalFileSilently)
{
    writeFile(share / "empty", "");
    ASSERT_TRUE(Copy(remote("empty")));
    EXPECT_TRUE(std::filesystem::exists(local("empty")));
    EXPECT_EQ(std::filesystem::file_size(local("empty")), 0u);
    EXPECT_TRUE(events.rows().empty());
}

// The start row already counts the 5000 local bytes as done, and only the remaining 7000 are
// copied.
TEST_F(CopyTest, ResumeContinuesAtTheEndOfTheLocalPart)
{
    const std::string content = Pattern(12000);
    writeFile(share / "a.bin", content);
    writeFile(local("a.bin"), content.substr(0, 5000));

    ASSERT_TRUE(Copy(remote("a.bin")));
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content));
    const auto starts = events.rowsWithMask(kStartMask);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].fileDone, 5000u);
    EXPECT_EQ(starts[0].fileSize, 12000u);
    // Chunks are counted from the resume point, not from offset 0: 5000 + 4096 = 9096 after the
    // first, 12000 after the second. The second chunk is also the last, so there is exactly one
    // report.
    EXPECT_EQ(DoneValues(events.rowsWithMask(kProgressMask)), std::vector<std::uint64_t>{12000});
}

// Equal lengths and matching bytes leave nothing to append, so the copy succeeds without
// publishing a row and the local file stays as it is.
TEST_F(CopyTest, ResumeOfACompleteFileIsDoneAtOnce)
{
    const std::string content = Pattern(7000);
    writeFile(share / "a.bin", content);
    writeFile(local("a.bin"), content);
    ASSERT_TRUE(Copy(remote("a.bin")));
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content));
    EXPECT_TRUE(events.rows().empty());
}

// A local file of 9000 bytes cannot be the beginning of a remote file of 3000, so a resume refuses
// it and must not shorten or change it.
TEST_F(CopyTest, LongerLocalFileFailsAResumeAndIsReplacedByAnOverwrite)
{
    const std::string content = Pattern(3000);
    const std::string longer = Pattern(9000, 7);
    writeFile(share / "a.bin", content);
    writeFile(local("a.bin"), longer);

    EXPECT_FALSE(Copy(remote("a.bin")));
    EXPECT_EQ(status(), "檔案長度不同無法續傳");
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), longer));

    SetMode(SameFileMode::Overwrite);
    ASSERT_TRUE(Copy(remote("a.bin")));
    // Comparing the whole content also proves that the old file's bytes from 3000 to 9000 are
    // gone; writing over the beginning alone would leave them there.
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content));
    // The decision is recorded in the run state even when it comes from the job's mode and nobody
    // was prompted; 1 stands for overwrite, as in the prompt's answers.
    EXPECT_EQ(JobRunState.sameFileChoice, 1);
}

// A resume appends only when the local part ends with the remote file's bytes; otherwise the
// file would mix two versions, so it is said in an ALERT line and copied again from the start.
TEST_F(CopyTest, ResumeChecksTheLocalTailAgainstTheRemoteFile)
{
    struct Case {
        const char *name;
        std::size_t localSize;
        std::size_t changedAt; // first byte of the local part that differs; npos: none
        bool resumes;
    };
    // The check covers the last 65536 bytes of the local part. A part of 5000 bytes is shorter
    // than that, so even its byte 0 is compared. For a part of 100000 bytes the window starts at
    // 100000 - 65536 = 34464, and the last case changes exactly that first byte of the window.
    const Case cases[] = {
        {"same small part", 5000, std::string::npos, true},
        {"same part beyond the checked window", 100000, std::string::npos, true},
        {"last byte differs", 5000, 4999, false},
        {"first byte differs", 5000, 0, false},
        {"differs inside the window of a long part", 100000, 100000 - 65536, false},
    };
    // Longer than the longest local part, so that every case has bytes left to copy and publishes
    // a start row.
    const std::string content = Pattern(150000);
    writeFile(share / "a.bin", content);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        std::string part = content.substr(0, c.localSize);
        // XOR with a nonzero value changes the byte whatever it was, so the part is sure to differ
        // at this position.
        if (c.changedAt != std::string::npos)
            part[c.changedAt] = static_cast<char>(part[c.changedAt] ^ 0x5A);
        writeFile(local("a.bin"), part);

        ASSERT_TRUE(Copy(remote("a.bin")));
        EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content));
        const auto starts = events.rowsWithMask(kStartMask);
        ASSERT_FALSE(starts.empty());
        // The last start row tells where the copy really began: at the local size after an
        // accepted resume, at 0 after the check has rejected the part.
        EXPECT_EQ(starts.back().fileDone, c.resumes ? c.localSize : 0u);
        const std::vector<Line> alerts = {
            {"本地端檔案內容與遠端不同,從頭重新複製 " + remote("a.bin"), LOG_ALERT}};
        EXPECT_EQ(events.lines(), c.resumes ? std::vector<Line>{} : alerts);
    }
}

// The share's length and modification time after the last read must be those of the start;
// a file rewritten meanwhile is copied again from the start once, and fails if it changes
// again.
TEST_F(CopyTest, FileRewrittenOnTheServerDuringItsCopyIsCopiedAgainOnce)
{
    struct Case {
        const char *name;
        int rewrites;    // during this many copies
        bool sameLength; // the new version is as long as the old one
        bool resume;     // a local part was there at the start
    };
    // The first two cases separate the two signs of a change: at equal length only the
    // modification time gives it away. The resume case shows that the restart drops the local part
    // too, since its 5000 bytes belong to the old version.
    const Case cases[] = {
        {"rewritten once, same length", 1, true, false},
        {"rewritten once, longer", 1, false, false},
        {"rewritten once during a resume", 1, true, true},
        {"rewritten during both copies", 2, true, false},
    };
    const std::string before = Pattern(40000, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        writeFile(share / "a.bin", before);
        std::filesystem::remove(local("a.bin"));
        if (c.resume)
            writeFile(local("a.bin"), before.substr(0, 5000));
        std::vector<std::string> versions;
        bool armed = true; // once per copy, halfway through
        // Called before remote operations; it rewrites the share file at the first read at or past
        // 20000. A read below 20000 arms it again, which happens when the copy restarts from 0.
        // With two rewrites the second pass is therefore disturbed as well, while with one the
        // size of versions stops it.
        faults.SetBeforeRemote([&](auto op, const std::string &, std::uint64_t position) {
            if (op != testsupport::FaultyFileSystem::RemoteOp::Read)
                return;
            if (position < 20000)
                armed = true;
            if (!armed || position < 20000 || static_cast<int>(versions.size()) >= c.rewrites)
                return;
            armed = false;
            // The seed is 2 for the first rewrite and 3 for the second, so each version has its
            // own bytes and a mixture of versions would show in the comparison.
            const auto seed = static_cast<unsigned>(versions.size() + 2);
            versions.push_back(Pattern(c.sameLength ? 40000 : 50000, seed));
            // Written in place, as an editor saving over the file does.
            writeFile(share / "a.bin", versions.back());
            const auto time = std::filesystem::last_write_time(share / "a.bin");
            // Two writes close together could get the same timestamp where the file system's clock
            // is coarse. Moving the time ahead by 2 and then 3 seconds makes each version clearly
            // later than the one before it.
            std::filesystem::last_write_time(share / "a.bin", time + std::chrono::seconds(seed));
        });

        const bool copied = Copy(remote("a.bin"));
        // Makes sure the rewrites really took place during the copy; otherwise the checks below
        // would say nothing about them.
        ASSERT_EQ(static_cast<int>(versions.size()), c.rewrites);
        const Line again{"遠端檔案在複製中被更改,從頭重新複製 " + remote("a.bin"), LOG_ALERT};
        // One line is expected in the failing case too: the second change ends the copy and does
        // not announce another restart.
        EXPECT_EQ(events.lines(), std::vector<Line>{again});
        if (c.rewrites == 1) {
            ASSERT_TRUE(copied);
            EXPECT_TRUE(SameBytes(readFile(local("a.bin")), versions.back()));
        } else {
            EXPECT_FALSE(copied);
            EXPECT_EQ(status(), "遠端檔案在複製中一再被更改");
        }
    }
    // The callback refers to variables of the loop body that no longer exist here, so it must be
    // removed before any further remote operation.
    faults.SetBeforeRemote({});
}

// The prompt's answers: resume, overwrite, cancel, and Escape, which cancels too.
TEST_F(CopyTest, AskModeActsOnThePromptsAnswer)
{
    struct Case {
        int choice;
        bool copied; // otherwise cancelled, the local part untouched
    };
    const Case cases[] = {{0, true}, {1, true}, {2, false}, {3, false}};
    const std::string content = Pattern(20000);
    const std::string part = content.substr(0, 6000);
    writeFile(share / "report.doc", content);
    SetMode(SameFileMode::Ask);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.choice);
        events.clear();
        // A cancelled case leaves this flag set, and the checks below need to see what this case
        // alone does to it.
        job.m_settings.m_bCancelled = 0;
        writeFile(local("report.doc"), part);
        events.QueueAnswer({c.choice, false});

        EXPECT_EQ(Copy(remote("report.doc")), c.copied);
        EXPECT_EQ(events.asked(), std::vector<std::string>{"report.doc"});
        // The answer was queued with the box unticked, so it holds for this file only and the job
        // goes on asking, after a cancel too.
        EXPECT_EQ(job.m_bAskSameFile, 1);
        EXPECT_TRUE(SameBytes(readFile(local("report.doc")), c.copied ? content : part));
        if (!c.copied) {
            EXPECT_EQ(status(), "使用者取消");
            EXPECT_EQ(job.m_settings.m_bCancelled, 1);
            // Escape (3) is stored as 2, the same value as a cancel, so code that reads the choice
            // later has one value to test for.
            EXPECT_EQ(JobRunState.sameFileChoice, 2);
        } else {
            EXPECT_EQ(job.m_settings.m_bCancelled, 0);
            EXPECT_EQ(JobRunState.sameFileChoice, c.choice);
        }
    }
}

// The stored precedence: ask, then overwrite, else resume; the flags are set raw, also two at
// once or none, as a hand-made queue file may hold them.
TEST_F(CopyTest, SameFileFlagsTakeAskThenOverwriteElseResume)
{
    enum class Took { Ask, Overwrite, Resume };
    struct Case {
        std::int32_t ask, overwrite, resume;
        Took took;
    };
    const Case cases[] = {
        {1, 1, 0, Took::Ask},       {1, 0, 1, Took::Ask},    {1, 1, 1, Took::Ask},
        {0, 1, 1, Took::Overwrite}, {0, 0, 0, Took::Resume}, {0, 0, 1, Took::Resume},
    };
    const std::string content = Pattern(12000);
    writeFile(share / "a.bin", content);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.ask) + std::to_string(c.overwrite)
                     + std::to_string(c.resume));
        events.clear();
        // The part holds the right bytes, so the finished file is identical whichever way is
        // taken. What tells them apart is the prompt count and the start row: 5000 for a resume, 0
        // for an overwrite.
        writeFile(local("a.bin"), content.substr(0, 5000));
        job.m_settings.m_bAsk = c.ask;
        job.m_settings.m_bOverwrite = c.overwrite;
        job.m_settings.m_bResume = c.resume;
        if (c.took == Took::Ask)
            events.QueueAnswer({1, false}); // overwrite

        ASSERT_TRUE(Copy(remote("a.bin")));
        EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content));
        EXPECT_EQ(events.asked().size(), c.took == Took::Ask ? 1u : 0u);
        const auto starts = events.rowsWithMask(kStartMask);
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].fileDone, c.took == Took::Resume ? 5000u : 0u);
    }
}

// The question comes before the lengths are allowed to settle the matter. Answering resume then
// finds nothing left to copy, so no row is published.
TEST_F(CopyTest, AskModeAsksEvenForACompleteLocalCopy)
{
    const std::string content = Pattern(5000);
    writeFile(share / "a.bin", content);
    writeFile(local("a.bin"), content);
    SetMode(SameFileMode::Ask);
    events.QueueAnswer({0, false});
    EXPECT_TRUE(Copy(remote("a.bin")));
    EXPECT_EQ(events.asked().size(), 1u);
    EXPECT_TRUE(events.rows().empty());
}

// The queued answer is overwrite with the box ticked. It turns off the job's asking, and the
// second file takes the stored choice: only one answer is queued and only a.bin appears among the
// questions.
TEST_F(CopyTest, TickedCheckBoxMakesTheAnswerStickForTheJob)
{
    const std::string first = Pattern(9000, 1);
    const std::string second = Pattern(9000, 2);
    writeFile(share / "a.bin", first);
    writeFile(share / "b.bin", second);
    writeFile(local("a.bin"), Pattern(100, 9));
    writeFile(local("b.bin"), Pattern(100, 9));
    SetMode(SameFileMode::Ask);
    events.QueueAnswer({1, true});

    ASSERT_TRUE(Copy(remote("a.bin")));
    EXPECT_EQ(job.m_bAskSameFile, 0);
    ASSERT_TRUE(Copy(remote("b.bin")));
    EXPECT_EQ(events.asked(), std::vector<std::string>{"a.bin"});
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), first));
    EXPECT_TRUE(SameBytes(readFile(local("b.bin")), second));
}

// With asking switched off in the job, the choice stored in the run state replaces the prompt.
TEST_F(CopyTest, JobThatNoLongerAsksUsesTheLastDecisionOfTheRun)
{
    const std::string content = Pattern(9000);
    writeFile(share / "a.bin", content);
    writeFile(local("a.bin"), content.substr(0, 3000));
    SetMode(SameFileMode::Ask);
    job.m_bAskSameFile = 0;
    // The value is 256, whose low byte is 0, the answer for resume. Compared as a whole number it
    // would match none of the choices.
    JobRunState.sameFileChoice = 0x100 | 0; // only the low byte counts

    EXPECT_TRUE(Copy(remote("a.bin")));
    EXPECT_TRUE(events.asked().empty());
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content));
}

// Cancel and Escape never become the job's answer, ticked box or not: otherwise every later
// run would fail at once with "使用者取消" and nobody would be asked again.
TEST_F(CopyTest, ACancelIsNeverRememberedAndARememberedCancelAsksAgain)
{
    const std::string content = Pattern(9000);
    writeFile(share / "a.bin", content);
    SetMode(SameFileMode::Ask);
    // Each round ticks the box together with a cancelling answer, then copies again with a resume
    // queued. Two recorded questions prove that the first answer did not stick.
    for (const int answer : {2, 3}) {
        SCOPED_TRACE(answer);
        events.clear();
        writeFile(local("a.bin"), content.substr(0, 3000));
        job.m_bAskSameFile = 1;
        events.QueueAnswer({answer, true});
        EXPECT_FALSE(Copy(remote("a.bin")));
        EXPECT_EQ(job.m_bAskSameFile, 1) << "the job asks again";
        events.QueueAnswer({0, false});
        EXPECT_TRUE(Copy(remote("a.bin")));
        EXPECT_EQ(events.asked().size(), 2u);
    }
    // A queue file from before can hold a job that no longer asks, after a cancel.
    events.clear();
    writeFile(local("a.bin"), content.substr(0, 3000));
    job.m_bAskSameFile = 0;
    // Without special handling this stored choice would cancel the copy unasked. It has to lead to
    // a new question, and the queued resume then completes the file.
    JobRunState.sameFileChoice = 2;
    events.QueueAnswer({0, false});
    EXPECT_TRUE(Copy(remote("a.bin")));
    EXPECT_EQ(events.asked(), std::vector<std::string>{"a.bin"});
}

TEST_F(CopyTest, ReadErrorHealedByTheThirdReconnect)
{
    const std::string content = Pattern(30000);
    writeFile(share / "a.bin", content);
    // The first open fails when its reads reach 10000, the next two opens are refused and the
    // fourth works. That makes three reconnects and, with the first open, the four opens counted
    // below.
    testsupport::RemoteFaults fault;
    fault.readErrorAt = 10000;
    fault.readErrorOpens = 1;
    fault.refusedOpens = 2;
    faults.SetRemoteFaults(remote("a.bin"), fault);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Copy(remote("a.bin")));
    // Three attempts in at least 1.5 seconds means half a second of waiting before each. Only the
    // lower bound is checked, since a busy machine may take longer.
    EXPECT_GE(SecondsSince(start), 1.5);
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content));
    EXPECT_EQ(events.lines(), (std::vector<Line>{{texts::Retrying(1), LOG_STEP},
                                                 {texts::Retrying(2), LOG_STEP},
                                                 {texts::Retrying(3), LOG_STEP}}));
    EXPECT_EQ(faults.OpenCount(remote("a.bin")), 4);
    // Retrying shows on the row, and the next report puts the job back to running.
    const auto rows = events.rows();
    EXPECT_TRUE(
        std::ranges::any_of(rows, [](const auto &row) { return row.state == JS_RETRYING; }));
    EXPECT_EQ(job.state(), JS_RUNNING);
}

// Each read error starts its own series of seven.
TEST_F(CopyTest, EveryReadErrorStartsItsOwnSeries)
{
    const std::string content = Pattern(30000);
    writeFile(share / "a.bin", content);
    // The first open fails at 5000. The second reads on from there but ends early at 20000,
    // because early ends apply to the first two opens. The third reaches the end. Each trouble is
    // healed by its first reconnect, so attempt 1 is announced twice and attempt 2 never.
    testsupport::RemoteFaults fault;
    fault.readErrorAt = 5000;
    fault.readErrorOpens = 1;
    fault.earlyEndAt = 20000;
    fault.earlyEndOpens = 2;
    faults.SetRemoteFaults(remote("a.bin"), fault);

    ASSERT_TRUE(Copy(remote("a.bin")));
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content));
    EXPECT_EQ(events.lines(),
              (std::vector<Line>{{texts::Retrying(1), LOG_STEP}, {texts::Retrying(1), LOG_STEP}}));
}

// A lasting read error, and a file that keeps ending before its length, fail after seven
// attempts; the local file holds only bytes that were really read.
TEST_F(CopyTest, LastingReadTroubleFailsAfterSevenAttempts)
{
    struct Case {
        const char *name;
        testsupport::RemoteFaults fault;
        std::size_t kept;
    };
    testsupport::RemoteFaults readError;
    readError.readErrorAt = 9000;
    testsupport::RemoteFaults earlyEnd;
    earlyEnd.earlyEndAt = 6000;
    testsupport::RemoteFaults refusedReopens;
    refusedReopens.readErrorAt = 4096;
    refusedReopens.readErrorOpens = 1;
    refusedReopens.refusedOpens = 7;
    // What is kept depends on how the read fails. The error at 9000 falls into the chunk that
    // starts at 8192, and nothing of that chunk is written. The early end at 6000 delivers a short
    // chunk of 1904 bytes after the first 4096, and those are kept. In the last case one chunk is
    // complete before the error, and all seven reopens are refused.
    const Case cases[] = {
        {"read error", readError, 8192},
        {"early end", earlyEnd, 6000},
        {"reopen refused", refusedReopens, 4096},
    };
    const std::string content = Pattern(16000);
    writeFile(share / "a.bin", content);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        // Bytes kept by the previous case would turn this copy into a resume and change where it
        // meets the fault.
        std::filesystem::remove(local("a.bin"));
        faults.SetRemoteFaults(remote("a.bin"), c.fault);

        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(Copy(remote("a.bin")));
        // Seven waits of half a second; giving up sooner would mean that some attempts were made
        // without their pause.
        EXPECT_GE(SecondsSince(start), 3.5);
        EXPECT_EQ(status(), texts::kRetriesExhausted);
        EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content.substr(0, c.kept)));
        std::vector<Line> expected;
        for (int attempt = 1; attempt <= 7; ++attempt)
            expected.push_back({texts::Retrying(attempt), LOG_STEP});
        EXPECT_EQ(events.lines(), expected);
    }
}

// A file cut on the server while it is read: the reads may first give the zeros of a
// client's read-ahead, then end early. The copy fails after one series of seven attempts and
// the local file ends at the cut, holding only bytes of the file, however far the reads got.
TEST_F(CopyTest, FileCutOnTheServerLeavesTheLocalFileAtTheCut)
{
    struct Case {
        const char *name;
        std::uint64_t cutTo;
        std::uint64_t zeros; // read as zeros once the reads reach the cut end
    };
    // The cut happens once the reads have reached 60000. Cut to 40000, the local file already
    // holds bytes past the new end and has to be shortened; cut to 80000, the copy still has real
    // bytes to fetch. In the last case 95000 + 16384 = 111384 exceeds the old length of 100000, so
    // the byte count alone would look complete.
    const Case cases[] = {
        {"cut behind the reads, zeros past it", 40000, 16384},
        {"cut behind the reads, plain early end", 40000, 0},
        {"cut ahead of the reads, zeros past it", 80000, 16384},
        {"cut ahead of the reads, plain early end", 80000, 0},
        {"zeros past the cut reach the old length", 95000, 16384},
    };
    constexpr std::uint64_t kCutWhenRead = 60000;
    const std::string content = Pattern(100000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        writeFile(share / "a.bin", content);
        std::filesystem::remove(local("a.bin"));
        testsupport::RemoteFaults fault;
        fault.zerosPastEnd = c.zeros;
        faults.SetRemoteFaults(remote("a.bin"), fault);
        bool cut = false;
        faults.SetBeforeRemote([&](auto op, const std::string &, std::uint64_t position) {
            // Read positions need not hit 60000 exactly, hence the comparison with a flag that
            // limits the cut to once per case.
            if (op == testsupport::FaultyFileSystem::RemoteOp::Read && position >= kCutWhenRead
                && !cut) {
                std::filesystem::resize_file(share / "a.bin", c.cutTo);
                cut = true;
            }
        });

        EXPECT_FALSE(Copy(remote("a.bin")));
        EXPECT_TRUE(cut);
        EXPECT_EQ(status(), texts::kRetriesExhausted);
        EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content.substr(0, c.cutTo)));
        std::vector<Line> expected;
        for (int attempt = 1; attempt <= 7; ++attempt)
            expected.push_back({texts::Retrying(attempt), LOG_STEP});
        // Only the seven attempts are announced, with no line about a new copy from the start: a
        // shortened file is handled as a read that ends early, unlike a rewritten one.
        EXPECT_EQ(events.lines(), expected);
    }
    faults.SetBeforeRemote({});
}

// Each kind of write error has its own status text, so the user can tell a full disk from missing
// rights.
TEST_F(CopyTest, WriteErrorsAreToldApart)
{
    struct Case {
        platform::WriteError error;
        const char *status;
    };
    const Case cases[] = {
        {platform::WriteError::DiskFull, "磁碟空間已滿"},
        {platform::WriteError::AccessDenied, "存取被拒絕"},
        {platform::WriteError::Other, "不明原因錯誤"},
    };
    const std::string content = Pattern(20000);
    writeFile(share / "a.bin", content);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        std::filesystem::remove(local("a.bin"));
        testsupport::LocalFaults fault;
        fault.writeErrorAt = 12000;
        fault.writeError = c.error;
        faults.SetLocalFaults("a.bin", fault);

        EXPECT_FALSE(Copy(remote("a.bin")));
        EXPECT_EQ(status(), c.status);
        // Offset 12000 lies in the third chunk, from 8192 to 12288. The file ends at the last
        // chunk written completely, so a later resume finds only good bytes.
        EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content.substr(0, 8192)));
    }
}

// Positioning and length failures end the copy with their own text and leave the local file
// as it was.
TEST_F(CopyTest, PositionAndLengthFailuresLeaveTheLocalFileAlone)
{
    struct Case {
        const char *name;
        testsupport::RemoteFaults remoteFault;
        testsupport::LocalFaults localFault;
        const char *status;
    };
    testsupport::RemoteFaults remoteLength;
    remoteLength.failLength = true;
    testsupport::RemoteFaults remoteSeek;
    remoteSeek.failSeek = true;
    testsupport::LocalFaults localLength;
    localLength.failLength = true;
    testsupport::LocalFaults localSeek;
    localSeek.failSeek = true;
    testsupport::LocalFaults readBack;
    readBack.failReadBack = true;
    // Length and position can fail on either side with the same text; reading back is needed only
    // locally, to compare the tail before a resume.
    const Case cases[] = {
        {"remote length", remoteLength, {}, "無法取得檔案長度"},
        {"remote position", remoteSeek, {}, "無法移動檔案讀寫位置"},
        {"local length", {}, localLength, "無法取得檔案長度"},
        {"local position", {}, localSeek, "無法移動檔案讀寫位置"},
        {"local read-back", {}, readBack, "無法讀回本地端檔案內容"},
    };
    const std::string content = Pattern(12000);
    const std::string part = content.substr(0, 5000);
    writeFile(share / "a.bin", content);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A local part must exist for these steps to matter: the resume measures it, reads its
        // tail back and moves both files to its end.
        writeFile(local("a.bin"), part);
        // Both faults are set in every case, the default one too, so that the fault of the
        // previous case does not stay in force.
        faults.SetRemoteFaults(remote("a.bin"), c.remoteFault);
        faults.SetLocalFaults("a.bin", c.localFault);

        EXPECT_FALSE(Copy(remote("a.bin")));
        EXPECT_EQ(status(), c.status);
        EXPECT_TRUE(SameBytes(readFile(local("a.bin")), part));
    }
}

TEST_F(CopyTest, FilesThatCannotBeOpened)
{
    EXPECT_FALSE(Copy(remote("missing.bin")));
    EXPECT_EQ(status(), "開啟遠端檔案失敗");
    // A remote file that cannot be opened must not leave an empty local file behind, which would
    // look like a copied empty file.
    EXPECT_FALSE(std::filesystem::exists(local("missing.bin")));

    writeFile(share / "taken.bin", Pattern(100));
    // A directory that already has the file's name makes the local open fail while the remote file
    // is readable.
    std::filesystem::create_directory(local("taken.bin"));
    EXPECT_FALSE(Copy(remote("taken.bin")));
    EXPECT_EQ(status(), "開啟本地端檔案失敗");
}

// Written through the folder's handle, a file whose folder went away during the copy exists
// nowhere: it must not count as copied.
TEST_F(CopyTest, FileThatLeftTheSaveFolderDuringItsCopyFails)
{
    struct Case {
        const char *name;
        std::function<void()> meddle;
    };
    const Case cases[] = {
        {"save folder deleted",
         [&] {
             std::filesystem::remove_all(save.path());
         }},
        {"save folder replaced",
         [&] {
             std::filesystem::remove_all(save.path());
             // The new folder has the same path but is a different folder and does not contain the
             // file, so finding a folder at the path is not enough to count the copy as saved.
             std::filesystem::create_directory(save.path());
         }},
        {"save folder renamed",
         [&] {
             std::filesystem::rename(save.path(), save.path().string() + ".moved");
         }},
        {"file deleted",
         [&] {
             std::filesystem::remove(local("a.bin"));
         }},
        {"file replaced",
         [&] {
             std::filesystem::remove(local("a.bin"));
             // Here a file with the right name does exist, but it is not the one the copy wrote;
             // the check has to recognise the file itself and not just its name.
             writeFile(local("a.bin"), "other");
         }},
    };
    const std::string content = Pattern(20000);
    writeFile(share / "a.bin", content);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes whatever the previous case did: the renamed folder goes, the save folder is
        // created again if it is missing, and a leftover file is removed so that the copy starts
        // at 0.
        std::filesystem::remove_all(save.path().string() + ".moved");
        std::filesystem::create_directories(save.path());
        std::filesystem::remove(local("a.bin"));
        faults.SetBeforeRemote([&](auto op, const std::string &, std::uint64_t position) {
            // The read at 8192 comes after two of the five chunks, so the file is already open and
            // partly written when the folder or file is changed.
            if (op == testsupport::FaultyFileSystem::RemoteOp::Read && position == 8192)
                c.meddle();
        });

        EXPECT_FALSE(Copy(remote("a.bin")));
        EXPECT_EQ(status(), "儲存資料夾已被刪除或移動,檔案未能保存");
    }
    faults.SetBeforeRemote({});
    std::filesystem::remove_all(save.path().string() + ".moved");
    std::filesystem::create_directories(save.path());
    std::filesystem::remove(local("a.bin"));
    // With the callback gone and the folder back, the same copy succeeds, so the failures above
    // came from the changes alone.
    ASSERT_TRUE(Copy(remote("a.bin")));
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content));
}

TEST_F(CopyTest, PauseStopsBeforeTheNextChunkAndALaterRunResumes)
{
    const std::string content = Pattern(40000);
    writeFile(share / "a.bin", content);
    // The request is made from inside the second progress report, after four chunks (16384 bytes),
    // which makes the stopping point exact without any timing.
    events.SetOnRow([](const RecordingEvents::Row &row) {
        if (row.mask == kProgressMask && row.fileDone == 16384)
            JobRunState.control = CONTROL_PAUSE;
    });

    // A pause leaves Copy as an exception and not as false, so a caller can tell it from a failed
    // copy; the job is already marked as paused by then.
    EXPECT_THROW(Copy(remote("a.bin")), PauseSignal);
    events.SetOnRow({});
    EXPECT_EQ(job.state(), JS_PAUSED);
    EXPECT_EQ(events.lines(), (std::vector<Line>{{"使用者發送暫停訊號", LOG_ALERT}}));
    // Exactly the chunks done when the request came, although the remote file was read
    // ahead further.
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content.substr(0, 16384)));

    // With the request withdrawn, the 16384 bytes on disk are an ordinary local part, and the
    // second run resumes after them.
    JobRunState.control = CONTROL_RUN;
    ASSERT_TRUE(Copy(remote("a.bin")));
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content));
}

// A request that comes during a series of reconnects stops it before the next wait, and
// the copy ends as paused with the bytes written so far.
TEST_F(CopyTest, RequestDuringReconnectsStopsTheSeries)
{
    struct Case {
        const char *name;
        int requestAtOpen; // the request comes as this open starts (2 is the first reopen)
        int control;
    };
    const Case cases[] = {
        {"pause during the first reopen", 2, CONTROL_PAUSE},
        {"quit during the third reopen", 4, CONTROL_QUIT},
    };
    const std::string content = Pattern(20000);
    writeFile(share / "a.bin", content);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        JobRunState.control = CONTROL_RUN;
        std::filesystem::remove(local("a.bin"));
        // The reads stop at 8192 and every reopen is refused, so without the request the series
        // would run through all its attempts.
        testsupport::RemoteFaults fault; // a server that stopped answering
        fault.readErrorAt = 8192;
        fault.refusedOpens = RemoteFileCopy::kReconnectAttempts;
        faults.SetRemoteFaults(remote("a.bin"), fault);
        int opens = 0;
        faults.SetBeforeRemote([&](auto op, const std::string &, std::uint64_t) {
            // The counter moves only for opens, because the left side of the condition is tested
            // first. Open 1 is the copy's own, so open 4 is the third reconnect.
            if (op == testsupport::FaultyFileSystem::RemoteOp::Open && ++opens == c.requestAtOpen)
                JobRunState.control = c.control;
        });

        EXPECT_THROW(Copy(remote("a.bin")), PauseSignal);
        EXPECT_EQ(job.state(), JS_PAUSED);
        std::vector<Line> expected;
        // A request at open 4 comes after attempts 1 to 3 have been announced. The open under way
        // is not interrupted, but no fourth attempt follows, so the pause line comes next.
        for (int attempt = 1; attempt < c.requestAtOpen; ++attempt)
            expected.push_back({texts::Retrying(attempt), LOG_STEP});
        expected.push_back({"使用者發送暫停訊號", LOG_ALERT});
        EXPECT_EQ(events.lines(), expected);
        EXPECT_EQ(opens, c.requestAtOpen);
        EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content.substr(0, 8192)));
    }
    faults.SetBeforeRemote({});
    JobRunState.control = CONTROL_RUN;
}

// Speed is real KB/s over windows of about three seconds.
TEST_F(CopyTest, SpeedIsKilobytesPerSecondOfTheWindow)
{
    // Ninety chunks give 45 reports, each held up by 100 ms below, so the copy lasts at least 4.5
    // seconds. That is long enough for one full window of about three seconds before the end.
    const std::string content = Pattern(90 * 4096);
    writeFile(share / "slow.bin", content);
    events.SetOnRow([](const RecordingEvents::Row &row) {
        if (row.mask == kProgressMask)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });

    ASSERT_TRUE(Copy(remote("slow.bin")));
    events.SetOnRow({});
    const auto speeds = events.rowsWithMask(JR_SPEED);
    ASSERT_GE(speeds.size(), 2u); // at least one window, then the 0 at the end
    // Two chunks of 4 KB per 100 ms at most: 80 KB/s.
    EXPECT_LE(speeds.front().speed, 80.0);
    // The lower bound leaves room for the time spent on the copying itself and for sleeps that
    // last longer than asked.
    EXPECT_GE(speeds.front().speed, 60.0);
    EXPECT_EQ(speeds.back().speed, 0.0);
}

// The share root maps a network path to a local folder, and the lookup ignores case: \\srv\SHARE
// finds the folder SRV/share on disk. The item shown to the user keeps the spelling it was given.
TEST_F(CopyTest, LocalNameIsThePartAfterTheLastBackslashOfAShareFile)
{
    const std::string content = Pattern(5000);
    writeFile(share / "SRV" / "share" / "dir" / "a.txt", content);
    platform::SetShareRoot(share.path().string());

    ASSERT_TRUE(Copy(R"(\\srv\SHARE\dir\a.txt)"));
    EXPECT_TRUE(SameBytes(readFile(local("a.txt")), content));
    EXPECT_EQ(JobRunState.currentItem.get(), R"(\\srv\SHARE\dir\a.txt)");
}
