/*
 * Checks the whole queue file: a 32-bit job count, the jobs, the default settings, then one byte
 * each for autoShutdown and dropWindow. SerializeQueue produces the bytes and DeserializeQueue
 * returns the jobs, an error flag and a detail text, while the options go into a record the caller
 * passes in. Damaged input is reported through the flag, and what was read completely before the
 * damage is kept. The tests therefore fill that record with sentinel values first, to tell a
 * loaded field from an untouched one.
 */
#include "core/queue_file.h"

#include "tests/core/test_bytes.h"

#include <gtest/gtest.h>

using namespace testbytes;

namespace {

using Jobs = std::vector<std::unique_ptr<CJob>>;

// The pointers do not own the jobs, so the vector passed in must outlive them.
std::vector<CJob *> pointers(const Jobs &jobs)
{
    std::vector<CJob *> all;
    for (const auto &job : jobs)
        all.push_back(job.get());
    return all;
}

Bytes serialized(const Jobs &jobs, const ProgramOptionsRecord &options)
{
    const std::vector<CJob *> all = pointers(jobs);
    return SerializeQueue(all, options);
}

// AddItem inserts at the front, so the items are added from last to first to keep the order given:
// for {"a", "b"} it adds b, then a, and the list reads a, b.
std::unique_ptr<CJob> makeJob(const std::string &computer, std::vector<std::string> items,
                              JobState state = JS_WAITING)
{
    auto job = std::make_unique<CJob>();
    job->SetComputer(computer);
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        job->AddItem(*it);
    job->setState(state);
    return job;
}

// Options that differ from the file's in every stored field, to see what a load touched.
void setSentinelOptions(ProgramOptionsRecord &options)
{
    options.defaultSettings.m_strSaveFolder = "/sentinel";
    options.defaultSettings.m_bAsk = 0;
    options.defaultSettings.m_bOverwrite = 1;
    options.autoShutdown = 7;
    options.dropWindow = 9;
}

// Tells whether the default settings were left alone. A load replaces the record as a whole, so
// the folder and one flag are enough to see it.
bool hasSentinelSettings(const ProgramOptionsRecord &options)
{
    return options.defaultSettings.m_strSaveFolder == "/sentinel"
           && options.defaultSettings.m_bOverwrite == 1;
}

} // namespace

TEST(QueueFile, EmptyQueueIs27Bytes)
{
    ProgramOptionsRecord options;
    const Bytes bytes = serialized({}, options);
    // 4 bytes of count, 21 of settings and 2 option bytes make 27. The last two are the defaults,
    // autoShutdown 0 and dropWindow 1.
    EXPECT_EQ(bytes, concat({hex("00000000"), defaultSettingsBody(), hex("00 01")}));
    EXPECT_EQ(bytes.size(), 27u);

    ProgramOptionsRecord back;
    setSentinelOptions(back);
    const QueueLoadResult result = DeserializeQueue(bytes, back);
    EXPECT_FALSE(result.formatError);
    EXPECT_TRUE(result.jobs.empty());
    EXPECT_EQ(back.defaultSettings.m_strSaveFolder, "");
    EXPECT_EQ(back.defaultSettings.m_bAsk, 1);
    EXPECT_EQ(back.autoShutdown, 0);
    EXPECT_EQ(back.dropWindow, 1);
}

TEST(QueueFile, SecondJobRefersToTheClassOfTheFirst)
{
    Jobs jobs;
    jobs.push_back(makeJob("PC1", {"a"}));
    jobs.push_back(makeJob("PC2", {"b"}));
    ProgramOptionsRecord options;
    const Bytes bytes = serialized(jobs, options);
    // The count 2, then the first job's class record: the new-class tag FFFF, schema 1, name
    // length 4 and the letters CJob. Together that is 14 bytes.
    const Bytes head = hex("02000000 FFFF 0100 0400 434A6F62");
    ASSERT_GT(bytes.size(), head.size());
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    // The first job's body is 21 bytes of settings, 8 for m_nReserved and m_bAskSameFile, 4 for
    // "PC1" with its length, 8 for state and item count, and 2 for "a" with its length. It ends at
    // 14 + 43 = 57.
    const std::size_t firstJobEnd = head.size() + 21 + 8 + 4 + 8 + 2;
    // Read as a little-endian word this is 0x8001: the high bit marks a reference to a known
    // class, the rest is its number, 1.
    EXPECT_EQ(Bytes(bytes.begin() + firstJobEnd, bytes.begin() + firstJobEnd + 2), hex("0180"));
}

