/*
 * Starts the application object inside the test process and checks what a start, a close or a
 * refusal leaves behind in the settings, ProgramOptions, the job list, the message boxes and the
 * queue file. The usual path is to write a queue file, store its path, call start(), look at the
 * state, then close and read the file back. File and setting must be in place before start(),
 * which is when they are read. ProgramOptions and JobRunState outlive an application object, so
 * tests that start more than once reset them in between. The last tests run the built program as a
 * child process and exist only where HARBROOK_APP_PATH is defined.
 */
#include "app/single_instance.h"
#include "platform/queue_store.h"
#include "tests/gui/app_support.h"
#include "tests/support/child_process.h"
#include "ui/models/job_schedule.h"
#include "ui/widgets/drop_wnd.h"
#include "ui/widgets/favorite_tree.h"
#include "ui/widgets/main_frame.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <chrono>
#include <csignal>
#include <optional>

namespace {

using guitest::AppTest;
namespace fs = std::filesystem;

// The path as std::string, the form fs::path takes, so that the first-start test can remove the
// folder around it.
std::string defaultQueueFile()
{
    return AppSettings::defaultQueuePath().toStdString();
}

// Gives each recorded message box as "caption|text". The records are used up by the call: a second
// call right after the first returns an empty list, which the tests rely on to show that no
// further message came.
QStringList askedTexts()
{
    QStringList texts;
    for (const CMessageBox::Asked &asked : CMessageBox::takeAsked())
        texts << asked.caption + '|' + asked.text;
    return texts;
}

// A path can be lacking in two ways, with no key at all or with a key holding an empty string.
// Both have to lead to the same default path, written back to the settings.
TEST_F(AppTest, FirstStartWritesTheDefaultPathBackAndStartsEmpty)
{
    for (const char *stored : {"missing", "empty"}) {
        guitest::programSettings()->clear();
        // Without this the folder left by an earlier start would satisfy the isDir() check below,
        // and nothing would show that start() makes it.
        fs::remove_all(fs::path(defaultQueueFile()).parent_path());
        if (stored == std::string("empty"))
            guitest::setQueuePathSetting(QString());

        ASSERT_TRUE(start()) << stored;
        const QString expected = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
                                 + QStringLiteral("/Harb.tlx");
        EXPECT_EQ(guitest::queuePathSetting(), expected) << stored;
        EXPECT_EQ(app->queuePathSetting(), expected);
        EXPECT_EQ(ProgramOptions.queuePath, expected.toStdString());
        EXPECT_TRUE(QFileInfo(QFileInfo(expected).absolutePath()).isDir())
            << "the folder is made for the queue file";
        // The folder has been made, but a queue file was not found there, so the option values
        // below are the built-in defaults: no automatic shutdown and a visible drop window.
        EXPECT_EQ(ProgramOptions.queueFileExists, 0);
        EXPECT_EQ(app->jobList()->jobCount(), 0);
        EXPECT_EQ(ProgramOptions.autoShutdown, 0);
        EXPECT_TRUE(app->mainFrame()->isVisible());
        ASSERT_TRUE(app->mainFrame()->dropWindow());
        EXPECT_TRUE(app->mainFrame()->dropWindow()->isVisible());
        EXPECT_TRUE(askedTexts().isEmpty());
        EXPECT_EQ(JobRunState.currentJob.load(), nullptr);
        // The application goes first, since it holds the instance lock that would refuse the next
        // round's start. The run state is reset once nothing uses it any more.
        app.reset();
        testsupport::resetRunState();
    }
}

// The file and its folder "elsewhere" are not made here, yet the start succeeds and the setting
// keeps its value instead of falling back to the default path.
TEST_F(AppTest, TheStoredPathIsUsedAsItIs)
{
    const fs::path queue = dir / "elsewhere" / "mine.tlx";
    guitest::setQueuePathSetting(QString::fromStdString(queue.string()));
    ASSERT_TRUE(start());
    EXPECT_EQ(ProgramOptions.queuePath, queue.string());
    EXPECT_EQ(guitest::queuePathSetting().toStdString(), queue.string());
}

// Covers the options in three combinations, so that a mix-up of the two bytes shows. Case{1, 0},
// for example, must give a checked 32773, an unchecked 32775 and no drop window at all.
TEST_F(AppTest, JobsAndOptionsOfTheQueueFileAreThereBeforeAnythingRuns)
{
    struct Case {
        std::uint8_t autoShutdown;
        std::uint8_t dropWindow;
    };
    for (const Case c : {Case{1, 0}, Case{0, 1}, Case{1, 1}}) {
        // Resetting at the top of the round keeps the option values loaded in the round before
        // from passing for values read from this file.
        testsupport::resetRunState();
        const fs::path queue = dir / "queue.tlx";
        ProgramOptionsRecord stored;
        stored.autoShutdown = c.autoShutdown;
        stored.dropWindow = c.dropWindow;
        stored.defaultSettings.m_strSaveFolder = "/srv/incoming";
        std::vector<std::unique_ptr<CJob>> jobs;
        jobs.push_back(guitest::storedJob("/srv/a", JS_WAITING));
        jobs.push_back(guitest::storedJob("/srv/b", JS_PAUSED));
        // The jobs are moved away here, which is why the vector is built anew in each round.
        guitest::writeQueue(queue, std::move(jobs), stored);
        guitest::setQueuePathSetting(QString::fromStdString(queue.string()));

        ASSERT_TRUE(start());
        EXPECT_EQ(ProgramOptions.queueFileExists, 1);
        EXPECT_EQ(ProgramOptions.defaultSettings.m_strSaveFolder, "/srv/incoming");
        CJobSchedule *jobList = app->jobList();
        ASSERT_EQ(jobList->jobCount(), 2);
        EXPECT_EQ(jobList->jobAt(0)->m_listItems.front(), "/srv/a");
        EXPECT_EQ(jobList->jobAt(0)->state(), JS_WAITING) << "no job starts by itself";
        EXPECT_EQ(jobList->jobAt(1)->state(), JS_PAUSED);
        EXPECT_EQ(JobRunState.currentJob.load(), nullptr);

        EXPECT_EQ(command(32773)->isChecked(), c.autoShutdown == 1);
        EXPECT_EQ(command(32775)->isChecked(), c.dropWindow == 1);
        EXPECT_EQ(app->mainFrame()->dropWindow() != nullptr, c.dropWindow == 1);
        // The settings tree was built from the loaded values.
        CFavoriteTree *tree = CFavoriteTree::settingsTree();
        ASSERT_TRUE(tree);
        const auto folder =
            tree->findItems(QStringLiteral("/srv/incoming"), Qt::MatchExactly | Qt::MatchRecursive);
        // One match shows that the folder reached the tree and was not entered twice.
        EXPECT_EQ(folder.size(), 1);
        app.reset();
    }
}

// A damaged file is not fatal: start() still returns true, the user gets one message, the damaged
// file is kept under a second name and the jobs before the damage are loaded.
TEST_F(AppTest, AMalformedQueueFileIsReportedRenamedAsideAndTheGoodJobsKept)
{
    const fs::path queue = dir / "queue.tlx";
    std::vector<std::unique_ptr<CJob>> jobs;
    jobs.push_back(guitest::storedJob("/srv/first", JS_WAITING));
    jobs.push_back(guitest::storedJob("/srv/second", JS_WAITING));
    guitest::writeQueue(queue, std::move(jobs), ProgramOptionsRecord{});
    const std::string whole = testsupport::readFile(queue);
    // An empty queue takes 27 bytes, 4 of them the job count, so 23 bytes follow the jobs. Cutting
    // 30 removes those 23 and the last 7 bytes of the second job, and leaves the first job whole.
    testsupport::writeFile(queue, whole.substr(0, whole.size() - 30)); // cut inside job two
    guitest::setQueuePathSetting(QString::fromStdString(queue.string()));

    ASSERT_TRUE(start());
    EXPECT_EQ(askedTexts(), QStringList{QStringLiteral("Harbrook|檔案格式錯誤.")});
    EXPECT_TRUE(fs::exists(queue.string() + ".bad"));
    // The good job is the queue file again at once.
    const std::string kept = testsupport::readFile(queue);
    // Needed as an argument for the options read along with the jobs. The check looks at the
    // number of jobs alone.
    ProgramOptionsRecord keptOptions;
    EXPECT_EQ(DeserializeQueue({reinterpret_cast<const std::uint8_t *>(kept.data()), kept.size()},
                               keptOptions)
                  .jobs.size(),
              1u);
    ASSERT_EQ(app->jobList()->jobCount(), 1);
    EXPECT_EQ(app->jobList()->jobAt(0)->m_listItems.front(), "/srv/first");
    EXPECT_TRUE(app->mainFrame()->isVisible());
}

TEST_F(AppTest, ASecondCopyIsWarnedAndEndsWithoutAWindow)
{
    ASSERT_TRUE(start());
    // The lock is tried in the constructor, so the warning is already recorded before
    // InitInstance() is called. InitInstance() then has to fail without asking a second time.
    CHarbrookApp second(testOptions());
    EXPECT_FALSE(second.holdsInstanceLock());
    EXPECT_EQ(askedTexts(),
              QStringList{QStringLiteral("警告|為保持記錄檔一致,本程式不允許重覆執行")});
    EXPECT_FALSE(second.InitInstance({}));
    EXPECT_FALSE(second.mainFrame());
    EXPECT_TRUE(askedTexts().isEmpty()) << "no further message";
    EXPECT_TRUE(app->mainFrame()->isVisible()) << "the first copy goes on";

    // Once the first copy has ended, the next one starts.
    app.reset();
    // Destroying the first application gave the lock back. The global state it left must also be
    // cleared before another one starts in the same process.
    testsupport::resetRunState();
    EXPECT_TRUE(start());
}

TEST_F(AppTest, TheLockOfACopyThatDiedIsTakenOver)
{
    // A process that really ran and ended supplies a process id that no longer belongs to a
    // running program. An invented number could hit a live process, and the lock would then count
    // as held.
    testsupport::ChildProcess gone({"/bin/true"}, {}, dir.path());
    ASSERT_TRUE(gone.waitFor(std::chrono::seconds(10)));
    const pid_t deadPid = gone.pid();
    const QString lockPath = SingleInstance::lockPath();
    // No application has been started in this test yet, so the folder of the lock file may not
    // exist.
    QDir().mkpath(QFileInfo(lockPath).absolutePath());
    // QLockFile keeps the process id, the application name and the host name on separate lines.
    // The host has to be this machine, because a process id from another host cannot be checked
    // and the lock would not be seen as left behind.
    testsupport::writeFile(lockPath.toStdString(), std::to_string(deadPid) + "\nharbrook\n"
                                                       + QSysInfo::machineHostName().toStdString()
                                                       + "\n");
    ASSERT_TRUE(start());
    EXPECT_TRUE(askedTexts().isEmpty());
}

TEST_F(AppTest, AQueueFileHeldByTheCommandLineToolIsRefused)
{
    const fs::path queue = dir / "queue.tlx";
    guitest::setQueuePathSetting(QString::fromStdString(queue.string()));
    // The lock object has to stay alive across start(), as it stands for another program that is
    // using the queue.
    auto held = platform::QueueFileLock::TryAcquire(queue.string());
    ASSERT_TRUE(held);
    EXPECT_FALSE(start());
    const QStringList asked = askedTexts();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.front().contains(QString::fromStdString(queue.string())));
    // After a failed start the application object still exists and can be asked, but it has no
    // main window.
    EXPECT_FALSE(app->mainFrame());
}

