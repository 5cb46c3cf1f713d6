#include "transfer/read_ahead.h"

#include <algorithm>
#include <cstring>
#include <system_error>

ReadAheadFile::ReadAheadFile(std::unique_ptr<platform::RemoteFile> inner, std::size_t blockSize)
    : m_inner(std::move(inner))
    , m_blockSize(blockSize)
{}

// A read under way is waited for: the inner file and the spare block must outlive it.
ReadAheadFile::~ReadAheadFile()
{
    if (!m_reader.joinable())
        return;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ahead != Ahead::Reading; });
        m_stopping = true;
    }
    m_changed.notify_all();
    m_reader.join();
}

std::optional<std::size_t> ReadAheadFile::Read(void *buffer, std::size_t size)
{
    if (size == 0)
        return 0;
    if (m_next == m_end) {
        const auto filled = NextBlock();
        if (!filled || *filled == 0)
            return filled;
    }
    const std::size_t count = std::min(size, m_end - m_next);
    std::memcpy(buffer, m_block.get() + m_next, count);
    m_next += count;
    return count;
}

// The block read ahead when there is one, else one read of the inner file here, whatever it
// delivers: a short block is served as it is, and the next block is asked for from where it
// stopped. Only a whole block makes the next one be read ahead: a short one is most often
// the end of the file, and a copy never asks past the end it knows.
std::optional<std::size_t> ReadAheadFile::NextBlock()
{
    if (!m_block)
        m_block = std::make_unique_for_overwrite<std::byte[]>(m_blockSize);
    m_next = 0;
    m_end = 0;
    std::optional<std::size_t> count;
    bool readAhead = false;
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_ahead == Ahead::None || m_ahead == Ahead::Done; });
        if (m_ahead == Ahead::Done) {
            std::swap(m_block, m_spare);
            count = m_aheadCount;
            readAhead = true;
            m_ahead = Ahead::None;
        }
    }
    if (!readAhead)
        count = ReadInto(m_block.get());
    if (!count)
        return count;
    m_end = std::min(*count, m_blockSize);
    if (m_end == m_blockSize)
        StartReadAhead();
    return count;
}

std::optional<std::size_t> ReadAheadFile::ReadInto(std::byte *block)
{
    return m_inner->Read(block, m_blockSize);
}

// Where the system gives no thread, the blocks are read as the copy needs them.
void ReadAheadFile::StartReadAhead()
{
    if (!m_spare)
        m_spare = std::make_unique_for_overwrite<std::byte[]>(m_blockSize);
    if (!m_reader.joinable()) {
        try {
            m_reader = std::thread([this] { ReadAheadLoop(); });
        } catch (const std::system_error &) {
            return;
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_ahead = Ahead::Asked;
    }
    m_changed.notify_all();
}

void ReadAheadFile::ReadAheadLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || m_ahead == Ahead::Asked; });
        if (m_stopping)
            return;
        m_ahead = Ahead::Reading;
        lock.unlock();
        const auto count = ReadInto(m_spare.get());
        lock.lock();
        m_aheadCount = count;
        m_ahead = Ahead::Done;
        m_changed.notify_all();
    }
}

void ReadAheadFile::Settle()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return m_ahead == Ahead::None || m_ahead == Ahead::Done; });
}

void ReadAheadFile::DropReadAhead()
{
    Settle();
    std::lock_guard lock(m_mutex);
    m_ahead = Ahead::None;
}

bool ReadAheadFile::Seek(std::uint64_t offset)
{
    DropReadAhead();
    m_next = 0;
    m_end = 0;
    return m_inner->Seek(offset);
}

std::optional<std::uint64_t> ReadAheadFile::Length()
{
    Settle();
    return m_inner->Length();
}

platform::FileIdentity ReadAheadFile::Identity()
{
    Settle();
    return m_inner->Identity();
}

std::optional<platform::RemoteStamp> ReadAheadFile::Stamp()
{
    Settle();
    return m_inner->Stamp();
}

int ReadAheadFile::KernelCopySource()
{
    Settle();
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
