#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class CJob;

// Bytes that do not form a valid record: truncated, a length or count beyond the end of the
// data, or an object record of another class or schema.
class ArchiveFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The object archive of the queue file, byte for byte: little-endian integers, strings with
// a 1-, 3- or 7-byte length prefix in code page 950 (UTF-16LE behind the prefix FF FE FF
// when code page 950 cannot hold them), and object records tagged with their class.
//
// One archive either stores (appending to a byte vector) or loads (from bytes that must
// outlive it); the two factories say which. Loading never reads past the end of the span and never
// allocates more than the remaining bytes can justify; every fault throws ArchiveFormatError. An
// archive is used by one thread at a time.
class CArchive final {
public:
    static CArchive Storing(std::vector<std::uint8_t> &storeInto) { return CArchive(&storeInto); }
    static CArchive Loading(std::span<const std::uint8_t> loadFrom) { return CArchive(loadFrom); }
    CArchive(const CArchive &) = delete;
    CArchive &operator=(const CArchive &) = delete;

    bool IsStoring() const { return m_out != nullptr; }

    void WriteByte(std::uint8_t value);
    void WriteUInt16(std::uint16_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteInt32(std::int32_t value) { WriteUInt32(static_cast<std::uint32_t>(value)); }
    // UTF-8 in; code page 950 out, or the wide form when code page 950 cannot hold the text.
    void WriteString(std::string_view utf8);
    // The record of one job: its class tag (the full class description the first time, a
    // reference to it afterwards), then the job's body.
    void WriteObject(CJob &job);
    // A reference to an already written class: 0x8000 | index, or for an index of 0x7FFF
    // and more 7F FF and the 32-bit 0x80000000 | index.
    void WriteClassReference(std::uint32_t classIndex);

    std::uint8_t ReadByte();
    std::uint16_t ReadUInt16();
    std::uint32_t ReadUInt32();
    std::int32_t ReadInt32() { return static_cast<std::int32_t>(ReadUInt32()); }
    // Either string form; the result is UTF-8.
    std::string ReadString();
    // One job record; its tag must describe class CJob of schema 1 or refer to it.
    std::unique_ptr<CJob> ReadObject();

    // One field in the archive's direction: written when storing, read when loading.
    void Exchange(std::int32_t &value);
    void Exchange(std::atomic<std::int32_t> &value);
    void Exchange(std::string &utf8);

    std::size_t position() const { return m_pos; }
    std::size_t remaining() const { return m_in.size() - m_pos; }

    static constexpr std::uint16_t kSchemaCJob = 1;
    static constexpr std::string_view kClassNameCJob = "CJob";

private:
    explicit CArchive(std::vector<std::uint8_t> *storeInto)
        : m_out(storeInto)
    {}
    explicit CArchive(std::span<const std::uint8_t> loadFrom)
        : m_in(loadFrom)
    {}

    void writeLength(std::uint64_t length);
    std::uint64_t readLength(bool &wide);
    void require(std::uint64_t bytes, const char *what) const;
    void readClassTag();
    void append(const void *data, std::size_t size);
    [[noreturn]] void fail(const std::string &what) const;

    std::vector<std::uint8_t> *m_out = nullptr;
    std::span<const std::uint8_t> m_in;
    std::size_t m_pos = 0;
    // Classes and objects are numbered together from 1 in order of appearance.
    std::uint32_t m_mapCount = 1;
    std::uint32_t m_jobClassIndex = 0; // storing: the index given to CJob, 0 before the first
    std::vector<std::uint32_t> m_loadedJobClasses; // loading: indices that name class CJob
};