TEST_F(AppTest, AQueueFileThatCannotBeReadIsNeitherUsedNorOverwritten)
{
    // A folder where the queue file should be: it exists but reads fail.
    const fs::path queue = dir / "queue.tlx";
    // The subfolder makes the folder non-empty, so a plain remove() could not take it away. The
    // last check finds it at its old place, which also rules out that it was renamed aside like a
    // malformed file.
    fs::create_directories(queue / "inside");
    guitest::setQueuePathSetting(QString::fromStdString(queue.string()));
    EXPECT_FALSE(start());
    const QStringList asked = askedTexts();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.front().startsWith(QStringLiteral("Harbrook|無法讀取工作檔案 ")));
    EXPECT_FALSE(app->mainFrame());
    EXPECT_TRUE(fs::is_directory(queue / "inside"));
}

// The two queues differ in item and job state, so the job list tells which file was read. The path
// given at the start holds for this run alone: the setting still names the stored file afterwards.
TEST_F(AppTest, AQueueFileNamedOnTheCommandLineIsReadAndWrittenInsteadOfTheStoredOne)
{
    const fs::path stored = dir / "stored.tlx";
    const fs::path named = dir / "named.tlx";
    std::vector<std::unique_ptr<CJob>> storedJobs;
    storedJobs.push_back(guitest::storedJob("/srv/stored", JS_WAITING));
    guitest::writeQueue(stored, std::move(storedJobs), ProgramOptionsRecord{});
    std::vector<std::unique_ptr<CJob>> namedJobs;
    namedJobs.push_back(guitest::storedJob("/srv/named", JS_PAUSED));
    guitest::writeQueue(named, std::move(namedJobs), ProgramOptionsRecord{});
    // Taken before the start, to be compared byte for byte after the close.
    const std::string storedBytes = testsupport::readFile(stored);
    guitest::setQueuePathSetting(QString::fromStdString(stored.string()));

    ASSERT_TRUE(start({QString::fromStdString(named.string())}));
    ASSERT_EQ(app->jobList()->jobCount(), 1);
    EXPECT_EQ(app->jobList()->jobAt(0)->m_listItems.front(), "/srv/named");
    // Changes an option so that the file written at the end differs from the one prepared above.
    // The value 1 read back below proves that the named file was saved.
    command(32773)->trigger();
    ASSERT_TRUE(closeAndWait());

    EXPECT_EQ(testsupport::readFile(stored), storedBytes) << "the stored queue is not replaced";
    const auto back = guitest::readQueue(named);
    EXPECT_FALSE(back->formatError);
    ASSERT_EQ(back->jobs.size(), 1u);
    EXPECT_EQ(back->jobs[0]->m_listItems.front(), "/srv/named");
    EXPECT_EQ(back->options.autoShutdown, 1);
    EXPECT_EQ(guitest::queuePathSetting().toStdString(), stored.string());
}

