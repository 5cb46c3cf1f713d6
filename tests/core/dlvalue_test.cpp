/*
 * Checks the settings record of a download: how it is stored and loaded, how its five flags are
 * read as two modes, and how it is set and copied. The flags form a same-file group (overwrite,
 * ask, resume) and an on-error group (wait, abandon). Serialize applies one consistency rule, that
 * the five add up to 2, and resets a record that breaks it. The accessors do not depend on that
 * rule and give a mode for any combination.
 */
#include "core/archive.h"
#include "core/dlvalue.h"

#include "tests/core/test_bytes.h"

#include <gtest/gtest.h>

#include <climits>

using namespace testbytes;

namespace {

// Takes the record by non-const reference because storing can change it: one with inconsistent
// flags is reset after its bytes are written.
Bytes stored(CDLValue &value)
{
    Bytes bytes;
    CArchive ar = CArchive::Storing(bytes);
    value.Serialize(ar);
    return bytes;
}

// The order here is not the stored one, which is abandon, overwrite, ask, resume, wait. Raw bytes
// must be put together in that other order.
struct Flags {
    std::int32_t overwrite, ask, resume, wait, abandon;
};

Flags flagsOf(const CDLValue &value)
{
    return {value.m_bOverwrite, value.m_bAsk, value.m_bResume, value.m_bWaitOnError,
            value.m_bAbandonOnError};
}

bool operator==(const Flags &a, const Flags &b)
{
    return a.overwrite == b.overwrite && a.ask == b.ask && a.resume == b.resume && a.wait == b.wait
           && a.abandon == b.abandon;
}

// Ask and abandon are set, one flag from each group, which gives the required sum of 2.
constexpr Flags kDefaultFlags{0, 1, 0, 0, 1};

} // namespace

TEST(DLValue, DefaultRecordStoresAs21Bytes)
{
    CDLValue value;
    // The 21 bytes are one length byte for the empty folder and five flags of four bytes.
    EXPECT_EQ(stored(value), defaultSettingsBody());
}

TEST(DLValue, FolderAndResumeWaitStoreInFieldOrder)
{
    CDLValue value;
    value.m_strSaveFolder = "C:\\dl";
    // The two default flags are cleared by hand, since otherwise the sum would be 4 and storing
    // would reset the record.
    value.m_bAsk = 0;
    value.m_bAbandonOnError = 0;
    value.m_bResume = 1;
    value.m_bWaitOnError = 1;
    EXPECT_EQ(stored(value), hex("05 433A5C646C 00000000 00000000 00000000 01000000 01000000"));
}

TEST(DLValue, LongFolderHasThreeBytePrefix)
{
    CDLValue value;
    value.m_strSaveFolder = std::string(300, 'd');
    const Bytes bytes = stored(value);
    // A three-byte prefix for the length 300, the 300 characters, and 20 bytes of flags.
    ASSERT_EQ(bytes.size(), 3u + 300u + 20u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 3), hex("FF 2C01"));
}

TEST(DLValue, LoadingChecksThatTheFlagsAddUpToTwo)
{
    struct Case {
        Flags stored;
        bool kept;
    };
    // Only the sum counts, not one flag per group or values of 0 and 1, so -1 and 3 pass. The sum
    // must be taken in more than 32 bits: twice INT_MAX plus 4 is 2^32 + 2, which would wrap to 2
    // and be accepted.
    const Case cases[] = {
        {{0, 1, 0, 0, 1}, true},
        {{0, 0, 1, 1, 0}, true},
        {{1, 1, 0, 0, 0}, true}, // two in one group: asks, and abandons after a failure
        {{0, 0, 0, 1, 1}, true},
        {{0, 2, 0, 0, 0}, true},
        {{1, 1, 0, 0, 1}, false},
        {{0, 0, 0, 0, 0}, false},
        {{0, 1, 0, 0, 0}, false},
        {{1, 1, 1, 1, 1}, false},
        {{-1, 3, 0, 0, 0}, true},
        // Would add up to 2 if the sum wrapped around in 32 bits.
        {{INT_MAX, INT_MAX, 4, 0, 0}, false},
        {{INT_MIN, INT_MIN, 2, 0, 0}, false},
    };
    for (const Case &c : cases) {
        const Bytes bytes =
            concat({hex("03 2F646C"), le32(c.stored.abandon), le32(c.stored.overwrite),
                    le32(c.stored.ask), le32(c.stored.resume), le32(c.stored.wait)});
        CDLValue value;
        CArchive ar = CArchive::Loading(bytes);
        value.Serialize(ar);
        // A rejected record is still read to its end, so whatever follows it in an archive starts
        // at the right place.
        EXPECT_EQ(ar.remaining(), 0u);
        const Flags expected = c.kept ? c.stored : kDefaultFlags;
        EXPECT_TRUE(flagsOf(value) == expected) << c.stored.overwrite << c.stored.ask;
        // A rejected record loses its folder too, not just its flags.
        EXPECT_EQ(value.m_strSaveFolder, c.kept ? "/dl" : "");
    }
}

