#include "transfer/read_ahead.h"

#include <algorithm>
#include <cstring>

ReadAheadFile::ReadAheadFile(std::unique_ptr<platform::RemoteFile> inner, std::size_t blockSize)
    : m_inner(std::move(inner))
    , m_blockSize(blockSize)
{}

std::optional<std::size_t> ReadAheadFile::Read(void *buffer, std::size_t size)
{
    if (size == 0)
        return 0;
    if (m_next == m_end) {
        const auto filled = Fill();
        if (!filled || *filled == 0)
            return filled;
    }
    const std::size_t count = std::min(size, m_end - m_next);
    std::memcpy(buffer, m_block.get() + m_next, count);
    m_next += count;
    return count;
}

// One read of the inner file, whatever it delivers: a short block is served as it is, and
// the next fill asks the inner file again from where it stopped.
std::optional<std::size_t> ReadAheadFile::Fill()
{
    if (!m_block)
        m_block = std::make_unique_for_overwrite<std::byte[]>(m_blockSize);
    m_next = 0;
    m_end = 0;
    const auto count = m_inner->Read(m_block.get(), m_blockSize);
    if (count)
        m_end = std::min(*count, m_blockSize);
    return count;
}

bool ReadAheadFile::Seek(std::uint64_t offset)
{
    m_next = 0;
    m_end = 0;
    return m_inner->Seek(offset);
}

std::optional<std::uint64_t> ReadAheadFile::Length()
{
    return m_inner->Length();
}

platform::FileIdentity ReadAheadFile::Identity()
{
    return m_inner->Identity();
}

std::optional<platform::RemoteStamp> ReadAheadFile::Stamp()
{
    return m_inner->Stamp();
}

int ReadAheadFile::KernelCopySource()
{
    return m_inner->KernelCopySource();
}

std::unique_ptr<platform::RemoteFile> OpenReadAhead(platform::FileSystem &fs,
                                                    const std::string &remotePath)
{
    auto inner = fs.OpenRemote(remotePath);
    if (!inner)
        return nullptr;
    return std::make_unique<ReadAheadFile>(std::move(inner));
}
