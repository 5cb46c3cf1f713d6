#include "platform/file_system.h"

#include "platform/long_path.h"
#include "platform/remote_failure.h"
#include "platform/share_map.h"
#include "platform/smb_file_system.h"

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

WriteError WriteErrorFromErrno(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
    case EROFS:
        return WriteError::AccessDenied;
    case ENOSPC:
    case EDQUOT:
        return WriteError::DiskFull;
    default:
        return WriteError::Other;
    }
}

namespace {

FileIdentity IdentityOf(const struct stat &info)
{
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

// A regular file just opened, with what its fstat told: the identity never changes while it
// is open, and the length is that of the moment of opening, which the first length query of
// a copy asks for right away.
struct OpenedFile {
    UniqueFd fd;
    FileIdentity identity;
    std::uint64_t length = 0;
    explicit operator bool() const { return fd.valid(); }
};

// Opens a regular file; other kinds are refused, since they have no length to copy. With
// O_NONBLOCK a FIFO or device cannot block the open; it is cleared again for the reads and
// writes.
OpenedFile OpenRegularAt(int dir, const char *name, int flags, mode_t mode = 0)
{
    OpenedFile opened;
    opened.fd = UniqueFd(::openat(dir, name, flags | O_CLOEXEC, mode));
    if (!opened.fd)
        return opened;
    struct stat info {};
    if (::fstat(opened.fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        errno = EINVAL;
        return {};
    }
    if ((flags & O_NONBLOCK) && ::fcntl(opened.fd.get(), F_SETFL, 0) != 0)
        return {};
    opened.identity = IdentityOf(info);
    opened.length = static_cast<std::uint64_t>(info.st_size);
    return opened;
}

// The failure a failed local call on a remote path stands for.
void NoteFailure(int error)
{
    SetLastRemoteFailure(error == EACCES || error == EPERM ? RemoteFailure::Denied
                                                           : RemoteFailure::Missing);
}

void NoteOutcome(bool opened)
{
    if (opened)
        SetLastRemoteFailure(RemoteFailure::None);
    else
        NoteFailure(errno);
}

UniqueFd OpenRemoteFolder(const std::string &path)
{
    PathRef ref;
    UniqueFd fd;
    if (ref.Open(path))
        fd = UniqueFd(::openat(ref.dir(), ref.leaf(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    NoteOutcome(fd.valid());
    return fd;
}

// A remote file may be a FIFO or a device (a native path, a share that shows them).
OpenedFile OpenRemoteFileAt(const std::string &path)
{
    PathRef ref;
    OpenedFile opened;
    if (ref.Open(path))
        opened = OpenRegularAt(ref.dir(), ref.leaf(), O_RDONLY | O_NONBLOCK);
    NoteOutcome(static_cast<bool>(opened));
    return opened;
}

// Runs clientCall for a share path that goes to the built-in client and folderCall (with the
// local path) for one that leads to a folder; empty when the path leads nowhere. A share
// that the client hands over to its GVfs mount is routed once more.
template<class Result, class ClientCall, class FolderCall>
Result OnRoute(const std::string &remotePath, ClientCall clientCall, FolderCall folderCall)
{
    ShareRoute route = RouteRemotePath(remotePath);
    if (route.way == ShareRoute::Way::Client) {
        bool rerouted = false;
        Result result = clientCall(*ParseSharePath(remotePath), rerouted);
        if (!rerouted)
            return result;
        route = RouteRemotePath(remotePath);
    }
    if (route.way == ShareRoute::Way::Folder && !route.folder.empty())
        return folderCall(route.folder);
    SetLastRemoteFailure(RemoteFailure::Missing);
    return Result{};
}

FileIdentity IdentityOf(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? IdentityOf(info) : FileIdentity{};
}

std::optional<std::uint64_t> LengthOf(int fd)
{
    struct stat info {};
    if (::fstat(fd, &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

class PosixRemoteFile final : public RemoteFile {
public:
    explicit PosixRemoteFile(OpenedFile opened)
        : m_fd(std::move(opened.fd))
        , m_identity(opened.identity)
        , m_lengthAtOpen(opened.length)
    {
        ::posix_fadvise(m_fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    }

    std::optional<std::size_t> Read(void *buffer, std::size_t size) override
    {
        for (;;) {
            const ssize_t count = ::read(m_fd.get(), buffer, size);
            if (count >= 0)
                return static_cast<std::size_t>(count);
            if (errno != EINTR)
                return std::nullopt;
        }
    }

    bool Seek(std::uint64_t offset) override
    {
        return ::lseek(m_fd.get(), static_cast<off_t>(offset), SEEK_SET) >= 0;
    }

    // The first query is answered from the open; later ones ask again, since a copy then
    // wants to know whether the file changed meanwhile.
    std::optional<std::uint64_t> Length() override
    {
        if (const auto atOpen = std::exchange(m_lengthAtOpen, std::nullopt))
            return atOpen;
        return LengthOf(m_fd.get());
    }

    FileIdentity Identity() override { return m_identity; }

    int KernelCopySource() override { return m_fd.get(); }

    std::optional<RemoteStamp> Stamp() override
    {
        struct stat info {};
        if (::fstat(m_fd.get(), &info) != 0)
            return std::nullopt;
        return RemoteStamp{static_cast<std::uint64_t>(info.st_size),
                           std::int64_t{info.st_mtim.tv_sec} * 1'000'000'000
                               + info.st_mtim.tv_nsec};
    }

private:
    UniqueFd m_fd;
    FileIdentity m_identity;
    std::optional<std::uint64_t> m_lengthAtOpen;
};

class PosixLocalFile final : public LocalFile {
public:
    explicit PosixLocalFile(OpenedFile opened)
        : m_fd(std::move(opened.fd))
        , m_identity(opened.identity)
        , m_lengthAtOpen(opened.length)
    {}

    WriteError Write(const void *buffer, std::size_t size) override
    {
        m_lengthAtOpen.reset();
        const auto *bytes = static_cast<const char *>(buffer);
        while (size > 0) {
            const ssize_t count = ::write(m_fd.get(), bytes, size);
            if (count < 0 && errno == EINTR)
                continue;
            if (count < 0)
                return WriteErrorFromErrno(errno);
            if (count == 0)
                return WriteError::Other;
            bytes += count;
            size -= static_cast<std::size_t>(count);
        }
        return WriteError::None;
    }

    bool SeekToEnd() override { return ::lseek(m_fd.get(), 0, SEEK_END) >= 0; }

    // Only this copy writes the file: until it does, the length is the one of the open.
    std::optional<std::uint64_t> Length() override
    {
        if (m_lengthAtOpen)
            return m_lengthAtOpen;
        return LengthOf(m_fd.get());
    }

    std::optional<std::size_t> ReadAt(std::uint64_t offset, void *buffer, std::size_t size) override
    {
        for (;;) {
            const ssize_t count = ::pread(m_fd.get(), buffer, size, static_cast<off_t>(offset));
            if (count >= 0)
                return static_cast<std::size_t>(count);
            if (errno != EINTR)
                return std::nullopt;
        }
    }

    WriteError Truncate(std::uint64_t length) override
    {
        m_lengthAtOpen.reset();
        for (;;) {
            if (::ftruncate(m_fd.get(), static_cast<off_t>(length)) == 0)
                return WriteError::None;
            if (errno != EINTR)
                return WriteErrorFromErrno(errno);
        }
    }

    WriteError Close() override
    {
        if (!m_fd)
            return WriteError::None;
        // The descriptor is gone after close() whatever it returns, EINTR included.
        return ::close(m_fd.release()) == 0 || errno == EINTR ? WriteError::None
                                                              : WriteErrorFromErrno(errno);
    }

    FileIdentity Identity() override { return m_identity; }

    std::optional<std::size_t> CopyFrom(RemoteFile &source, std::uint64_t sourceOffset,
                                        std::size_t size) override
    {
        const int sourceFd = source.KernelCopySource();
        if (sourceFd < 0)
            return std::nullopt;
        m_lengthAtOpen.reset();
        auto offset = static_cast<off_t>(sourceOffset);
        for (;;) {
            const ssize_t count =
                ::copy_file_range(sourceFd, &offset, m_fd.get(), nullptr, size, 0);
            if (count >= 0)
                return static_cast<std::size_t>(count);
            if (errno != EINTR)
                return std::nullopt;
        }
    }

private:
    UniqueFd m_fd;
    FileIdentity m_identity;
    std::optional<std::uint64_t> m_lengthAtOpen; // until the first change
};

class PosixFolderSearch final : public FolderSearch {
public:
    explicit PosixFolderSearch(DIR *dir)
        : m_dir(dir)
    {}
    ~PosixFolderSearch() override { ::closedir(m_dir); }
    PosixFolderSearch(const PosixFolderSearch &) = delete;
    PosixFolderSearch &operator=(const PosixFolderSearch &) = delete;

    bool Next(FolderEntry &entry) override
    {
        for (;;) {
            errno = 0;
            const dirent *found = ::readdir(m_dir);
            if (!found) {
                m_failed = errno != 0;
                return false;
            }
            const std::string_view name = found->d_name;
            if (name == "." || name == "..")
                continue;
            entry.name = found->d_name;
            Describe(*found, entry);
            return true;
        }
    }

    bool Failed() const override { return m_failed; }

private:
    // A plain file needs no stat; folders need their identity, links their target's kind.
    // A link that leads nowhere is shown as a file, whose copy then fails to open.
    void Describe(const dirent &found, FolderEntry &entry)
    {
        entry.identity = {};
        entry.isFolder = false;
        if (found.d_type == DT_REG)
            return;
        struct stat info {};
        if (::fstatat(::dirfd(m_dir), found.d_name, &info, 0) != 0)
            return;
        entry.isFolder = S_ISDIR(info.st_mode);
        entry.identity = IdentityOf(info);
    }

    DIR *m_dir;
    bool m_failed = false;
};

class PosixFileSystemImpl final : public FileSystem {
public:
    std::optional<PathAttributes> Attributes(const std::string &remotePath) override
    {
        return OnRoute<std::optional<PathAttributes>>(
            remotePath, smb::Attributes, [](const std::string &path) {
                PathRef ref;
                struct stat info {};
                if (!ref.Open(path) || ::fstatat(ref.dir(), ref.leaf(), &info, 0) != 0) {
                    NoteFailure(errno);
                    return std::optional<PathAttributes>{};
                }
                SetLastRemoteFailure(RemoteFailure::None);
                return std::optional{PathAttributes{S_ISDIR(info.st_mode), IdentityOf(info)}};
            });
    }

    std::unique_ptr<RemoteFile> OpenRemote(const std::string &remotePath) override
    {
        return OnRoute<std::unique_ptr<RemoteFile>>(
            remotePath, smb::OpenRemote,
            [](const std::string &path) -> std::unique_ptr<RemoteFile> {
                OpenedFile opened = OpenRemoteFileAt(path);
                if (!opened)
                    return nullptr;
                return std::make_unique<PosixRemoteFile>(std::move(opened));
            });
    }

    std::unique_ptr<FolderSearch> SearchFolder(const std::string &remoteFolder) override
    {
        return OnRoute<std::unique_ptr<FolderSearch>>(
            remoteFolder, smb::SearchFolder,
            [](const std::string &path) -> std::unique_ptr<FolderSearch> {
                UniqueFd fd = OpenRemoteFolder(path);
                if (!fd)
                    return nullptr;
                DIR *dir = ::fdopendir(fd.get());
                if (!dir)
                    return nullptr;
                fd.release();
                return std::make_unique<PosixFolderSearch>(dir);
            });
    }

    std::unique_ptr<LocalFolder> OpenLocalFolder(const std::string &path) override
    {
        PathRef ref;
        if (path.empty() || !ref.Open(path))
            return nullptr;
        UniqueFd fd(::openat(ref.dir(), ref.leaf(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd)
            return nullptr;
        const FileIdentity identity = IdentityOf(fd.get());
        return std::make_unique<LocalFolder>(std::move(fd), identity);
    }

    std::unique_ptr<LocalFolder> OpenSubfolder(const LocalFolder &parent,
                                               const std::string &name) override
    {
        UniqueFd fd(::openat(parent.fd(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd)
            return nullptr;
        const FileIdentity identity = IdentityOf(fd.get());
        return std::make_unique<LocalFolder>(std::move(fd), identity);
    }

    bool MakeFolder(const LocalFolder &parent, const std::string &name) override
    {
        return ::mkdirat(parent.fd(), name.c_str(), 0777) == 0 || errno == EEXIST;
    }

    std::unique_ptr<LocalFile> OpenLocalFile(const LocalFolder &folder, const std::string &name,
                                             LocalOpen mode) override
    {
        // Read access as well: a resume reads back the local tail before appending. Opened for
        // reading and writing, a FIFO cannot block the open, so no O_NONBLOCK is needed.
        const int flags = O_RDWR | O_CREAT | (mode == LocalOpen::Truncate ? O_TRUNC : 0);
        OpenedFile opened = OpenRegularAt(folder.fd(), name.c_str(), flags, 0666);
        if (!opened)
            return nullptr;
        return std::make_unique<PosixLocalFile>(std::move(opened));
    }
};

std::atomic<FileSystem *> g_installed{nullptr};

} // namespace

FileSystem &PosixFileSystem()
{
    static PosixFileSystemImpl instance;
    return instance;
}

FileSystem &CurrentFileSystem()
{
    FileSystem *installed = g_installed.load();
    return installed ? *installed : PosixFileSystem();
}

void SetCurrentFileSystem(FileSystem *fs)
{
    g_installed.store(fs);
}

} // namespace platform
