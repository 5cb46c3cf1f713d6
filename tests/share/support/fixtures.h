#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace sharetest {

// The tree that every share test reads, written once into the share's export folder:
// nested folders with Chinese names and spaces, a name that code page 950 cannot hold, an
// empty folder, a 0-byte file, 2,000 small files and one large file. The tests only read it; a test
// that changes a remote file makes a file of its own.
inline constexpr const char *kTreeFolder = "tree";
inline constexpr const char *kLargeFile = "tree/大 檔案.bin"; // below the export folder
inline constexpr std::uint64_t kLargeFileSize = 200ull * 1024 * 1024;
inline constexpr int kSmallFileCount = 2000;

void BuildCommonFixtures(const std::filesystem::path &exportRoot);

// size bytes that depend on seed only.
void WriteRandomFile(const std::filesystem::path &file, std::uint64_t size, std::uint64_t seed);

// Empty when both files hold the same bytes, else where they first differ.
std::string CompareFiles(const std::filesystem::path &expected,
                         const std::filesystem::path &actual);
// Empty when actual holds the first bytes of expected (all of them or fewer).
std::string CompareAsPrefix(const std::filesystem::path &expected,
                            const std::filesystem::path &actual);
// Empty when both files hold the same first count bytes.
std::string CompareFirstBytes(const std::filesystem::path &expected,
                              const std::filesystem::path &actual, std::uint64_t count);
// Empty when both trees hold the same names, kinds (file or folder) and file bytes.
std::string CompareTrees(const std::filesystem::path &expected,
                         const std::filesystem::path &actual);

std::uint64_t FileSizeOr0(const std::filesystem::path &file);
// The inode and modification time of the file, empty when it is missing. A queue file is
// saved into a new file that is renamed over the old one, so every save shows as a new
// version (an inode number alone may come back at once for the next save).
std::string FileVersion(const std::filesystem::path &file);

} // namespace sharetest
