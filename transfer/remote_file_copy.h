#pragma once

#include "platform/file_system.h"
#include "transfer/buffered_local_file.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// One run of the resumable copy of one remote file into a local folder (CFileTransfer's
// CopyRemoteFile). Holds both files and the chunk buffers for the length of the copy; every
// exit closes both files. Runner thread only.
class RemoteFileCopy final {
public:
    static constexpr std::size_t kChunkSize = 4096;
    // Bytes of the local part compared with the remote file before a resume appends.
    static constexpr std::uint64_t kResumeCheckSize = 64 * 1024;
    static constexpr int kReconnectAttempts = 7;
    static constexpr std::chrono::milliseconds kReconnectWait{500};
    static constexpr std::chrono::seconds kSpeedWindow{3};
    // A file that changes on the server during each of this many copies fails.
    static constexpr int kCopiesOfAChangingFile = 2;
    // What one kernel copy step moves between looks at pause requests and progress.
    static constexpr std::size_t kKernelCopyStep = 4 << 20;

    // folder may be null (no current folder): the local file then cannot be opened.
    RemoteFileCopy(platform::FileSystem &fs, const platform::LocalFolder *folder,
                   std::string remotePath);

    // True when the local file holds the whole remote file; false with statusText set.
    // Raises PauseSignal when a pause or quit request is seen between chunks.
    bool Run();

    // The local file as it was written: its name in the folder and what it is there.
    const std::string &LocalName() const { return m_localName; }
    platform::FileIdentity LocalIdentity() const { return m_localIdentity; }

private:
    bool OpenLocal(platform::LocalOpen mode);
    bool OpenFiles();
    bool TakeSameFileDecision();
    int SameFileChoice();
    bool PrepareResume();
    bool PrepareOverwrite();
    bool Cancel();
    bool VerifyLocalPart();
    bool CopyWhileUnchanged();
    bool RemoteChangedSinceOpen();
    bool StartAfresh();
    void PublishStart();
    bool TransferLoop();
    bool CopyInKernel();
    bool ConfirmRemoteLength();
    bool ReadChunk(std::uint64_t offset, std::size_t size, std::size_t &count);
    bool Reconnect(std::uint64_t offset, std::size_t size, std::size_t &count);
    std::optional<platform::WriteError> CutBackToShrunkRemote();
    void ProgressReport();
    void MeasureSpeed();
    bool Finish();
    void CheckPause();
    [[noreturn]] void PauseExit();
    bool Failure(const char *statusText);
    void CloseFiles();

    platform::FileSystem &m_fs;
    const platform::LocalFolder *m_folder;
    std::string m_remotePath;
    std::string m_localName;
    std::unique_ptr<platform::RemoteFile> m_remote;
    std::unique_ptr<BufferedLocalFile> m_local;
    platform::FileIdentity m_localIdentity;
    std::unique_ptr<std::array<std::byte, kChunkSize>> m_chunk;
    std::unique_ptr<std::array<std::byte, kChunkSize>> m_localTail;

    bool m_isItsOwnCopy = false; // the local name leads to the remote file itself
    std::optional<platform::RemoteStamp> m_openStamp; // the remote file when the copy began
    std::uint64_t m_start = 0;                        // bytes present locally when the loop starts
    std::uint64_t m_total = 0;
    std::uint64_t m_done = 0;
    bool m_reportDue = false;
    bool m_windowOpen = false;
    std::chrono::steady_clock::time_point m_windowStart;
    std::uint64_t m_windowBytes = 0;
};
