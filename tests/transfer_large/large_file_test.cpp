/*
 * Copies files of several GiB through the transfer engine, once from the start and once as a
 * resume, to show that no size or offset is cut to 32 bits on the way. ftruncate gives the files
 * their length without writing data, and short markers at chosen offsets are written with pwrite
 * and read back with pread. The progress rows must carry the full sizes as well as the files.
 */
#include "tests/transfer/engine_fixture.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::uint64_t kGiB = 1ull << 30;

// Writes at the offset without moving the file position, and lengthens the file when it ends past
// the old end. A short write counts as a failure.
void WriteMarker(int fd, std::uint64_t offset, const std::string &marker)
{
    ASSERT_EQ(::pwrite(fd, marker.data(), marker.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(marker.size()));
}

std::string ReadMarker(int fd, std::uint64_t offset, std::size_t size)
{
    std::string bytes(size, '\0');
    const ssize_t count = ::pread(fd, bytes.data(), size, static_cast<off_t>(offset));
    // A failed read gives an empty string and a short one a shorter string, so the comparison with
    // the marker fails instead of meeting padding zeros.
    bytes.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
    return bytes;
}

} // namespace

using LargeFileTest = EngineTest;

// Sizes and offsets past 2^31: a sparse remote file of 3 GiB with markers, copied whole.
TEST_F(LargeFileTest, ThreeGibibyteFileCopiesWhole)
{
    const std::uint64_t size = 3 * kGiB;
    // The second marker has 11 bytes and starts at 2147483645: three lie below 2^31 and eight from
    // there on. The third has 8 bytes and ends on the file's last byte.
    const std::pair<std::uint64_t, std::string> markers[] = {
        {0, "start"},
        {(1ull << 31) - 3, "across-2^31"},
        {size - 8, "the-end!"},
    };
    {
        // Lives in a block of its own, so the descriptor is gone before the copy begins.
        platform::UniqueFd remoteFile(::open(remote("big.bin").c_str(), O_WRONLY | O_CREAT, 0600));
        ASSERT_TRUE(remoteFile);
        ASSERT_EQ(::ftruncate(remoteFile.get(), static_cast<off_t>(size)), 0);
        for (const auto &[offset, marker] : markers)
            WriteMarker(remoteFile.get(), offset, marker);
    }

    ASSERT_TRUE(Copy(remote("big.bin")));
    EXPECT_EQ(std::filesystem::file_size(local("big.bin")), size);
    const auto starts = events.rowsWithMask(JR_STATE | JR_FILE | JR_SIZE | JR_DONE);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].fileSize, size);
    const auto reports = events.rowsWithMask(JR_STATE | JR_DONE);
    ASSERT_FALSE(reports.empty());
    // The last progress row has to reach the full size; earlier ones may hold less.
    EXPECT_EQ(reports.back().fileDone, size);
    {
        platform::UniqueFd localFile(::open(local("big.bin").c_str(), O_RDONLY));
        for (const auto &[offset, marker] : markers)
            EXPECT_EQ(ReadMarker(localFile.get(), offset, marker.size()), marker);
    }

    // The copy can take up the full 3 GiB on disk, since holes read as zeros and may be written
    // out.
    std::filesystem::remove(local("big.bin"));
}

// A resume whose start offset is past 2^32: both files are sparse, so only the tail moves.
TEST_F(LargeFileTest, ResumesFromBeyondFourGibibytes)
{
    // 4294967301, which would become 5 if cut to 32 bits, so a truncated offset shows at once.
    const std::uint64_t localSize = 4 * kGiB + 5;
    const std::uint64_t size = localSize + 10000;
    const std::string tail = Pattern(10000);
    {
        platform::UniqueFd remoteFile(::open(remote("big.bin").c_str(), O_WRONLY | O_CREAT, 0600));
        platform::UniqueFd localFile(::open(local("big.bin").c_str(), O_WRONLY | O_CREAT, 0600));
        ASSERT_EQ(::ftruncate(remoteFile.get(), static_cast<off_t>(localSize)), 0);
        ASSERT_EQ(::ftruncate(localFile.get(), static_cast<off_t>(localSize)), 0);
        WriteMarker(remoteFile.get(), localSize - 5, "12345");
        WriteMarker(localFile.get(), localSize - 5, "12345");
        // Lengthens the remote file by 10000 bytes. Up to that point both files are alike,
        // including the five bytes before the join.
        WriteMarker(remoteFile.get(), localSize, tail);
    }

    ASSERT_TRUE(Copy(remote("big.bin")));
    EXPECT_EQ(std::filesystem::file_size(local("big.bin")), size);
    const auto starts = events.rowsWithMask(JR_STATE | JR_FILE | JR_SIZE | JR_DONE);
    ASSERT_EQ(starts.size(), 1u);
    // The first row already counts the local bytes as done, which shows that the copy went on from
    // there and not from zero.
    EXPECT_EQ(starts[0].fileDone, localSize);
    EXPECT_EQ(starts[0].fileSize, size);
    platform::UniqueFd localFile(::open(local("big.bin").c_str(), O_RDONLY));
    // Reads 5 + 10000 bytes across the join, so a gap or an overlap there would show.
    EXPECT_TRUE(SameBytes(ReadMarker(localFile.get(), localSize - 5, 10005), "12345" + tail));
}
