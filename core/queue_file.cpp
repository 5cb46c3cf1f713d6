#include "core/queue_file.h"

#include "core/archive.h"

namespace {

// A job that was running when its queue was written (a crash, or a checkpoint) comes back
// held, and so does a state this program does not know.
void settleLoadedState(CJob &job)
{
    switch (job.state()) {
    case JS_WAITING:
    case JS_PAUSED:
    case JS_FAILED:
    case JS_REQUEUED:
    case JS_DONE:
        return;
    case JS_RUNNING:
    case JS_RETRYING:
        break;
    }
    job.setState(JS_PAUSED);
}

void readJobs(CArchive &ar, QueueLoadResult &result)
{
    const std::int32_t count = ar.ReadInt32();
    // Jobs are read one at a time and kept as soon as each is complete; the count alone
    // allocates nothing.
    for (std::int32_t i = 0; i < count; ++i) {
        std::unique_ptr<CJob> job = ar.ReadObject();
        settleLoadedState(*job);
        result.jobs.push_back(std::move(job));
    }
}

void readOptions(CArchive &ar, ProgramOptionsRecord &options)
{
    CDLValue settings;
    settings.Serialize(ar);
    options.defaultSettings.CopyFrom(settings);
    options.autoShutdown = ar.ReadByte();
    options.dropWindow = ar.ReadByte();
}

} // namespace

std::vector<std::uint8_t> SerializeQueue(std::span<CJob *const> jobs,
                                         const ProgramOptionsRecord &options)
{
    std::vector<std::uint8_t> bytes;
    CArchive ar = CArchive::Storing(bytes);
    ar.WriteInt32(static_cast<std::int32_t>(jobs.size()));
    for (CJob *job : jobs)
        ar.WriteObject(*job);
    options.defaultSettings.Store(ar);
    ar.WriteByte(options.autoShutdown);
    ar.WriteByte(options.dropWindow);
    return bytes;
}

QueueLoadResult DeserializeQueue(std::span<const std::uint8_t> bytes, ProgramOptionsRecord &options)
{
    QueueLoadResult result;
    if (bytes.empty())
        return result;
    CArchive ar = CArchive::Loading(bytes);
    try {
        readJobs(ar, result);
        readOptions(ar, options);
    } catch (const ArchiveFormatError &error) {
        result.formatError = true;
        result.errorDetail = std::string(error.what()) + " (after "
                             + std::to_string(result.jobs.size()) + " complete jobs)";
    }
    return result;
}
