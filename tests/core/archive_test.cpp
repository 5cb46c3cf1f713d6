/*
 * Checks the archive's binary format in both directions: strings, integers, and the tags that
 * introduce objects. The tests compare stored bytes with hex written out by hand, then load bytes
 * and check the values, so a matching mistake in writer and reader would still show. Input that is
 * cut short or carries a wrong tag must end in ArchiveFormatError. The object tests build records
 * from a tag and a complete job body, which lets them vary the tag alone.
 */
#include "core/archive.h"
#include "core/job.h"

#include "tests/core/test_bytes.h"

#include <gtest/gtest.h>

using namespace testbytes;

namespace {

// Stores through an archive that writes into the local vector; the bytes are there as soon as
// WriteString returns.
Bytes storedString(const std::string &text)
{
    Bytes bytes;
    CArchive ar = CArchive::Storing(bytes);
    ar.WriteString(text);
    return bytes;
}

// If consumed is given, it receives the read position after the string, which shows whether the
// reader stopped exactly at its end. It is not set when reading throws.
std::string loadString(const Bytes &bytes, std::size_t *consumed = nullptr)
{
    CArchive ar = CArchive::Loading(bytes);
    std::string text = ar.ReadString();
    if (consumed)
        *consumed = ar.position();
    return text;
}

// count must not exceed the size of bytes, so callers assert the size first.
Bytes firstBytes(const Bytes &bytes, std::size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
}

} // namespace

TEST(ArchiveString, LengthPrefixes)
{
    struct Case {
        std::size_t length;
        Bytes prefix;
    };
    // Lengths up to 254 take one byte. FF announces a 16-bit length, low byte first: 300 is
    // 0x012C, stored as 2C01. FF FFFF announces a 32-bit one, used from 0xFFFE on because FF FEFF
    // already marks a wide string.
    const Case cases[] = {
        {0, hex("00")},
        {12, hex("0C")},
        {254, hex("FE")},
        {255, hex("FF FF00")},
        {300, hex("FF 2C01")},
        {0xFFFD, hex("FF FDFF")},
        {0xFFFE, hex("FF FFFF FEFF0000")},
        {70000, hex("FF FFFF 70110100")},
    };
    for (const Case &c : cases) {
        const std::string text(c.length, 'x');
        const Bytes bytes = storedString(text);
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length) << c.length;
        EXPECT_EQ(firstBytes(bytes, c.prefix.size()), c.prefix) << c.length;
        std::size_t consumed = 0;
        EXPECT_EQ(loadString(bytes, &consumed), text) << c.length;
        EXPECT_EQ(consumed, bytes.size());
    }
}

TEST(ArchiveString, ChineseIsWrittenInBig5)
{
    // The prefix counts the encoded bytes, 8, and not the four characters.
    EXPECT_EQ(storedString("本地電腦"), hex("08 A5BB A661 B971 B8A3"));
    EXPECT_EQ(loadString(hex("08 A5BB A661 B971 B8A3")), "本地電腦");
}

TEST(ArchiveString, WideFormIsRead)
{
    // "霞é" in UTF-16LE behind the wide marker, a one-byte and a three-byte count.
    EXPECT_EQ(loadString(hex("FF FEFF 02 1E97 E900")), "霞é");
    // The count is in UTF-16 units and uses the same long prefix as narrow strings: FF 2C01 is 300
    // units, thus 600 bytes of data.
    Bytes longWide = hex("FF FEFF FF 2C01");
    for (int i = 0; i < 300; ++i)
        longWide.insert(longWide.end(), {0x2C, 0x67});
    EXPECT_EQ(loadString(longWide), [] {
        std::string text;
        for (int i = 0; i < 300; ++i)
            text += "本";
        return text;
    }());
}

TEST(ArchiveString, TextWithoutCp950FormRoundTripsThroughWideForm)
{
    // Includes bytes that are not valid UTF-8, which must come back unchanged as well, and a text
    // where a single character is enough to force the wide form.
    const std::string cases[] = {"café", "photo 😀.jpg", "latin-1 \xE9t\xE9", "mixed 本 é"};
    for (const std::string &text : cases) {
        const Bytes bytes = storedString(text);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(firstBytes(bytes, 3), hex("FF FEFF")) << text;
        EXPECT_EQ(loadString(bytes), text);
    }
    EXPECT_EQ(storedString("é"), hex("FF FEFF 01 E900"));
}

TEST(ArchiveString, LengthBeyondTheDataIsAFormatError)
{
    // The first rows promise more than follows, for instance five bytes with two present. The wide
    // rows count units, so three units need six bytes and only four are there. The last rows end
    // inside the prefix or before it.
    const Bytes cases[] = {
        hex("05 4142"),
        hex("FF 2C01 41"),
        hex("FF FFFF FEFFFFFF 41"),
        hex("FF FFFF FFFFFFFF FFFFFFFF FFFFFFFF"),
        hex("FF FEFF 03 4100 4200"),
        hex("FF FEFF FF FFFF FFFFFF7F"),
        hex("FF"),
        hex("FF FE"),
        hex(""),
    };
    for (const Bytes &bytes : cases)
        EXPECT_THROW(loadString(bytes), ArchiveFormatError);
}

