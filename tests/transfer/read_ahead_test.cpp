#include "tests/transfer/engine_fixture.h"
#include "tests/transfer/recording_file_system.h"
#include "transfer/read_ahead.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>

namespace {

// A remote file over bytes in memory that records the size of every read it is asked for
// and answers some of them as scripted: a short count or an error.
class ScriptedRemoteFile final : public platform::RemoteFile {
public:
    struct Answer {
        std::size_t atMost = SIZE_MAX; // a short read
        bool fails = false;
    };

    ScriptedRemoteFile(std::string bytes, std::vector<std::size_t> &asked,
                       std::deque<Answer> script = {})
        : m_bytes(std::move(bytes))
        , m_asked(asked)
        , m_script(std::move(script))
    {}

    std::optional<std::size_t> Read(void *buffer, std::size_t size) override
    {
        m_asked.push_back(size);
        Answer answer;
        if (!m_script.empty()) {
            answer = m_script.front();
            m_script.pop_front();
        }
        if (answer.fails)
            return std::nullopt;
        const std::size_t count =
            std::min({size, answer.atMost, m_bytes.size() - std::min(m_position, m_bytes.size())});
        std::memcpy(buffer, m_bytes.data() + m_position, count);
        m_position += count;
        return count;
    }
    bool Seek(std::uint64_t offset) override
    {
        m_position = offset;
        return true;
    }
    std::optional<std::uint64_t> Length() override { return m_bytes.size(); }
    platform::FileIdentity Identity() override { return {7, 9}; }

private:
    std::string m_bytes;
    std::vector<std::size_t> &m_asked;
    std::deque<Answer> m_script;
    std::size_t m_position = 0;
};

// Reads the file in chunks of chunkSize until it ends or fails; what came, and how it ended.
struct Drained {
    std::string bytes;
    bool failed = false;
};

Drained Drain(platform::RemoteFile &file, std::size_t chunkSize, std::size_t limit = SIZE_MAX)
{
    Drained drained;
    std::string chunk(chunkSize, '\0');
    while (drained.bytes.size() < limit) {
        const auto count = file.Read(chunk.data(), chunkSize);
        if (!count) {
            drained.failed = true;
            break;
        }
        if (*count == 0)
            break;
        drained.bytes.append(chunk, 0, *count);
    }
    return drained;
}

constexpr std::size_t kChunk = 4096;
constexpr std::size_t kBlock = 64 * 1024;

} // namespace

// The remote side sees whole blocks while the copy takes chunks, and the bytes come out the
// same, whatever the size of the file against the block.
TEST(ReadAheadTest, ChunksComeFromBlockSizedReads)
{
    struct Case {
        std::size_t size;
        std::vector<std::size_t> asked;
    };
    const Case cases[] = {
        {0, {kBlock}},
        {1, {kBlock, kBlock}},
        {kBlock, {kBlock, kBlock}},
        {3 * kBlock + 5000, {kBlock, kBlock, kBlock, kBlock, kBlock}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        const std::string content = Pattern(c.size, static_cast<unsigned>(c.size));
        std::vector<std::size_t> asked;
        ReadAheadFile file(std::make_unique<ScriptedRemoteFile>(content, asked), kBlock);

        const Drained drained = Drain(file, kChunk);
        EXPECT_FALSE(drained.failed);
        EXPECT_TRUE(SameBytes(drained.bytes, content));
        EXPECT_EQ(asked, c.asked);
    }
}

// Short blocks are served as far as they go; a failed read shows at the chunk that needed
// its bytes, after every byte that did arrive, and nothing is made up or read twice.
TEST(ReadAheadTest, ShortAndFailedReadsShowWhereTheBytesStop)
{
    using Answer = ScriptedRemoteFile::Answer;
    struct Case {
        const char *name;
        std::deque<Answer> script;
        std::size_t delivered;
        bool failed;
    };
    const Case cases[] = {
        {"short blocks", {{10000}, {1}, {kBlock}}, 200000, false},
        {"first read fails", {{SIZE_MAX, true}}, 0, true},
        {"fails after a short block", {{10000}, {SIZE_MAX, true}}, 10000, true},
        {"fails after a whole block", {{}, {SIZE_MAX, true}}, kBlock, true},
        {"ends early", {{5000}, {0}}, 5000, false},
    };
    const std::string content = Pattern(200000);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::size_t> asked;
        ReadAheadFile file(std::make_unique<ScriptedRemoteFile>(content, asked, c.script), kBlock);

        const Drained drained = Drain(file, kChunk);
        EXPECT_EQ(drained.failed, c.failed);
        EXPECT_TRUE(SameBytes(drained.bytes, content.substr(0, c.delivered)));
    }
}

