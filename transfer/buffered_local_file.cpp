/*
 * Puts an append buffer in front of another LocalFile. Write gathers small pieces, Flush is the
 * single way out of the buffer, and operations that depend on the file's content or position flush
 * first and give up if that fails. Close carries on after a failed flush, and Identity needs none.
 */
#include "transfer/buffered_local_file.h"

#include <cstring>

using platform::WriteError;

BufferedLocalFile::BufferedLocalFile(std::unique_ptr<platform::LocalFile> inner,
                                     std::size_t bufferSize)
    : m_inner(std::move(inner))
    , m_bufferSize(bufferSize)
{}

BufferedLocalFile::~BufferedLocalFile()
{
    // The result is lost here, so a caller that must know about a failed last write calls Close or
    // Flush first; after either, nothing is held and this does nothing.
    Flush();
}

WriteError BufferedLocalFile::Flush()
{
    if (m_held == 0)
        return WriteError::None;
    // Held bytes are handed over once: after a failure the copy ends and must not meet them
    // again when the file closes.
    const std::size_t held = std::exchange(m_held, 0);
    return m_inner->Write(m_buffer.get(), held);
}

// Held bytes go out once they reach the buffer size, so every write the file system sees
// is at least that large (but the last); a write too large to hold goes straight through.
WriteError BufferedLocalFile::Write(const void *buffer, std::size_t size)
{
    if (size > kLargestHeldWrite) {
        // Earlier bytes must go first, or this large block would land in front of them.
        if (const WriteError error = Flush(); error != WriteError::None)
            return error;
        return m_inner->Write(buffer, size);
    }
    // The buffer is emptied on reaching m_bufferSize, so a copy starts below that and one more
    // piece of up to kLargestHeldWrite still fits.
    if (!m_buffer)
        m_buffer = std::make_unique_for_overwrite<std::byte[]>(m_bufferSize + kLargestHeldWrite);
    std::memcpy(m_buffer.get() + m_held, buffer, size);
    m_held += size;
    // With the default size and 4096-byte pieces, the 256th write brings m_held to 1048576 and
    // flushes.
    return m_held >= m_bufferSize ? Flush() : WriteError::None;
}

bool BufferedLocalFile::SeekToEnd()
{
    return Flush() == WriteError::None && m_inner->SeekToEnd();
}

std::optional<std::uint64_t> BufferedLocalFile::Length()
{
    if (Flush() != WriteError::None)
        return std::nullopt;
    return m_inner->Length();
}

std::optional<std::size_t> BufferedLocalFile::ReadAt(std::uint64_t offset, void *buffer,
                                                     std::size_t size)
{
    if (Flush() != WriteError::None)
        return std::nullopt;
    return m_inner->ReadAt(offset, buffer, size);
}

WriteError BufferedLocalFile::Truncate(std::uint64_t length)
{
    if (const WriteError error = Flush(); error != WriteError::None)
        return error;
    return m_inner->Truncate(length);
}

WriteError BufferedLocalFile::Close()
{
    const WriteError flushed = Flush();
    // Runs even when the flush failed, so the inner file is still closed; the flush error, being
    // the earlier one, wins.
    const WriteError closed = m_inner->Close();
    return flushed != WriteError::None ? flushed : closed;
}

platform::FileIdentity BufferedLocalFile::Identity()
{
    return m_inner->Identity();
}

std::optional<std::size_t> BufferedLocalFile::CopyFrom(platform::RemoteFile &source,
                                                       std::uint64_t sourceOffset, std::size_t size)
{
    if (Flush() != WriteError::None)
        return std::nullopt;
    return m_inner->CopyFrom(source, sourceOffset, size);
}

std::unique_ptr<BufferedLocalFile> OpenBufferedLocal(platform::FileSystem &fs,
                                                     const platform::LocalFolder &folder,
                                                     const std::string &name,
                                                     platform::LocalOpen mode)
{
    auto inner = fs.OpenLocalFile(folder, name, mode);
    if (!inner)
        return nullptr;
    return std::make_unique<BufferedLocalFile>(std::move(inner));
}
