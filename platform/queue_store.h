#pragma once

#include "core/queue_file.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace platform {

struct QueueFileLoad {
    QueueLoadResult result;     // jobs read, and whether the bytes were malformed
    bool existed = false;       // false: no file at the path (an empty queue)
    std::string movedAsidePath; // a malformed file is renamed to PATH.bad(.N); its new name
    std::string ioError;        // the file exists but could not be read
    std::string moveAsideError; // a malformed file that could not be renamed aside: why
    std::string keptSaveError;  // the jobs read before the fault could not be saved: why
};

// The whole content of a file. existed is false when nothing is at the path; ioError says
// why a file that is there could not be read.
struct FileBytes {
    std::vector<std::uint8_t> bytes;
    bool existed = false;
    std::string ioError;
};
FileBytes ReadFileBytes(const std::string &path);

// Loads the queue file at path. A missing file is an empty queue; a malformed one keeps
// the jobs read before the fault and is renamed aside with the suffix ".bad" (".bad.1",
// ".bad.2", ... when older ones are there), and those jobs are saved at path at once. A file
// of length 0 is an empty queue. Temporary files that saves of dead processes left beside
// the queue are removed.
QueueFileLoad LoadQueueFile(const std::string &path, ProgramOptionsRecord &options);

// Writes the queue atomically: a temporary file in the same folder, flushed, renamed over
// the old one. On failure the old file is untouched and error says why. Temporary files of
// dead processes beside it are removed first.
bool SaveQueueFile(const std::string &path, std::span<CJob *const> jobs,
                   const ProgramOptionsRecord &options, std::string *error = nullptr);

// An exclusive lock on a queue file, held through a sibling lock file (PATH.lock) because
// the atomic save replaces the file itself. Released when destroyed. The lock belongs to
// one open file description: a second TryAcquire, even in the same process, fails.
class QueueFileLock final {
public:
    enum class Failure { None, HeldElsewhere, CannotOpen };

    // Null when another process holds the lock (or the lock file cannot be made).
    static std::unique_ptr<QueueFileLock> TryAcquire(const std::string &queuePath,
                                                     std::string *error = nullptr);
    // The same, and says which of the two it was.
    static std::unique_ptr<QueueFileLock> TryAcquire(const std::string &queuePath, Failure &failure,
                                                     std::string *error);
    static std::string LockPathFor(const std::string &queuePath) { return queuePath + ".lock"; }
    ~QueueFileLock();
    QueueFileLock(const QueueFileLock &) = delete;
    QueueFileLock &operator=(const QueueFileLock &) = delete;

private:
    explicit QueueFileLock(int fd)
        : m_fd(fd)
    {}
    int m_fd;
};

} // namespace platform
