#include "core/job.h"
#include "core/program_options.h"
#include "platform/queue_store.h"
#include "tests/support/child_process.h"
#include "tests/support/test_env.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// harbrook-cli as a child process of this test, with stdin from /dev/null (so it never
// asks on a terminal) and its output in files of the test's folder.
testsupport::ChildProcess startCli(const fs::path &folder, const std::vector<std::string> &args)
{
    std::vector<std::string> words{HARBROOK_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    return testsupport::ChildProcess(words, {}, folder);
}

// The exit code; 128 + the signal when a signal ended it, -1 when it still ran after limit.
int exitCodeWithin(testsupport::ChildProcess &process, std::chrono::milliseconds limit = 60s)
{
    return process.waitFor(limit).value_or(-1);
}

struct Finished {
    int exitCode;
    std::string out;
    std::string err;
};

Finished runCli(const fs::path &folder, const std::vector<std::string> &args)
{
    testsupport::ChildProcess process = startCli(folder, args);
    const int code = exitCodeWithin(process);
    return {code, process.output(), process.errors()};
}

using SameFileMode = CDLValue::SameFileMode;

struct JobSpec {
    std::vector<std::string> items;
    fs::path saveFolder;
    SameFileMode sameFile = SameFileMode::Resume;
    bool waitOnError = false;
    JobState state = JS_WAITING;
};

void writeQueue(const fs::path &queue, const std::vector<JobSpec> &specs)
{
    std::vector<std::unique_ptr<CJob>> jobs;
    for (const JobSpec &wanted : specs) {
        auto job = std::make_unique<CJob>();
        job->SetComputer("本地電腦");
        for (auto item = wanted.items.rbegin(); item != wanted.items.rend(); ++item)
            job->AddItem(*item);
        CDLValue &settings = job->m_settings;
        settings.m_strSaveFolder = wanted.saveFolder.string();
        settings.setSameFileMode(wanted.sameFile);
        settings.setOnErrorMode(wanted.waitOnError ? CDLValue::OnErrorMode::Wait
                                                   : CDLValue::OnErrorMode::Abandon);
        job->setState(wanted.state);
        jobs.push_back(std::move(job));
    }
    std::vector<CJob *> pointers;
    for (const auto &job : jobs)
        pointers.push_back(job.get());
    ProgramOptionsRecord options;
    std::string error;
    ASSERT_TRUE(platform::SaveQueueFile(queue.string(), pointers, options, &error)) << error;
}

std::vector<std::unique_ptr<CJob>> readQueue(const fs::path &queue)
{
    ProgramOptionsRecord options;
    platform::QueueFileLoad load = platform::LoadQueueFile(queue.string(), options);
    EXPECT_FALSE(load.result.formatError) << load.result.errorDetail;
    return std::move(load.result.jobs);
}

// Bytes that differ at every offset, so that a resume at the wrong place shows.
std::string patterned(std::size_t size)
{
    std::string bytes(size, '\0');
    std::uint32_t state = 2463534242u;
    for (char &byte : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<char>(state);
    }
    return bytes;
}

std::uintmax_t sizeOf(const fs::path &file)
{
    std::error_code error;
    const auto size = fs::file_size(file, error);
    return error ? 0 : size;
}

bool sameContent(const fs::path &a, const fs::path &b)
{
    return sizeOf(a) == sizeOf(b) && readFile(a) == readFile(b);
}

class CliRunTest : public ::testing::Test {
protected:
    CliRunTest() { fs::create_directories(save); }

    fs::path source(const std::string &name, const std::string &bytes)
    {
        const fs::path file = temp / "share" / name;
        writeFile(file, bytes);
        return file;
    }

    TempDir temp;
    fs::path queue = temp / "queue.tlx";
    fs::path save = temp / "save";
};

TEST_F(CliRunTest, RunsEveryWaitingJobInOrderPrintsEachLineAndEmptiesTheQueue)
{
    const fs::path a = source("a.bin", patterned(20000));
    const fs::path b = source("dir/b.txt", "hello");
    writeQueue(queue, {{{a.string()}, save},
                       {{b.parent_path().string()}, save},
                       {{a.string()}, save, SameFileMode::Resume, false, JS_PAUSED}});

    const Finished run = runCli(temp.path(), {"run", queue.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(sameContent(a, save / "a.bin"));
    EXPECT_EQ(readFile(save / "dir" / "b.txt"), "hello");
    const auto left = readQueue(queue);
    ASSERT_EQ(left.size(), 1u); // the paused job is not started
    EXPECT_EQ(left[0]->state(), JS_PAUSED);

    EXPECT_TRUE(run.out.starts_with("STEP\t排程下一個工作\n")) << run.out;
    EXPECT_NE(run.out.find("INFO\t無剩餘工作\nINFO\t工作完成\nSTEP\t排程下一個工作\n"),
              std::string::npos);
    EXPECT_TRUE(run.out.ends_with("INFO\t工作佇列中沒有可以執行的工作\n")) << run.out;
}

TEST_F(CliRunTest, JsonGivesOneObjectPerLineWithKindAndText)
{
    writeQueue(queue, {});
    const Finished run = runCli(temp.path(), {"run", queue.string(), "--json"});
    EXPECT_EQ(run.exitCode, 0);
    std::vector<std::pair<QString, QString>> lines;
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        const QJsonObject object =
            QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
        lines.emplace_back(object["kind"].toString(), object["text"].toString());
    }
    EXPECT_EQ(lines, (std::vector<std::pair<QString, QString>>{
                         {"STEP", "排程下一個工作"}, {"INFO", "工作佇列中沒有可以執行的工作"}}));
}

// A name may hold any byte but NUL and the slash: control characters are escaped, so that no
// name can forge a line of the output.
TEST_F(CliRunTest, ControlCharactersInNamesAreEscapedInTheTextOutput)
{
    const fs::path forged = source("a\nALERT\t工作失敗\x7f/f", "data");
    writeQueue(queue, {{{forged.parent_path().parent_path().string()}, save}});

    const Finished run = runCli(temp.path(), {"run", queue.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(readFile(save / "share" / forged.parent_path().filename() / "f"), "data");
    std::istringstream out(run.out);
    for (std::string line; std::getline(out, line);) {
        EXPECT_TRUE(line.starts_with("INFO\t") || line.starts_with("STEP\t")) << line;
        EXPECT_EQ(line.find('\x7f'), std::string::npos);
    }
    EXPECT_NE(run.out.find("a\\nALERT\\t工作失敗\\x7f"), std::string::npos) << run.out;
}

// A job that keeps failing is re-marked by every pass; run starts it once and ends.
TEST_F(CliRunTest, AFailingJobIsStartedOnceReMarkedAndTheRunEndsWithOne)
{
    const fs::path missing = temp / "share" / "missing.bin";
    const fs::path a = source("a.bin", "data");
    writeQueue(queue,
               {{{missing.string()}, save, SameFileMode::Resume, true}, {{a.string()}, save}});

    const Finished run = runCli(temp.path(), {"run", queue.string()});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(readFile(save / "a.bin"), "data");
    const auto left = readQueue(queue);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->state(), JS_WAITING); // re-marked for the next pass
    EXPECT_NE(run.out.find("ALERT\t工作失敗\n"), std::string::npos);
    EXPECT_NE(run.out.find("STEP\t找到中斷的工作,重新標記為等待排程\n"), std::string::npos);
}

TEST_F(CliRunTest, TheSameFileQuestionIsAnsweredByTheAnswerOption)
{
    const std::string remote = patterned(30000);
    struct Case {
        std::vector<std::string> answer;
        std::string localBefore;
        int exitCode;
        std::string localAfter;
    };
    const Case cases[] = {
        {{"--answer", "resume"}, remote.substr(0, 12000), 0, remote},
        {{"--answer", "overwrite"}, std::string(40000, 'x'), 0, remote},
        {{"--answer", "cancel"}, "older", 1, "older"},
        {{}, "older", 1, "older"}, // cancel when nobody can be asked
    };
    const fs::path file = source("a.bin", remote);
    for (const Case &c : cases) {
        writeFile(save / "a.bin", c.localBefore);
        writeQueue(queue, {{{file.string()}, save, SameFileMode::Ask}});
        std::vector<std::string> args{"run", queue.string()};
        args.insert(args.end(), c.answer.begin(), c.answer.end());
        const Finished run = runCli(temp.path(), args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_TRUE(readFile(save / "a.bin") == c.localAfter) << c.localBefore.size();
    }
}

TEST_F(CliRunTest, RefusesBadWordsAMalformedFileAndAFileInUse)
{
    EXPECT_EQ(runCli(temp.path(), {"run"}).exitCode, 2);
    EXPECT_EQ(runCli(temp.path(), {"run", queue.string(), "--answer", "maybe"}).exitCode, 2);
    EXPECT_EQ(runCli(temp.path(), {"run", queue.string(), "extra"}).exitCode, 2);

    writeFile(queue, std::string("\x01\x00\x00\x00\x7f", 5));
    const Finished malformed = runCli(temp.path(), {"run", queue.string()});
    EXPECT_EQ(malformed.exitCode, 3);
    EXPECT_NE(malformed.err.find("檔案格式錯誤."), std::string::npos) << malformed.err;
    EXPECT_TRUE(fs::exists(queue.string() + ".bad"));
    EXPECT_TRUE(malformed.out.empty()); // nothing ran

    writeQueue(queue, {});
    const auto held = platform::QueueFileLock::TryAcquire(queue.string());
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(runCli(temp.path(), {"run", queue.string()}).exitCode, 4);
}

// An interrupted copy stops as paused with the queue saved; scheduled again, the next run
// resumes where the first stopped, and the result is the remote file byte for byte.
TEST_F(CliRunTest, AnInterruptedRunPausesTheJobAndALaterRunResumesIt)
{
    const fs::path big = source("big.bin", patterned(512u << 20));
    const fs::path local = save / "big.bin";

    // The kernel copies a local file at gigabytes a second, so on a loaded machine the copy
    // can end before the signal meets it: the process is held while the signal is sent, and
    // a run that ended anyway is tried again.
    std::uintmax_t partial = 0;
    std::string out;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        fs::remove(local);
        writeQueue(queue, {{{big.string()}, save}});
        testsupport::ChildProcess first = startCli(temp.path(), {"run", queue.string()});
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (sizeOf(local) < (1u << 20) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        first.sendSignal(SIGSTOP);
        ASSERT_GE(sizeOf(local), 1u << 20) << first.output() << first.errors();
        first.sendSignal(SIGINT);
        first.sendSignal(SIGCONT);
        const int exitCode = exitCodeWithin(first);
        partial = sizeOf(local);
        out = first.output();
        if (partial < sizeOf(big)) {
            EXPECT_EQ(exitCode, 128 + SIGINT) << first.errors();
            break;
        }
    }
    ASSERT_LT(partial, sizeOf(big)) << "the copy ended before the signal reached it, 5 times";
    EXPECT_NE(out.find("ALERT\t使用者發送暫停訊號\nALERT\t工作暫停\n"), std::string::npos) << out;
    {
        const auto stopped = readQueue(queue);
        ASSERT_EQ(stopped.size(), 1u);
        EXPECT_EQ(stopped[0]->state(), JS_PAUSED);
        EXPECT_EQ(stopped[0]->m_listItems.front(), big.string());
    }

    // A paused job waits for the user: run alone leaves it.
    EXPECT_EQ(runCli(temp.path(), {"run", queue.string()}).exitCode, 0);
    EXPECT_EQ(sizeOf(local), partial);

    EXPECT_EQ(runCli(temp.path(), {"schedule", queue.string(), "1"}).exitCode, 0);
    const Finished second = runCli(temp.path(), {"run", queue.string()});
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_TRUE(sameContent(big, local));
    EXPECT_TRUE(readQueue(queue).empty());
}

TEST_F(CliRunTest, JobCommandsFollowTheJobListsStateRules)
{
    struct Case {
        std::string verb;
        JobState before;
        int exitCode;
        JobState after;
    };
    const Case cases[] = {
        {"schedule", JS_PAUSED, 0, JS_WAITING}, {"schedule", JS_FAILED, 1, JS_FAILED},
        {"pause", JS_WAITING, 0, JS_PAUSED},    {"pause", JS_FAILED, 1, JS_FAILED},
        {"reset", JS_FAILED, 0, JS_PAUSED},     {"reset", JS_WAITING, 1, JS_WAITING},
    };
    for (const Case &c : cases) {
        writeQueue(queue, {{{"/a"}, save, SameFileMode::Resume, false, JS_WAITING},
                           {{"/b"}, save, SameFileMode::Resume, false, c.before}});
        const Finished run = runCli(temp.path(), {c.verb, queue.string(), "2"});
        EXPECT_EQ(run.exitCode, c.exitCode) << c.verb << ' ' << run.err;
        const auto jobs = readQueue(queue);
        ASSERT_EQ(jobs.size(), 2u);
        EXPECT_EQ(jobs[1]->state(), c.after) << c.verb;
        EXPECT_EQ(jobs[0]->state(), JS_WAITING) << c.verb;
    }
}

TEST_F(CliRunTest, DeleteRemovesTheRowAndRowNumbersAreChecked)
{
    writeQueue(queue, {{{"/a"}, save}, {{"/b"}, save, SameFileMode::Resume, false, JS_FAILED}});
    EXPECT_EQ(runCli(temp.path(), {"delete", queue.string(), "0"}).exitCode, 2);
    EXPECT_EQ(runCli(temp.path(), {"delete", queue.string(), "3"}).exitCode, 2);
    EXPECT_EQ(runCli(temp.path(), {"delete", queue.string(), "1x"}).exitCode, 2);
    EXPECT_EQ(runCli(temp.path(), {"delete", queue.string()}).exitCode, 2);
    EXPECT_EQ(runCli(temp.path(), {"delete", queue.string(), "1"}).exitCode, 0);
    const auto jobs = readQueue(queue);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0]->m_listItems.front(), "/b");
}

} // namespace
