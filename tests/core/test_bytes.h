/*
 * Small builders for the byte strings that the archive and queue tests compare against. hex(),
 * raw() and le32() each give one piece and concat() joins the pieces in order, so an expected file
 * can be written field by field.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace testbytes {

using Bytes = std::vector<std::uint8_t>;

// "01 80 ff" -> {0x01, 0x80, 0xFF}; spaces are ignored.
inline Bytes hex(std::string_view text)
{
    Bytes bytes;
    // The first digit of a pair waits here; -1 means none is waiting. Spaces do not end a pair, so
    // "0143" and "01 43" give the same two bytes.
    int high = -1;
    for (const char c : text) {
        if (c == ' ')
            continue;
        int digit = 0;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            throw std::invalid_argument("not a hex digit");
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    return bytes;
}

// The characters of a string as bytes.
inline Bytes raw(std::string_view text)
{
    return Bytes(text.begin(), text.end());
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const Bytes &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

inline Bytes le32(std::uint32_t value)
{
    // Lowest byte first, whatever the host's byte order: 0x80000000 becomes 00 00 00 80.
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// The settings body of a default record with an empty folder.
inline Bytes defaultSettingsBody()
{
    // One length byte and five 32-bit flags, 21 bytes. Offsets in the tests count on that size.
    return hex("00 01000000 00000000 01000000 00000000 00000000");
}

} // namespace testbytes
