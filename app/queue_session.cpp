/*
 * Ties one queue path to a lock, a load and later saves. open() must come first: it stores the
 * path that save() writes to and keeps the lock as a member, so the lock lasts as long as the
 * session. Loaded jobs wait here until the caller takes them.
 */
#include "app/queue_session.h"

#include "core/program_options.h"
#include "platform/queue_store.h"

#include <QDir>
#include <QFileInfo>

QueueSession::QueueSession() = default;
// Defined here because the header only declares QueueFileLock, and unique_ptr needs the full type
// to delete it.
QueueSession::~QueueSession() = default;

QueueSession::Opened QueueSession::open(const QString &path)
{
    m_path = path;
    const std::string file = path.toStdString();
    ProgramOptions.queuePath = file;
    QDir().mkpath(QFileInfo(path).absolutePath());

    platform::QueueFileLock::Failure failure = platform::QueueFileLock::Failure::None;
    std::string lockError;
    m_lock = platform::QueueFileLock::TryAcquire(file, failure, &lockError);
    if (!m_lock) {
        m_error = QString::fromStdString(lockError);
        return failure == platform::QueueFileLock::Failure::HeldElsewhere ? Opened::HeldElsewhere
                                                                          : Opened::Unreadable;
    }

    ProgramOptions.queueFileExists = QFileInfo::exists(path) ? 1 : 0;
    // A new queue keeps its lock and has no loaded jobs.
    if (!ProgramOptions.queueFileExists)
        return Opened::Yes;
    platform::QueueFileLoad load = platform::LoadQueueFile(file, ProgramOptions);
    if (!load.ioError.empty()) {
        // Never go on with a queue that could not be read: the close would overwrite it.
        m_error = QString::fromStdString(load.ioError);
        // A failed open gives the lock back at once instead of holding it until destruction.
        m_lock.reset();
        return Opened::Unreadable;
    }
    m_formatError = load.result.formatError;
    m_loadedJobs = std::move(load.result.jobs);
    return Opened::Yes;
}

bool QueueSession::save(std::span<CJob *const> jobs, QString *error) const
{
    std::string why;
    const bool saved = platform::SaveQueueFile(m_path.toStdString(), jobs, ProgramOptions, &why);
    if (!saved && error)
        *error = QString::fromStdString(why);
    return saved;
}
