#pragma once

#include "core/job.h"
#include "core/program_options.h"
#include "platform/queue_store.h"

#include <memory>
#include <string>
#include <vector>

// What every verb of harbrook-cli shares: exit codes, one-line errors, and reading or
// changing a queue file. Single-threaded, like the tool.
namespace cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;   // the file could not be read or written
inline constexpr int kExitUsage = 2;     // wrong words, or an argument that names nothing
inline constexpr int kExitMalformed = 3; // the queue file is not one
inline constexpr int kExitInUse = 4;     // another program holds the queue file

// Prints "harbrook-cli: message" as one line on stderr and returns exitCode.
int Fail(int exitCode, const std::string &message);
// The same for a usage error, followed by the verb's usage line.
int UsageError(const std::string &message, const std::string &usage);

// The content of a queue file.
struct Queue {
    ProgramOptionsRecord options;
    std::vector<std::unique_ptr<CJob>> jobs;
    bool existed = false;

    std::vector<CJob *> jobPointers() const;
};

// Reads the queue file at path without changing anything on disk: a missing file is the
// empty queue with the default options; a malformed file gives what was read before the
// fault. Returns kExitOk, kExitMalformed (formatDetail says where) or kExitFailure (after
// printing why).
int ReadQueue(const std::string &path, Queue &queue, std::string &formatDetail);

// Prints the format error of a malformed queue file.
int FailMalformed(const std::string &path, const std::string &detail);

// A queue file opened for a change: the file's lock is held from Open until this object
// goes, so no other program reads it half-changed or changes it meanwhile.
class QueueEdit final {
public:
    // Takes the lock and reads the file. A malformed file is refused and left untouched.
    // Returns kExitOk, or the exit code after printing why.
    int Open(const std::string &path);
    Queue &queue() { return m_queue; }
    // Writes the queue atomically. Returns kExitOk, or kExitFailure after printing why.
    int Save();

private:
    std::string m_path;
    std::unique_ptr<platform::QueueFileLock> m_lock;
    Queue m_queue;
};

} // namespace cli
