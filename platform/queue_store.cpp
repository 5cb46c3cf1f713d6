/*
 * Stores a queue of jobs and its options as one file that is replaced by rename, not rewritten in
 * place. A save serializes in memory, writes and flushes a temporary file beside the real target,
 * renames it over the target and then flushes the folder. A load reads all bytes before parsing; a
 * malformed file is renamed aside first, and the jobs that were read go back through the same
 * save. Neither operation takes the lock itself, so a program that must exclude others holds a
 * QueueFileLock around them.
 */
#include "platform/queue_store.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

std::string describeErrno(const std::string &what, const std::string &path, int error)
{
    return what + " " + path + ": " + std::strerror(error);
}

// Owns one file descriptor.
class UniqueFd final {
public:
    explicit UniqueFd(int fd = -1)
        : m_fd(fd)
    {}
    ~UniqueFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    // Closes now and reports a failed close, which may be a write that never reached disk.
    bool close()
    {
        // The descriptor is given up before the call, so the destructor cannot close the same
        // number again, even when this close fails. With nothing held the result is true.
        const int fd = release();
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const std::vector<std::uint8_t> &bytes)
{
    // One write may take only part of the data: of 100 bytes, a call that takes 60 leaves done at
    // 60 and the next offers the remaining 40.
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// The file the save replaces: a link to a queue file keeps pointing at it.
std::string saveTarget(const std::string &path)
{
    std::error_code error;
    // A rename replaces a link itself, not the file it points at, so the link is resolved before
    // the temporary name and folder are derived.
    if (std::filesystem::is_symlink(path, error)) {
        const auto target = std::filesystem::canonical(path, error);
        if (!error)
            return target.string();
    }
    return path;
}

std::string folderOf(const std::string &path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    return parent.empty() ? std::string(".") : parent.string();
}

constexpr std::string_view kTemporaryInfix = ".tmp-";

std::string temporaryNameFor(const std::string &path)
{
    // The process id keeps running processes apart; the atomic counter keeps the saves of one
    // process apart, across threads too.
    static std::atomic<unsigned> counter{0};
    return path + std::string(kTemporaryInfix) + std::to_string(::getpid()) + "-"
           + std::to_string(counter++);
}

// The process that wrote a temporary file NAME.tmp-PID-N; 0 when the name is not one.
pid_t writerOfTemporary(std::string_view name, std::string_view queueName)
{
    if (!name.starts_with(queueName) || !name.substr(queueName.size()).starts_with(kTemporaryInfix))
        return 0;
    const std::string_view rest = name.substr(queueName.size() + kTemporaryInfix.size());
    // For the queue name jobs.dat, jobs.dat.tmp-4711-3 leaves 4711-3 here; parsing stops at the
    // dash and gives 4711. A number too large for pid_t gives 0.
    pid_t pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (error != std::errc() || end == rest.data() || end == rest.data() + rest.size()
        || *end != '-')
        return 0;
    return pid;
}

bool isGone(pid_t pid)
{
    // Signal 0 only checks that the process exists. EPERM comes from a live process of another
    // user, so only ESRCH means gone. Numbers of 0 and below are excluded first because kill reads
    // them as process groups.
    return pid > 0 && pid != ::getpid() && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// A save cut off by a crash or kill -9 leaves its temporary file behind; those of processes
// that no longer exist are removed, so they do not pile up beside the queue.
void removeStaleTemporaries(const std::string &target)
{
    const std::filesystem::path queue(target);
    const std::string queueName = queue.filename().string();
    std::error_code error;
    std::filesystem::directory_iterator entries(folderOf(target), error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const std::string name = entries->path().filename().string();
        if (isGone(writerOfTemporary(name, queueName)))
            ::unlink(entries->path().c_str());
    }
}

// A malformed file goes aside as PATH.bad, or PATH.bad.1, .2, ... when earlier ones are
// there: none of them is ever replaced. Returns the new name, empty with why set on failure.
std::string moveAside(const std::string &path, std::string &why)
{
    constexpr int kMostAsideFiles = 10000;
    for (int number = 0; number < kMostAsideFiles; ++number) {
        const std::string aside = path + ".bad" + (number ? "." + std::to_string(number) : "");
        // The kernel checks the new name and renames in one step, so a .bad file that appears in
        // between is not overwritten. Number 0 gives .bad, 1 gives .bad.1, and the last one tried
        // is .bad.9999.
        int moved = ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE);
        if (moved != 0 && errno == EINVAL) {
            // A file system without the no-replace flag: look first (the queue's lock is held).
            if (std::filesystem::exists(aside))
                continue;
            moved = ::rename(path.c_str(), aside.c_str());
        }
        if (moved == 0)
            return aside;
        if (errno == EEXIST)
            continue;
        why = describeErrno("cannot rename", path, errno);
        return {};
    }
    why = "too many files " + path + ".bad.N";
    return {};
}

// Makes the rename durable: the directory entry belongs to the folder, so the fsync of the file
// does not cover it. Failures are not reported; the new content is already in place by then.
void syncFolder(const std::string &folder)
{
    UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

bool writeTemporary(const std::string &temporary, const std::string &target,
                    const std::vector<std::uint8_t> &bytes, std::string &error)
{
    UniqueFd file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.valid()) {
        error = describeErrno("cannot create", temporary, errno);
        return false;
    }
    struct stat old {};
    // The new file would otherwise bring its own permissions: a queue kept at 0600 stays 0600
    // instead of becoming 0666 less the umask.
    if (::stat(target.c_str(), &old) == 0)
        ::fchmod(file.get(), old.st_mode & 07777);
    // The data must reach the disk before SaveQueueFile renames the file, or a crash could leave
    // the queue's name on incomplete content. The destructor would drop a close error, so the
    // close is tested here.
    if (!writeAll(file.get(), bytes) || ::fsync(file.get()) != 0 || !file.close()) {
        error = describeErrno("cannot write", temporary, errno);
        return false;
    }
    return true;
}

} // namespace

FileBytes ReadFileBytes(const std::string &path)
{
    FileBytes file;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid()) {
        // Only ENOENT means that there is no file. Other failures, such as refused permission, set
        // existed and an error, so an unreadable queue is not taken for an empty one.
        if (errno != ENOENT)
            file.existed = true, file.ioError = describeErrno("cannot open", path, errno);
        return file;
    }
    file.existed = true;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
        file.ioError = "not a regular file: " + path;
        return file;
    }
    std::uint8_t buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            file.ioError = describeErrno("cannot read", path, errno);
            // Partial content is dropped so that it cannot be parsed as a truncated queue.
            file.bytes.clear();
            return file;
        }
        if (got == 0)
            return file;
        file.bytes.insert(file.bytes.end(), buffer, buffer + got);
    }
}

