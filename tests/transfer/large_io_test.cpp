#include "tests/transfer/engine_fixture.h"
#include "tests/transfer/recording_file_system.h"
#include "transfer/buffered_local_file.h"
#include "transfer/pause_signal.h"
#include "transfer/read_ahead.h"
#include "transfer/remote_file_copy.h"

#include <numeric>

using testsupport::readFile;
using testsupport::writeFile;

namespace {

constexpr std::size_t kMiB = 1 << 20;
constexpr std::size_t kStep = RemoteFileCopy::kKernelCopyStep;
constexpr unsigned kProgressMask = JR_STATE | JR_DONE;

std::vector<std::uint64_t> ProgressDone(const RecordingEvents &events)
{
    std::vector<std::uint64_t> done;
    for (const auto &row : events.rowsWithMask(kProgressMask))
        done.push_back(row.fileDone);
    return done;
}

} // namespace

class LargeIoTest : public EngineTest {
protected:
    bool CopyThrough(platform::FileSystem &fs, const std::string &remotePath)
    {
        CFileTransfer transfer(fs);
        transfer.SetPaths(remotePath, save.path().string());
        return transfer.EnterSaveFolder() && transfer.CopyRemoteFile(remotePath);
    }
    RecordingFileSystem recorder;
};

// Where the kernel cannot copy, the file systems see block reads and writes of at least the
// buffer size (but the last), however the chunks fall.
TEST_F(LargeIoTest, ReadsAndWritesAreLargeWhereTheKernelCannotCopy)
{
    const std::string content = Pattern(3 * kMiB + 123);
    writeFile(share / "a.bin", content);
    recorder.kernelCopy = false;

    ASSERT_TRUE(CopyThrough(recorder, remote("a.bin")));
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content));
    EXPECT_EQ(recorder.readSizes(), std::vector<std::size_t>(4, ReadAheadFile::kBlockSize));
    const auto writes = recorder.writeSizes();
    ASSERT_FALSE(writes.empty());
    for (std::size_t i = 0; i + 1 < writes.size(); ++i)
        EXPECT_GE(writes[i], BufferedLocalFile::kBufferSize) << "write " << i;
    EXPECT_EQ(std::accumulate(writes.begin(), writes.end(), std::size_t{0}), content.size());
}

// Two local files: the kernel moves the bytes in steps, nothing passes through the process,
// and the row follows every step.
TEST_F(LargeIoTest, KernelCopiesLocalFilesInStepsWithProgressBetween)
{
    const std::string content = Pattern(2 * kStep + 5);
    writeFile(share / "a.bin", content);

    ASSERT_TRUE(CopyThrough(recorder, remote("a.bin")));
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content));
    EXPECT_EQ(recorder.kernelSteps(), (std::vector<std::size_t>{kStep, kStep, 5}));
    EXPECT_TRUE(recorder.readSizes().empty());
    EXPECT_TRUE(recorder.writeSizes().empty());
    EXPECT_EQ(ProgressDone(events), (std::vector<std::uint64_t>{kStep, 2 * kStep, 2 * kStep + 5}));
}

// A pause is seen between steps; the local file is exactly the steps done, and the row
// shows that many bytes. A resume continues in the kernel from there.
TEST_F(LargeIoTest, PauseBetweenKernelStepsLeavesAnExactPrefix)
{
    const std::string content = Pattern(3 * kStep);
    writeFile(share / "a.bin", content);
    events.SetOnRow([](const RecordingEvents::Row &row) {
        if (row.mask == kProgressMask && row.fileDone == kStep)
            JobRunState.control = CONTROL_PAUSE;
    });

    EXPECT_THROW(CopyThrough(recorder, remote("a.bin")), PauseSignal);
    events.SetOnRow({});
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content.substr(0, kStep)));
    ASSERT_FALSE(events.rows().empty());
    EXPECT_EQ(events.rows().back().fileDone, kStep);

    JobRunState.control = CONTROL_RUN;
    ASSERT_TRUE(CopyThrough(recorder, remote("a.bin")));
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content));
    EXPECT_EQ(recorder.kernelSteps(), (std::vector<std::size_t>{kStep, kStep, kStep}));
}

// A step the kernel fails hands the rest to reads and writes at the same offset.
TEST_F(LargeIoTest, AFailedKernelStepHandsTheRestToReadsAndWrites)
{
    const std::string content = Pattern(2 * kStep + 5);
    writeFile(share / "a.bin", content);
    recorder.kernelStepsBeforeFailure = 1;

    ASSERT_TRUE(CopyThrough(recorder, remote("a.bin")));
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content));
    EXPECT_EQ(recorder.kernelSteps(), std::vector<std::size_t>{kStep});
    const auto reads = recorder.readSizes();
    EXPECT_EQ(std::accumulate(reads.begin(), reads.end(), std::size_t{0}),
              reads.size() * ReadAheadFile::kBlockSize);
    EXPECT_GE(reads.size(), (kStep + 5) / ReadAheadFile::kBlockSize);
}

// While the reconnect attempts wait, the local file already holds every chunk read before
// the error, not only the blocks written out so far.
TEST_F(LargeIoTest, ReconnectWaitsWithEverythingReadOnDisk)
{
    const std::string content = Pattern(4 * kMiB);
    writeFile(share / "a.bin", content);
    testsupport::RemoteFaults fault;
    fault.readErrorAt = 3 * kMiB + 5000;
    fault.readErrorOpens = 1;
    faults.SetRemoteFaults(remote("a.bin"), fault);
    std::vector<std::uintmax_t> sizesWhileRetrying;
    events.SetOnRow([&](const RecordingEvents::Row &row) {
        if (row.state == JS_RETRYING)
            sizesWhileRetrying.push_back(std::filesystem::file_size(local("a.bin")));
    });

    ASSERT_TRUE(Copy(remote("a.bin")));
    events.SetOnRow({});
    EXPECT_EQ(sizesWhileRetrying, std::vector<std::uintmax_t>{3 * kMiB + 4096});
    EXPECT_TRUE(SameBytes(readFile(local("a.bin")), content));
}