// A queue file asked for by name that is not there: said, and nothing starts or is created.
TEST_F(AppTest, AQueueFileNamedOnTheCommandLineThatDoesNotExistIsReportedAndEndsTheStart)
{
    const fs::path named = dir / "typo.tlx";
    EXPECT_FALSE(start({QString::fromStdString(named.string())}));
    const QStringList asked = askedTexts();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked.front().startsWith(QStringLiteral("Harbrook|找不到工作檔案 ")))
        << asked.front().toStdString();
    EXPECT_TRUE(asked.front().contains(QString::fromStdString(named.string())));
    EXPECT_FALSE(app->mainFrame());
    // A mistyped name must not leave a new empty queue behind, nor a lock file beside it.
    EXPECT_FALSE(fs::exists(named));
    EXPECT_FALSE(fs::exists(named.string() + ".lock"));
}

TEST_F(AppTest, CloseWithNoJobWritesTheQueueFileAndEnds)
{
    const fs::path queue = dir / "queue.tlx";
    guitest::setQueuePathSetting(QString::fromStdString(queue.string()));
    ASSERT_TRUE(start());
    // Counts are compared with the value before the action, here and in the other tests, so
    // records from earlier do not matter.
    const int powerOffsBefore = guitest::powerOffRecords();
    ASSERT_TRUE(closeAndWait());
    EXPECT_FALSE(app->mainFrame()->isVisible());
    EXPECT_EQ(guitest::powerOffRecords(), powerOffsBefore);
    // The empty queue with the default settings: count, settings body, the two bytes.
    const std::string bytes = testsupport::readFile(queue);
    // The parts add up to 4 bytes of job count, 21 of settings and 2 option bytes, 27 in all. A
    // change of the file format shows up here first.
    ASSERT_EQ(bytes.size(), 27u);
    EXPECT_EQ(bytes.substr(0, 4), std::string(4, '\0'));
    // The length 2 is needed: the literal begins with a zero byte, and without a length
    // std::string would stop there and be empty.
    EXPECT_EQ(bytes.substr(25), std::string("\x00\x01", 2));
}