TEST(QueueFile, EveryLaterJobOfAHugeQueueStillRefersToClassOne)
{
    // Classes and objects share one numbering, but the class keeps the number 1 it got
    // first, so past 32765 jobs the reference stays 01 80.
    constexpr int kJobs = 40000;
    Jobs jobs;
    for (int i = 0; i < kJobs; ++i)
        jobs.push_back(makeJob("", {}));
    ProgramOptionsRecord options;
    const Bytes bytes = serialized(jobs, options);
    // A job without computer or items takes 38 bytes. The first record ends at 4 + 10 + 38 = 52,
    // and each later one adds 40 with its two-byte class reference. The final 23 bytes are the
    // options.
    const std::size_t bodySize = 21 + 8 + 1 + 8;
    const std::size_t firstRecord = 4 + 10 + bodySize;
    ASSERT_EQ(bytes.size(), firstRecord + (kJobs - 1) * (2 + bodySize) + 23);
    for (std::size_t i = 1; i < kJobs; ++i) {
        const std::size_t at = firstRecord + (i - 1) * (2 + bodySize);
        ASSERT_EQ(bytes[at], 0x01) << i;
        ASSERT_EQ(bytes[at + 1], 0x80) << i;
    }
    ProgramOptionsRecord back;
    const QueueLoadResult result = DeserializeQueue(bytes, back);
    EXPECT_FALSE(result.formatError) << result.errorDetail;
    EXPECT_EQ(result.jobs.size(), static_cast<std::size_t>(kJobs));
}

TEST(QueueFile, RoundTripKeepsJobsSettingsAndOptions)
{
    Jobs jobs;
    // The states used in this test are ones a load leaves as they are. A running job would come
    // back paused, and the byte comparison below would fail.
    jobs.push_back(makeJob("PC1", {"\\\\PC1\\d\\a.txt", "\\\\PC1\\d\\資料夾"}, JS_FAILED));
    // The byte E9 at the end is not valid UTF-8, so the path has to survive as plain bytes.
    jobs.push_back(makeJob("本地電腦", {"/home/me/café", "/home/me/raw\xE9"}, JS_PAUSED));
    jobs.push_back(makeJob("PC2", {}, JS_REQUEUED));
    // A NUL byte is part of the text: the copy refuses such paths, the file keeps them.
    jobs.push_back(makeJob(std::string("P\0C", 3), {std::string("a\0.txt", 6)}));
    jobs[3]->m_settings.m_strSaveFolder = std::string("sa\0ve", 5);
    // 300 characters do not fit a single length byte, so this exercises the longer length form.
    jobs[0]->m_settings.m_strSaveFolder = std::string(300, 'f');
    jobs[1]->m_bAskSameFile = 0;
    jobs[2]->m_nReserved = 42;
    ProgramOptionsRecord options;
    options.defaultSettings.m_strSaveFolder = "/srv/下載";
    options.defaultSettings.m_bAsk = 0;
    options.defaultSettings.m_bResume = 1;
    options.autoShutdown = 1;
    options.dropWindow = 0;
    const Bytes bytes = serialized(jobs, options);

    ProgramOptionsRecord back;
    const QueueLoadResult result = DeserializeQueue(bytes, back);
    ASSERT_FALSE(result.formatError) << result.errorDetail;
    // Writing the loaded queue again and comparing the bytes covers every stored field at once.
    // The checks after it name the values most easily damaged.
    EXPECT_EQ(serialized(result.jobs, back), bytes);
    ASSERT_EQ(result.jobs.size(), 4u);
    EXPECT_EQ(result.jobs[1]->m_listItems.back(), "/home/me/raw\xE9");
    EXPECT_EQ(result.jobs[3]->m_listItems.back(), std::string("a\0.txt", 6));
    EXPECT_EQ(result.jobs[3]->m_settings.m_strSaveFolder, std::string("sa\0ve", 5));
    EXPECT_EQ(back.defaultSettings.m_strSaveFolder, "/srv/下載");
    EXPECT_EQ(back.autoShutdown, 1);
    EXPECT_EQ(back.dropWindow, 0);
}

TEST(QueueFile, StoredStateComesBackExceptForARunThatWasCut)
{
    struct Case {
        std::int32_t stored;
        JobState loaded;
    };
    // Running and retrying describe work in progress, which cannot still be going on after a load,
    // so both become paused. So do the values 7 and -1, which stand for no known state.
    const Case cases[] = {
        {JS_WAITING, JS_WAITING}, {JS_RUNNING, JS_PAUSED},  {JS_PAUSED, JS_PAUSED},
        {JS_FAILED, JS_FAILED},   {JS_RETRYING, JS_PAUSED}, {JS_REQUEUED, JS_REQUEUED},
        {JS_DONE, JS_DONE},       {7, JS_PAUSED},           {-1, JS_PAUSED},
    };
    for (const Case &c : cases) {
        Jobs jobs;
        jobs.push_back(makeJob("PC1", {"x"}));
        // Writing the field directly allows numbers outside JobState to reach the file.
        jobs[0]->m_nState = c.stored;
        ProgramOptionsRecord options;
        const Bytes bytes = serialized(jobs, options);
        const QueueLoadResult result = DeserializeQueue(bytes, options);
        ASSERT_EQ(result.jobs.size(), 1u);
        EXPECT_EQ(result.jobs[0]->state(), c.loaded) << c.stored;
    }
}

