#pragma once

#include "platform/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// The file operations of a transfer, behind one interface so that tests can put faults in
// between (see tests/support/faulty_file_system.h). Remote paths are given as the user sees them
// (\\HOST\share\x, smb://..., or native); the implementation resolves them through the share map.
// Local files and folders are reached through folder handles, never through the process's working
// directory, so trees deeper than the kernel's path limit work and no other thread is
// affected.
//
// Threads: one transfer uses its objects on one thread; the global seam below may be read
// from any thread.

enum class WriteError { None, AccessDenied, DiskFull, Other };

// EACCES, EPERM and EROFS deny access; ENOSPC and EDQUOT mean a full disk.
WriteError WriteErrorFromErrno(int error);

// What a folder entry or a path leads to, for noticing a link back into an ancestor.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileIdentity &) const = default;
};

struct PathAttributes {
    bool isFolder = false;
    FileIdentity identity;
};

struct FolderEntry {
    std::string name;
    bool isFolder = false; // after following links, as the share shows them
    FileIdentity identity; // set for folders
};

// What the share says of a remote file now: a file rewritten while it is read shows another
// length or modification time.
struct RemoteStamp {
    std::uint64_t length = 0;
    std::int64_t modifiedNs = 0; // 0 when the file system does not tell
    bool operator==(const RemoteStamp &) const = default;
};

// A remote file opened read-only.
class RemoteFile {
public:
    virtual ~RemoteFile() = default;
    // Up to size bytes from the current position: the count (0 at the end), nullopt on error.
    virtual std::optional<std::size_t> Read(void *buffer, std::size_t size) = 0;
    virtual bool Seek(std::uint64_t offset) = 0;
    virtual std::optional<std::uint64_t> Length() = 0;
    virtual FileIdentity Identity() = 0;
    // Length and modification time; file systems that know no time give the length alone.
    virtual std::optional<RemoteStamp> Stamp()
    {
        const auto length = Length();
        if (!length)
            return std::nullopt;
        return RemoteStamp{*length, 0};
    }
    // The descriptor of a plain file of this system that the kernel may copy from directly
    // (LocalFile::CopyFrom), else -1. A file whose reads show anything but the file's bytes
    // (a fault seam) keeps the default.
    virtual int KernelCopySource() { return -1; }
};

// A local file being written.
class LocalFile {
public:
    virtual ~LocalFile() = default;
    // Writes all of the bytes at the current position, or tells why it could not.
    virtual WriteError Write(const void *buffer, std::size_t size) = 0;
    virtual bool SeekToEnd() = 0;
    virtual std::optional<std::uint64_t> Length() = 0;
    // Reads back bytes already in the file without moving the write position.
    virtual std::optional<std::size_t> ReadAt(std::uint64_t offset, void *buffer,
                                              std::size_t size) = 0;
    // Cuts the file back to length bytes (a remote file that shrank during its copy); the
    // write position is left where it was.
    virtual WriteError Truncate(std::uint64_t length) = 0;
    // Closes the file; some file systems report a failed write only here.
    virtual WriteError Close() = 0;
    virtual FileIdentity Identity() = 0;
    // Appends up to size bytes of source, from sourceOffset on, at the current position
    // inside the kernel (copy_file_range), without passing them through the process. The
    // count moved (0: the source ends there); nullopt when the kernel cannot do it for these
    // two files or the step failed: the caller then reads and writes from where it got, and
    // its own reads and writes meet any fault.
    virtual std::optional<std::size_t> CopyFrom(RemoteFile &source, std::uint64_t sourceOffset,
                                                std::size_t size)
    {
        (void)source;
        (void)sourceOffset;
        (void)size;
        return std::nullopt;
    }
};

// The entries of one remote folder, "." and ".." left out, in the order the system gives.
class FolderSearch {
public:
    virtual ~FolderSearch() = default;
    // False at the end of the listing or when it broke off (then Failed() is true).
    virtual bool Next(FolderEntry &entry) = 0;
    virtual bool Failed() const = 0;
};

// A local folder held open: the transfer's current folder.
class LocalFolder final {
public:
    LocalFolder(UniqueFd fd, FileIdentity identity)
        : m_fd(std::move(fd))
        , m_identity(identity)
    {}
    int fd() const { return m_fd.get(); }
    const FileIdentity &identity() const { return m_identity; }

private:
    UniqueFd m_fd;
    FileIdentity m_identity;
};

enum class LocalOpen {
    KeepContents, // created when missing, never truncated
    Truncate,     // created when missing, truncated to length 0
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // nullopt when the path is missing, unreachable or not accessible.
    virtual std::optional<PathAttributes> Attributes(const std::string &remotePath) = 0;
    // The file must exist and be a regular file.
    virtual std::unique_ptr<RemoteFile> OpenRemote(const std::string &remotePath) = 0;
    virtual std::unique_ptr<FolderSearch> SearchFolder(const std::string &remoteFolder) = 0;

    // An absolute local folder; any length.
    virtual std::unique_ptr<LocalFolder> OpenLocalFolder(const std::string &path) = 0;
    virtual std::unique_ptr<LocalFolder> OpenSubfolder(const LocalFolder &parent,
                                                       const std::string &name) = 0;
    // Creates the folder; an existing one counts as success.
    virtual bool MakeFolder(const LocalFolder &parent, const std::string &name) = 0;
    virtual std::unique_ptr<LocalFile> OpenLocalFile(const LocalFolder &folder,
                                                     const std::string &name, LocalOpen mode) = 0;
};

// The real file system (POSIX, remote paths through the share map).
FileSystem &PosixFileSystem();

// The file system that new transfers use: PosixFileSystem() unless one was installed.
FileSystem &CurrentFileSystem();
// Installs fs for the transfers created from now on; null goes back to the real one.
void SetCurrentFileSystem(FileSystem *fs);

// Installs a file system for the lifetime of the object (tests).
class ScopedFileSystem final {
public:
    explicit ScopedFileSystem(FileSystem &fs) { SetCurrentFileSystem(&fs); }
    ~ScopedFileSystem() { SetCurrentFileSystem(nullptr); }
    ScopedFileSystem(const ScopedFileSystem &) = delete;
    ScopedFileSystem &operator=(const ScopedFileSystem &) = delete;
};

} // namespace platform
