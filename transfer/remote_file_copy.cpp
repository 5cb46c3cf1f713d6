#include "transfer/remote_file_copy.h"

#include "core/job.h"
#include "platform/path_style.h"
#include "transfer/engine_events.h"
#include "transfer/engine_texts.h"
#include "transfer/pause_signal.h"
#include "transfer/read_ahead.h"
#include "transfer/remote_failure_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <thread>

namespace {

constexpr int kResume = 0;
constexpr int kOverwrite = 1;
constexpr int kCancel = 2;

const char *WriteErrorText(platform::WriteError error)
{
    switch (error) {
    case platform::WriteError::AccessDenied:
        return texts::kAccessDenied;
    case platform::WriteError::DiskFull:
        return texts::kDiskFull;
    default:
        return texts::kUnexpectedError;
    }
}

} // namespace

RemoteFileCopy::RemoteFileCopy(platform::FileSystem &fs, const platform::LocalFolder *folder,
                               std::string remotePath)
    : m_fs(fs)
    , m_folder(folder)
    , m_remotePath(std::move(remotePath))
    , m_localName(platform::LastPart(m_remotePath))
    , m_chunk(std::make_unique<std::array<std::byte, kChunkSize>>())
{}

bool RemoteFileCopy::Run()
{
    if (!OpenFiles() || !TakeSameFileDecision())
        return false;
    if (m_isItsOwnCopy) {
        CloseFiles();
        return true;
    }
    const auto total = m_remote->Length();
    if (!total)
        return Failure(texts::kLengthFailed);
    m_total = *total;
    if (m_total == m_start) {
        CloseFiles();
        return true;
    }
    if (m_total < m_start)
        return Failure(texts::kLengthsDiffer);
    m_openStamp = m_remote->Stamp();
    if (m_start > 0 && !VerifyLocalPart())
        return false;
    return CopyWhileUnchanged() && Finish();
}

// A file rewritten on the server while it is read would come out as a mix of two versions:
// what the share says of it after the last read must be what it said at the start. A file
// that changed is copied again from the start, once.
bool RemoteFileCopy::CopyWhileUnchanged()
{
    for (int copy = 1;; ++copy) {
        PublishStart();
        if (!TransferLoop())
            return false;
        if (!RemoteChangedSinceOpen())
            return true;
        if (copy == kCopiesOfAChangingFile)
            return Failure(texts::kRemoteChanged);
        LogLine(texts::kRemoteChangedCopyAgain + m_remotePath, LOG_ALERT);
        if (!StartAfresh())
            return false;
    }
}

bool RemoteFileCopy::RemoteChangedSinceOpen()
{
    const auto now = m_remote ? m_remote->Stamp() : std::nullopt;
    return m_openStamp && now && *now != *m_openStamp;
}

// Empties the local file and positions both files at their start, taking what the share
// says of the remote file now as its length.
bool RemoteFileCopy::StartAfresh()
{
    m_openStamp = m_remote->Stamp();
    if (!m_openStamp)
        return Failure(texts::kLengthFailed);
    if (const auto error = m_local->Truncate(0); error != platform::WriteError::None)
        return Failure(WriteErrorText(error));
    if (!m_local->SeekToEnd() || !m_remote->Seek(0))
        return Failure(texts::kSeekFailed);
    m_total = m_openStamp->length;
    m_start = 0;
    return true;
}

bool RemoteFileCopy::OpenFiles()
{
    m_remote = OpenReadAhead(m_fs, m_remotePath);
    if (!m_remote)
        return Failure(RemoteOpenFailureText());
    return OpenLocal(platform::LocalOpen::KeepContents);
}

bool RemoteFileCopy::OpenLocal(platform::LocalOpen mode)
{
    m_local.reset();
    if (m_folder)
        m_local = OpenBufferedLocal(m_fs, *m_folder, m_localName, mode);
    if (!m_local)
        return Failure(texts::kLocalOpenFailed);
    m_localIdentity = m_local->Identity();
    return true;
}

bool RemoteFileCopy::TakeSameFileDecision()
{
    const auto localLength = m_local->Length();
    if (!localLength)
        return Failure(texts::kLengthFailed);
    if (*localLength == 0)
        return true;
    // With the save folder inside the share the local name can be the remote file itself,
    // which an overwrite would destroy; it is already complete.
    const platform::FileIdentity remoteIdentity = m_remote->Identity();
    if (remoteIdentity != platform::FileIdentity{} && remoteIdentity == m_local->Identity()) {
        m_isItsOwnCopy = true;
        return true;
    }
    switch (SameFileChoice()) {
    case kResume:
        m_start = *localLength;
        return PrepareResume();
    case kOverwrite:
        return PrepareOverwrite();
    default:
        return Cancel();
    }
}

namespace {

bool CopiesOver(int choice)
{
    return choice == kResume || choice == kOverwrite;
}

} // namespace

