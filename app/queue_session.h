#pragma once

#include "core/job.h"

#include <QString>

#include <memory>
#include <span>
#include <vector>

namespace platform {
class QueueFileLock;
}

// This run's queue file: its lock, held while the program runs so that harbrook-cli does
// not change the file under it; the load at start-up into ProgramOptions; and the saves.
class QueueSession final {
public:
    enum class Opened { Yes, HeldElsewhere, Unreadable };

    QueueSession();
    ~QueueSession();
    QueueSession(const QueueSession &) = delete;
    QueueSession &operator=(const QueueSession &) = delete;

    // Creates the file's folder when missing, takes the lock and loads the file (a missing
    // file is the empty queue). Sets ProgramOptions.queuePath and queueFileExists.
    Opened open(const QString &path);

    const QString &path() const { return m_path; }
    // The file was malformed: the jobs before the fault were kept, the file renamed aside.
    bool formatError() const { return m_formatError; }
    // Why the lock or the load failed.
    const QString &error() const { return m_error; }
    std::vector<std::unique_ptr<CJob>> takeLoadedJobs() { return std::move(m_loadedJobs); }

    // Writes the jobs and ProgramOptions atomically; false (and why) on failure.
    bool save(std::span<CJob *const> jobs, QString *error = nullptr) const;

private:
    QString m_path;
    std::unique_ptr<platform::QueueFileLock> m_lock;
    std::vector<std::unique_ptr<CJob>> m_loadedJobs;
    bool m_formatError = false;
    QString m_error;
};
