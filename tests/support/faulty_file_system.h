#pragma once

#include "platform/file_system.h"

#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace testsupport {

// Faults for one remote file. Opens are counted per path from 1 (the first open).
struct RemoteFaults {
    // A read that would deliver the byte at this offset fails, during the first
    // readErrorOpens opens of the file.
    std::optional<std::uint64_t> readErrorAt;
    int readErrorOpens = INT_MAX;
    // Reads stop at this offset: a read there returns 0 bytes, one across it a short count;
    // during the first earlyEndOpens opens.
    std::optional<std::uint64_t> earlyEndAt;
    int earlyEndOpens = INT_MAX;
    // Once reads reach the real end of the file, this many more bytes read as zeros before
    // they end early, during the first zerosPastEndOpens opens: the read-ahead a client may
    // serve past a cut made on the server. The file's length stays the real one, so a reopen
    // after such a cut shows the shorter length.
    std::uint64_t zerosPastEnd = 0;
    int zerosPastEndOpens = INT_MAX;
    int refusedOpens = 0; // this many opens after the first are refused
    bool refuseEveryOpen = false;
    bool failSeek = false;
    bool failLength = false;
};

// Faults for the local files of one name.
struct LocalFaults {
    // A write that would reach this offset fails with writeError.
    std::optional<std::uint64_t> writeErrorAt;
    platform::WriteError writeError = platform::WriteError::Other;
    bool failSeek = false;
    bool failLength = false;
    bool failReadBack = false;
    bool refuseOpen = false;
};

// Wraps a file system and injects the faults set for given remote paths and local names.
// Everything else passes through. May be configured while a transfer runs.
class FaultyFileSystem final : public platform::FileSystem {
public:
    explicit FaultyFileSystem(platform::FileSystem &inner = platform::PosixFileSystem())
        : m_inner(inner)
    {}

    // Also starts the path's open count afresh.
    void SetRemoteFaults(const std::string &remotePath, RemoteFaults faults);
    void SetLocalFaults(const std::string &localName, LocalFaults faults);
    enum class RemoteOp { Attributes, Open, Search, Read };
    using RemoteHook =
        std::function<void(RemoteOp, const std::string &path, std::uint64_t position)>;
    // Called before every remote operation (for reads with the read position); tests use it
    // to raise a pause request at a chosen point.
    void SetBeforeRemote(RemoteHook hook);
    int OpenCount(const std::string &remotePath) const;

    std::optional<platform::PathAttributes> Attributes(const std::string &remotePath) override;
    std::unique_ptr<platform::RemoteFile> OpenRemote(const std::string &remotePath) override;
    std::unique_ptr<platform::FolderSearch> SearchFolder(const std::string &remoteFolder) override;
    std::unique_ptr<platform::LocalFolder> OpenLocalFolder(const std::string &path) override;
    std::unique_ptr<platform::LocalFolder> OpenSubfolder(const platform::LocalFolder &parent,
                                                         const std::string &name) override;
    bool MakeFolder(const platform::LocalFolder &parent, const std::string &name) override;
    std::unique_ptr<platform::LocalFile> OpenLocalFile(const platform::LocalFolder &folder,
                                                       const std::string &name,
                                                       platform::LocalOpen mode) override;

    void BeforeRemote(RemoteOp op, const std::string &remotePath, std::uint64_t position = 0);

private:
    platform::FileSystem &m_inner;
    mutable std::mutex m_mutex;
    std::map<std::string, RemoteFaults> m_remoteFaults;
    std::map<std::string, LocalFaults> m_localFaults;
    std::map<std::string, int> m_openCounts;
    RemoteHook m_beforeRemote;
};

} // namespace testsupport
