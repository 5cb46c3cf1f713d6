/*
 * Decorates a platform file system so that chosen calls fail, end early or are refused. Faults are
 * set per remote path or local name; an open copies those set at that moment into a wrapper around
 * the inner file, so later settings reach only later opens. The wrapper keeps its own position and
 * compares fault offsets with it. The mutex guards the fault maps, open counts and hook, and is
 * not held while the hook or an inner call runs.
 */
#include "tests/support/faulty_file_system.h"

#include <algorithm>
#include <cstring>

namespace testsupport {

using namespace platform;

namespace {

// Applies one open's copy of the faults to a remote file. Reads go back to m_owner, a plain
// reference, to run the hook, so the file system has to outlive the files it opened.
class FaultyRemoteFile final : public RemoteFile {
public:
    FaultyRemoteFile(std::unique_ptr<RemoteFile> inner, RemoteFaults faults, int openNumber,
                     std::string path, FaultyFileSystem &owner)
        : m_inner(std::move(inner))
        , m_faults(faults)
        , m_openNumber(openNumber)
        , m_path(std::move(path))
        , m_owner(owner)
    {}

    // A large read is served in pieces of kPieceSize, as a server answers it in several
    // requests: each piece sees the faults and the hook at its own position. A piece that
    // fails after others delivered makes the read short, and the next read fails there, as a
    // POSIX read() that hits an error part-way does.
    std::optional<std::size_t> Read(void *buffer, std::size_t size) override
    {
        auto *bytes = static_cast<std::byte *>(buffer);
        std::size_t delivered = 0;
        // A short piece doesn't end the loop; a zero count or a failure does. With readErrorAt
        // 5000, a read of 10000 from 0 returns 4096, because the second piece would end at 8192.
        while (delivered < size) {
            const auto piece = ReadPiece(bytes + delivered, std::min(kPieceSize, size - delivered));
            if (!piece)
                return delivered > 0 ? std::optional<std::size_t>(delivered) : std::nullopt;
            delivered += *piece;
            if (*piece == 0)
                break;
        }
        return delivered;
    }

    bool Seek(std::uint64_t offset) override
    {
        if (m_faults.failSeek || !m_inner->Seek(offset))
            return false;
        // Follows the inner seek only when that succeeded, since the fault offsets are compared
        // with m_position.
        m_position = offset;
        return true;
    }

    std::optional<std::uint64_t> Length() override
    {
        if (m_faults.failLength)
            return std::nullopt;
        return m_inner->Length();
    }

    FileIdentity Identity() override { return m_inner->Identity(); }

    std::optional<RemoteStamp> Stamp() override
    {
        if (m_faults.failLength)
            return std::nullopt;
        return m_inner->Stamp();
    }

private:
    static constexpr std::size_t kPieceSize = 4096;

    std::optional<std::size_t> ReadPiece(void *buffer, std::size_t size)
    {
        // The hook runs before the checks, so even a piece that then fails is announced with its
        // start position.
        m_owner.BeforeRemote(FaultyFileSystem::RemoteOp::Read, m_path, m_position);
        // A piece fails as a whole when it would pass the offset: with readErrorAt 5000 and
        // position 4096, 904 bytes still go through and 905 fail.
        if (m_faults.readErrorAt && m_openNumber <= m_faults.readErrorOpens
            && m_position + size > *m_faults.readErrorAt)
            return std::nullopt;
        // Cuts the piece to the bytes before earlyEndAt: with 5000, position 4096 leaves 904 and
        // position 5000 leaves 0. The comparison comes first because the unsigned subtraction
        // would wrap beyond the offset.
        if (m_faults.earlyEndAt && m_openNumber <= m_faults.earlyEndOpens)
            size = std::min<std::uint64_t>(
                size, m_position >= *m_faults.earlyEndAt ? 0 : *m_faults.earlyEndAt - m_position);
        if (size == 0)
            return 0;
        auto count = m_inner->Read(buffer, size);
        if (count && *count == 0)
            count = ZerosPastEnd(buffer, size);
        // Served zeros move the position as real bytes do; a failed read leaves it where it was.
        if (count)
            m_position += *count;
        return count;
    }