QueueFileLoad LoadQueueFile(const std::string &path, ProgramOptionsRecord &options)
{
    QueueFileLoad load;
    FileBytes file = ReadFileBytes(path);
    load.existed = file.existed;
    load.ioError = std::move(file.ioError);
    if (!load.existed || !load.ioError.empty())
        return load;
    removeStaleTemporaries(saveTarget(path));
    load.result = DeserializeQueue(file.bytes, options);
    if (!load.result.formatError)
        return load;
    // Kept for inspection instead of deleted. The jobs read before the fault are written at
    // once, so that a crash before the next change cannot leave an empty queue.
    load.movedAsidePath = moveAside(path, load.moveAsideError);
    // The malformed file is still at path when the rename failed; saving now would replace it, so
    // the load stops here.
    if (load.movedAsidePath.empty())
        return load;
    // Borrowed pointers: load.result.jobs stays the owner and outlives the save.
    std::vector<CJob *> kept;
    for (const auto &job : load.result.jobs)
        kept.push_back(job.get());
    SaveQueueFile(path, kept, options, &load.keptSaveError);
    return load;
}

bool SaveQueueFile(const std::string &path, std::span<CJob *const> jobs,
                   const ProgramOptionsRecord &options, std::string *error)
{
    const std::vector<std::uint8_t> bytes = SerializeQueue(jobs, options);
    const std::string target = saveTarget(path);
    removeStaleTemporaries(target);
    const std::string temporary = temporaryNameFor(target);
    std::string why;
    bool saved = writeTemporary(temporary, target, bytes, why);
    // Both names are in one folder, because rename cannot cross file systems. Whoever opens the
    // target gets the whole old file or the whole new one.
    if (saved && ::rename(temporary.c_str(), target.c_str()) != 0) {
        why = describeErrno("cannot replace", target, errno);
        saved = false;
    }
    if (!saved) {
        ::unlink(temporary.c_str());
        if (error)
            *error = why;
        return false;
    }
    syncFolder(folderOf(target));
    return true;
}

std::unique_ptr<QueueFileLock> QueueFileLock::TryAcquire(const std::string &queuePath,
                                                         std::string *error)
{
    Failure ignored = Failure::None;
    return TryAcquire(queuePath, ignored, error);
}

std::unique_ptr<QueueFileLock> QueueFileLock::TryAcquire(const std::string &queuePath,
                                                         Failure &failure, std::string *error)
{
    const std::string lockPath = LockPathFor(queuePath);
    // Without O_CLOEXEC a program started from this process would inherit the open file
    // description and could keep the lock held after the destructor ran.
    UniqueFd fd(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (!fd.valid()) {
        failure = Failure::CannotOpen;
        if (error)
            *error = describeErrno("cannot open", lockPath, errno);
        return nullptr;
    }
    int rc = 0;
    while ((rc = ::flock(fd.get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        // LOCK_NB makes a held lock fail at once with EWOULDBLOCK. Other flock errors are reported
        // as CannotOpen, although the file itself was opened.
        const bool held = errno == EWOULDBLOCK;
        failure = held ? Failure::HeldElsewhere : Failure::CannotOpen;
        if (error)
            *error = held ? "the queue file " + queuePath + " is in use by another program"
                          : describeErrno("cannot lock", lockPath, errno);
        return nullptr;
    }
    failure = Failure::None;
    return std::unique_ptr<QueueFileLock>(new QueueFileLock(fd.release()));
}

// Closing the descriptor releases the lock; the lock file stays on disk and the next TryAcquire
// opens it again.
QueueFileLock::~QueueFileLock()
{
    ::close(m_fd);
}

} // namespace platform
