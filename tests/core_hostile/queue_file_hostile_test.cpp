// Queue files from a crash, a full disk or a hostile hand: the loader must never crash,
// hang, or allocate more than the bytes it was given can justify.
#include "core/queue_file.h"

#include "tests/core/test_bytes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <new>
#include <random>

using namespace testbytes;

namespace {

// Counts what operator new is asked for while a load runs on this thread.
struct AllocationMeter {
    bool active = false;
    // Sum of the sizes requested. Freeing does not lower it, so memory that is taken and released
    // again still counts.
    std::size_t total = 0;
    std::size_t largest = 0;
};
// Per thread, so allocations on other threads do not disturb a measurement. Its initial value is
// constant, so operator new can read it without any constructor running first.
thread_local AllocationMeter g_meter;

} // namespace

// The replacement pair below allocates with malloc and frees with free; GCC cannot see
// that they belong together.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(std::size_t size)
{
    // The standard new[] calls this function, so arrays and vector buffers are counted as well.
    if (g_meter.active) {
        g_meter.total += size;
        g_meter.largest = std::max(g_meter.largest, size);
    }
    // malloc(0) may return null, which would look like exhausted memory here, so a request for
    // nothing asks for one byte.
    if (void *memory = std::malloc(size ? size : 1))
        return memory;
    throw std::bad_alloc();
}
void operator delete(void *memory) noexcept
{
    std::free(memory);
}
void operator delete(void *memory, std::size_t) noexcept
{
    std::free(memory);
}
#pragma GCC diagnostic pop

namespace {

struct MeteredLoad {
    QueueLoadResult result;
    std::size_t allocatedTotal;
    std::size_t allocatedLargest;
};

// The options are built before the meter starts, and it stops before the result is moved out, so
// the figures cover the load alone.
MeteredLoad meteredLoad(std::span<const std::uint8_t> bytes)
{
    ProgramOptionsRecord options;
    g_meter = {true, 0, 0};
    QueueLoadResult result = DeserializeQueue(bytes, options);
    g_meter.active = false;
    return {std::move(result), g_meter.total, g_meter.largest};
}

// What a load of n bytes may allocate: a job object with its empty list is a few hundred
// bytes, and it takes at least 40 bytes of the file.
std::size_t allowance(std::size_t fileSize)
{
    // The smallest job record of 40 bytes earns 1280 bytes. The fixed part leaves room for tiny
    // files: one of four bytes may use 4224.
    return 32 * fileSize + 4096;
}

// Builds three jobs of two items each, mixing ASCII, Chinese and an emoji. With jobEnds it also
// reports the offset at which each job ends in the returned file.
Bytes sampleQueue(std::vector<std::size_t> *jobEnds = nullptr)
{
    std::vector<std::unique_ptr<CJob>> jobs;
    for (int i = 0; i < 3; ++i) {
        auto job = std::make_unique<CJob>();
        job->SetComputer(i == 1 ? "本地電腦" : "PC" + std::to_string(i));
        job->AddItem("\\\\PC\\share\\photo 😀 " + std::to_string(i));
        job->AddItem("\\\\PC\\share\\資料夾" + std::to_string(i));
        job->m_settings.m_strSaveFolder = "/home/me/dl" + std::to_string(i);
        job->setState(i == 2 ? JS_FAILED : JS_WAITING);
        jobs.push_back(std::move(job));
    }
    ProgramOptionsRecord options;
    options.defaultSettings.m_strSaveFolder = "/srv/預設";
    std::vector<CJob *> all;
    // The size of what follows the jobs: an empty queue without its four-byte count.
    const std::size_t tail = SerializeQueue(all, options).size() - 4;
    for (const auto &job : jobs) {
        all.push_back(job.get());
        if (jobEnds)
            jobEnds->push_back(SerializeQueue(all, options).size() - tail);
    }
    return SerializeQueue(all, options);
}

} // namespace

