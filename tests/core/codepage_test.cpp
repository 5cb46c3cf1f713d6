/*
 * Checks the conversions between UTF-8, code page 950 and UTF-16. The strict code page functions
 * give an empty result for text they cannot convert, while the lenient one puts in replacement
 * characters. The UTF-16 pair must instead return every byte string unchanged, even invalid UTF-8,
 * because file names can hold any bytes.
 */
#include "core/codepage.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace codepage;

TEST(Codepage, LocalComputerNameIsBig5)
{
    const auto big5 = Utf8ToCp950("本地電腦");
    ASSERT_TRUE(big5.has_value());
    EXPECT_EQ(*big5, "\xA5\xBB\xA6\x61\xB9\x71\xB8\xA3");
    EXPECT_EQ(Cp950ToUtf8(*big5), "本地電腦");
}

TEST(Codepage, MixedTextRoundTrips)
{
    const std::string text = "\\\\PC1\\共用\\霞舟 0.1\\報告.txt";
    const auto big5 = Utf8ToCp950(text);
    ASSERT_TRUE(big5.has_value());
    EXPECT_EQ(Cp950ToUtf8(*big5), text);
}

TEST(Codepage, TextWithoutCp950FormIsReported)
{
    // One unsuitable character is enough to refuse the whole text, and so is invalid or cut UTF-8.
    for (const char *text : {"café", "smile 😀", "Ελληνικά", "bad \xFF byte", "\xE6\x9C"})
        EXPECT_FALSE(Utf8ToCp950(text).has_value()) << text;
}

TEST(Codepage, UndecodableBytesFailStrictlyAndBecomeReplacementLeniently)
{
    // A5 opens a two-byte character, and here its second byte is missing.
    const std::string lonelyLeadByte = "ab\xA5";
    EXPECT_FALSE(Cp950ToUtf8(lonelyLeadByte).has_value());
    EXPECT_EQ(Cp950ToUtf8Lenient(lonelyLeadByte), "ab\xEF\xBF\xBD");
    EXPECT_EQ(Cp950ToUtf8Lenient("\xA5\xBB\xA5"), "本\xEF\xBF\xBD");
}

TEST(Codepage, Utf16KeepsEveryByteString)
{
    const std::string cases[] = {
        "",
        "plain",
        "本地電腦",
        "emoji 😀 pair",
        "latin-1 name \xE9t\xE9", // bytes of a file name that is not UTF-8
        "\xED\xB2\x80",           // an encoded surrogate is not UTF-8 either
        "\xC0\xAF overlong",
        "\xF4\x90\x80\x80 too big",
        "cut \xE6\x9C",
    };
    for (const std::string &text : cases)
        EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text) << text;
}

TEST(Codepage, Utf16Units)
{
    EXPECT_EQ(Utf8ToUtf16("a本😀"), (std::u16string{u'a', 0x672C, 0xD83D, 0xDE00}));
    // A byte that is not valid UTF-8 becomes the unit 0xDC00 plus its value.
    EXPECT_EQ(Utf8ToUtf16("\xFF"), std::u16string(1, char16_t{0xDCFF}));
    // Unpaired surrogates that do not stand for a byte cannot be UTF-8.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xD83D, u'x'}), "\xEF\xBF\xBDx");
    // 0xDC10 would stand for the byte 10, which is plain ASCII and never needs escaping.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC10}), "\xEF\xBF\xBD");
}

TEST(Codepage, ConvertsOnSeveralThreadsAtOnce)
{
    std::vector<std::thread> threads;
    // Sized before the threads start, and each thread touches only its own element, so no lock is
    // needed; the counts are read after the joins.
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 2000; ++i) {
                const auto big5 = Utf8ToCp950("霞舟工作" + std::to_string(i));
                if (!big5 || Cp950ToUtf8(*big5) != "霞舟工作" + std::to_string(i))
                    ++failures[t];
            }
        });
    }
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}
