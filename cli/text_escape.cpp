/*
 * Turns arbitrary bytes into text fit for one output line, byte by byte and without needing valid
 * UTF-8, either by escaping control bytes or as two hex digits per byte.
 */
#include "cli/text_escape.h"

namespace cli {

namespace {

constexpr char kHex[] = "0123456789abcdef";

void appendHex(std::string &out, unsigned char byte)
{
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
}

} // namespace

std::string EscapedForLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // A plain char may be signed, so UTF-8 bytes from 0x80 up could compare as negative and be
        // escaped.
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else {
            out += "\\x";
            appendHex(out, byte);
        }
    }
    return out;
}

std::string HexBytes(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 2);
    for (const char c : bytes)
        appendHex(out, static_cast<unsigned char>(c));
    return out;
}

} // namespace cli
