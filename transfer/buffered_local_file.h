#pragma once

#include "platform/file_system.h"

#include <cstddef>
#include <memory>
#include <optional>

// A local file written in large blocks: the copy writes 4096-byte chunks, the file system
// sees writes of a whole buffer. Everything else (length, read-back, truncation, closing,
// copies in the kernel) first writes out what is held, so the file is never seen without
// bytes already handed over; the destructor writes them out too, so every way out of a copy
// (a pause, a failure) leaves them on disk. The file only ever grows by appending, so a copy
// killed at any moment leaves a true prefix of the remote file.
//
// A write error shows at the write that fills the buffer or at the next call that writes it
// out, with the bytes before the failing write already on disk.
//
// Threads: like any LocalFile, used on one thread.
class BufferedLocalFile final : public platform::LocalFile {
public:
    static constexpr std::size_t kBufferSize = 1 << 20;
    // Writes up to this size are held; the buffer has room for one beyond kBufferSize.
    static constexpr std::size_t kLargestHeldWrite = 64 * 1024;

    explicit BufferedLocalFile(std::unique_ptr<platform::LocalFile> inner,
                               std::size_t bufferSize = kBufferSize);
    ~BufferedLocalFile() override;
    BufferedLocalFile(const BufferedLocalFile &) = delete;
    BufferedLocalFile &operator=(const BufferedLocalFile &) = delete;

    // Writes out the bytes held.
    platform::WriteError Flush();

    platform::WriteError Write(const void *buffer, std::size_t size) override;
    bool SeekToEnd() override;
    std::optional<std::uint64_t> Length() override;
    std::optional<std::size_t> ReadAt(std::uint64_t offset, void *buffer,
                                      std::size_t size) override;
    platform::WriteError Truncate(std::uint64_t length) override;
    platform::WriteError Close() override;
    platform::FileIdentity Identity() override;
    std::optional<std::size_t> CopyFrom(platform::RemoteFile &source, std::uint64_t sourceOffset,
                                        std::size_t size) override;

private:
    std::unique_ptr<platform::LocalFile> m_inner;
    std::size_t m_bufferSize;
    std::unique_ptr<std::byte[]> m_buffer; // allocated at the first write that is held
    std::size_t m_held = 0;
};

// Opens the local file as fs does, behind a write buffer; null when the open fails.
std::unique_ptr<BufferedLocalFile> OpenBufferedLocal(platform::FileSystem &fs,
                                                     const platform::LocalFolder &folder,
                                                     const std::string &name,
                                                     platform::LocalOpen mode);
