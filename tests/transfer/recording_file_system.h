/*
 * Hands out wrappers around the files that the forwarding file system opens, so a test can see how
 * a transfer splits its reads, writes and kernel copies. Each wrapper owns the inner file and
 * keeps a reference to this object, which must therefore outlive the files it opened. The wrappers
 * append to three lists under one mutex and the getters return copies, so a test may look while a
 * transfer thread is still working. The two public settings have no lock and belong before the
 * start of the transfer.
 */
#pragma once

#include "platform/file_system.h"
#include "tests/support/forwarding_file_system.h"

#include <climits>
#include <mutex>
#include <vector>

// The real file system, with the size of every remote read and local write written down,
// and the kernel's copy between the two allowed, refused, or made to fail after a number of
// steps.
class RecordingFileSystem final : public testsupport::ForwardingFileSystem {
public:
    bool kernelCopy = true;
    // Compared with the successful kernel copies of all files together, as the list behind it is
    // never emptied. With 2, two calls go through and the third and later ones fail; with 0 the
    // first one fails.
    int kernelStepsBeforeFailure = INT_MAX;

    std::vector<std::size_t> readSizes() const { return copyOf(m_readSizes); }
    std::vector<std::size_t> writeSizes() const { return copyOf(m_writeSizes); }
    std::vector<std::size_t> kernelSteps() const { return copyOf(m_kernelSteps); }

    std::unique_ptr<platform::RemoteFile> OpenRemote(const std::string &path) override
    {
        auto inner = ForwardingFileSystem::OpenRemote(path);
        // A failed open stays null and is not wrapped, so the caller meets the same failure as
        // without the recording.
        return inner ? std::make_unique<Remote>(std::move(inner), *this) : nullptr;
    }
    std::unique_ptr<platform::LocalFile> OpenLocalFile(const platform::LocalFolder &folder,
                                                       const std::string &name,
                                                       platform::LocalOpen mode) override
    {
        auto inner = ForwardingFileSystem::OpenLocalFile(folder, name, mode);
        return inner ? std::make_unique<Local>(std::move(inner), *this) : nullptr;
    }

private:
    class Remote final : public platform::RemoteFile {
    public:
        Remote(std::unique_ptr<platform::RemoteFile> inner, RecordingFileSystem &owner)
            : m_inner(std::move(inner))
            , m_owner(owner)
        {}
        std::optional<std::size_t> Read(void *buffer, std::size_t size) override
        {
            // Noted before the read with the size asked for, so a short or failed read is in the
            // list too, and not with the count it returned.
            m_owner.note(m_owner.m_readSizes, size);
            return m_inner->Read(buffer, size);
        }
        bool Seek(std::uint64_t offset) override { return m_inner->Seek(offset); }
        std::optional<std::uint64_t> Length() override { return m_inner->Length(); }
        platform::FileIdentity Identity() override { return m_inner->Identity(); }
        int KernelCopySource() override
        {
            // The setting is looked at on each call. While it is off, the inner file is not asked
            // at all.
            return m_owner.kernelCopy ? m_inner->KernelCopySource() : -1;
        }

    private:
        std::unique_ptr<platform::RemoteFile> m_inner;
        RecordingFileSystem &m_owner;
    };

    class Local final : public platform::LocalFile {
    public:
        Local(std::unique_ptr<platform::LocalFile> inner, RecordingFileSystem &owner)
            : m_inner(std::move(inner))
            , m_owner(owner)
        {}
        platform::WriteError Write(const void *buffer, std::size_t size) override
        {
            // As with reads, the size requested is what counts, even if the write then fails.
            m_owner.note(m_owner.m_writeSizes, size);
            return m_inner->Write(buffer, size);
        }
        bool SeekToEnd() override { return m_inner->SeekToEnd(); }
        std::optional<std::uint64_t> Length() override { return m_inner->Length(); }
        std::optional<std::size_t> ReadAt(std::uint64_t offset, void *buffer,
                                          std::size_t size) override
        {
            return m_inner->ReadAt(offset, buffer, size);
        }
        platform::WriteError Truncate(std::uint64_t length) override
        {
            return m_inner->Truncate(length);
        }
        platform::WriteError Close() override { return m_inner->Close(); }
        platform::FileIdentity Identity() override { return m_inner->Identity(); }
        std::optional<std::size_t> CopyFrom(platform::RemoteFile &source,
                                            std::uint64_t sourceOffset, std::size_t size) override
        {
            // kernelSteps() locks and unlocks by itself, so the mutex is free again when note()
            // takes it below; std::mutex must not be locked twice by one thread.
            if (static_cast<int>(m_owner.kernelSteps().size()) >= m_owner.kernelStepsBeforeFailure)
                return std::nullopt;
            const auto count = m_inner->CopyFrom(source, sourceOffset, size);
            // Tests for a value, not for a number above zero: a copy that returns 0 bytes is still
            // a step, while a failed one is not.
            if (count)
                m_owner.note(m_owner.m_kernelSteps, *count);
            return count;
        }

    private:
        std::unique_ptr<platform::LocalFile> m_inner;
        RecordingFileSystem &m_owner;
    };

    void note(std::vector<std::size_t> &sizes, std::size_t size)
    {
        std::lock_guard lock(m_mutex);
        sizes.push_back(size);
    }
    std::vector<std::size_t> copyOf(const std::vector<std::size_t> &sizes) const
    {
        std::lock_guard lock(m_mutex);
        return sizes;
    }

    // Mutable because the const getters have to lock it as well.
    mutable std::mutex m_mutex;
    std::vector<std::size_t> m_readSizes;
    std::vector<std::size_t> m_writeSizes;
    std::vector<std::size_t> m_kernelSteps;
};
