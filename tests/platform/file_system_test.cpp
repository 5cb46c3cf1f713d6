/*
 * Runs the POSIX file system service against real files in a temporary folder that is new for each
 * test. Remote files, searches and attributes are asked for by full path, while local files and
 * subfolders are opened by name through a folder handle, which Folder() supplies for the test's
 * own folder. A refused open comes back as an empty result, and writing reports a WriteError. The
 * last test builds a tree too deep for one path and takes it down itself.
 */
#include "platform/file_system.h"
#include "platform/unique_fd.h"
#include "tests/support/test_env.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>

using namespace platform;
using testsupport::readFile;
using testsupport::writeFile;
namespace fs = std::filesystem;

namespace {

class FileSystemTest : public ::testing::Test {
protected:
    std::unique_ptr<LocalFolder> Folder() { return files.OpenLocalFolder(dir.path().string()); }

    FileSystem &files = PosixFileSystem();
    testsupport::TempDir dir;
};

// Reads from the present position to the end: after Seek(4) in a file of ten bytes it gives the
// last six.
std::string ReadAll(RemoteFile &file)
{
    std::string bytes;
    char chunk[7];
    // An empty result (a failed read) ends the loop just as a count of zero (end of file) does, so
    // a failure shows up as too short a text in the caller's comparison.
    while (const auto count = file.Read(chunk, sizeof chunk)) {
        if (*count == 0)
            break;
        bytes.append(chunk, *count);
    }
    return bytes;
}

} // namespace

TEST_F(FileSystemTest, RemoteFileReadsSeeksAndTellsItsLength)
{
    writeFile(dir / "r.bin", "0123456789");
    auto file = files.OpenRemote((dir / "r.bin").string());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Length(), 10u);
    ASSERT_TRUE(file->Seek(4));
    EXPECT_EQ(ReadAll(*file), "456789");
    EXPECT_FALSE(files.OpenRemote((dir / "missing").string()));
    // A plain open for reading succeeds on a folder, so the refusal has to come from a look at the
    // file's type.
    EXPECT_FALSE(files.OpenRemote(dir.path().string()));
}

// A FIFO on the share would block an ordinary open for ever.
TEST_F(FileSystemTest, RemoteOpenRefusesWhatIsNotAPlainFile)
{
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(files.OpenRemote((dir / "fifo").string()));
    auto folder = Folder();
    EXPECT_FALSE(files.OpenLocalFile(*folder, "fifo", LocalOpen::KeepContents));
}

TEST_F(FileSystemTest, LocalFileKeepsOrTruncatesAndReadsBackWithoutMoving)
{
    auto folder = Folder();
    ASSERT_TRUE(folder);
    writeFile(dir / "l.bin", "abcdef");
    {
        auto file = files.OpenLocalFile(*folder, "l.bin", LocalOpen::KeepContents);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Length(), 6u);
        ASSERT_TRUE(file->SeekToEnd());
        char back[3] = {};
        // The position stands at 6, the end. Reading "def" from offset 3 must not move it, which
        // the next write proves: "gh" lands at 6 and the file becomes "abcdefgh".
        EXPECT_EQ(file->ReadAt(3, back, 3), 3u);
        EXPECT_EQ(std::string(back, 3), "def");
        EXPECT_EQ(file->Write("gh", 2), WriteError::None);
        // Close has a result of its own, which would be lost if the object just went out of scope.
        EXPECT_EQ(file->Close(), WriteError::None);
    }
    EXPECT_EQ(readFile(dir / "l.bin"), "abcdefgh");
    {
        auto file = files.OpenLocalFile(*folder, "l.bin", LocalOpen::KeepContents);
        ASSERT_TRUE(file);
        EXPECT_EQ(file->Truncate(5), WriteError::None);
        EXPECT_EQ(file->Length(), 5u);
    }
    EXPECT_EQ(readFile(dir / "l.bin"), "abcde");
    {
        auto file = files.OpenLocalFile(*folder, "l.bin", LocalOpen::Truncate);
        ASSERT_TRUE(file);
        // The old contents are gone on opening, before the first write.
        EXPECT_EQ(file->Length(), 0u);
        EXPECT_EQ(file->Write("x", 1), WriteError::None);
    }
    EXPECT_EQ(readFile(dir / "l.bin"), "x");
    // KeepContents also creates a file that is missing.
    auto created = files.OpenLocalFile(*folder, "new.bin", LocalOpen::KeepContents);
    ASSERT_TRUE(created);
    EXPECT_TRUE(fs::exists(dir / "new.bin"));
}

TEST(WriteErrorTest, CausesAreToldApart)
{
    // A used-up quota counts as a full disk and a read-only file system as denied access; EIO fits
    // neither and becomes Other.
    const std::pair<int, WriteError> cases[] = {
        {EACCES, WriteError::AccessDenied}, {EPERM, WriteError::AccessDenied},
        {EROFS, WriteError::AccessDenied},  {ENOSPC, WriteError::DiskFull},
        {EDQUOT, WriteError::DiskFull},     {EIO, WriteError::Other},
    };
    for (const auto &[error, expected] : cases)
        EXPECT_EQ(WriteErrorFromErrno(error), expected) << error;
}

