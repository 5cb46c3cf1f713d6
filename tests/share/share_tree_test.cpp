/*
 * Runs harbrook-cli as a separate process and checks what it leaves behind. A test queues a path
 * with add, starts the run, waits for its exit code, and only then reads the log, the save folder
 * and the job state, which are settled once the process has ended. The parameterized test repeats
 * this with paths that cannot be copied, one of them through a driver whose share root is an empty
 * folder.
 */
#include "tests/share/support/share_test.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace sharetest {
namespace {

class ShareTree : public ShareTest {};

TEST_F(ShareTree, WholeTreeArrivesByteIdentical)
{
    ASSERT_EQ(cli().add({"--resume", "--abandon-on-error"}, {UncPath(kTreeFolder)}).exitCode, 0);
    const auto run = cli().startRun();
    ASSERT_EQ(run->waitFor(900s), 0) << describe(*run);

    EXPECT_EQ(CompareTrees(remote(kTreeFolder), local(kTreeFolder)), "");
    EXPECT_TRUE(fs::is_directory(local(kTreeFolder) / "空的 資料夾"));
    EXPECT_EQ(CountLogLines(run->output(), "工作完成"), 1) << describe(*run);
    EXPECT_EQ(CountLogLines(run->output(), ReconnectLine(1)), 0) << describe(*run);
    EXPECT_EQ(JobState(cli().show().output, 1), -1) << "a finished job leaves the queue";
}

TEST_F(ShareTree, SingleFileItemLandsInTheSaveFolder)
{
    const std::string name = "深處 的 檔案.dat";
    ASSERT_EQ(
        cli().add({"--overwrite"}, {UncPath("tree/資料 夾/子資料夾/最深 一層/" + name)}).exitCode,
        0);
    const auto run = cli().startRun();
    ASSERT_EQ(run->waitFor(120s), 0) << describe(*run);
    EXPECT_EQ(CompareFiles(remote("tree/資料 夾/子資料夾/最深 一層/" + name), local(name)), "");
}

// Paths whose share resolves nowhere, or that name nothing on the share, fail the job with
// the attribute text and leave nothing behind.
struct MissingPath {
    // Becomes the suffix of the test's name, so it may hold only ASCII letters, digits and
    // underscores.
    const char *what;
    const char *unc;
    bool withoutMount;
};

// GoogleTest finds this through the struct's namespace; without it a failure would print the
// parameter as raw bytes.
void PrintTo(const MissingPath &path, std::ostream *out)
{
    *out << path.what;
}

class ShareMissingPath : public ShareTest, public ::testing::WithParamInterface<MissingPath> {};

TEST_P(ShareMissingPath, FailsWithoutAttributes)
{
    const MissingPath &param = GetParam();
    testsupport::TempDir emptyRoot;
    std::optional<CliDriver> unmounted;
    // The save folder's parent is the test's own folder, so this driver has the same queue file
    // and save folder as cli() and differs only in its share root.
    if (param.withoutMount)
        unmounted.emplace(cli().saveFolder().parent_path(), emptyRoot.path());
    const CliDriver &driver = unmounted ? *unmounted : cli();

    ASSERT_EQ(driver.add({"--abandon-on-error"}, {param.unc}).exitCode, 0);
    const auto run = driver.startRun();
    ASSERT_EQ(run->waitFor(120s), 1) << describe(*run);
    EXPECT_EQ(CountLogLines(run->output(), "無法獲得檔案屬性"), 1) << describe(*run);
    EXPECT_EQ(CountLogLines(run->output(), "工作失敗"), 1) << describe(*run);
    EXPECT_TRUE(fs::is_empty(driver.saveFolder()));
    // A failed job stays in the queue as row 1, where a finished one would give -1.
    EXPECT_EQ(JobState(driver.show().output, 1), 3 /* JS_FAILED */);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ShareMissingPath,
    ::testing::Values(MissingPath{"share_root_without_mount", "\\\\PC1\\share\\tree", true},
                      MissingPath{"share_the_server_lacks", "\\\\PC1\\沒有這個分享\\a.txt", false},
                      MissingPath{"file_missing_on_the_share", "\\\\PC1\\share\\tree\\沒有.bin",
                                  false}),
    [](const ::testing::TestParamInfo<MissingPath> &param) { return param.param.what; });

} // namespace
} // namespace sharetest