// A seek drops what was read ahead: the next chunk comes from the new offset.
TEST(ReadAheadTest, SeekStartsAfreshAtTheOffset)
{
    const std::string content = Pattern(3 * kBlock);
    std::vector<std::size_t> asked;
    ReadAheadFile file(std::make_unique<ScriptedRemoteFile>(content, asked), kBlock);
    EXPECT_EQ(Drain(file, kChunk, 3 * kChunk).bytes, content.substr(0, 3 * kChunk));

    for (const std::uint64_t offset : {std::uint64_t{100}, std::uint64_t{kBlock + 7}}) {
        SCOPED_TRACE(offset);
        ASSERT_TRUE(file.Seek(offset));
        EXPECT_EQ(Drain(file, kChunk, 2 * kChunk).bytes, content.substr(offset, 2 * kChunk));
    }
    EXPECT_EQ(file.Length(), content.size());
    EXPECT_EQ(file.Identity(), (platform::FileIdentity{7, 9}));
}

namespace {

// A remote file whose reads past the first block wait until the test opens the gate, and
// which notes any other call, or its own end, that comes while a read is under way.
class GatedRemoteFile final : public platform::RemoteFile {
public:
    struct Watch {
        std::atomic<int> readsStarted{0};
        std::atomic<bool> gateOpen{false};
        std::atomic<bool> reading{false};
        std::atomic<bool> calledDuringRead{false};
    };

    GatedRemoteFile(std::string bytes, Watch &watch)
        : m_bytes(std::move(bytes))
        , m_watch(watch)
    {}
    ~GatedRemoteFile() override { NoteCall(); }

    std::optional<std::size_t> Read(void *buffer, std::size_t size) override
    {
        NoteCall();
        m_watch.reading = true;
        ++m_watch.readsStarted;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (m_position >= kBlock && !m_watch.gateOpen
               && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::size_t count =
            std::min(size, m_bytes.size() - std::min(m_position, m_bytes.size()));
        std::memcpy(buffer, m_bytes.data() + m_position, count);
        m_position += count;
        m_watch.reading = false;
        return count;
    }
    bool Seek(std::uint64_t offset) override
    {
        NoteCall();
        m_position = offset;
        return true;
    }
    std::optional<std::uint64_t> Length() override
    {
        NoteCall();
        return m_bytes.size();
    }
    platform::FileIdentity Identity() override
    {
        NoteCall();
        return {};
    }

private:
    void NoteCall()
    {
        if (m_watch.reading)
            m_watch.calledDuringRead = true;
    }

    std::string m_bytes;
    Watch &m_watch;
    std::size_t m_position = 0;
};

} // namespace

// A whole block makes the next one be read while the copy still takes chunks of the first;
// whatever the copy does meanwhile waits for that read, so the inner file never sees two
// calls at once nor goes while it reads.
TEST(ReadAheadTest, NextBlockIsReadAheadAndOtherCallsWaitForIt)
{
    struct Case {
        const char *name;
        std::function<void(std::unique_ptr<ReadAheadFile> &, const std::string &)> meanwhile;
    };
    const Case cases[] = {
        {"length",
         [](auto &file, const std::string &content) {
             EXPECT_EQ(file->Length(), content.size());
             EXPECT_TRUE(SameBytes(Drain(*file, kChunk).bytes, content.substr(kChunk)));
         }},
        {"seek",
         [](auto &file, const std::string &content) {
             ASSERT_TRUE(file->Seek(100));
             EXPECT_TRUE(SameBytes(Drain(*file, kChunk).bytes, content.substr(100)));
         }},
        {"close",
         [](auto &file, const std::string &) {
             file.reset();
         }},
    };
    const std::string content = Pattern(2 * kBlock + 100);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        GatedRemoteFile::Watch watch;
        auto file = std::make_unique<ReadAheadFile>(
            std::make_unique<GatedRemoteFile>(content, watch), kBlock);
        ASSERT_EQ(Drain(*file, kChunk, kChunk).bytes, content.substr(0, kChunk));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (watch.readsStarted < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(watch.readsStarted, 2) << "the second block is not read ahead";

        std::thread opener([&watch] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            watch.gateOpen = true;
        });
        c.meanwhile(file, content);
        opener.join();
        file.reset();
        EXPECT_FALSE(watch.calledDuringRead);
    }
}

// Through the copy: a file of several blocks reaches the remote file system in block-sized
// reads, not one per chunk.
TEST_F(EngineTest, CopyReadsTheRemoteFileInBlocks)
{
    const std::string content = Pattern(3 * ReadAheadFile::kBlockSize + 123);
    testsupport::writeFile(share / "a.bin", content);
    RecordingFileSystem recorder;
    recorder.kernelCopy = false;
    CFileTransfer transfer(recorder);
    transfer.SetPaths(remote("a.bin"), save.path().string());

    ASSERT_TRUE(transfer.EnterSaveFolder() && transfer.CopyRemoteFile(remote("a.bin")));
    EXPECT_TRUE(SameBytes(testsupport::readFile(local("a.bin")), content));
    EXPECT_EQ(recorder.readSizes(), std::vector<std::size_t>(4, ReadAheadFile::kBlockSize));
}
