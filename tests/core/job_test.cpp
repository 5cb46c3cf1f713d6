/*
 * Pins down the stored form of one job by comparing its bytes with hand-written hex and by reading
 * those bytes back. Serialize works in both directions, and the archive it is given decides which.
 * Two helpers wrap that: stored() turns a job into bytes, and loaded() builds a fresh job from
 * bytes and fails the test if any are left unread.
 */
#include "core/archive.h"
#include "core/job.h"

#include "tests/core/test_bytes.h"

#include <gtest/gtest.h>

using namespace testbytes;

namespace {

Bytes stored(CJob &job)
{
    Bytes bytes;
    CArchive ar = CArchive::Storing(bytes);
    job.Serialize(ar);
    return bytes;
}

std::unique_ptr<CJob> loaded(const Bytes &bytes)
{
    auto job = std::make_unique<CJob>();
    CArchive ar = CArchive::Loading(bytes);
    job->Serialize(ar);
    EXPECT_EQ(ar.remaining(), 0u);
    return job;
}

std::vector<std::string> itemsOf(const CJob &job)
{
    return {job.m_listItems.begin(), job.m_listItems.end()};
}

} // namespace

TEST(Job, OneItemJobFromPC1)
{
    CJob job;
    job.SetComputer("PC1");
    job.AddItem("\\\\PC1\\d\\a.txt");
    // After the 21 settings bytes come m_nReserved, m_bAskSameFile, the computer with its length
    // byte, the state, the item count and the item. 0D is 13, the length of \\PC1\d\a.txt.
    const Bytes expected = concat({defaultSettingsBody(), hex("01000000 01000000 03 504331"),
                                   hex("00000000 01000000 0D"), raw("\\\\PC1\\d\\a.txt")});
    EXPECT_EQ(stored(job), expected);

    const auto back = loaded(expected);
    EXPECT_EQ(back->m_strComputer, "PC1");
    EXPECT_EQ(itemsOf(*back), std::vector<std::string>{"\\\\PC1\\d\\a.txt"});
    EXPECT_EQ(back->state(), JS_WAITING);
}

TEST(Job, ReservedIsWrittenBeforeAskSameFile)
{
    CJob job;
    job.m_bAskSameFile = 0;
    job.m_nReserved = 7;
    const Bytes bytes = stored(job);
    // Settings with an empty folder take 21 bytes, so m_nReserved fills bytes 21 to 24 and
    // m_bAskSameFile bytes 25 to 28.
    EXPECT_EQ(Bytes(bytes.begin() + 21, bytes.begin() + 29), hex("07000000 00000000"));
    const auto back = loaded(bytes);
    EXPECT_EQ(back->m_bAskSameFile, 0);
    EXPECT_EQ(back->m_nReserved, 7);
}

TEST(Job, ItemsAddedABCAreStoredAndLoadedCBA)
{
    CJob job;
    for (const char *item : {"A", "B", "C"})
        job.AddItem(item);
    const Bytes bytes = stored(job);
    // AddItem puts an item at the front of the list, hence the reversed order. The count takes
    // four bytes and each one-letter item two, 10 in all.
    const Bytes tail = hex("03000000 0143 0142 0141");
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), bytes.end() - 10));
    EXPECT_EQ(itemsOf(*loaded(bytes)), (std::vector<std::string>{"C", "B", "A"}));
}

TEST(Job, StateAndChineseComputerRoundTrip)
{
    CJob job;
    job.SetComputer("本地電腦");
    job.setState(JS_FAILED);
    job.m_settings.m_bAsk = 0;
    job.m_settings.m_bWaitOnError = 1;
    job.AddItem("/home/me/報告.txt");
    const auto back = loaded(stored(job));
    EXPECT_EQ(back->m_strComputer, "本地電腦");
    EXPECT_EQ(back->state(), JS_FAILED);
    EXPECT_EQ(back->m_settings.m_bWaitOnError, 1);
    EXPECT_EQ(itemsOf(*back), std::vector<std::string>{"/home/me/報告.txt"});
}

TEST(Job, CountOfZeroOrLessReadsNoItems)
{
    // The count is read as signed: 0xFFFFFFFF is -1 and 0x80000000 the lowest 32-bit value.
    for (const std::uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        const Bytes bytes =
            concat({defaultSettingsBody(), hex("01000000 01000000 00 02000000"), le32(count)});
        const auto job = loaded(bytes);
        EXPECT_TRUE(job->m_listItems.empty());
        EXPECT_EQ(job->state(), JS_PAUSED);
    }
}

TEST(Job, ItemCountBeyondTheDataFailsBeforeReadingItems)
{
    // The count claims 0x7FFFFFFF items while three bytes remain.
    const Bytes bytes = concat(
        {defaultSettingsBody(), hex("01000000 01000000 00 00000000"), hex("FFFFFF7F 00 00 00")});
    CJob job;
    CArchive ar = CArchive::Loading(bytes);
    EXPECT_THROW(job.Serialize(ar), ArchiveFormatError);
    EXPECT_TRUE(job.m_listItems.empty());
}

TEST(Job, LoadingAppendsAtTheTail)
{
    CJob source;
    source.AddItem("second");
    source.AddItem("first");
    const Bytes bytes = stored(source);
    CJob job;
    job.m_listItems.push_back("already there");
    CArchive ar = CArchive::Loading(bytes);
    job.Serialize(ar);
    EXPECT_EQ(itemsOf(job), (std::vector<std::string>{"already there", "first", "second"}));
}
