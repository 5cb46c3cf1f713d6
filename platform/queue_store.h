#pragma once

#include "core/queue_file.h"

#include <memory>
#include <span>
#include <string>

namespace platform {

struct QueueFileLoad {
    QueueLoadResult result;     // jobs read, and whether the bytes were malformed
    bool existed = false;       // false: no file at the path (an empty queue)
    std::string movedAsidePath; // a malformed file is renamed to PATH.bad; here its new name
    std::string ioError;        // the file exists but could not be read
};

// Loads the queue file at path. A missing file is an empty queue; a malformed one keeps
// the jobs read before the fault and is renamed aside with the suffix ".bad".
QueueFileLoad LoadQueueFile(const std::string &path, ProgramOptionsRecord &options);

// Writes the queue atomically: a temporary file in the same folder, flushed, renamed over
// the old one. On failure the old file is untouched and error says why.
bool SaveQueueFile(const std::string &path, std::span<CJob *const> jobs,
                   const ProgramOptionsRecord &options, std::string *error = nullptr);

// An exclusive lock on a queue file, held through a sibling lock file (PATH.lock) because
// the atomic save replaces the file itself. Released when destroyed.
class QueueFileLock final {
public:
    // Null when another process holds the lock (or the lock file cannot be made).
    static std::unique_ptr<QueueFileLock> TryAcquire(const std::string &queuePath,
                                                     std::string *error = nullptr);
    ~QueueFileLock();
    QueueFileLock(const QueueFileLock &) = delete;
    QueueFileLock &operator=(const QueueFileLock &) = delete;

private:
    explicit QueueFileLock(int fd)
        : m_fd(fd) {}
    int m_fd;
};

} // namespace platform