TEST(DLValue, StoringKeepsTheBytesAndResetsOnlyTheRecord)
{
    CDLValue value;
    value.m_strSaveFolder = "/x";
    // Overwrite is added to the default ask and abandon, so the sum is 3. The bytes are written as
    // they stand and the reset comes afterwards, which means the bad sum is only caught when they
    // are loaded.
    value.m_bOverwrite = 1; // with ask and abandon: three flags
    value.m_bCancelled = 1;
    EXPECT_EQ(stored(value), hex("02 2F78 01000000 01000000 01000000 00000000 00000000"));
    EXPECT_TRUE(flagsOf(value) == kDefaultFlags);
    EXPECT_EQ(value.m_strSaveFolder, "");
    EXPECT_EQ(value.m_bCancelled, 0);
}

TEST(DLValue, CancelFlagIsNeitherStoredNorLoaded)
{
    CDLValue value;
    value.m_bCancelled = 1;
    EXPECT_EQ(stored(value), defaultSettingsBody());
    // This record is consistent, so storing does not reset it and the cancel flag survives, unlike
    // in the test above.
    EXPECT_EQ(value.m_bCancelled, 1);

    CDLValue loaded;
    loaded.m_bCancelled = 1;
    const Bytes bytes = defaultSettingsBody();
    CArchive ar = CArchive::Loading(bytes);
    loaded.Serialize(ar);
    EXPECT_EQ(loaded.m_bCancelled, 1);
}

// Every combination of the stored flags, consistent or not, as the engine and the scheduler
// read it: ask wins, then overwrite, else resume (m_bResume never decides); wait only with
// its own flag (m_bAbandonOnError never decides). Any non-zero value counts as set.
TEST(DLValue, ModesFollowTheStoredPrecedenceForEveryFlagCombination)
{
    using SameFile = CDLValue::SameFileMode;
    using OnError = CDLValue::OnErrorMode;
    struct SameFileCase {
        std::int32_t overwrite, ask, resume;
        SameFile mode;
    };
    // With no flag set the mode is still Resume. The negative rows make sure that a flag is
    // compared with zero and not tested for being positive.
    const SameFileCase sameFileCases[] = {
        {0, 0, 0, SameFile::Resume},    {0, 0, 1, SameFile::Resume},
        {0, 1, 0, SameFile::Ask},       {0, 1, 1, SameFile::Ask},
        {1, 0, 0, SameFile::Overwrite}, {1, 0, 1, SameFile::Overwrite},
        {1, 1, 0, SameFile::Ask},       {1, 1, 1, SameFile::Ask},
        {0, 2, 0, SameFile::Ask},       {-1, 0, 0, SameFile::Overwrite},
        {0, 0, 7, SameFile::Resume},    {INT_MIN, 0, 1, SameFile::Overwrite},
    };
    struct OnErrorCase {
        std::int32_t wait, abandon;
        OnError mode;
    };
    const OnErrorCase onErrorCases[] = {
        {0, 0, OnError::Abandon}, {0, 1, OnError::Abandon}, {1, 0, OnError::Wait},
        {1, 1, OnError::Wait},    {2, 0, OnError::Wait},    {0, -1, OnError::Abandon},
    };
    // Every same-file row is paired with every on-error row, 12 times 6, to show that neither
    // group influences the other's mode.
    for (const SameFileCase &s : sameFileCases) {
        for (const OnErrorCase &e : onErrorCases) {
            SCOPED_TRACE(testing::Message()
                         << "overwrite " << s.overwrite << " ask " << s.ask << " resume "
                         << s.resume << " wait " << e.wait << " abandon " << e.abandon);
            CDLValue value;
            value.m_bOverwrite = s.overwrite;
            value.m_bAsk = s.ask;
            value.m_bResume = s.resume;
            value.m_bWaitOnError = e.wait;
            value.m_bAbandonOnError = e.abandon;
            EXPECT_EQ(value.sameFileMode(), s.mode);
            EXPECT_EQ(value.onErrorMode(), e.mode);
        }
    }
}

