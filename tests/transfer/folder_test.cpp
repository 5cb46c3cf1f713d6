#include "platform/unique_fd.h"
#include "tests/transfer/engine_fixture.h"

#include <climits>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

using testsupport::readFile;
using testsupport::writeFile;
using Line = RecordingEvents::Line;
namespace fs = std::filesystem;

namespace {

// \\SRV\share\docs, reached through a share root whose host folder is in another case.
class FolderTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        platform::SetShareRoot(share.path().string());
        docs = share / "srv" / "Share" / "docs";
        writeFile(docs / "a.txt", Pattern(5000, 1));
        writeFile(docs / "sub" / "b.txt", Pattern(9000, 2));
    }

    void ExpectTreeIn(const fs::path &folder)
    {
        EXPECT_TRUE(SameBytes(readFile(folder / "a.txt"), Pattern(5000, 1)));
        EXPECT_TRUE(SameBytes(readFile(folder / "sub" / "b.txt"), Pattern(9000, 2)));
    }

    fs::path docs;
    const std::string item = R"(\\SRV\share\docs)";
};

} // namespace

TEST_F(FolderTest, TreeLandsUnderTheSaveFolderWithItsLogLines)
{
    ASSERT_TRUE(Transfer(item));
    ExpectTreeIn(save / "docs");
    EXPECT_EQ(events.lines(), (std::vector<Line>{
                                  {"嘗試獲取 " + item + " 之屬性", LOG_STEP},
                                  {item + " 為資料夾", LOG_INFO},
                                  {"建立資料夾", LOG_INFO},
                                  {"展開資料夾 " + item, LOG_INFO},
                                  {"處理資料夾 " + item + R"(\sub)", LOG_STEP},
                              }));
}

TEST_F(FolderTest, FileItemLandsInTheSaveFolder)
{
    const std::string file = item + R"(\a.txt)";
    ASSERT_TRUE(Transfer(file));
    EXPECT_TRUE(SameBytes(readFile(save / "a.txt"), Pattern(5000, 1)));
    EXPECT_EQ(events.lines(), (std::vector<Line>{{"嘗試獲取 " + file + " 之屬性", LOG_STEP},
                                                 {file + " 為檔案", LOG_INFO},
                                                 {"正在讀取檔案", LOG_STEP}}));
}

TEST_F(FolderTest, EmptyRemoteFolderGivesAnEmptyLocalFolder)
{
    fs::create_directories(docs / "empty");
    ASSERT_TRUE(Transfer(item + R"(\empty)"));
    EXPECT_TRUE(fs::is_directory(save / "empty"));
    EXPECT_TRUE(fs::is_empty(save / "empty"));
}

// The tree lands directly in the save folder when the item's own folder cannot be made:
// a local file blocks the name, or the name part is empty because of a trailing separator.
TEST_F(FolderTest, TreeLandsInTheSaveFolderWhenItsFolderCannotBeMade)
{
    writeFile(save / "docs", "a local file");
    ASSERT_TRUE(Transfer(item));
    EXPECT_EQ(readFile(save / "docs"), "a local file");
    ExpectTreeIn(save.path());
}

TEST_F(FolderTest, TrailingSeparatorsAreNotDoubled)
{
    const std::string posixDocs = docs.string() + "/";
    const std::string cases[] = {item + "\\", posixDocs};
    for (const std::string &withSeparator : cases) {
        SCOPED_TRACE(withSeparator);
        events.clear();
        fs::remove_all(save / "sub");
        fs::remove(save / "a.txt");
        ASSERT_TRUE(Transfer(withSeparator));
        ExpectTreeIn(save.path());
        const char separator = withSeparator.back();
        EXPECT_TRUE(events.logged("處理資料夾 " + withSeparator + "sub", LOG_STEP));
        EXPECT_TRUE(events.logged("展開資料夾 " + withSeparator, LOG_INFO));
        const std::string doubled = std::string("docs") + separator + separator;
        for (const Line &line : events.lines())
            EXPECT_EQ(line.text.find(doubled), std::string::npos) << line;
    }
}