    // What a client with read-ahead gives once reads reach the end of a file cut on the
    // server: the zeros of the window it had fetched, then the early end.
    std::size_t ZerosPastEnd(void *buffer, std::size_t size)
    {
        if (m_openNumber > m_faults.zerosPastEndOpens || m_zerosServed >= m_faults.zerosPastEnd)
            return 0;
        // The budget belongs to one open and a seek doesn't refill it: zerosPastEnd 6000 gives
        // full-sized pieces 4096, then 1904, then 0.
        const auto count = static_cast<std::size_t>(
            std::min<std::uint64_t>(size, m_faults.zerosPastEnd - m_zerosServed));
        std::memset(buffer, 0, count);
        m_zerosServed += count;
        return count;
    }

    std::unique_ptr<RemoteFile> m_inner;
    RemoteFaults m_faults;
    int m_openNumber;
    std::string m_path;
    FaultyFileSystem &m_owner;
    std::uint64_t m_position = 0;
    std::uint64_t m_zerosServed = 0;
};

// writeErrorAt is measured against m_position, which starts at the given value, grows with each
// written piece and moves to the file's length in SeekToEnd.
class FaultyLocalFile final : public LocalFile {
public:
    FaultyLocalFile(std::unique_ptr<LocalFile> inner, LocalFaults faults, std::uint64_t position)
        : m_inner(std::move(inner))
        , m_faults(faults)
        , m_position(position)
    {}

    // A large write goes out in pieces of 4096 bytes, as a disk fills: the pieces before
    // the one that would reach writeErrorAt are written, and the write fails there.
    WriteError Write(const void *buffer, std::size_t size) override
    {
        const auto *bytes = static_cast<const std::byte *>(buffer);
        for (std::size_t written = 0; written < size;) {
            const std::size_t piece = std::min<std::size_t>(4096, size - written);
            // With writeErrorAt 5000, a write of 10000 from 0 passes 4096 bytes on and then fails,
            // as the second piece would end at 8192. A write ending exactly at 5000 succeeds.
            if (m_faults.writeErrorAt && m_position + piece > *m_faults.writeErrorAt)
                return m_faults.writeError;
            if (const WriteError result = m_inner->Write(bytes + written, piece);
                result != WriteError::None)
                return result;
            m_position += piece;
            written += piece;
        }
        return WriteError::None;
    }

    bool SeekToEnd() override
    {
        if (m_faults.failSeek || !m_inner->SeekToEnd())
            return false;
        // Asks the inner file directly, so failLength has no effect here; an unknown length keeps
        // the old position.
        m_position = m_inner->Length().value_or(m_position);
        return true;
    }

    std::optional<std::uint64_t> Length() override
    {
        if (m_faults.failLength)
            return std::nullopt;
        return m_inner->Length();
    }

    std::optional<std::size_t> ReadAt(std::uint64_t offset, void *buffer, std::size_t size) override
    {
        if (m_faults.failReadBack)
            return std::nullopt;
        return m_inner->ReadAt(offset, buffer, size);
    }

    WriteError Truncate(std::uint64_t length) override { return m_inner->Truncate(length); }

    WriteError Close() override { return m_inner->Close(); }

