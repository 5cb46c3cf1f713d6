/*
 * Writes repeatable pseudo-random files and compares files and trees byte by byte. WriteRandomFile
 * fills its blocks from a ByteSource, and BuildCommonFixtures uses it to lay out the tree that the
 * tests read. The file comparisons rest on sameBytesFromStart, and CompareTrees applies
 * CompareFiles down the folders. A comparison returns an empty string for a match and a readable
 * reason otherwise, while a file that cannot be opened or written throws.
 */
#include "tests/share/support/fixtures.h"

#include "tests/support/test_env.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace sharetest {

namespace {

// splitmix64: fast, and different seeds give unrelated bytes.
class ByteSource final {
public:
    explicit ByteSource(std::uint64_t seed)
        : m_state(seed)
    {}
    std::uint64_t next()
    {
        // Only this sum is kept as state; the mixing below works on a copy. Unsigned overflow
        // wraps by definition, so the sequence is the same on any platform.
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    // Takes eight bytes from each word, lowest first, by shifting, so the result does not depend
    // on the machine's byte order. A last partial word is cut: 70,001 bytes use 8,750 whole words
    // and one byte of the next.
    void fill(std::vector<char> &buffer)
    {
        for (std::size_t i = 0; i < buffer.size(); i += 8) {
            const std::uint64_t word = next();
            for (std::size_t b = 0; b < 8 && i + b < buffer.size(); ++b)
                buffer[i + b] = static_cast<char>(word >> (8 * b));
        }
    }

private:
    std::uint64_t m_state;
};

// Keep this a multiple of 8: fill drops the rest of a partial word, so only then is a file's
// content independent of the block size.
constexpr std::size_t kBlock = 1 << 20;

// Returns the length of the common beginning, not a verdict: for a 12,000-byte file and its first
// 8,192 bytes it gives 8,192. Callers must weigh that against the sizes.
std::uint64_t sameBytesFromStart(const fs::path &a, const fs::path &b)
{
    std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
    if (!first || !second)
        throw std::runtime_error("cannot read " + a.string() + " or " + b.string());
    std::vector<char> one(kBlock), two(kBlock);
    std::uint64_t same = 0;
    while (true) {
        first.read(one.data(), kBlock);
        second.read(two.data(), kBlock);
        // A read that hits the end fails, but gcount still tells how much arrived. Only the part
        // that both files filled is compared.
        const auto count = std::min(first.gcount(), second.gcount());
        const auto end = one.begin() + count;
        const auto mismatch = std::mismatch(one.begin(), end, two.begin()).first;
        same += static_cast<std::uint64_t>(mismatch - one.begin());
        // A short block means that one file has ended. When both are exact multiples of the block,
        // one more round reads nothing and ends the loop.
        if (mismatch != end || count < static_cast<std::streamsize>(kBlock))
            return same;
    }
}

// Lists one level only. The sorted set makes CompareTrees report the same first difference
// whatever order the folder is read in.
std::set<std::string> namesIn(const fs::path &folder)
{
    std::set<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

} // namespace

void WriteRandomFile(const fs::path &file, std::uint64_t size, std::uint64_t seed)
{
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    ByteSource source(seed);
    std::vector<char> buffer(kBlock);
    // A size of 0 skips the loop and leaves an empty file. For 3 MiB + 5 bytes it writes three
    // full blocks and then one of 5.
    for (std::uint64_t left = size; left > 0;) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlock));
        buffer.resize(count);
        source.fill(buffer);
        out.write(buffer.data(), static_cast<std::streamsize>(count));
        left -= count;
    }
    // A failed write leaves the stream in error, so this one check covers the whole loop; the
    // flush brings out errors on bytes still buffered.
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

