/*
 * Runs the harbrook-cli executable as a child process and checks its exit code, its two output
 * streams and the queue file it leaves behind. Each test works in a temporary folder of its own,
 * where the queue file does not exist until the test or an add run writes it. Some tests first
 * write a queue in-process through the core and platform code, so the command line is checked
 * against the same format the library reads and writes. The exit codes expected here are 0 for
 * success, 2 for wrong usage, 3 for a malformed queue and 4 for a queue locked by another program.
 */
#include "core/queue_file.h"
#include "platform/queue_store.h"

#include "tests/support/child_process.h"
#include "tests/support/test_env.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs harbrook-cli in folder with the given words; stdout and stderr go to files of a
// folder of their own. A run that does not end within its bound is killed (exit code -1).
CliRun runCli(const fs::path &folder, const std::vector<std::string> &args)
{
    std::vector<std::string> words{HARBROOK_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    const TempDir outputs;
    testsupport::ProcessResult result =
        testsupport::RunProcess(words, {}, outputs.path(), std::chrono::seconds(60), folder);
    // A run without an exit code is reported as -1, which no test expects, so it fails the exit
    // code checks.
    return {result.exitCode.value_or(-1), std::move(result.output), std::move(result.errors)};
}

// A parse error marks the test as failed but does not stop it: the caller gets an empty object,
// and lookups in it give default values.
QJsonObject parsedJson(const std::string &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return document.object();
}

std::string bytesOf(const std::vector<std::uint8_t> &bytes)
{
    return {bytes.begin(), bytes.end()};
}

// Turns pairs of hex digits into bytes, so "FFFF 0100" gives the four bytes FF FF 01 00. Spaces
// may stand only between pairs, and a single digit left at the end is ignored.
std::string hex(std::string_view text)
{
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        bytes += static_cast<char>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16));
        i += 2;
    }
    return bytes;
}

// True only for text whose single newline is its last character; empty output and a second line
// both fail.
bool isOneLine(const std::string &text)
{
    return !text.empty() && std::count(text.begin(), text.end(), '\n') == 1 && text.back() == '\n';
}

// Tests name the queue either as "Harb.tlx", relative to the folder the program runs in, or by the
// full path in queue; both mean the same file.
class CliVerbs : public ::testing::Test {
protected:
    // add refuses a save folder that does not exist, so dl has to be there before any run.
    void SetUp() override { fs::create_directory(dir / "dl"); }

    TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in order of
    // declaration.
    const std::string queue = (dir / "Harb.tlx").string();
};

} // namespace

