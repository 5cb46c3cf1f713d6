/*
 * Converts text between UTF-8, code page 950 and UTF-16, using iconv for the code page and
 * explicit bit work for UTF-16. The code page functions return pure ASCII unchanged and send the
 * rest through a converter kept per thread, so they need no lock. That converter either gives up
 * at the first bad sequence, which becomes nullopt, or puts in a replacement and goes on. The
 * UTF-16 pair carries undecodable bytes as lone low surrogates, which is how arbitrary file names
 * survive the round trip.
 */
#include "core/codepage.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>
#include <stdexcept>

namespace codepage {

namespace {

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// One iconv descriptor per direction and thread: a descriptor carries shift state and must
// not be shared between threads.
class Converter final {
public:
    Converter(const char *to, const char *from)
        : m_cd(::iconv_open(to, from))
    {
        // iconv_open reports failure as -1, not null. Throwing here also means the destructor
        // never runs on that invalid descriptor.
        if (m_cd == reinterpret_cast<iconv_t>(-1))
            throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
    ~Converter() { ::iconv_close(m_cd); }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;

    // Converts all of input. A sequence that does not convert fails the call, unless a
    // replacement is given: then it stands for the one byte skipped.
    bool convert(std::string_view input, std::string &output, const char *replacement = nullptr)
    {
        // A strict call may have returned in the middle of its input, so the descriptor goes back
        // to its initial state before new text.
        reset();
        output.clear();
        char *in = const_cast<char *>(input.data());
        std::size_t inLeft = input.size();
        char buffer[1024];
        while (inLeft > 0) {
            char *out = buffer;
            std::size_t outLeft = sizeof buffer;
            const std::size_t rc = ::iconv(m_cd, &in, &inLeft, &out, &outLeft);
            // iconv moves out forward even when it stops with an error, so what it converted
            // before the stop is saved before rc is examined.
            output.append(buffer, static_cast<std::size_t>(out - buffer));
            // E2BIG only says that the buffer is full; in and inLeft already point at the rest.
            // What remains is an invalid sequence or one cut off by the end of the input.
            if (rc != static_cast<std::size_t>(-1) || errno == E2BIG)
                continue;
            if (!replacement)
                return false;
            // Only one byte is skipped, so a valid character right after a stray lead byte is
            // kept: A4 20 becomes U+FFFD and a space.
            output.append(replacement);
            ++in;
            --inLeft;
            reset();
        }
        return true;
    }

private:
    void reset() { ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr); }

    iconv_t m_cd;
};

Converter &toCp950()
{
    // Opened at the thread's first conversion that needs it and closed when the thread ends.
    thread_local Converter converter("CP950", "UTF-8");
    return converter;
}

Converter &fromCp950()
{
    thread_local Converter converter("UTF-8", "CP950");
    return converter;
}

constexpr const char *kReplacementUtf8 = "\xEF\xBF\xBD";

// U+4E2D takes the three-byte branch and gives E4 B8 AD. Surrogates are not checked here;
// Utf16ToUtf8 passes only combined pairs and units outside the surrogate range.
void appendUtf8(std::string &out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Decodes one well-formed UTF-8 sequence at text[pos]; returns its length, or 0 when the
// bytes there are not one (overlong forms, encoded surrogates and values past U+10FFFF are
// not well-formed).
std::size_t decodeUtf8(std::string_view text, std::size_t pos, char32_t &code)
{
    const auto byte = [&](std::size_t i) {
        return static_cast<unsigned char>(text[pos + i]);
    };
    // Read before any length check, so pos must be less than text.size(); this also keeps the
    // subtraction below from wrapping.
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, minimum = 0x80, code = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, minimum = 0x800, code = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, minimum = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() - pos < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 would decode to 0, which is below 0x80.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

} // namespace

std::optional<std::string> Utf8ToCp950(std::string_view utf8)
{
    if (isAscii(utf8))
        return std::string(utf8);
    std::string cp950;
    if (!toCp950().convert(utf8, cp950))
        return std::nullopt;
    // Only a form that reads back as the same text counts as representable.
    std::string back;
    if (!fromCp950().convert(cp950, back) || back != utf8)
        return std::nullopt;
    return cp950;
}

std::optional<std::string> Cp950ToUtf8(std::string_view cp950)
{
    if (isAscii(cp950))
        return std::string(cp950);
    std::string utf8;
    if (!fromCp950().convert(cp950, utf8))
        return std::nullopt;
    return utf8;
}

std::string Cp950ToUtf8Lenient(std::string_view cp950)
{
    if (isAscii(cp950))
        return std::string(cp950);
    std::string utf8;
    fromCp950().convert(cp950, utf8, kReplacementUtf8);
    return utf8;
}

std::u16string Utf8ToUtf16(std::string_view utf8)
{
    std::u16string utf16;
    // No sequence yields more units than it has bytes (four bytes give two), so this one
    // reservation is enough.
    utf16.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        char32_t code = 0;
        const std::size_t length = decodeUtf8(utf8, pos, code);
        if (length == 0) {
            // ASCII always decodes, so only bytes from 0x80 up get here: FF becomes U+DCFF.
            // Advancing by one byte lets decoding resume at the next possible lead.
            utf16 += static_cast<char16_t>(0xDC00 | static_cast<unsigned char>(utf8[pos]));
            ++pos;
            continue;
        }
        pos += length;
        if (code < 0x10000) {
            utf16 += static_cast<char16_t>(code);
        } else {
            // U+1F600 leaves 0xF600 here, which splits into D83D and DE00.
            code -= 0x10000;
            utf16 += static_cast<char16_t>(0xD800 | (code >> 10));
            utf16 += static_cast<char16_t>(0xDC00 | (code & 0x3FF));
        }
    }
    return utf16;
}

std::string Utf16ToUtf8(std::u16string_view utf16)
{
    std::string utf8;
    utf8.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        // Pairs are tested first, so a unit in DC80..DCFF that completes a pair is not mistaken
        // for an escaped byte.
        if (high && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            const char32_t code = 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            appendUtf8(utf8, code);
            ++i;
        } else if (low && unit >= 0xDC80 && unit <= 0xDCFF) {
            utf8 += static_cast<char>(unit & 0xFF);
        } else if (high || low) {
            utf8 += kReplacementUtf8;
        } else {
            appendUtf8(utf8, unit);
        }
    }
    return utf8;
}

} // namespace codepage
