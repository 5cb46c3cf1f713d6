#pragma once

#include "platform/file_system.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

// A remote file read through one buffer of large reads: the copy still takes 4096-byte
// chunks, but the remote file system (a mount, the built-in SMB client, a test double) sees
// reads of a whole block, one round trip per block instead of one per chunk. Memory is one
// block, whatever the size of the file.
//
// No byte is handed out that the inner file did not deliver, and nothing is read again: a
// block that ends early is served as far as it goes, and a read that fails or ends early
// shows at the chunk that needs the missing bytes, just as it would without the buffer, so
// the copy's reconnect rules see the same offsets. Seek drops the buffer.
//
// Threads: like any RemoteFile, used on one thread.
class ReadAheadFile final : public platform::RemoteFile {
public:
    static constexpr std::size_t kBlockSize = 1 << 20;

    explicit ReadAheadFile(std::unique_ptr<platform::RemoteFile> inner,
                           std::size_t blockSize = kBlockSize);

    std::optional<std::size_t> Read(void *buffer, std::size_t size) override;
    bool Seek(std::uint64_t offset) override;
    std::optional<std::uint64_t> Length() override;
    platform::FileIdentity Identity() override;
    std::optional<platform::RemoteStamp> Stamp() override;
    // The kernel reads the inner file at offsets of its own, past anything held here.
    int KernelCopySource() override;

private:
    std::optional<std::size_t> Fill();

    std::unique_ptr<platform::RemoteFile> m_inner;
    std::size_t m_blockSize;
    std::unique_ptr<std::byte[]> m_block; // allocated at the first read
    std::size_t m_next = 0;               // the unread bytes are [m_next, m_end)
    std::size_t m_end = 0;
};

// Opens remotePath on fs behind a read-ahead buffer; null when the open fails.
std::unique_ptr<platform::RemoteFile> OpenReadAhead(platform::FileSystem &fs,
                                                    const std::string &remotePath);