TEST_F(AppTest, CloseWithAutomaticShutdownPowersOffAfterTheSave)
{
    const fs::path queue = dir / "queue.tlx";
    ProgramOptionsRecord stored;
    stored.autoShutdown = 1;
    guitest::writeQueue(queue, {}, stored);
    guitest::setQueuePathSetting(QString::fromStdString(queue.string()));
    ASSERT_TRUE(start());
    // With the prepared file gone, a file found when the countdown opens can only have been
    // written by this run.
    fs::remove(queue);
    const int before = guitest::powerOffRecords();
    bool savedBeforeCountdown = false;
    // The handler looks at the disk and leaves the dialog alone, so the countdown runs to its end
    // and the computer would be switched off, which the record count shows as one more entry.
    const auto answer =
        guitest::onNextModal([&](QDialog &) { savedBeforeCountdown = fs::exists(queue); });
    ASSERT_TRUE(closeAndWait());
    EXPECT_TRUE(savedBeforeCountdown);
    EXPECT_EQ(guitest::powerOffRecords() - before, 1) << "the count ran out: power off";
}

// The file is read back after each command while the program is still running, so the new values
// cannot come from the save at close. The drop window goes from 1 to 0 and automatic shutdown from
// 0 to 1.
TEST_F(AppTest, OptionCommandsAreCheckpointedAtOnce)
{
    const fs::path queue = dir / "queue.tlx";
    guitest::setQueuePathSetting(QString::fromStdString(queue.string()));
    ASSERT_TRUE(start());
    command(32775)->trigger();
    EXPECT_EQ(guitest::readQueue(queue)->options.dropWindow, 0);
    command(32773)->trigger();
    EXPECT_EQ(guitest::readQueue(queue)->options.autoShutdown, 1);
    // The tree shows the new values at once.
    CFavoriteTree *tree = CFavoriteTree::settingsTree();
    ASSERT_TRUE(tree);
    // Looks up the value shown under a label, which is the text of the label's single child. A
    // label that is missing, appears twice or has another number of children gives an empty
    // string, so the comparison fails instead of reading a null item.
    const auto valueUnder = [tree](const char *node) {
        const auto found =
            tree->findItems(QString::fromUtf8(node), Qt::MatchExactly | Qt::MatchRecursive);
        return found.size() == 1 && found[0]->childCount() == 1 ? found[0]->child(0)->text(0)
                                                                : QString();
    };
    EXPECT_EQ(valueUnder("拖放視窗"), QStringLiteral("否"));
    EXPECT_EQ(valueUnder("自動關機(此選項Windows NT不支援)"), QStringLiteral("是"));
}

