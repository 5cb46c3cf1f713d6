/*
 * Reads and writes the queue file's binary records: little-endian integers, length-prefixed
 * strings and tagged job objects. The Exchange overloads pick the direction, so a job's Serialize
 * serves both storing and loading. Classes and jobs draw their numbers from the shared counter
 * m_mapCount, and writer and reader must raise it at the same points, or later class references
 * miss. Reads check the bytes left before they touch the data, and input that breaks the format
 * ends in an ArchiveFormatError through fail.
 */
#include "core/archive.h"

#include "core/codepage.h"
#include "core/job.h"

#include <algorithm>
#include <cstring>

namespace {

// Tags of the object records.
constexpr std::uint16_t kNullTag = 0x0000;
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint32_t kBigClassTag = 0x80000000;

// String length prefixes.
constexpr std::uint8_t kByteLengthEscape = 0xFF;
constexpr std::uint16_t kWideMarker = 0xFFFE;
constexpr std::uint16_t kWordLengthEscape = 0xFFFF;
constexpr std::uint32_t kDwordLengthEscape = 0xFFFFFFFF;

} // namespace

void CArchive::fail(const std::string &what) const
{
    throw ArchiveFormatError(what + " at byte " + std::to_string(m_pos));
}

void CArchive::append(const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    m_out->insert(m_out->end(), bytes, bytes + size);
}

void CArchive::WriteByte(std::uint8_t value)
{
    m_out->push_back(value);
}

void CArchive::WriteUInt16(std::uint16_t value)
{
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value),
                                  static_cast<std::uint8_t>(value >> 8)};
    append(bytes, sizeof bytes);
}