TEST_F(FolderTest, MissingOrEmptyItemFails)
{
    EXPECT_FALSE(Transfer(item + R"(\gone)"));
    EXPECT_EQ(status(), "無法獲得檔案屬性");
    EXPECT_FALSE(Transfer(R"(\\NOHOST\share\docs)"));
    EXPECT_EQ(status(), "無法獲得檔案屬性");
    events.clear();
    EXPECT_FALSE(Transfer(""));
    EXPECT_EQ(status(), "處理的路徑是空字串");
    EXPECT_TRUE(events.lines().empty());
}

// Cut at the NUL, "sa\0ve" and "a\0.txt" would copy a into sa.
TEST_F(FolderTest, PathsHoldingANulAreRefused)
{
    using namespace std::string_literals;
    writeFile(share / "a", "the file a");
    fs::create_directory(save / "sa");
    struct Case {
        std::string item;
        std::string folder;
    };
    const Case cases[] = {
        {remote("a\0.txt"s), save.path().string()},
        {remote("a"), (save / "sa\0ve"s).string()},
        {(share / "srv\0x"s).string(), save.path().string()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.item + " " + c.folder);
        CFileTransfer transfer(faults);
        transfer.SetPaths(c.item, c.folder);
        EXPECT_FALSE(transfer.TransferItem());
        EXPECT_EQ(status(), "路徑中含有空字元,無法使用");
    }
    EXPECT_FALSE(fs::exists(save / "sa" / "a"));
    EXPECT_FALSE(fs::exists(save / "a"));
}

TEST_F(FolderTest, SaveFolderThatCannotBeEnteredFailsWithTheStatusUnchanged)
{
    JobRunState.statusText.set("設定工作狀態準備執行");
    CFileTransfer transfer(faults);
    transfer.SetPaths(item, (save / "missing").string());
    EXPECT_FALSE(transfer.TransferItem());
    EXPECT_EQ(status(), "設定工作狀態準備執行");
}

TEST_F(FolderTest, RelativeSaveFolderIsTakenFromTheWorkingDirectory)
{
    const fs::path relative = fs::relative(save.path(), fs::current_path());
    ASSERT_TRUE(relative.is_relative());
    CFileTransfer transfer(faults);
    transfer.SetPaths(item, relative.string());
    ASSERT_TRUE(transfer.TransferItem());
    ExpectTreeIn(save / "docs");
}

TEST_F(FolderTest, FailingFileEndsTheTree)
{
    testsupport::RemoteFaults refused;
    refused.refuseEveryOpen = true;
    faults.SetRemoteFaults(item + R"(\sub\b.txt)", refused);
    EXPECT_FALSE(Transfer(item));
    EXPECT_EQ(status(), "開啟遠端檔案失敗");
}

// The save folder still stands, but the subfolder that received the file went away.
TEST_F(FolderTest, FileWhoseSubfolderWasDeletedDuringItsCopyFails)
{
    faults.SetBeforeRemote([&](auto op, const std::string &path, std::uint64_t) {
        if (op == testsupport::FaultyFileSystem::RemoteOp::Read && path.ends_with("b.txt"))
            fs::remove_all(save / "docs" / "sub");
    });
    EXPECT_FALSE(Transfer(item));
    EXPECT_EQ(status(), "儲存資料夾已被刪除或移動,檔案未能保存");
    faults.SetBeforeRemote({});
}

TEST_F(FolderTest, PendingRequestStopsAtTheNextFolder)
{
    faults.SetBeforeRemote([](auto op, const std::string &, std::uint64_t) {
        if (op == testsupport::FaultyFileSystem::RemoteOp::Attributes)
            JobRunState.control = CONTROL_QUIT;
    });
    EXPECT_FALSE(Transfer(item));
    EXPECT_TRUE(fs::is_empty(save / "docs"));
}