TEST(QueueFileHostile, HugeCountsAndLengthsFailWithoutAllocating)
{
    // New-class tag, schema 1, name length 4, "CJob": the start of a first job.
    const Bytes newJob = hex("FFFF 0100 0400 434A6F62");
    // A string length starts as one byte; FF moves on to 16 bits, FFFF to 32 and FFFFFFFF to 64,
    // while FF FEFF announces UTF-16 text. The cases claim huge job counts, folder lengths in each
    // wide form, item counts, an item of 0x01000000 bytes, a class name of 65535 bytes and a
    // folder in the options. The UTF-16 length 0xFFFFFFFE would also overflow 32 bits when doubled
    // into bytes.
    const Bytes cases[] = {
        hex("FFFFFF7F"),
        concat({hex("FFFFFF7F"), newJob}),
        concat({hex("01000000"), newJob, hex("FF FFFF FEFFFFFF")}),
        concat({hex("01000000"), newJob, hex("FF FFFF FFFFFFFF FFFFFFFF FFFFFF7F")}),
        concat({hex("01000000"), newJob, hex("FF FEFF FF FFFF FEFFFFFF 4100")}),
        concat({hex("01000000"), newJob, defaultSettingsBody(),
                hex("01000000 01000000 00 00000000 FFFFFF7F 00")}),
        concat({hex("01000000"), newJob, defaultSettingsBody(),
                hex("01000000 01000000 00 00000000 02000000 FF FFFF 00000001")}),
        concat({hex("01000000 FFFF 0100 FFFF"), Bytes(40, 'C')}),
        concat({hex("00000000 FF FFFF FFFFFF7F")}),
    };
    for (const Bytes &bytes : cases) {
        const MeteredLoad load = meteredLoad(bytes);
        EXPECT_TRUE(load.result.formatError);
        EXPECT_TRUE(load.result.jobs.empty());
        EXPECT_LE(load.allocatedTotal, allowance(bytes.size()));
    }
}

TEST(QueueFileHostile, EveryCutPointKeepsExactlyTheCompleteJobs)
{
    std::vector<std::size_t> jobEnds;
    const Bytes full = sampleQueue(&jobEnds);
    for (std::size_t cut = 0; cut < full.size(); ++cut) {
        const MeteredLoad load = meteredLoad(std::span(full.data(), cut));
        // A job counts as complete if its last byte is inside the cut, so an end equal to the cut
        // is included.
        const std::size_t complete = static_cast<std::size_t>(std::count_if(
            jobEnds.begin(), jobEnds.end(), [cut](std::size_t end) { return end <= cut; }));
        // Cut 0 is the empty file, which is no error. The loop stops before the full size, so
        // every other cut lacks something.
        ASSERT_EQ(load.result.formatError, cut != 0) << cut;
        ASSERT_EQ(load.result.jobs.size(), complete) << cut;
        for (std::size_t i = 0; i < complete; ++i)
            ASSERT_EQ(load.result.jobs[i]->m_listItems.size(), 2u) << cut;
        ASSERT_LE(load.allocatedTotal, allowance(cut)) << cut;
    }
}

TEST(QueueFileHostile, RandomMutationsNeverCrashOrOverAllocate)
{
    const Bytes original = sampleQueue();
    // The fixed seed repeats the same mutations on each run. The deadline can end the loop earlier
    // on a slow machine, so the number of rounds may vary.
    std::mt19937 random(20240611);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    constexpr std::uint8_t kInteresting[] = {0x00, 0x01, 0x7F, 0x80, 0xFE, 0xFF};
    int iterations = 0;
    for (; iterations < 4000 && std::chrono::steady_clock::now() < deadline; ++iterations) {
        Bytes bytes = original;
        const int edits = 1 + static_cast<int>(random() % 6);
        // A cut at position 0 leaves nothing to edit, and the modulo below needs a size above
        // zero.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const std::size_t at = random() % bytes.size();
            // Flip one bit, write an edge value, delete a byte, insert a byte, or cut the file.
            switch (random() % 5) {
            case 0:
                bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                break;
            case 1:
                bytes[at] = kInteresting[random() % std::size(kInteresting)];
                break;
            case 2:
                bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            case 3:
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             static_cast<std::uint8_t>(random()));
                break;
            default:
                bytes.resize(at);
                break;
            }
        }
        const MeteredLoad load = meteredLoad(bytes);
        // The three original jobs, plus one for every 40 bytes, the smallest later record. The
        // error flag is not checked, because a mutation can leave a valid file.
        ASSERT_LE(load.result.jobs.size(), 3u + bytes.size() / 40);
        ASSERT_LE(load.allocatedTotal, allowance(bytes.size())) << iterations;
    }
    EXPECT_GT(iterations, 0);
}