TEST_F(FileSystemTest, FolderSearchSkipsDotEntriesAndFollowsLinks)
{
    writeFile(dir / "f.txt", "x");
    fs::create_directory(dir / "sub");
    fs::create_directory_symlink(dir / "sub", dir / "link");
    // This link has no target whose type could be read. It must still be listed, among the entries
    // that are not folders, without making the search fail.
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    auto search = files.SearchFolder(dir.path().string());
    ASSERT_TRUE(search);
    std::set<std::string> folders, others;
    FileIdentity sub, link;
    FolderEntry entry;
    while (search->Next(entry)) {
        (entry.isFolder ? folders : others).insert(entry.name);
        if (entry.name == "sub")
            sub = entry.identity;
        if (entry.name == "link")
            link = entry.identity;
    }
    // The loop ends in the same way at the last entry and on an error, so the error has to be
    // asked for.
    EXPECT_FALSE(search->Failed());
    EXPECT_EQ(folders, (std::set<std::string>{"sub", "link"}));
    EXPECT_EQ(others, (std::set<std::string>{"f.txt", "dangling"}));
    // The link carries the identity of the folder it points to, so a folder reached by two names
    // can be recognised. The set compared above proves that both names were met and both
    // identities filled in.
    EXPECT_EQ(sub, link);
    EXPECT_EQ(files.Attributes((dir / "link").string())->identity, sub);
    EXPECT_FALSE(files.SearchFolder((dir / "f.txt").string()));
}

TEST_F(FileSystemTest, AttributesOfFilesFoldersAndMissingPaths)
{
    writeFile(dir / "f.txt", "x");
    EXPECT_EQ(files.Attributes((dir / "f.txt").string())->isFolder, false);
    EXPECT_EQ(files.Attributes(dir.path().string())->isFolder, true);
    EXPECT_FALSE(files.Attributes((dir / "missing").string()));
    EXPECT_FALSE(files.Attributes(""));
}

TEST_F(FileSystemTest, LocalFoldersAreMadeAndEnteredByHandle)
{
    auto folder = Folder();
    EXPECT_TRUE(files.MakeFolder(*folder, "a"));
    EXPECT_TRUE(files.MakeFolder(*folder, "a")); // an existing one is fine
    auto a = files.OpenSubfolder(*folder, "a");
    ASSERT_TRUE(a);
    // Opened by its bare name through the handle of "a"; the full path in the next check shows
    // that it landed there.
    ASSERT_TRUE(files.OpenLocalFile(*a, "in-a", LocalOpen::KeepContents));
    EXPECT_TRUE(fs::exists(dir / "a" / "in-a"));
    writeFile(dir / "file", "x");
    // The first part of the name is a plain file, so no folder can be made below it.
    EXPECT_FALSE(files.MakeFolder(*folder, "file/x"));
    EXPECT_FALSE(files.OpenSubfolder(*folder, "file"));
}

// Paths longer than the kernel's limit are reached one folder at a time.
TEST_F(FileSystemTest, PathsBeyondTheLimit)
{
    std::string path = dir.path().string();
    std::vector<std::string> names;
    // Holds the deepest folder made so far. mkdirat and openat take one short name relative to it
    // and so stay clear of the path limit.
    UniqueFd current(::open(path.c_str(), O_RDONLY | O_DIRECTORY));
    // A round adds a slash, 200 letters and a number: 202 bytes for the first ten folders, 203
    // after that. With a PATH_MAX of 4096 the path must pass 4396, which takes about 22 folders.
    while (path.size() <= PATH_MAX + 300) {
        names.push_back(std::string(200, 'n') + std::to_string(names.size()));
        ASSERT_EQ(::mkdirat(current.get(), names.back().c_str(), 0700), 0);
        // The openat runs against the old handle before the assignment replaces it.
        current = UniqueFd(::openat(current.get(), names.back().c_str(), O_RDONLY | O_DIRECTORY));
        path += "/" + names.back();
    }
    UniqueFd file(::openat(current.get(), "deep.txt", O_WRONLY | O_CREAT, 0600));
    ASSERT_EQ(::write(file.get(), "deep", 4), 4);

    EXPECT_TRUE(files.OpenLocalFolder(path));
    EXPECT_TRUE(files.Attributes(path)->isFolder);
    auto remote = files.OpenRemote(path + "/deep.txt");
    ASSERT_TRUE(remote);
    EXPECT_EQ(ReadAll(*remote), "deep");

    ::unlinkat(current.get(), "deep.txt", 0);
    // Goes from the deepest folder upwards, because a folder must be empty before it can be
    // removed.
    for (std::size_t depth = names.size(); depth > 0; --depth) {
        // Cuts off the last name and its slash, which leaves the parent's path. After the first
        // cut that path is still longer than PATH_MAX, so the parent is opened through the service
        // as well.
        path.resize(path.size() - names[depth - 1].size() - 1);
        auto holder = files.OpenLocalFolder(path);
        ASSERT_TRUE(holder);
        ::unlinkat(holder->fd(), names[depth - 1].c_str(), AT_REMOVEDIR);
    }
}