void CArchive::WriteUInt32(std::uint32_t value)
{
    const std::uint8_t bytes[] = {
        static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
        static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    append(bytes, sizeof bytes);
}

// Each form leaves out the values that mark a longer one. 200 is C8 and 300 is FF 2C 01; 65534
// would look like the wide marker as a word, so it takes the 32-bit form FF FF FF FE FF 00 00.
void CArchive::writeLength(std::uint64_t length)
{
    if (length < kByteLengthEscape) {
        WriteByte(static_cast<std::uint8_t>(length));
    } else if (length < kWideMarker) {
        WriteByte(kByteLengthEscape);
        WriteUInt16(static_cast<std::uint16_t>(length));
    } else if (length < kDwordLengthEscape) {
        WriteByte(kByteLengthEscape);
        WriteUInt16(kWordLengthEscape);
        WriteUInt32(static_cast<std::uint32_t>(length));
    } else {
        throw std::length_error("string too long for the archive");
    }
}

void CArchive::WriteString(std::string_view utf8)
{
    // Code page 950 is preferred, and a text that it cannot hold is written whole as UTF-16 behind
    // the bytes FF FE FF. The length then counts 16-bit units, so a character stored as a
    // surrogate pair counts as two.
    if (const auto narrow = codepage::Utf8ToCp950(utf8)) {
        writeLength(narrow->size());
        append(narrow->data(), narrow->size());
        return;
    }
    const std::u16string wide = codepage::Utf8ToUtf16(utf8);
    WriteByte(kByteLengthEscape);
    WriteUInt16(kWideMarker);
    writeLength(wide.size());
    for (const char16_t unit : wide)
        WriteUInt16(unit);
}

void CArchive::WriteClassReference(std::uint32_t classIndex)
{
    // Index 1 becomes 0x8001. Index 0x7FFF would become 0xFFFF, the tag for a new class, so from
    // there on the marker 0x7FFF and a 32-bit tag are used.
    if (classIndex < kBigObjectTag) {
        WriteUInt16(static_cast<std::uint16_t>(kClassTag | classIndex));
    } else {
        WriteUInt16(kBigObjectTag);
        WriteUInt32(kBigClassTag | classIndex);
    }
}

void CArchive::WriteObject(CJob &job)
{
    // 0 means that the class is not in the archive yet, so m_mapCount must start above 0. Only the
    // first job carries the class record: it uses up two numbers, one for the class and one for
    // itself, and each later job uses one.
    if (m_jobClassIndex != 0) {
        WriteClassReference(m_jobClassIndex);
    } else {
        WriteUInt16(kNewClassTag);
        WriteUInt16(kSchemaCJob);
        WriteUInt16(static_cast<std::uint16_t>(kClassNameCJob.size()));
        append(kClassNameCJob.data(), kClassNameCJob.size());
        m_jobClassIndex = m_mapCount++;
    }
    ++m_mapCount; // the job's own number; a job is written once, so nothing refers to it
    job.Serialize(*this);
}

void CArchive::require(std::uint64_t bytes, const char *what) const
{
    // Compares with what is left instead of adding to m_pos, so a huge length from the file cannot
    // overflow the sum.
    if (bytes > remaining())
        fail(std::string(what) + " runs past the end of the data");
}

std::uint8_t CArchive::ReadByte()
{
    require(1, "byte");
    return m_in[m_pos++];
}

std::uint16_t CArchive::ReadUInt16()
{
    require(2, "16-bit value");
    const std::uint16_t value = static_cast<std::uint16_t>(m_in[m_pos] | (m_in[m_pos + 1] << 8));
    m_pos += 2;
    return value;
}

std::uint32_t CArchive::ReadUInt32()
{
    require(4, "32-bit value");
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | m_in[m_pos + static_cast<std::size_t>(i)];
    m_pos += 4;
    return value;
}

std::uint64_t CArchive::readLength(bool &wide)
{
    wide = false;
    const std::uint8_t byteLength = ReadByte();
    if (byteLength < kByteLengthEscape)
        return byteLength;
    std::uint16_t wordLength = ReadUInt16();
    // A word of 0xFFFE can only be the wide marker, as writeLength never writes it as a length;
    // the real length follows and starts again with its byte form.
    if (wordLength == kWideMarker) {
        wide = true;
        const std::uint8_t wideByteLength = ReadByte();
        if (wideByteLength < kByteLengthEscape)
            return wideByteLength;
        wordLength = ReadUInt16();
    }
    if (wordLength < kWordLengthEscape)
        return wordLength;
    const std::uint32_t dwordLength = ReadUInt32();
    if (dwordLength < kDwordLengthEscape)
        return dwordLength;
    // A 64-bit length; no real queue file has one, and the bound check below rejects it.
    const std::uint64_t low = ReadUInt32();
    const std::uint64_t high = ReadUInt32();
    return (high << 32) | low;
}

std::string CArchive::ReadString()
{
    bool wide = false;
    const std::uint64_t length = readLength(wide);
    if (!wide) {
        require(length, "string");
        const auto *chars = reinterpret_cast<const char *>(m_in.data() + m_pos);
        m_pos += static_cast<std::size_t>(length);
        return codepage::Cp950ToUtf8Lenient(std::string_view(chars, length));
    }
    // Doubling a 64-bit length could overflow, so the space left is halved instead; the check also
    // comes before the string is allocated.
    if (length > remaining() / 2)
        fail("wide string runs past the end of the data");
    std::u16string units(static_cast<std::size_t>(length), u'\0');
    for (char16_t &unit : units)
        unit = ReadUInt16();
    return codepage::Utf16ToUtf8(units);
}

void CArchive::readClassTag()
{
    const std::uint16_t wordTag = ReadUInt16();
    if (wordTag == kNewClassTag) {
        const std::uint16_t schema = ReadUInt16();
        const std::uint16_t nameLength = ReadUInt16();
        require(nameLength, "class name");
        const std::string_view name(reinterpret_cast<const char *>(m_in.data() + m_pos),
                                    nameLength);
        m_pos += nameLength;
        if (name != kClassNameCJob)
            fail("object of class \"" + std::string(name) + "\" instead of CJob");
        if (schema != kSchemaCJob)
            fail("class CJob of schema " + std::to_string(schema) + " instead of 1");
        m_loadedJobClasses.push_back(m_mapCount++);
        return;
    }
    // Both forms end up as a 32-bit tag with the class bit on top: the word 0x8001 becomes
    // 0x80000001, the same as the long form of class 1.
    std::uint32_t tag = 0;
    if (wordTag == kBigObjectTag)
        tag = ReadUInt32();
    else
        tag = (static_cast<std::uint32_t>(wordTag & kClassTag) << 16) | (wordTag & ~kClassTag);
    if (tag == kNullTag)
        fail("null object where a job belongs");
    if (!(tag & kBigClassTag))
        fail("reference to an earlier object where a new job belongs");
    const std::uint32_t classIndex = tag & ~kBigClassTag;
    if (std::find(m_loadedJobClasses.begin(), m_loadedJobClasses.end(), classIndex)
        == m_loadedJobClasses.end())
        fail("reference to unknown class " + std::to_string(classIndex));
}

std::unique_ptr<CJob> CArchive::ReadObject()
{
    readClassTag();
    auto job = std::make_unique<CJob>();
    // Raised before Serialize, as in WriteObject, to keep the numbers in step. If Serialize
    // throws, the unique_ptr frees the half-read job.
    ++m_mapCount;
    job->Serialize(*this);
    return job;
}

void CArchive::Exchange(std::int32_t &value)
{
    if (IsStoring())
        WriteInt32(value);
    else
        value = ReadInt32();
}

// An atomic cannot bind to the plain overload's reference; in the file both take the same 32 bits.
void CArchive::Exchange(std::atomic<std::int32_t> &value)
{
    if (IsStoring())
        WriteInt32(value.load());
    else
        value.store(ReadInt32());
}

void CArchive::Exchange(std::string &utf8)
{
    if (IsStoring())
        WriteString(utf8);
    else
        utf8 = ReadString();
}