void BuildCommonFixtures(const fs::path &exportRoot)
{
    const fs::path tree = exportRoot / kTreeFolder;
    testsupport::writeFile(tree / "說明 文件.txt", "霞舟 share fixture\r\n");
    testsupport::writeFile(tree / "零位元組.bin", "");
    // Hangul has no place in code page 950.
    testsupport::writeFile(tree / "한글 이름.txt", "not in code page 950\n");
    fs::create_directories(tree / "空的 資料夾");
    WriteRandomFile(tree / "資料 夾" / "子資料夾" / "最深 一層" / "深處 的 檔案.dat", 70'001, 1);
    WriteRandomFile(tree / "資料 夾" / "with spaces and ascii.bin", 4096 * 3, 2);
    // Sizes around the 4096-byte chunk and the 8192-byte report step.
    const std::uint64_t sizes[] = {1, 17, 4095, 4096, 4097, 8191, 8192, 8193, 12000};
    // The base sizes repeat after nine files and the file's number is added: file 13 takes 4097
    // and gets 4110 bytes. Folders hold 500 files each, groups 0 to 3.
    for (int i = 0; i < kSmallFileCount; ++i) {
        const fs::path folder = tree / "小檔案" / ("第 " + std::to_string(i / 500) + " 組");
        const std::uint64_t size = sizes[i % std::size(sizes)] + static_cast<std::uint64_t>(i);
        WriteRandomFile(folder / ("檔案 " + std::to_string(i) + ".txt"), size, 100 + i);
    }
    // The constant already begins with the tree folder, so this file is part of what a whole-tree
    // comparison reads.
    WriteRandomFile(exportRoot / kLargeFile, kLargeFileSize, 7);
}

// A missing file counts as 0 instead of throwing, so a test can poll a file that the copy has not
// created yet.
std::uint64_t FileSizeOr0(const fs::path &file)
{
    std::error_code error;
    const std::uintmax_t size = fs::file_size(file, error);
    return error ? 0 : size;
}

// Compare the result for equality only: the nanoseconds are not padded, so the text does not sort
// by time.
std::string FileVersion(const fs::path &file)
{
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0)
        return {};
    return std::to_string(info.st_ino) + "@" + std::to_string(info.st_mtim.tv_sec) + "."
           + std::to_string(info.st_mtim.tv_nsec);
}

std::string CompareFiles(const fs::path &expected, const fs::path &actual)
{
    if (!fs::is_regular_file(actual))
        return actual.string() + " is missing";
    const std::uint64_t expectedSize = fs::file_size(expected);
    const std::uint64_t actualSize = fs::file_size(actual);
    const std::uint64_t same = sameBytesFromStart(expected, actual);
    // The sizes must agree too, since a truncated copy matches in all the bytes it has; its first
    // difference is then reported at its own length.
    if (expectedSize == actualSize && same == expectedSize)
        return {};
    return actual.string() + " holds " + std::to_string(actualSize) + " bytes, "
           + std::to_string(expectedSize) + " expected; first difference at byte "
           + std::to_string(same);
}

std::string CompareAsPrefix(const fs::path &expected, const fs::path &actual)
{
    if (!fs::is_regular_file(actual))
        return actual.string() + " is missing";
    // Taken before the bytes are read: if the file grows from 4,096 to 8,192 bytes in between, the
    // common part may exceed this size, which still passes.
    const std::uint64_t actualSize = fs::file_size(actual);
    if (actualSize > fs::file_size(expected))
        return actual.string() + " is longer than " + expected.string();
    // A file that a copy still writes may have grown since its size was taken.
    const std::uint64_t same = sameBytesFromStart(expected, actual);
    if (same >= actualSize)
        return {};
    return actual.string() + " differs from " + expected.string() + " at byte "
           + std::to_string(same);
}

// Both files must hold at least count bytes, as a shorter one ends the common part early. Bytes
// after count do not matter.
std::string CompareFirstBytes(const fs::path &expected, const fs::path &actual, std::uint64_t count)
{
    if (!fs::is_regular_file(actual))
        return actual.string() + " is missing";
    const std::uint64_t same = sameBytesFromStart(expected, actual);
    if (same >= count)
        return {};
    return actual.string() + " differs from " + expected.string() + " at byte "
           + std::to_string(same) + ", before byte " + std::to_string(count);
}

// Stops at the first difference. Names are checked in both directions before any content at that
// level, so a missing or extra entry shows up without reading large files.
std::string CompareTrees(const fs::path &expected, const fs::path &actual)
{
    if (!fs::is_directory(actual))
        return actual.string() + " is not a folder";
    const std::set<std::string> expectedNames = namesIn(expected);
    const std::set<std::string> actualNames = namesIn(actual);
    for (const std::string &name : expectedNames) {
        if (!actualNames.contains(name))
            return (actual / name).string() + " is missing";
    }
    for (const std::string &name : actualNames) {
        if (!expectedNames.contains(name))
            return (actual / name).string() + " should not be there";
    }
    for (const std::string &name : expectedNames) {
        const fs::path from = expected / name;
        const fs::path to = actual / name;
        // The expected side decides the kind: a file where a folder belongs is reported as not a
        // folder, and a folder where a file belongs as missing.
        const std::string difference =
            fs::is_directory(from) ? CompareTrees(from, to) : CompareFiles(from, to);
        if (!difference.empty())
            return difference;
    }
    return {};
}

} // namespace sharetest
