#pragma once

#include "platform/file_system.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

// A remote file read through large reads: the copy still takes 4096-byte chunks, but the
// remote file system (a mount, the built-in SMB client, a test double) sees reads of a whole
// block, one round trip per block instead of one per chunk. After a whole block, the next
// one is read on a thread of the file's own while the copy writes out the one it has, so the
// share and the local disk work at the same time. Memory is two blocks, whatever the size of
// the file.
//
// No byte is handed out that the inner file did not deliver, and nothing is read again: a
// block that ends early is served as far as it goes, and a read that fails or ends early
// shows at the chunk that needs the missing bytes, just as it would without the buffer, so
// the copy's reconnect rules see the same offsets. The inner file sees the reads in the same
// order, one at a time, and any other call only once the read ahead has come back. Seek
// drops what is held.
//
// Threads: like any RemoteFile, used on one thread; the inner file is also read on the
// read-ahead thread, never beside another call into it.
class ReadAheadFile final : public platform::RemoteFile {
public:
    static constexpr std::size_t kBlockSize = 1 << 20;

    explicit ReadAheadFile(std::unique_ptr<platform::RemoteFile> inner,
                           std::size_t blockSize = kBlockSize);
    ~ReadAheadFile() override;
    ReadAheadFile(const ReadAheadFile &) = delete;
    ReadAheadFile &operator=(const ReadAheadFile &) = delete;

    std::optional<std::size_t> Read(void *buffer, std::size_t size) override;
    bool Seek(std::uint64_t offset) override;
    std::optional<std::uint64_t> Length() override;
    platform::FileIdentity Identity() override;
    std::optional<platform::RemoteStamp> Stamp() override;
    // The kernel reads the inner file at offsets of its own, past anything held here.
    int KernelCopySource() override;

private:
    enum class Ahead { None, Asked, Reading, Done };

    std::optional<std::size_t> NextBlock();
    std::optional<std::size_t> ReadInto(std::byte *block);
    void StartReadAhead();
    // Waits until no read of the inner file is under way; the block read ahead stays.
    void Settle();
    void DropReadAhead();
    void ReadAheadLoop();

    std::unique_ptr<platform::RemoteFile> m_inner;
    std::size_t m_blockSize;
    std::unique_ptr<std::byte[]> m_block; // allocated at the first read
    std::size_t m_next = 0;               // the unread bytes are [m_next, m_end)
    std::size_t m_end = 0;

    // The read ahead: into m_spare, by m_reader (started at the first whole block).
    std::unique_ptr<std::byte[]> m_spare;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    Ahead m_ahead = Ahead::None;
    std::optional<std::size_t> m_aheadCount;
    bool m_stopping = false;
    std::thread m_reader;
};

// Opens remotePath on fs behind a read-ahead buffer; null when the open fails.
std::unique_ptr<platform::RemoteFile> OpenReadAhead(platform::FileSystem &fs,
                                                    const std::string &remotePath);