TEST(ArchiveIntegers, LittleEndianAndBounded)
{
    Bytes bytes;
    CArchive out = CArchive::Storing(bytes);
    out.WriteInt32(-2);
    out.WriteUInt16(0x1234);
    out.WriteByte(0xAB);
    EXPECT_EQ(bytes, hex("FEFFFFFF 3412 AB"));

    CArchive in = CArchive::Loading(bytes);
    EXPECT_EQ(in.ReadInt32(), -2);
    EXPECT_EQ(in.ReadUInt16(), 0x1234);
    EXPECT_EQ(in.ReadByte(), 0xAB);
    // Reading past the end must throw, and so must a four-byte read with three bytes left, instead
    // of giving a partial value.
    EXPECT_THROW(in.ReadByte(), ArchiveFormatError);

    const Bytes three = hex("010203");
    CArchive shortIn = CArchive::Loading(three);
    EXPECT_THROW(shortIn.ReadUInt32(), ArchiveFormatError);
}

TEST(ArchiveClassTag, ReferencesUseTheLongFormFrom0x7FFF)
{
    struct Case {
        std::uint32_t index;
        Bytes tag;
    };
    // A short reference is the index with its top bit set, so 1 becomes 0x8001. For 0x7FFF that
    // would give 0xFFFF, the mark of a new class, so from there on 0x7FFF is written, followed by
    // 32 bits with the top bit set: 0x12345 becomes 0x80012345.
    const Case cases[] = {
        {1, hex("0180")},
        {0x7FFE, hex("FEFF")},
        {0x7FFF, hex("FF7F FF7F0080")},
        {0x12345, hex("FF7F 45230180")},
    };
    for (const Case &c : cases) {
        Bytes bytes;
        CArchive ar = CArchive::Storing(bytes);
        ar.WriteClassReference(c.index);
        EXPECT_EQ(bytes, c.tag) << c.index;
    }
}

namespace {

// A complete job body: default settings, reserved 1, ask 1, computer "", state 0, no items.
Bytes emptyJobBody()
{
    return concat({defaultSettingsBody(), hex("01000000 01000000 00 00000000 00000000")});
}

// The new-class mark, schema 1, the name's length 4 and the letters "CJob".
const Bytes kNewJobClass = hex("FFFF 0100 0400 434A6F62");

} // namespace

TEST(ArchiveClassTag, AcceptsTheJobClassAndReferencesToIt)
{
    // Classes and objects share one numbering from 1: the class is 1 and the first job 2, so 0180
    // names the class again. The second row shows that the long form is accepted for a small
    // number too.
    const Bytes accepted[] = {
        concat({kNewJobClass, emptyJobBody(), hex("0180"), emptyJobBody()}),
        concat({kNewJobClass, emptyJobBody(), hex("FF7F 01000080"), emptyJobBody()}),
        // A second full description of the same class gets a number of its own (3).
        concat({kNewJobClass, emptyJobBody(), kNewJobClass, emptyJobBody(), hex("0380"),
                emptyJobBody(), hex("0180"), emptyJobBody()}),
    };
    for (const Bytes &bytes : accepted) {
        CArchive ar = CArchive::Loading(bytes);
        while (ar.remaining() > 0)
            EXPECT_NE(ar.ReadObject(), nullptr);
    }
}

// Every row is a whole record, tag and job body, so that only the tag can make it fail; and
// the error must name what is wrong with the tag, not the end of the data.
TEST(ArchiveClassTag, RejectsEveryOtherTag)
{
    struct Case {
        const char *what;
        Bytes before; // records read first
        Bytes tag;
        const char *named; // part of the error's text
    };
    const Bytes firstJob = concat({kNewJobClass, emptyJobBody()});
    // A tag without the top bit refers to an earlier object, which is refused whether or not that
    // number exists. With the bit it must name a class, so 0280 fails because number 2 is a job.
    // Class names must match exactly, in case and in length.
    const Case cases[] = {
        {"null object", {}, hex("0000"), "null object"},
        {"reference to object 2", {}, hex("0200"), "earlier object"},
        {"plain reference to the class's number", firstJob, hex("0100"), "earlier object"},
        {"plain reference to the first job", firstJob, hex("0200"), "earlier object"},
        {"class reference before any class", {}, hex("0180"), "unknown class"},
        {"the first job's number as a class", firstJob, hex("0280"), "unknown class"},
        {"other schema", {}, hex("FFFF 0200 0400 434A6F62"), "schema 2"},
        {"schema 0", {}, hex("FFFF 0000 0400 434A6F62"), "schema 0"},
        {"other class", {}, hex("FFFF 0100 0800 43444C56616C7565"), "CDLValue"},
        {"name in other case", {}, hex("FFFF 0100 0400 636A6F62"), "cjob"},
        {"longer name", {}, hex("FFFF 0100 0500 434A6F6273"), "CJobs"},
        {"long object reference", {}, hex("FF7F 02000000"), "earlier object"},
        {"long reference to unknown class", {}, hex("FF7F 05000080"), "unknown class"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes bytes = concat({c.before, c.tag, emptyJobBody()});
        CArchive ar = CArchive::Loading(bytes);
        // The earlier record has to be read through the same archive, since reading is what gives
        // the class and the job their numbers.
        if (!c.before.empty()) {
            ASSERT_NE(ar.ReadObject(), nullptr);
        }
        try {
            ar.ReadObject();
            ADD_FAILURE() << "accepted";
        } catch (const ArchiveFormatError &error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
    }
    // Records cut inside the tag cannot hold a body.
    for (const Bytes &cut : {hex("FF"), hex("FFFF 0100 FFFF 434A")}) {
        // The first input ends halfway through the tag; the second promises a name of 0xFFFF bytes
        // and has two.
        CArchive ar = CArchive::Loading(cut);
        EXPECT_THROW(ar.ReadObject(), ArchiveFormatError);
    }
}
