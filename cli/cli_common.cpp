/*
 * Loads a queue file into a Queue, either for reading alone through ReadQueue or for a change
 * through QueueEdit. An edit takes the file lock, reads the content, lets the caller alter the
 * queue in memory and writes it back on Save. Failures become one line on stderr plus an exit code
 * that the caller passes on.
 */
#include "cli/cli_common.h"

#include "core/queue_file.h"

#include <iostream>

namespace cli {

int Fail(int exitCode, const std::string &message)
{
    std::cerr << "harbrook-cli: " << message << '\n';
    return exitCode;
}

int UsageError(const std::string &message, const std::string &usage)
{
    std::cerr << "harbrook-cli: " << message << " (usage: harbrook-cli " << usage << ")\n";
    return kExitUsage;
}

// The pointers are borrowed: the Queue keeps ownership, so they are valid only while its jobs stay
// in place.
std::vector<CJob *> Queue::jobPointers() const
{
    std::vector<CJob *> all;
    all.reserve(jobs.size());
    for (const auto &job : jobs)
        all.push_back(job.get());
    return all;
}

int ReadQueue(const std::string &path, Queue &queue, std::string &formatDetail)
{
    platform::FileBytes file = platform::ReadFileBytes(path);
    queue.existed = file.existed;
    if (!file.ioError.empty())
        return Fail(kExitFailure, file.ioError);
    QueueLoadResult loaded = DeserializeQueue(file.bytes, queue.options);
    // Moved out before the format check, so a malformed file still hands over the jobs read ahead
    // of the fault.
    queue.jobs = std::move(loaded.jobs);
    if (!loaded.formatError)
        return kExitOk;
    formatDetail = loaded.errorDetail;
    return kExitMalformed;
}

int FailMalformed(const std::string &path, const std::string &detail)
{
    return Fail(kExitMalformed,
                std::string(kQueueFormatErrorText) + " (" + path + ": " + detail + ")");
}

int QueueEdit::Open(const std::string &path)
{
    m_path = path;
    platform::QueueFileLock::Failure failure = platform::QueueFileLock::Failure::None;
    std::string error;
    // The lock comes before the read; otherwise another program could change the file in between
    // and Save would overwrite that change.
    m_lock = platform::QueueFileLock::TryAcquire(path, failure, &error);
    if (!m_lock)
        return Fail(failure == platform::QueueFileLock::Failure::HeldElsewhere ? kExitInUse
                                                                               : kExitFailure,
                    error);
    std::string detail;
    const int status = ReadQueue(path, m_queue, detail);
    // ReadQueue prints I/O failures itself but leaves a malformed file unprinted, so only that
    // case is reported here.
    if (status == kExitMalformed)
        return FailMalformed(path, detail);
    return status;
}

int QueueEdit::Save()
{
    std::string error;
    if (!platform::SaveQueueFile(m_path, m_queue.jobPointers(), m_queue.options, &error))
        return Fail(kExitFailure, error);
    return kExitOk;
}

} // namespace cli