// The prompt while the job still asks, else the job's remembered answer; without asking,
// the job's settings. Escape (3) and any unknown code mean cancel: an answer that is neither
// resume nor overwrite must never write over the local file in place. Only resume or
// overwrite is ever remembered: a remembered cancel would fail every later run of the job at
// once, without asking anybody, so a job that would take one asks again instead.
int RemoteFileCopy::SameFileChoice()
{
    CJob *job = JobRunState.currentJob.load();
    const auto mode = job ? job->m_settings.sameFileMode() : CDLValue::SameFileMode::Resume;
    int choice = kResume;
    if (mode == CDLValue::SameFileMode::Ask) {
        choice = JobRunState.sameFileChoice.load() & 0xFF;
        if (job->m_bAskSameFile.load() == 1 || !CopiesOver(choice)) {
            const SameFileAnswer answer = EngineEvents().AskSameFile(m_localName);
            // An answer given while the job was asked to stop (the program closing) is no
            // answer: the job stops as paused and asks again on its next run.
            CheckPause();
            choice = answer.choice;
            job->m_bAskSameFile.store(answer.jobDefault && CopiesOver(choice) ? 0 : 1);
        }
    } else if (mode == CDLValue::SameFileMode::Overwrite) {
        choice = kOverwrite;
    }
    if (!CopiesOver(choice))
        choice = kCancel;
    JobRunState.sameFileChoice.store(choice);
    return choice;
}

bool RemoteFileCopy::PrepareResume()
{
    if (!m_local->SeekToEnd())
        return Failure(texts::kSeekFailed);
    return true;
}

bool RemoteFileCopy::PrepareOverwrite()
{
    if (!OpenLocal(platform::LocalOpen::Truncate))
        return false;
    m_start = 0;
    return true;
}

bool RemoteFileCopy::Cancel()
{
    if (CJob *job = JobRunState.currentJob.load())
        job->m_settings.m_bCancelled.store(1);
    return Failure(texts::kUserCancelled);
}

// A resume appends to what is there only when the last bytes of the local part equal the
// remote bytes at the same offsets: a changed remote file must not be glued onto an older
// local part. As rsync's --append-verify does, a local part that differs is said so and the
// file is copied again from the start. Leaves the remote file positioned where the copy goes on.
bool RemoteFileCopy::VerifyLocalPart()
{
    std::uint64_t offset = m_start - std::min(m_start, kResumeCheckSize);
    if (!m_remote->Seek(offset))
        return Failure(texts::kSeekFailed);
    m_localTail = std::make_unique<std::array<std::byte, kChunkSize>>();
    while (offset < m_start) {
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, m_start - offset));
        std::size_t count = 0;
        if (!ReadChunk(offset, size, count))
            return false;
        const auto local = m_local->ReadAt(offset, m_localTail->data(), count);
        if (!local || *local != count)
            return Failure(texts::kLocalReadBackFailed);
        if (std::memcmp(m_chunk->data(), m_localTail->data(), count) != 0) {
            LogLine(texts::kLocalPartDiffers + m_remotePath, LOG_ALERT);
            return StartAfresh();
        }
        offset += count;
    }
    return true;
}

void RemoteFileCopy::PublishStart()
{
    JobRunState.fileSize = m_total;
    JobRunState.currentItem.set(m_remotePath);
    JobRunState.fileDone = m_start;
    EngineEvents().UpdateJobRow(JR_STATE | JR_FILE | JR_SIZE | JR_DONE, nullptr, LOG_NONE);
    m_done = m_start;
    m_reportDue = false;
}

bool RemoteFileCopy::TransferLoop()
{
    if (!CopyInKernel())
        return false;
    while (m_done < m_total) {
        CheckPause();
        // Never past the length taken at the start: a file that grows meanwhile is copied
        // as it was, not as a mix.
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(kChunkSize, m_total - m_done));
        std::size_t count = 0;
        if (!ReadChunk(m_done, size, count))
            return false;
        if (const auto error = m_local->Write(m_chunk->data(), count);
            error != platform::WriteError::None)
            return Failure(WriteErrorText(error));
        m_done += count;
        m_windowBytes += count;
        if (m_reportDue)
            ProgressReport();
        else
            m_reportDue = true;
    }
    return ConfirmRemoteLength();
}

// Where the kernel can copy between the two files, it moves the bytes in steps, with a look
// at pause requests and a progress report between steps. A step it cannot do hands the rest
// to the chunk loop at the same offset, whose reads and writes then meet the fault.
bool RemoteFileCopy::CopyInKernel()
{
    const std::uint64_t first = m_done;
    while (m_done < m_total) {
        CheckPause();
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(kKernelCopyStep, m_total - m_done));
        const auto count = m_local->CopyFrom(*m_remote, m_done, size);
        if (!count || *count == 0)
            break;
        m_done += std::min(*count, size);
        m_windowBytes += std::min(*count, size);
        ProgressReport();
    }
    if (m_done != first && m_done < m_total && !m_remote->Seek(m_done))
        return Failure(texts::kSeekFailed);
    return true;
}

// The zeros a client's read-ahead gives past a cut on the server can run up to the length
// taken at the start, so a copy that got there checks that the file is still that long. A
// shorter file is a read that ended early: its reconnect series cuts the local file back and
// fails, since no read of nothing makes progress.
bool RemoteFileCopy::ConfirmRemoteLength()
{
    const auto length = m_remote->Length();
    if (!length || *length >= m_total)
        return true;
    std::size_t count = 0;
    return Reconnect(m_done, 0, count);
}