// Requests are seen between files: a folder of empty files reads no chunk at all.
TEST_F(FolderTest, RequestStopsTheTreeBetweenEmptyFiles)
{
    for (int i = 0; i < 20; ++i)
        writeFile(docs / "empty" / ("e" + std::to_string(i)), "");
    int opens = 0;
    faults.SetBeforeRemote([&](auto op, const std::string &, std::uint64_t) {
        if (op == testsupport::FaultyFileSystem::RemoteOp::Open && ++opens == 3)
            JobRunState.control = CONTROL_PAUSE;
    });
    EXPECT_FALSE(Transfer(item + R"(\empty)"));
    EXPECT_EQ(opens, 3);
    faults.SetBeforeRemote({});
}

namespace {

// Lowers the soft limit of open files for the life of the object.
class OpenFileLimit final {
public:
    explicit OpenFileLimit(rlim_t limit)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lowered = m_saved;
        lowered.rlim_cur = limit;
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~OpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &m_saved); }
    OpenFileLimit(const OpenFileLimit &) = delete;
    OpenFileLimit &operator=(const OpenFileLimit &) = delete;

private:
    rlimit m_saved{};
};

} // namespace

// Descriptors stay few whatever the depth: a tree many times deeper than the open-file limit
// copies whole, also the files met after the walk came back up from below; also when a local
// folder of the tree is a link elsewhere, so that ".." of it leads out of the tree.
TEST_F(FolderTest, TreeDeeperThanTheOpenFileLimit)
{
    constexpr int kDepth = 300;
    fs::path folder = docs / "deep";
    for (int depth = 0; depth < kDepth; ++depth) {
        writeFile(folder / "f", Pattern(100, static_cast<unsigned>(depth)));
        folder /= "d";
    }
    fs::create_directories(folder);
    // A file of the top folder listed after its subfolder: the walk needs that folder again.
    // The listing's order is the file system's, so names are added until one comes after.
    auto fileAfterTheSubfolder = [&] {
        bool subfolderSeen = false;
        for (const auto &entry : fs::directory_iterator(docs / "deep")) {
            if (subfolderSeen && entry.is_regular_file())
                return true;
            subfolderSeen = subfolderSeen || entry.path().filename() == "d";
        }
        return false;
    };
    int files = 0;
    while (!fileAfterTheSubfolder() && files < 1000)
        writeFile(docs / "deep" / ("g" + std::to_string(files++)), Pattern(10, 1));
    ASSERT_TRUE(fileAfterTheSubfolder());
    const testsupport::TempDir elsewhere;
    for (const bool throughALink : {false, true}) {
        SCOPED_TRACE(throughALink ? "a local link" : "plain");
        fs::remove_all(save / "deep");
        if (throughALink) {
            fs::create_directory(save / "deep");
            fs::create_directory_symlink(elsewhere.path(), save / "deep" / "d");
        }
        {
            OpenFileLimit limit(64);
            ASSERT_TRUE(Transfer(item + R"(\deep)")) << status();
        }
        fs::path copied = save / "deep";
        for (int depth = 0; depth < kDepth; ++depth) {
            ASSERT_TRUE(
                SameBytes(readFile(copied / "f"), Pattern(100, static_cast<unsigned>(depth))))
                << depth;
            copied /= "d";
        }
        EXPECT_TRUE(fs::is_directory(copied));
        for (int i = 0; i < files; ++i)
            EXPECT_EQ(readFile(save / "deep" / ("g" + std::to_string(i))), Pattern(10, 1)) << i;
    }
}

// A link back to an ancestor is skipped; a link to a folder elsewhere is followed.
TEST_F(FolderTest, LinkLoopsAreSkipped)
{
    fs::create_directory_symlink(docs, docs / "sub" / "back");
    fs::create_directory_symlink(docs / "sub", docs / "alias");
    ASSERT_TRUE(Transfer(item));
    ExpectTreeIn(save / "docs");
    EXPECT_TRUE(SameBytes(readFile(save / "docs" / "alias" / "b.txt"), Pattern(9000, 2)));
    EXPECT_FALSE(fs::exists(save / "docs" / "sub" / "back"));
    EXPECT_TRUE(events.logged("略過指回上層的資料夾連結 " + item + R"(\sub\back)", LOG_ALERT));
    // Through the alias, sub/back leads back to docs, an ancestor there too.
    EXPECT_TRUE(events.logged("略過指回上層的資料夾連結 " + item + R"(\alias\back)", LOG_ALERT));
}