TEST_F(AppTest, ATerminationSignalRunsTheCloseAndSavesTheQueueButNeverPowersOff)
{
    const fs::path queue = dir / "queue.tlx";
    ProgramOptionsRecord stored;
    stored.autoShutdown = 1;
    guitest::writeQueue(queue, {}, stored);
    guitest::setQueuePathSetting(QString::fromStdString(queue.string()));
    ASSERT_TRUE(start());
    fs::remove(queue);
    const int powerOffsBefore = guitest::powerOffRecords();
    // Must hold before the signal is raised. Without a handler SIGTERM ends the whole test
    // process.
    ASSERT_TRUE(app->watchesTerminationSignals());
    bool ended = false;
    // Connected before the signal, so that the end cannot be missed. The close runs while
    // waitFor() below keeps the event loop going.
    QObject::connect(app.get(), &CHarbrookApp::finished, [&ended] { ended = true; });
    ASSERT_EQ(::raise(SIGTERM), 0);
    ASSERT_TRUE(guitest::waitFor([&ended] { return ended; }));
    EXPECT_TRUE(fs::exists(queue));
    EXPECT_EQ(guitest::readQueue(queue)->options.autoShutdown, 1) << "the option is kept";
    EXPECT_EQ(guitest::powerOffRecords(), powerOffsBefore);
}

