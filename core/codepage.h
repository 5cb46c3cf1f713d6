#pragma once

#include <optional>
#include <string>
#include <string_view>

// Text conversion for the queue file. The program holds UTF-8; the file holds code page 950
// (Big5 with the Windows extensions), or UTF-16LE for names that code page 950 cannot hold.
// Every function may be called from any thread.
namespace codepage {

// The text in code page 950, or nothing when a character has no code page 950 form (or the
// text is not valid UTF-8).
std::optional<std::string> Utf8ToCp950(std::string_view utf8);

// The text in UTF-8, or nothing when the bytes are not valid code page 950.
std::optional<std::string> Cp950ToUtf8(std::string_view cp950);

// As Cp950ToUtf8, but a byte that does not decode becomes U+FFFD and decoding goes on.
std::string Cp950ToUtf8Lenient(std::string_view cp950);

// UTF-16 of the text. Bytes that are not valid UTF-8 (Linux file names may hold any bytes)
// become the lone surrogates U+DC80..U+DCFF, so that Utf16ToUtf8 gives them back unchanged.
std::u16string Utf8ToUtf16(std::string_view utf8);

// UTF-8 of the text; U+DC80..U+DCFF standing alone become the bytes 0x80..0xFF again, any
// other unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);

} // namespace codepage