// With the save folder inside the share, the walk meets its own destination and the copy
// meets files that are their own copies: neither loops nor destroys anything.
TEST_F(FolderTest, SaveFolderInsideTheTreeIsNeitherEnteredNorOverwritten)
{
    SetMode(SameFileMode::Overwrite);
    CFileTransfer transfer(faults);
    transfer.SetPaths(item, docs.string());
    ASSERT_TRUE(transfer.TransferItem());
    ExpectTreeIn(docs);
    ExpectTreeIn(docs / "docs");
    EXPECT_FALSE(fs::exists(docs / "docs" / "docs"));
    EXPECT_TRUE(events.logged("略過接收檔案的本地資料夾 " + item + R"(\docs)", LOG_ALERT));

    transfer.SetPaths(item + R"(\a.txt)", docs.string());
    ASSERT_TRUE(transfer.TransferItem());
    ExpectTreeIn(docs);
}

namespace {

// A chain of folders whose whole path is longer than the kernel's limit, built and read
// through folder handles.
struct DeepChain {
    std::vector<std::string> names;
    static DeepChain Make(std::size_t minimumLength)
    {
        DeepChain chain;
        for (std::size_t length = 0; length <= minimumLength; length += 201)
            chain.names.push_back(std::string(190, 'd') + std::to_string(chain.names.size()));
        return chain;
    }
    platform::UniqueFd OpenBottom(const fs::path &root, bool create) const
    {
        platform::UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY));
        for (const auto &name : names) {
            if (create)
                ::mkdirat(dir.get(), name.c_str(), 0777);
            dir = platform::UniqueFd(::openat(dir.get(), name.c_str(), O_RDONLY | O_DIRECTORY));
            if (!dir)
                break;
        }
        return dir;
    }
};

void WriteAt(int dir, const char *name, const std::string &bytes)
{
    platform::UniqueFd file(::openat(dir, name, O_WRONLY | O_CREAT | O_TRUNC, 0644));
    ASSERT_TRUE(file);
    ASSERT_EQ(::write(file.get(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string ReadAt(int dir, const char *name)
{
    platform::UniqueFd file(::openat(dir, name, O_RDONLY));
    std::string bytes(1 << 16, '\0');
    const ssize_t count = file ? ::read(file.get(), bytes.data(), bytes.size()) : -1;
    bytes.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
    return bytes;
}

// Removes the chain from the bottom up (the standard library's removal walks by path).
void RemoveChain(const fs::path &root, const DeepChain &chain)
{
    for (std::size_t depth = chain.names.size(); depth > 0; --depth) {
        DeepChain upper{{chain.names.begin(), chain.names.begin() + depth - 1}};
        platform::UniqueFd parent = upper.OpenBottom(root, false);
        platform::UniqueFd self(
            ::openat(parent.get(), chain.names[depth - 1].c_str(), O_RDONLY | O_DIRECTORY));
        if (self)
            ::unlinkat(self.get(), "f.bin", 0);
        ::unlinkat(parent.get(), chain.names[depth - 1].c_str(), AT_REMOVEDIR);
    }
}

} // namespace

TEST_F(FolderTest, TreeDeeperThanThePathLimit)
{
    const DeepChain chain = DeepChain::Make(PATH_MAX + 500);
    const std::string content = Pattern(10000, 5);
    {
        platform::UniqueFd bottom = chain.OpenBottom(docs, true);
        ASSERT_TRUE(bottom);
        WriteAt(bottom.get(), "f.bin", content);
    }

    EXPECT_TRUE(Transfer(docs.string()));
    {
        platform::UniqueFd bottom = chain.OpenBottom(save / "docs", false);
        ASSERT_TRUE(bottom);
        EXPECT_TRUE(SameBytes(ReadAt(bottom.get(), "f.bin"), content));
    }
    RemoveChain(docs, chain);
    RemoveChain(save / "docs", chain);
}
