/*
 * Checks how the job queue is kept on disk: saving, loading, recovery from malformed files, and
 * the lock that admits one holder at a time. The tests work in temporary folders and often compare
 * the full list of names or the exact bytes, because a save goes through a temporary file and a
 * load may move the queue aside and write it anew. queueBytes gives the expected bytes. Where a
 * second process or a changed limit is needed, a child is forked and the wait for it is bounded.
 */
#include "platform/queue_store.h"

#include "tests/support/child_process.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <sys/resource.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using platform::QueueFileLock;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// The computer name is what the tests later tell the loaded jobs apart by.
std::unique_ptr<CJob> makeJob(const std::string &computer, const std::string &item)
{
    auto job = std::make_unique<CJob>();
    job->SetComputer(computer);
    job->AddItem(item);
    return job;
}

// Gives the exact contents a queue file with these jobs and options should have. The jobs stay
// owned by the caller.
std::string queueBytes(const std::vector<CJob *> &jobs, const ProgramOptionsRecord &options)
{
    const std::vector<std::uint8_t> bytes = SerializeQueue(jobs, options);
    return {bytes.begin(), bytes.end()};
}

std::vector<std::string> namesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted to make lists comparable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(QueueStore, MissingFileIsAnEmptyQueue)
{
    TempDir dir;
    ProgramOptionsRecord options;
    // Set beforehand to show that loading a missing file leaves the caller's options as they were.
    options.autoShutdown = 1;
    const platform::QueueFileLoad load = platform::LoadQueueFile(dir / "Harb.tlx", options);
    EXPECT_FALSE(load.existed);
    EXPECT_FALSE(load.result.formatError);
    EXPECT_TRUE(load.result.jobs.empty());
    EXPECT_TRUE(load.ioError.empty());
    EXPECT_EQ(options.autoShutdown, 1);
    // Loading must not create the file either.
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(QueueStore, EmptyFileIsAnEmptyQueueAndStays)
{
    TempDir dir;
    writeFile(dir / "Harb.tlx", "");
    ProgramOptionsRecord options;
    const platform::QueueFileLoad load = platform::LoadQueueFile(dir / "Harb.tlx", options);
    EXPECT_TRUE(load.existed);
    EXPECT_FALSE(load.result.formatError);
    EXPECT_TRUE(fs::exists(dir / "Harb.tlx"));
}

TEST(QueueStore, SaveThenLoadGivesTheQueueBack)
{
    TempDir dir;
    const auto first = makeJob("PC1", "\\\\PC1\\d\\a.txt");
    const auto second = makeJob("本地電腦", "/home/me/報告");
    ProgramOptionsRecord options;
    options.dropWindow = 0;
    std::string error;
    ASSERT_TRUE(platform::SaveQueueFile(dir / "Harb.tlx", std::vector{first.get(), second.get()},
                                        options, &error))
        << error;
    // The temporary file of the save is gone, and saving leaves no lock file behind.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Harb.tlx"});

    ProgramOptionsRecord back;
    const platform::QueueFileLoad load = platform::LoadQueueFile(dir / "Harb.tlx", back);
    ASSERT_TRUE(load.existed);
    ASSERT_EQ(load.result.jobs.size(), 2u);
    // Looking at the second job shows that the order is kept and that a name outside ASCII
    // survives.
    EXPECT_EQ(load.result.jobs[1]->m_strComputer, "本地電腦");
    // Here the stored options replace the caller's, unlike after a missing or malformed file.
    EXPECT_EQ(back.dropWindow, 0);
}

// Every malformed file is kept beside the queue under a name of its own, and the jobs read
// before the fault are the queue file again at once.
TEST(QueueStore, MalformedFileKeepsCompleteJobsAndIsRenamedAside)
{
    TempDir dir;
    const auto first = makeJob("PC1", "a");
    const auto second = makeJob("PC2", "b");
    ProgramOptionsRecord options;
    std::string bytes = queueBytes({first.get(), second.get()}, options);
    // The cut must be deep enough to spoil the second job and must not reach the first, since
    // exactly one job is expected back. A change to the stored format can shift that point.
    bytes.resize(bytes.size() - 26);
    writeFile(dir / "Harb.tlx.bad", "an older bad file");

    // The name ending in .bad is taken, so the first round moves the file to .bad.1. The second
    // round finds that one taken as well and goes on to .bad.2.
    for (const char *aside : {"Harb.tlx.bad.1", "Harb.tlx.bad.2"}) {
        SCOPED_TRACE(aside);
        writeFile(dir / "Harb.tlx", bytes);
        ProgramOptionsRecord back;
        // Options of a malformed file are not taken over, so the 5 must still be there after the
        // load.
        back.autoShutdown = 5;
        const platform::QueueFileLoad load = platform::LoadQueueFile(dir / "Harb.tlx", back);
        EXPECT_TRUE(load.existed);
        EXPECT_TRUE(load.result.formatError);
        ASSERT_EQ(load.result.jobs.size(), 1u);
        EXPECT_EQ(load.result.jobs[0]->m_strComputer, "PC1");
        EXPECT_EQ(back.autoShutdown, 5);
        EXPECT_EQ(load.movedAsidePath, (dir / aside).string());
        EXPECT_EQ(readFile(dir / aside), bytes);
        EXPECT_TRUE(load.keptSaveError.empty()) << load.keptSaveError;
        // The rewritten queue holds the one complete job and the caller's options, still with the
        // 5, so the expected bytes are built from those.
        EXPECT_EQ(readFile(dir / "Harb.tlx"), queueBytes({load.result.jobs[0].get()}, back));
    }
    EXPECT_EQ(readFile(dir / "Harb.tlx.bad"), "an older bad file");
}

// A save killed before its rename leaves NAME.tmp-PID-N behind; the next save or load removes
// those of processes that are gone, and nothing else.
TEST(QueueStore, TemporaryFilesOfDeadProcessesAreRemoved)
{
    testsupport::ForkedChild child([] { return 0; });
    // The child must have ended before its number is used below as that of a dead process.
    ASSERT_TRUE(child.waitFor(10s));
    const std::string dead = std::to_string(child.pid());
    // The parent of the test process is running and is not the process that saves or loads, so its
    // file belongs to another live one.
    const std::string alive = std::to_string(::getppid());
    // Beside the queue itself, each name misses the pattern of a leftover in one point: a live
    // process, no counter after the process number, a process part that is not a number, or
    // another queue's name.
    const std::vector<std::string> kept = {
        "Harb.tlx",         "Harb.tlx.tmp-" + alive + "-0", "Harb.tlx.tmp-" + dead,
        "Harb.tlx.tmp-x-1", "Other.tlx.tmp-" + dead + "-0",
    };
    for (const bool bySave : {true, false}) {
        SCOPED_TRACE(bySave ? "save" : "load");
        // A new folder for each round, so the load does not find the work already done by the
        // save.
        TempDir dir;
        ProgramOptionsRecord options;
        // The queue gets valid contents because the load would otherwise move it aside and change
        // the list of names.
        for (const std::string &name : kept)
            writeFile(dir / name, queueBytes({}, options));
        writeFile(dir / ("Harb.tlx.tmp-" + dead + "-0"), "cut");
        writeFile(dir / ("Harb.tlx.tmp-" + dead + "-17"), "cut");
        if (bySave)
            ASSERT_TRUE(platform::SaveQueueFile(dir / "Harb.tlx", {}, options));
        else
            platform::LoadQueueFile(dir / "Harb.tlx", options);
        std::vector<std::string> expected = kept;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(namesIn(dir.path()), expected);
    }
}

TEST(QueueStore, FolderInPlaceOfTheFileIsAnIoError)
{
    TempDir dir;
    fs::create_directory(dir / "Harb.tlx");
    ProgramOptionsRecord options;
    const platform::QueueFileLoad load = platform::LoadQueueFile(dir / "Harb.tlx", options);
    // A folder under the queue's name must not pass for a missing file, which would look like an
    // empty queue. It also stays in place, unlike a malformed file.
    EXPECT_TRUE(load.existed);
    EXPECT_FALSE(load.ioError.empty());
    EXPECT_TRUE(fs::is_directory(dir / "Harb.tlx"));
}

TEST(QueueStore, SaveIntoMissingFolderFails)
{
    TempDir dir;
    ProgramOptionsRecord options;
    std::string error;
    // A save does not create the folder it is pointed at; the list of names below shows that
    // nothing was left behind.
    EXPECT_FALSE(platform::SaveQueueFile(dir / "no-such-folder" / "Harb.tlx", {}, options, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(namesIn(dir.path()).empty());
}

TEST(QueueStore, FailedWriteLeavesTheOldFileWhole)
{
    TempDir dir;
    ProgramOptionsRecord options;
    const std::string old = queueBytes({}, options);
    writeFile(dir / "Harb.tlx", old);

    // A file size limit makes the write fail even for root, which ignores permission bits.
    // It is set in a child so that this process keeps its limits.
    const std::optional<int> exitCode = testsupport::RunInChild(
        [&] {
            // Writing past the size limit raises SIGXFSZ, which ends the process by default. With
            // the signal ignored the write fails with an error instead, and that is the path under
            // test.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{64, 64};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            // The item of 1000 letters takes the queue well past the limit of 64 bytes.
            const auto job = makeJob("PC1", std::string(1000, 'x'));
            std::string error;
            const bool saved =
                platform::SaveQueueFile(dir / "Harb.tlx", std::vector{job.get()}, options, &error);
            // The exit code tells the outcomes apart: 1 means the save went through, 2 that it
            // failed without a message, and 0 that it failed as expected.
            return saved ? 1 : (error.empty() ? 2 : 0);
        },
        10s);
    ASSERT_TRUE(exitCode) << "the saving child did not end";
    // A child ended by a signal is reported as 128 plus its number, so 139 would mean signal 11.
    ASSERT_LT(*exitCode, 128) << "ended by signal " << *exitCode - 128;
    EXPECT_EQ(*exitCode, 0);
    EXPECT_EQ(readFile(dir / "Harb.tlx"), old);
    // The partly written temporary file has been removed as well.
    EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"Harb.tlx"});
}

TEST(QueueStore, SaveKeepsTheModeAndFollowsALink)
{
    TempDir dir;
    ProgramOptionsRecord options;
    writeFile(dir / "real.tlx", "old");
    // Replaces the bits given by the umask with exactly 0600, so the check at the end can tell a
    // kept mode from a default one.
    fs::permissions(dir / "real.tlx", fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
    fs::create_symlink(dir / "real.tlx", dir / "Harb.tlx");
    ASSERT_TRUE(platform::SaveQueueFile(dir / "Harb.tlx", {}, options));
    // A rename onto the link's own name would have put a plain file in its place; the target has
    // to be replaced instead.
    EXPECT_TRUE(fs::is_symlink(dir / "Harb.tlx"));
    EXPECT_EQ(readFile(dir / "real.tlx"), queueBytes({}, options));
    EXPECT_EQ(fs::status(dir / "real.tlx").permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST(QueueStore, LockIsExclusiveAcrossOpenFiles)
{
    TempDir dir;
    const std::string queue = dir / "Harb.tlx";
    auto held = QueueFileLock::TryAcquire(queue);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(fs::exists(QueueFileLock::LockPathFor(queue)));

    // Starts as None, so the check below shows that the refused call set it.
    QueueFileLock::Failure failure = QueueFileLock::Failure::None;
    std::string error;
    // The second attempt comes from the same process and is still refused. A lock owned by the
    // process, such as an fcntl record lock, would let it through.
    EXPECT_EQ(QueueFileLock::TryAcquire(queue, failure, &error), nullptr);
    EXPECT_EQ(failure, QueueFileLock::Failure::HeldElsewhere);
    EXPECT_FALSE(error.empty());

    // Destroying the holder releases the lock, so the next attempt succeeds.
    held.reset();
    EXPECT_NE(QueueFileLock::TryAcquire(queue), nullptr);
}

TEST(QueueStore, LockHeldByAnotherProcess)
{
    TempDir dir;
    const std::string queue = dir / "Harb.tlx";
    // One pipe carries the child's report and the other the parent's leave to end. Both are made
    // before the fork so that the two processes share them.
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    testsupport::ForkedChild child([&] {
        const auto lock = QueueFileLock::TryAcquire(queue);
        const char ready = lock ? 'y' : 'n';
        char done = 0;
        [[maybe_unused]] auto wrote = ::write(toParent[1], &ready, 1);
        // Blocks until the parent writes, which keeps the lock held while the parent tries to take
        // it.
        [[maybe_unused]] auto got = ::read(toChild[0], &done, 1);
        return 0;
    });
    // A bare read could wait for ever: the parent holds the write end open too, so even the
    // child's death would bring no end of file. The poll limits the wait to 10 seconds.
    pollfd answer{toParent[0], POLLIN, 0};
    ASSERT_EQ(::poll(&answer, 1, 10000), 1) << "the child did not answer";
    char ready = 0;
    ASSERT_EQ(::read(toParent[0], &ready, 1), 1);
    EXPECT_EQ(ready, 'y');
    QueueFileLock::Failure failure = QueueFileLock::Failure::None;
    EXPECT_EQ(QueueFileLock::TryAcquire(queue, failure, nullptr), nullptr);
    EXPECT_EQ(failure, QueueFileLock::Failure::HeldElsewhere);

    const char done = 'x';
    // Must come before the wait, because the child sits in its read until this byte arrives.
    ASSERT_EQ(::write(toChild[1], &done, 1), 1);
    ASSERT_TRUE(child.waitFor(10s));
    for (int fd : {toParent[0], toParent[1], toChild[0], toChild[1]})
        ::close(fd);
    // The lock is free again once the process that held it has ended.
    EXPECT_NE(QueueFileLock::TryAcquire(queue), nullptr);
}

TEST(QueueStore, LockFileThatCannotBeMade)
{
    TempDir dir;
    QueueFileLock::Failure failure = QueueFileLock::Failure::None;
    // The folder is missing, so the lock file cannot be made. The caller must be able to tell this
    // from a lock that someone else holds.
    EXPECT_EQ(QueueFileLock::TryAcquire(dir / "missing" / "Harb.tlx", failure, nullptr), nullptr);
    EXPECT_EQ(failure, QueueFileLock::Failure::CannotOpen);
}