// A read error, and a read that ends before the length taken at the start, start a series
// of reconnects.
bool RemoteFileCopy::ReadChunk(std::uint64_t offset, std::size_t size, std::size_t &count)
{
    const auto read = m_remote->Read(m_chunk->data(), size);
    if (read && *read > 0) {
        count = *read;
        return true;
    }
    return Reconnect(offset, size, count);
}

// A reopen counts as recovered only when the next read makes progress; otherwise the same
// series goes on, so a file that keeps ending early fails after the last attempt. A reopen
// that shows the file cut below what is already written cuts the local file back first, so
// a copy that gives up never leaves it longer than the remote file.
bool RemoteFileCopy::Reconnect(std::uint64_t offset, std::size_t size, std::size_t &count)
{
    // What was read stays on disk while the attempts wait.
    if (const auto error = m_local->Flush(); error != platform::WriteError::None)
        return Failure(WriteErrorText(error));
    for (int attempt = 1; attempt <= kReconnectAttempts; ++attempt) {
        // A series against a frozen server can take long: a request stops it before each
        // wait and before each reopen.
        CheckPause();
        SetCurrentJobState(JS_RETRYING);
        JobRunState.statusText.set(texts::Retrying(attempt));
        EngineEvents().UpdateJobRow(JR_STATE, nullptr, LOG_STEP);
        m_remote.reset();
        std::this_thread::sleep_for(kReconnectWait);
        CheckPause();
        m_remote = OpenReadAhead(m_fs, m_remotePath);
        if (!m_remote)
            continue;
        if (const auto cut = CutBackToShrunkRemote()) {
            if (*cut != platform::WriteError::None)
                return Failure(WriteErrorText(*cut));
            m_remote.reset();
            continue;
        }
        if (!m_remote->Seek(offset)) {
            m_remote.reset();
            continue;
        }
        CheckPause();
        const auto read = m_remote->Read(m_chunk->data(), size);
        if (read && *read > 0) {
            count = *read;
            return true;
        }
    }
    return Failure(texts::kRetriesExhausted);
}

// A reopened remote file that now ends before the bytes already written can never be
// continued: the local bytes past its end (zeros a client's read-ahead gave past a cut on the
// server, or data the file no longer holds) must not stay, and the attempt fails. nullopt
// when the file did not shrink; otherwise how cutting the local file went. The local file
// never grows here, so a later reopen that shows a longer (but still short) file keeps the
// shorter local one.
std::optional<platform::WriteError> RemoteFileCopy::CutBackToShrunkRemote()
{
    const auto length = m_remote->Length();
    if (!length || *length >= m_done)
        return std::nullopt;
    if (*length >= m_local->Length().value_or(m_done))
        return platform::WriteError::None;
    return m_local->Truncate(*length);
}

void RemoteFileCopy::ProgressReport()
{
    m_reportDue = false;
    JobRunState.fileDone = m_done;
    SetCurrentJobState(JS_RUNNING);
    JobRunState.statusText.set("");
    MeasureSpeed();
    EngineEvents().UpdateJobRow(JR_STATE | JR_DONE, nullptr, LOG_NONE);
}

// KB/s over windows of at least three seconds; the clock is read once per report.
void RemoteFileCopy::MeasureSpeed()
{
    const auto now = std::chrono::steady_clock::now();
    if (!m_windowOpen) {
        m_windowOpen = true;
        m_windowStart = now;
        m_windowBytes = 0;
        return;
    }
    if (now - m_windowStart < kSpeedWindow)
        return;
    const double seconds = std::chrono::duration<double>(now - m_windowStart).count();
    JobRunState.speed = static_cast<double>(m_windowBytes) / 1024.0 / seconds;
    EngineEvents().UpdateJobRow(JR_SPEED, nullptr, LOG_NONE);
    m_windowOpen = false;
}

bool RemoteFileCopy::Finish()
{
    m_remote.reset();
    const platform::WriteError closed = m_local->Close();
    m_local.reset();
    if (closed != platform::WriteError::None)
        return Failure(WriteErrorText(closed));
    // The row ends showing the whole file.
    if (m_reportDue)
        ProgressReport();
    JobRunState.speed = 0.0;
    EngineEvents().UpdateJobRow(JR_SPEED, nullptr, LOG_NONE);
    return true;
}

void RemoteFileCopy::CheckPause()
{
    if (PauseRequested())
        PauseExit();
}

void RemoteFileCopy::PauseExit()
{
    CloseFiles();
    SetCurrentJobState(JS_PAUSED);
    JobRunState.fileDone = m_done;
    JobRunState.statusText.set(texts::kPauseSignal);
    EngineEvents().UpdateJobRow(JR_STATE | JR_DONE, nullptr, LOG_ALERT);
    throw PauseSignal{};
}

bool RemoteFileCopy::Failure(const char *statusText)
{
    CloseFiles();
    return Fail(statusText);
}

void RemoteFileCopy::CloseFiles()
{
    m_remote.reset();
    m_local.reset();
}