#ifdef HARBROOK_APP_PATH
TEST_F(AppTest, TheBuiltProgramHoldsTheSingleInstanceLockAndEndsCleanlyOnSigterm)
{
    // Named on the command line: the child runs without the test's settings location.
    const fs::path queue = dir / "child.tlx";
    // The file has to exist, because a queue named on the command line that is not there ends the
    // start.
    guitest::writeQueue(queue, {}, ProgramOptionsRecord{});
    // Whatever fails below, the child does not outlive the test.
    testsupport::ChildProcess child({HARBROOK_APP_PATH, queue.string()},
                                    {{"QT_QPA_PLATFORM", "offscreen"}}, dir.path());
    ASSERT_TRUE(child.running());
    // Reads the owner out of the lock file without trying to take the lock. Comparing the process
    // id makes sure that it is this child and not a leftover entry of another process.
    const auto childHoldsLock = [&] {
        QLockFile probe(SingleInstance::lockPath());
        qint64 pid = 0;
        QString host, application;
        return probe.getLockInfo(&pid, &host, &application) && pid == child.pid();
    };
    ASSERT_TRUE(guitest::waitFor(childHoldsLock, 10000));
    // Give the child the time to finish its start-up before it is asked to end.
    ASSERT_TRUE(guitest::waitFor([&] { return fs::exists(queue.string() + ".lock"); }, 10000));

    // This copy lives in the test process, so the refusal here works across two processes, unlike
    // in the test with a second object above.
    CHarbrookApp second(testOptions());
    EXPECT_FALSE(second.holdsInstanceLock());
    EXPECT_FALSE(second.InitInstance({}));
    EXPECT_EQ(askedTexts().size(), 1);

    child.sendSignal(SIGTERM);
    const std::optional<int> exitCode = child.waitFor(std::chrono::seconds(10));
    ASSERT_TRUE(exitCode);
    // Codes from 128 up stand for an end by signal. A child killed by SIGTERM would give 143,
    // reported as signal 15.
    EXPECT_LT(*exitCode, 128) << "ended by signal " << *exitCode - 128;
    EXPECT_EQ(*exitCode, 0);
    EXPECT_EQ(testsupport::readFile(queue).size(), 27u) << "the child saved its queue";
}

// --help and --version answer on the terminal and need no display at all.
TEST(BuiltProgram, HelpAndVersionAnswerOnTheTerminalWithoutADisplay)
{
    // The answer is compared by its beginning, so the usage text may grow. The line break after
    // "0.1" still pins the version, as "0.1.2" would not match.
    struct Case {
        const char *option;
        const char *startOfAnswer;
    };
    testsupport::TempDir output;
    for (const Case c : {Case{"--help", "usage: harbrook"}, Case{"--version", "harbrook 0.1\n"},
                         Case{"-h", "usage: harbrook"}}) {
        SCOPED_TRACE(c.option);
        // Empty display names: a program that tried to open a display would fail here.
        const testsupport::ProcessResult result = testsupport::RunProcess(
            {HARBROOK_APP_PATH, c.option},
            {{"QT_QPA_PLATFORM", "xcb"}, {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, output.path(),
            std::chrono::seconds(10));
        // There is no value if the program gave no exit code, and the next line must not read an
        // empty optional.
        ASSERT_TRUE(result.exitCode);
        EXPECT_EQ(*result.exitCode, 0);
        EXPECT_TRUE(result.output.starts_with(c.startOfAnswer)) << result.output;
    }
}
#endif

} // namespace