// A setter leaves exactly one flag of its group set and the other group untouched, so a
// record built through the setters stores the same bytes as one whose flags were set by hand.
TEST(DLValue, SettersSetOneFlagOfTheirGroup)
{
    using SameFile = CDLValue::SameFileMode;
    using OnError = CDLValue::OnErrorMode;
    struct Case {
        SameFile sameFile;
        OnError onError;
        Flags flags;
    };
    const Case cases[] = {
        {SameFile::Resume, OnError::Wait, {0, 0, 1, 1, 0}},
        {SameFile::Overwrite, OnError::Abandon, {1, 0, 0, 0, 1}},
        {SameFile::Ask, OnError::Abandon, kDefaultFlags},
        {SameFile::Ask, OnError::Wait, {0, 1, 0, 1, 0}},
    };
    for (const Case &c : cases) {
        CDLValue value;
        // Starting all flags at 5 shows that a setter really writes its whole group, clearing the
        // flags it does not choose.
        value.m_bOverwrite = value.m_bAsk = value.m_bResume = 5;
        value.m_bWaitOnError = value.m_bAbandonOnError = 5;
        value.setSameFileMode(c.sameFile);
        // After the first setter the on-error flags must still hold their 5.
        EXPECT_TRUE(flagsOf(value)
                    == (Flags{c.flags.overwrite, c.flags.ask, c.flags.resume, 5, 5}));
        value.setOnErrorMode(c.onError);
        EXPECT_TRUE(flagsOf(value) == c.flags) << static_cast<int>(c.sameFile);
        EXPECT_EQ(value.sameFileMode(), c.sameFile);
        EXPECT_EQ(value.onErrorMode(), c.onError);
    }

    CDLValue value;
    value.m_strSaveFolder = "C:\\dl";
    value.setSameFileMode(SameFile::Resume);
    value.setOnErrorMode(OnError::Wait);
    // The same bytes as in FolderAndResumeWaitStoreInFieldOrder, where the flags were set one by
    // one.
    EXPECT_EQ(stored(value), hex("05 433A5C646C 00000000 00000000 00000000 01000000 01000000"));
}

// Every field differs from the target's and from every other field, so a field left out or
// taken from its neighbour shows.
TEST(DLValue, CopyFromTakesEveryField)
{
    CDLValue source;
    source.m_strSaveFolder = "/from";
    // These flags add up to 20, so the copy must take them as they are, without the check that
    // loading makes.
    source.m_bOverwrite = 2;
    source.m_bAsk = 3;
    source.m_bResume = 4;
    source.m_bWaitOnError = 5;
    source.m_bAbandonOnError = 6;
    source.m_bCancelled = 7;
    CDLValue target;
    target.CopyFrom(source);
    EXPECT_EQ(target.m_strSaveFolder, "/from");
    EXPECT_TRUE(flagsOf(target) == (Flags{2, 3, 4, 5, 6}));
    // The cancel flag is copied although it is never stored.
    EXPECT_EQ(target.m_bCancelled, 7);
}