TEST(QueueFile, ZeroOrNegativeCountLoadsNoJobsAndGoesOn)
{
    for (const std::uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        // No job follows the count, so the settings start right after it: folder "/d", flags 0, 0,
        // 0, 1, 1. The option bytes 01 00 are the reverse of the defaults, which shows that they
        // were really read.
        const Bytes bytes =
            concat({le32(count), hex("02 2F64 00000000 00000000 00000000 01000000 01000000"),
                    hex("01 00")});
        ProgramOptionsRecord options;
        const QueueLoadResult result = DeserializeQueue(bytes, options);
        EXPECT_FALSE(result.formatError) << count;
        EXPECT_TRUE(result.jobs.empty());
        EXPECT_EQ(options.defaultSettings.m_strSaveFolder, "/d");
        EXPECT_EQ(options.defaultSettings.m_bWaitOnError, 1);
        EXPECT_EQ(options.autoShutdown, 1);
        EXPECT_EQ(options.dropWindow, 0);
    }
}

TEST(QueueFile, EmptyBytesAreAnEmptyQueue)
{
    ProgramOptionsRecord options;
    setSentinelOptions(options);
    // Zero bytes count as an empty queue, not as a damaged one, and the options keep what the
    // caller had in them.
    const QueueLoadResult result = DeserializeQueue({}, options);
    EXPECT_FALSE(result.formatError);
    EXPECT_TRUE(result.jobs.empty());
    EXPECT_TRUE(hasSentinelSettings(options));
    EXPECT_EQ(options.autoShutdown, 7);
}

TEST(QueueFile, FileCutInsideTheSecondJobKeepsTheFirst)
{
    Jobs jobs;
    jobs.push_back(makeJob("PC1", {"\\\\PC1\\d\\a.txt"}));
    jobs.push_back(makeJob("PC2", {"\\\\PC2\\e\\b.txt"}));
    ProgramOptionsRecord options;
    Bytes bytes = serialized(jobs, options);
    // Drops the 23 option bytes and the last five of the second job, its "b.txt". That item still
    // announces 13 bytes but has 8 left, so the whole second job is discarded.
    bytes.resize(bytes.size() - 23 - 5);

    ProgramOptionsRecord back;
    setSentinelOptions(back);
    const QueueLoadResult result = DeserializeQueue(bytes, back);
    EXPECT_TRUE(result.formatError);
    EXPECT_FALSE(result.errorDetail.empty());
    ASSERT_EQ(result.jobs.size(), 1u);
    EXPECT_EQ(result.jobs[0]->m_strComputer, "PC1");
    EXPECT_TRUE(hasSentinelSettings(back));
    EXPECT_EQ(back.autoShutdown, 7);
    EXPECT_EQ(back.dropWindow, 9);
}

TEST(QueueFile, OptionsAreTakenAsFarAsTheFileHoldsThem)
{
    ProgramOptionsRecord options;
    options.defaultSettings.m_strSaveFolder = "/f";
    options.autoShutdown = 1;
    options.dropWindow = 0;
    const Bytes full = serialized({}, options);

    struct Case {
        std::size_t cut;
        bool settings, autoShutdown;
    };
    // The file ends with the settings, autoShutdown and dropWindow. Three bytes short, the
    // settings lack their last byte and none of them is taken. Two short, the settings are whole.
    // One short, autoShutdown is there as well. The last byte is missing in each case, so
    // dropWindow keeps its 9.
    const Case cases[] = {{full.size() - 3, false, false},
                          {full.size() - 2, true, false},
                          {full.size() - 1, true, true}};
    for (const Case &c : cases) {
        ProgramOptionsRecord back;
        setSentinelOptions(back);
        const QueueLoadResult result = DeserializeQueue(std::span(full.data(), c.cut), back);
        EXPECT_TRUE(result.formatError);
        EXPECT_EQ(hasSentinelSettings(back), !c.settings) << c.cut;
        EXPECT_EQ(back.autoShutdown, c.autoShutdown ? 1 : 7) << c.cut;
        EXPECT_EQ(back.dropWindow, 9);
    }
}

TEST(QueueFile, InconsistentDefaultSettingsAreReset)
{
    // The first three flags are all 1, where the default body has 1, 0, 1. Such a record is
    // replaced by the defaults as a whole, so the folder "/d" goes too, yet the load reports no
    // error.
    const Bytes bytes =
        concat({hex("00000000 02 2F64 01000000 01000000 01000000 00000000 00000000 00 01")});
    ProgramOptionsRecord options;
    setSentinelOptions(options);
    const QueueLoadResult result = DeserializeQueue(bytes, options);
    EXPECT_FALSE(result.formatError);
    EXPECT_EQ(options.defaultSettings.m_strSaveFolder, "");
    EXPECT_EQ(options.defaultSettings.m_bAsk, 1);
    EXPECT_EQ(options.defaultSettings.m_bOverwrite, 0);
}

TEST(QueueFile, OtherClassIsAFormatError)
{
    // The class record itself is well formed, with schema 1 and name length 8 for CDLValue. The
    // name alone makes it unacceptable, since a queue holds CJob objects.
    const Bytes bytes = concat(
        {hex("01000000 FFFF 0100 0800"), raw("CDLValue"), defaultSettingsBody(), hex("00 01")});
    ProgramOptionsRecord options;
    const QueueLoadResult result = DeserializeQueue(bytes, options);
    EXPECT_TRUE(result.formatError);
    EXPECT_TRUE(result.jobs.empty());
}