TEST_F(CliVerbs, AddWritesTheExpectedBytes)
{
    const CliRun run = runCli(dir.path(), {"add", "Harb.tlx", "--save", "dl", "--overwrite",
                                           "--wait-on-error", "\\\\PC1\\d\\a.txt"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string folder = (dir / "dl").string();
    // Below 255 bytes the folder's length takes a single byte, which is what the expected bytes
    // are built with; a longer temporary path would need the longer prefix.
    ASSERT_LT(folder.size(), 255u);
    // In order: a job count of 1, the tag that introduces the class CJob, the job's settings, its
    // reserved and ask fields, the computer, the state, and one item of 0x0D = 13 bytes. The last
    // line holds the default settings, which the chosen modes leave alone, and the two option
    // bytes. The relative "dl" is expected as a full path.
    const std::string expected =
        hex("01000000 FFFF 0100 0400") + "CJob" + std::string(1, char(folder.size())) + folder
        + hex(
            "00000000 01000000 00000000 00000000 01000000") // abandon, overwrite, ask, resume, wait
        + hex("01000000 01000000 03") + "PC1" + hex("00000000 01000000 0D") + "\\\\PC1\\d\\a.txt"
        + hex("00 01000000 00000000 01000000 00000000 00000000 00 01");
    EXPECT_EQ(readFile(queue), expected);
}

// Fields the fixture gives different values, so that none can stand in for another, and names
// that JSON cannot carry exactly: their bytes come in hex beside them.
TEST_F(CliVerbs, ShowJsonTellsEveryFieldApartAndGivesTheBytesOfEveryPath)
{
    // The byte E9 followed by a newline is not valid UTF-8, so a JSON string cannot hold this name
    // unchanged.
    const std::string item = "/srv/raw\xE9\nname";
    const std::string folder = "/dl/\xFF";
    auto job = std::make_unique<CJob>();
    job->SetComputer("PC\x80");
    job->AddItem(item);
    job->m_settings.m_strSaveFolder = folder;
    job->m_bAskSameFile = 0;
    job->m_nReserved = 7;
    job->setState(JS_PAUSED);
    ProgramOptionsRecord options;
    // Writes the file in-process, because the test needs field values such as reserved 7 and the
    // paused state. The vector only borrows the job, which the unique_ptr keeps owning.
    ASSERT_TRUE(platform::SaveQueueFile(queue, std::vector{job.get()}, options));

    const CliRun run = runCli(dir.path(), {"show", queue, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QJsonObject first = parsedJson(run.out)["jobs"].toArray()[0].toObject();
    EXPECT_EQ(first["askSameFile"].toInt(), 0);
    EXPECT_EQ(first["reserved"].toInt(), 7);
    EXPECT_EQ(first["state"].toInt(), JS_PAUSED);
    // The hex holds the name's own bytes: e9 and 0a stand between "raw" (726177) and "name"
    // (6e616d65).
    EXPECT_EQ(first["itemBytes"].toArray(), (QJsonArray{"2f7372762f726177e90a6e616d65"}));
    EXPECT_EQ(first["computerBytes"].toString(), "504380");
    EXPECT_EQ(first["settings"].toObject()["saveFolderBytes"].toString(), "2f646c2fff");

    const CliRun text = runCli(dir.path(), {"show", queue});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    // The text form passes the byte E9 through as it is but writes the newline as a backslash and
    // an n, so an item stays on one line.
    EXPECT_NE(text.out.find("    /srv/raw\xE9\\nname\n"), std::string::npos) << text.out;
}

TEST_F(CliVerbs, AddThenShowJsonRoundTrips)
{
    // Both items go into one job, although one is a UNC path and the other an smb address.
    ASSERT_EQ(runCli(dir.path(), {"add", "Harb.tlx", "--save", "dl", "\\\\PC1\\d\\first",
                                  "smb://PC1/d/second", "--resume"})
                  .exitCode,
              0);
    // Uses the other spellings: the full queue path, --save= with the value attached, a trailing
    // slash on the folder, and -- before the item. The slash must be gone from the stored folder.
    ASSERT_EQ(runCli(dir.path(), {"add", queue, "--save=" + (dir / "dl/").string(),
                                  "--abandon-on-error", "--", "local \"本\"\tname"})
                  .exitCode,
              0);

    const CliRun run = runCli(dir.path(), {"show", queue, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.err.empty());
    const QJsonObject root = parsedJson(run.out);
    const QJsonArray jobs = root["jobs"].toArray();
    ASSERT_EQ(jobs.size(), 2);

    const QJsonObject first = jobs[0].toObject();
    EXPECT_EQ(first["state"].toInt(), JS_WAITING);
    EXPECT_EQ(first["computer"].toString(), "PC1");
    EXPECT_EQ(first["askSameFile"].toInt(), 1);
    EXPECT_EQ(first["reserved"].toInt(), 1);
    // The smb address becomes a UNC path with its host in lower case, while the path given as UNC
    // keeps its case.
    EXPECT_EQ(first["items"].toArray(), (QJsonArray{"\\\\PC1\\d\\first", "\\\\pc1\\d\\second"}));
    const QJsonObject settings = first["settings"].toObject();
    EXPECT_EQ(settings["saveFolder"].toString().toStdString(), (dir / "dl").string());
    // Choosing --resume clears the other two same-file flags, while the on-error mode keeps the
    // default.
    EXPECT_EQ(settings["resume"].toInt(), 1);
    EXPECT_EQ(settings["ask"].toInt(), 0);
    EXPECT_EQ(settings["overwrite"].toInt(), 0);
    EXPECT_EQ(settings["abandonOnError"].toInt(), 1);

    const QJsonObject second = jobs[1].toObject();
    // An item that names no computer is filed under the local computer's name, and its relative
    // path is completed from the folder the program ran in.
    EXPECT_EQ(second["computer"].toString(), QString::fromUtf8("本地電腦"));
    EXPECT_EQ(second["items"].toArray()[0].toString().toStdString(),
              (dir / "local \"本\"\tname").string());
    EXPECT_EQ(second["settings"].toObject()["saveFolder"].toString().toStdString(),
              (dir / "dl").string());

    // The modes and folders chosen for the two jobs must not leak into the file's default
    // settings.
    const QJsonObject defaults = root["defaultSettings"].toObject();
    EXPECT_EQ(defaults["saveFolder"].toString(), "");
    EXPECT_EQ(defaults["ask"].toInt(), 1);
    EXPECT_EQ(defaults["waitOnError"].toInt(), 0);
    EXPECT_EQ(root["autoShutdown"].toInt(), 0);
    EXPECT_EQ(root["dropWindow"].toInt(), 1);
}

TEST_F(CliVerbs, AddTakesUnchosenModesFromTheFileAndKeepsItsJobs)
{
    auto old = std::make_unique<CJob>();
    old->SetComputer("OLD");
    std::vector<CJob *> jobs{old.get()};
    ProgramOptionsRecord options;
    // These defaults differ from the built-in ones in both groups. Overwrite and wait are the two
    // flags set, which meets the rule that a record's flags add up to 2; otherwise loading would
    // replace them.
    options.defaultSettings.m_bAsk = 0;
    options.defaultSettings.m_bOverwrite = 1;
    options.defaultSettings.m_bWaitOnError = 1;
    options.defaultSettings.m_bAbandonOnError = 0;
    options.autoShutdown = 1;
    ASSERT_TRUE(platform::SaveQueueFile(queue, jobs, options));
    const std::string before = readFile(queue);

    // Only the same-file mode is chosen here, so ask must displace the file's overwrite while the
    // on-error mode still comes from the file.
    ASSERT_EQ(runCli(dir.path(), {"add", "Harb.tlx", "--save", "dl", "--ask", "/x"}).exitCode, 0);
    const std::string after = readFile(queue);
    const std::vector<std::uint8_t> bytes(after.begin(), after.end());
    ProgramOptionsRecord loaded;
    const QueueLoadResult result = DeserializeQueue(bytes, loaded);
    ASSERT_FALSE(result.formatError) << result.errorDetail;
    ASSERT_EQ(result.jobs.size(), 2u);
    EXPECT_EQ(result.jobs[0]->m_strComputer, "OLD");
    const CDLValue &added = result.jobs[1]->m_settings;
    EXPECT_EQ(added.m_bAsk, 1);
    EXPECT_EQ(added.m_bOverwrite, 0);
    EXPECT_EQ(added.m_bWaitOnError, 1);
    EXPECT_EQ(added.m_bAbandonOnError, 0);
    EXPECT_EQ(loaded.autoShutdown, 1);
    // The first job's record and the options are rewritten byte for byte.
    EXPECT_EQ(after.substr(4, before.size() - 27), before.substr(4, before.size() - 27));
    // The last 23 bytes are the default settings, 21 bytes with an empty folder, and two option
    // bytes. The 27 above is those 23 plus the leading four-byte job count, which goes from 1 to 2
    // and is therefore left out of the comparison.
    EXPECT_EQ(after.substr(after.size() - 23), before.substr(before.size() - 23));
}

TEST_F(CliVerbs, ShowOfAMissingFileIsTheEmptyQueue)
{
    const CliRun run = runCli(dir.path(), {"show", "Harb.tlx", "--json"});
    EXPECT_EQ(run.exitCode, 0);
    const QJsonObject root = parsedJson(run.out);
    EXPECT_TRUE(root["jobs"].toArray().isEmpty());
    EXPECT_EQ(root["defaultSettings"].toObject()["abandonOnError"].toInt(), 1);
    EXPECT_EQ(root["dropWindow"].toInt(), 1);
    // Showing must not create the file it failed to find.
    EXPECT_FALSE(fs::exists(queue));
}

TEST_F(CliVerbs, MalformedFileIsShownAsFarAsItGoesAndLeftAlone)
{
    auto first = std::make_unique<CJob>();
    first->SetComputer("PC1");
    auto second = std::make_unique<CJob>();
    second->SetComputer("PC2");
    ProgramOptionsRecord options;
    std::string bytes = bytesOf(SerializeQueue(std::vector{first.get(), second.get()}, options));
    // The options at the end take 23 bytes, so cutting 30 removes 7 more from the second job: its
    // item count and three bytes of its state. Its computer name is still in the file, yet the
    // incomplete job must not be shown.
    bytes.resize(bytes.size() - 30);
    writeFile(queue, bytes);

    for (const bool json : {false, true}) {
        std::vector<std::string> args{"show", "Harb.tlx"};
        if (json)
            args.push_back("--json");
        const CliRun run = runCli(dir.path(), args);
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_TRUE(isOneLine(run.err)) << run.err;
        EXPECT_NE(run.err.find("檔案格式錯誤."), std::string::npos) << run.err;
        EXPECT_NE(run.out.find("PC1"), std::string::npos);
        EXPECT_EQ(run.out.find("PC2"), std::string::npos);
        if (json) {
            EXPECT_EQ(parsedJson(run.out)["jobs"].toArray().size(), 1);
        }
    }
    // add has to give up instead of saving the one job it could read, since that would lose the
    // rest of the file.
    const CliRun add = runCli(dir.path(), {"add", "Harb.tlx", "--save", "dl", "/x"});
    EXPECT_EQ(add.exitCode, 3);
    EXPECT_TRUE(isOneLine(add.err)) << add.err;
    EXPECT_EQ(readFile(queue), bytes);
    EXPECT_FALSE(fs::exists(queue + ".bad"));
}

TEST_F(CliVerbs, VersionAndHelpAnswerOnStandardOutput)
{
    const CliRun version = runCli(dir.path(), {"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "harbrook-cli 0.1\n");
    EXPECT_TRUE(version.err.empty());
    const CliRun help = runCli(dir.path(), {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    // Only one usage line is looked for, so the rest of the help text can change freely.
    EXPECT_NE(help.out.find("harbrook-cli --version"), std::string::npos) << help.out;
}

TEST_F(CliVerbs, UsageErrorsExitWith2AndChangeNothing)
{
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"show"},
        {"show", "Harb.tlx", "--yaml"},
        {"add", "Harb.tlx", "/x"},
        {"add", "Harb.tlx", "--save", "dl"},
        {"add", "Harb.tlx", "--save"},
        {"add", "Harb.tlx", "--save", "missing-folder", "/x"},
        {"add", "Harb.tlx", "--save", "Harb.tlx.txt", "/x"},
        {"add", "Harb.tlx", "--save", "dl", "--resume", "--overwrite", "/x"},
        {"add", "Harb.tlx", "--save", "dl", "--wait-on-error", "--abandon-on-error", "/x"},
        {"add", "Harb.tlx", "--save", "dl", "--bogus", "/x"},
    };
    // Makes "Harb.tlx.txt" an existing path that is no folder, a different case from the missing
    // folder.
    writeFile(dir / "Harb.tlx.txt", "a file, not a folder");
    for (const auto &args : cases) {
        const CliRun run = runCli(dir.path(), args);
        // back() must not be called on the empty list of the first case.
        const std::string words = args.empty() ? "(none)" : args.back();
        EXPECT_EQ(run.exitCode, 2) << words;
        EXPECT_TRUE(isOneLine(run.err)) << words << ": " << run.err;
        EXPECT_FALSE(fs::exists(queue)) << words;
    }
}

TEST_F(CliVerbs, AddRefusesWhileAnotherProgramHoldsTheQueue)
{
    // The lock stays in scope to the end of the test, so both the refused add and the final show
    // run while it is held.
    const auto lock = platform::QueueFileLock::TryAcquire(queue);
    ASSERT_NE(lock, nullptr);
    const CliRun run = runCli(dir.path(), {"add", "Harb.tlx", "--save", "dl", "/x"});
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_TRUE(isOneLine(run.err)) << run.err;
    EXPECT_FALSE(fs::exists(queue));
    // Reading needs no lock.
    EXPECT_EQ(runCli(dir.path(), {"show", "Harb.tlx"}).exitCode, 0);
}