    FileIdentity Identity() override { return m_inner->Identity(); }

private:
    std::unique_ptr<LocalFile> m_inner;
    LocalFaults m_faults;
    std::uint64_t m_position;
};

} // namespace

void FaultyFileSystem::SetRemoteFaults(const std::string &remotePath, RemoteFaults faults)
{
    std::lock_guard lock(m_mutex);
    m_remoteFaults[remotePath] = faults;
    // The next open counts as the first again, so limits such as readErrorOpens start over. Files
    // already open keep their number and faults.
    m_openCounts.erase(remotePath);
}

void FaultyFileSystem::SetLocalFaults(const std::string &localName, LocalFaults faults)
{
    std::lock_guard lock(m_mutex);
    m_localFaults[localName] = faults;
}

void FaultyFileSystem::SetBeforeRemote(RemoteHook hook)
{
    std::lock_guard lock(m_mutex);
    m_beforeRemote = std::move(hook);
}

int FaultyFileSystem::OpenCount(const std::string &remotePath) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_openCounts.find(remotePath);
    return found == m_openCounts.end() ? 0 : found->second;
}

void FaultyFileSystem::BeforeRemote(RemoteOp op, const std::string &remotePath,
                                    std::uint64_t position)
{
    RemoteHook hook;
    {
        std::lock_guard lock(m_mutex);
        // The hook is copied so that it can run unlocked: it may call SetRemoteFaults or
        // OpenCount, which take this same non-recursive mutex and would otherwise deadlock.
        hook = m_beforeRemote;
    }
    if (hook)
        hook(op, remotePath, position);
}

std::optional<PathAttributes> FaultyFileSystem::Attributes(const std::string &remotePath)
{
    BeforeRemote(RemoteOp::Attributes, remotePath);
    return m_inner.Attributes(remotePath);
}

std::unique_ptr<RemoteFile> FaultyFileSystem::OpenRemote(const std::string &remotePath)
{
    // Runs before the faults are looked up, so a hook that sets faults for this path affects this
    // very open.
    BeforeRemote(RemoteOp::Open, remotePath);
    RemoteFaults faults;
    int openNumber = 0;
    {
        std::lock_guard lock(m_mutex);
        openNumber = ++m_openCounts[remotePath];
        if (const auto found = m_remoteFaults.find(remotePath); found != m_remoteFaults.end())
            faults = found->second;
    }
    // Refused opens are counted too. With refusedOpens 2, the first open goes on to the inner
    // file, the second and third return null, and the fourth goes on again.
    if (faults.refuseEveryOpen || (openNumber > 1 && openNumber <= 1 + faults.refusedOpens))
        return nullptr;
    auto inner = m_inner.OpenRemote(remotePath);
    if (!inner)
        return nullptr;
    return std::make_unique<FaultyRemoteFile>(std::move(inner), faults, openNumber, remotePath,
                                              *this);
}

std::unique_ptr<FolderSearch> FaultyFileSystem::SearchFolder(const std::string &remoteFolder)
{
    BeforeRemote(RemoteOp::Search, remoteFolder);
    return m_inner.SearchFolder(remoteFolder);
}

std::unique_ptr<LocalFolder> FaultyFileSystem::OpenLocalFolder(const std::string &path)
{
    return m_inner.OpenLocalFolder(path);
}

std::unique_ptr<LocalFolder> FaultyFileSystem::OpenSubfolder(const LocalFolder &parent,
                                                             const std::string &name)
{
    return m_inner.OpenSubfolder(parent, name);
}

bool FaultyFileSystem::MakeFolder(const LocalFolder &parent, const std::string &name)
{
    return m_inner.MakeFolder(parent, name);
}

std::unique_ptr<LocalFile> FaultyFileSystem::OpenLocalFile(const LocalFolder &folder,
                                                           const std::string &name, LocalOpen mode)
{
    LocalFaults faults;
    {
        std::lock_guard lock(m_mutex);
        if (const auto found = m_localFaults.find(name); found != m_localFaults.end())
            faults = found->second;
    }
    // Refusing before the inner call means that a refused open neither creates nor changes the
    // file.
    if (faults.refuseOpen)
        return nullptr;
    auto inner = m_inner.OpenLocalFile(folder, name, mode);
    if (!inner)
        return nullptr;
    return std::make_unique<FaultyLocalFile>(std::move(inner), faults, 0);
}

} // namespace testsupport
